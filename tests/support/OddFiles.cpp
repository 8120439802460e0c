/*
 * Creates special filesystem entries (FIFO, device link, socket, folder, dangling link, sparse
 * huge file) and supplies the matching QTest rows. Each row gives a kind, whether it is readable,
 * and the refusal text expected. make() builds the kind named by a row at a path. finishesWithin()
 * checks that work on such a path ends within a time limit.
 */
#include "OddFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace OddFiles {

void addRows()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("refusal");
    // Refusal texts for system errors come from strerror, so they match the platform's wording.
    const auto systemText = [](int errorNumber) {
        return QString::fromLocal8Bit(std::strerror(errorNumber));
    };
    const QString notRegular = QStringLiteral("not a regular file");
    QTest::newRow("FIFO") << "fifo" << false << notRegular;
    QTest::newRow("link to a device") << "device" << false << notRegular;
    // Opening a socket fails before anything can look at it.
    QTest::newRow("socket") << "socket" << false << systemText(ENXIO);
    QTest::newRow("folder") << "folder" << false << systemText(EISDIR);
    QTest::newRow("link to nothing") << "dangling" << true << QString();
    QTest::newRow("link to a huge file") << "huge" << false << systemText(EFBIG);
}

// Returns an empty string on success, or a short reason the entry could not be made. Unknown kinds
// make nothing and also return empty.
QString make(const QString &kind, const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    if (kind == QLatin1String("fifo")) {
        if (::mkfifo(native.constData(), 0600) != 0)
            return QString::fromLocal8Bit(std::strerror(errno));
    } else if (kind == QLatin1String("device")) {
        // /dev/zero is a character device, so the link points at something that is not a regular
        // file.
        if (!QFile::link(QStringLiteral("/dev/zero"), path))
            return QStringLiteral("no link to /dev/zero");
    } else if (kind == QLatin1String("socket")) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path must hold the path and a terminating zero, hence the >= test.
        if (size_t(native.size()) >= sizeof address.sun_path)
            return QStringLiteral("socket path too long");
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        const bool bound =
            fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
        // The socket file stays on disk after the descriptor is closed.
        if (fd >= 0)
            ::close(fd);
        if (!bound)
            return QString::fromLocal8Bit(std::strerror(errno));
    } else if (kind == QLatin1String("folder")) {
        if (!QDir().mkpath(path))
            return QStringLiteral("no folder");
    } else if (kind == QLatin1String("dangling")) {
        if (!QFile::link(path + QStringLiteral(".nowhere"), path))
            return QStringLiteral("no link");
    } else if (kind == QLatin1String("huge")) {
        // Sparse: more than a gibibyte long, next to nothing on disk.
        const QString target = path + QStringLiteral(".huge");
        QFile file(target);
        // 2^30 + 1 = 1073741825 bytes, one byte past a gibibyte, made by resizing without writing
        // data.
        if (!file.open(QIODevice::WriteOnly) || !file.resize((qint64(1) << 30) + 1))
            return QStringLiteral("no huge file");
        if (!QFile::link(target, path))
            return QStringLiteral("no link");
    }
    return {};
}

bool finishesWithin(const QString &path, const std::function<void()> &work,
                    std::chrono::milliseconds limit)
{
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    std::thread worker([&] {
        work();
        done.set_value();
    });
    const bool inTime = finished.wait_for(limit) == std::future_status::ready;
    // Opening the FIFO's write end lets a reader that is blocked opening it for reading go on, so
    // the worker can finish.
    if (!inTime) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }
    // join waits for the work either way; the return value only says whether it finished within
    // the limit.
    worker.join();
    return inTime;
}

} // namespace OddFiles
