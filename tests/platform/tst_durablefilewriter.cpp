#include "platform/DurableFileWriter.h"

#include "support/OddFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

namespace {

enum class Step
{
    none,
    makeTemporary,
    write,
    fsync,
    close,
    rename,
    fsyncDirectory
};

// The system's calls, except one step, which fails the way a full or failing
// device makes it fail.
class FailingCalls : public FileSystemCalls
{
public:
    explicit FailingCalls(Step failing) : m_failing(failing) {}

    int makeTemporary(int folderFd, QByteArray &nameTemplate) override
    {
        return fail(Step::makeTemporary, EACCES)
                   ? -1
                   : FileSystemCalls::makeTemporary(folderFd, nameTemplate);
    }
    ssize_t writev(int fd, const struct iovec *pieces, int count) override
    {
        // A short write first, so the loop that finishes partial writes runs.
        if (fail(Step::write, ENOSPC)) {
            if (m_wroteOnce)
                return -1;
            m_wroteOnce = true;
            return ::write(fd, pieces[0].iov_base, 1);
        }
        return FileSystemCalls::writev(fd, pieces, count);
    }
    int fsync(int fd) override { return fail(Step::fsync, EIO) ? -1 : FileSystemCalls::fsync(fd); }
    int close(int fd) override
    {
        if (fail(Step::close, EIO)) {
            FileSystemCalls::close(fd);
            return -1;
        }
        return FileSystemCalls::close(fd);
    }
    int rename(int folderFd, const char *from, const char *to) override
    {
        return fail(Step::rename, EXDEV) ? -1 : FileSystemCalls::rename(folderFd, from, to);
    }
    int fsyncDirectory(int folderFd) override
    {
        return fail(Step::fsyncDirectory, EIO) ? -1 : FileSystemCalls::fsyncDirectory(folderFd);
    }

private:
    bool fail(Step step, int errorNumber)
    {
        if (step != m_failing)
            return false;
        errno = errorNumber;
        return true;
    }

    Step m_failing;
    bool m_wroteOnce = false;
};

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Takes at most a few bytes per call, as a pipe or a full device may.
class TrickleCalls : public FileSystemCalls
{
public:
    ssize_t writev(int fd, const struct iovec *pieces, int count) override
    {
        struct iovec first = pieces[0];
        first.iov_len = std::min<size_t>(first.iov_len, 3);
        return FileSystemCalls::writev(fd, &first, std::min(count, 1));
    }
};

// Whether this process still holds the file that was at `path` before it was
// replaced: an open handle on it, which the system shows as deleted.
bool holdsReplacedFile(const QString &path)
{
    const QString replaced = QFileInfo(path).absoluteFilePath() + QStringLiteral(" (deleted)");
    const QDir handles(QStringLiteral("/proc/self/fd"));
    const QStringList names = handles.entryList(QDir::Files | QDir::System);
    return std::any_of(names.begin(), names.end(), [&](const QString &name) {
        return QFile::symLinkTarget(handles.filePath(name)) == replaced;
    });
}

// At the folder flush, lets every release the writer has already handed off
// finish, then notes whether the replaced file is still held; the flush then
// succeeds or fails as asked.
class FlushWatchingCalls : public FileSystemCalls
{
public:
    FlushWatchingCalls(QString path, bool fails) : m_path(std::move(path)), m_fails(fails) {}

    int fsyncDirectory(int folderFd) override
    {
        DurableFileWriter::waitForPendingReleases();
        heldDuringFlush = holdsReplacedFile(m_path);
        if (m_fails) {
            errno = EIO;
            return -1;
        }
        return FileSystemCalls::fsyncDirectory(folderFd);
    }

    bool heldDuringFlush = false;

private:
    QString m_path;
    bool m_fails;
};

} // namespace

class TestDurableFileWriter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void failedStepLeavesOldFile_data();
    void failedStepLeavesOldFile();
    void unflushedFolderIsReportedAfterReplacing();
    void replacementKeepsPermissionsAndReportsIdentity();
    void manyPiecesAndShortWritesMakeTheWholeFile();
    void replacedFilesAreReleased();
    void replacedFileIsReleasedAfterTheFolderFlush_data();
    void replacedFileIsReleasedAfterTheFolderFlush();
    void createFoldersReportsAFileInTheWay();
    void oddFileIsRefusedBeforeItIsRead_data();
    void oddFileIsRefusedBeforeItIsRead();
};

void TestDurableFileWriter::failedStepLeavesOldFile_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<QString>("reason");
    QTest::newRow("temporary file")
        << int(Step::makeTemporary) << QString::fromLocal8Bit(strerror(EACCES));
    QTest::newRow("write") << int(Step::write) << QString::fromLocal8Bit(strerror(ENOSPC));
    QTest::newRow("flush") << int(Step::fsync) << QString::fromLocal8Bit(strerror(EIO));
    QTest::newRow("close") << int(Step::close) << QString::fromLocal8Bit(strerror(EIO));
    QTest::newRow("rename") << int(Step::rename) << QString::fromLocal8Bit(strerror(EXDEV));
}

void TestDurableFileWriter::failedStepLeavesOldFile()
{
    QFETCH(int, step);
    QFETCH(QString, reason);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("state.json"));
    QVERIFY(DurableFileWriter().replace(path, "old contents").ok());

    const auto result = DurableFileWriter(std::make_shared<FailingCalls>(Step(step)))
                            .replace(path, QByteArray(100000, 'n'));
    QVERIFY(!result.ok());
    QVERIFY2(result.error()->localizedDescription().contains(reason),
             qPrintable(result.error()->localizedDescription()));
    QCOMPARE(contents(path), QByteArray("old contents"));
    // No temporary file is left behind.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("state.json")});
}

void TestDurableFileWriter::unflushedFolderIsReportedAfterReplacing()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("state.json"));
    const auto result = DurableFileWriter(std::make_shared<FailingCalls>(Step::fsyncDirectory))
                            .replace(path, "new");
    QVERIFY(!result.ok());
    QCOMPARE(contents(path), QByteArray("new"));
}

void TestDurableFileWriter::replacementKeepsPermissionsAndReportsIdentity()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("state.json"));
    QVERIFY(DurableFileWriter().replace(path, "one").ok());
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0640) == 0);

    const auto written = DurableFileWriter().replace(path, "second");
    QVERIFY(written.ok());
    struct stat info;
    QVERIFY(::stat(QFile::encodeName(path).constData(), &info) == 0);
    QCOMPARE(info.st_mode & 07777, mode_t(0640));
    const auto seen = DurableFileWriter::identity(path);
    QVERIFY(seen.ok() && seen.value().has_value());
    QVERIFY(*seen.value() == written.value());
    QCOMPARE(written.value().size, 6);

    const auto missing = DurableFileWriter::identity(folder.filePath(QStringLiteral("none")));
    QVERIFY(missing.ok() && !missing.value().has_value());
}

void TestDurableFileWriter::manyPiecesAndShortWritesMakeTheWholeFile()
{
    // More pieces than one call takes, empty ones among them.
    QList<QByteArray> texts;
    QByteArray expected;
    for (int i = 0; i < 3000; ++i) {
        texts << (i % 7 == 0 ? QByteArray() : QByteArray::number(i) + ',');
        expected += texts.last();
    }
    const std::vector<QByteArrayView> pieces(texts.cbegin(), texts.cend());
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("state.json"));
    QVERIFY(DurableFileWriter().replace(path, pieces).ok());
    QCOMPARE(contents(path), expected);
    QVERIFY(DurableFileWriter(std::make_shared<TrickleCalls>()).replace(path, pieces).ok());
    QCOMPARE(contents(path), expected);
}

void TestDurableFileWriter::replacedFilesAreReleased()
{
    // The old file is held open until after the rename; every such handle
    // must be closed again, or a long session would run out of them.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("state.json"));
    const auto openHandles = [] {
        return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size();
    };
    QVERIFY(DurableFileWriter().replace(path, "0").ok());
    DurableFileWriter::waitForPendingReleases();
    const auto before = openHandles();
    for (int i = 1; i <= 50; ++i)
        QVERIFY(DurableFileWriter().replace(path, QByteArray::number(i)).ok());
    DurableFileWriter::waitForPendingReleases();
    QCOMPARE(openHandles(), before);
    QCOMPARE(contents(path), QByteArray("50"));
}

void TestDurableFileWriter::replacedFileIsReleasedAfterTheFolderFlush_data()
{
    QTest::addColumn<bool>("flushFails");
    QTest::newRow("folder flushed") << false;
    QTest::newRow("folder flush fails") << true;
}

void TestDurableFileWriter::replacedFileIsReleasedAfterTheFolderFlush()
{
    // Freeing a large replaced file while the folder is flushed holds the
    // flush up, and with it the save; once the flush is over, whatever its
    // outcome, the old file is let go of.
    QFETCH(bool, flushFails);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("state.json"));
    QVERIFY(DurableFileWriter().replace(path, "old").ok());
    const auto calls = std::make_shared<FlushWatchingCalls>(path, flushFails);
    QCOMPARE(DurableFileWriter(calls).replace(path, "new").ok(), !flushFails);
    QVERIFY(calls->heldDuringFlush);
    DurableFileWriter::waitForPendingReleases();
    QVERIFY(!holdsReplacedFile(path));
    QCOMPARE(contents(path), QByteArray("new"));
}

void TestDurableFileWriter::createFoldersReportsAFileInTheWay()
{
    QTemporaryDir folder;
    QVERIFY(DurableFileWriter::createFolders(folder.filePath(QStringLiteral("a/b/c"))).ok());
    QVERIFY(QFileInfo(folder.filePath(QStringLiteral("a/b/c"))).isDir());
    QVERIFY(DurableFileWriter().replace(folder.filePath(QStringLiteral("file")), "x").ok());
    const VoidResult blocked =
        DurableFileWriter::createFolders(folder.filePath(QStringLiteral("file/sub")));
    QVERIFY(!blocked.ok());
    QVERIFY(blocked.error()->localizedDescription().contains(
        QString::fromLocal8Bit(strerror(ENOTDIR))));
}

void TestDurableFileWriter::oddFileIsRefusedBeforeItIsRead_data()
{
    OddFiles::addRows();
}

void TestDurableFileWriter::oddFileIsRefusedBeforeItIsRead()
{
    // Refused for what it is, before a byte is read: a device read up to the
    // size limit would take seconds and a gibibyte of memory to fail.
    QFETCH(QString, kind);
    QFETCH(QString, refusal);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("state.json"));
    const QString made = OddFiles::make(kind, path);
    if (!made.isEmpty())
        QSKIP(qPrintable(made));
    std::optional<Result<std::optional<FileContents>>> read;
    QVERIFY2(OddFiles::finishesWithin(
                 path, [&] { read = DurableFileWriter::readRegularFile(path, qint64(1) << 30); },
                 std::chrono::milliseconds(500)),
             "the read took more than half a second");
    if (refusal.isEmpty()) {
        QVERIFY(read->ok());
        QVERIFY(!read->value().has_value());
    } else {
        QVERIFY(!read->ok());
        QVERIFY2(read->error()->localizedDescription().contains(refusal),
                 qPrintable(read->error()->localizedDescription()));
    }
}

QTEST_GUILESS_MAIN(TestDurableFileWriter)
#include "tst_durablefilewriter.moc"
