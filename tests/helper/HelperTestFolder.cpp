/*
 * Builds the scratch trees, photos and runs that the helper tests use. jpegTakenAt draws a
 * reproducible textured picture, encodes it and splices in an APP1 segment that exifSegment
 * assembles byte by byte, so a test can set a photo's capture time. The constructor lays out a
 * photo folder and an installed-tree folder whose helper is a symbolic link to the built program.
 * run and runOn start that program with the fixed arguments and wait for it, then turn its
 * standard output into events line by line and read analysis.json from the output folder.
 */
#include "HelperTestFolder.h"

#include "helper/JpegCodec.h"
#include "support/TestFiles.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QPainter>
#include <QProcess>

#include <unistd.h>

namespace {

// A big-endian TIFF with IFD0 pointing at an EXIF IFD that holds only
// DateTimeOriginal.
QByteArray exifSegment(const QDateTime &taken)
{
    // The EXIF date form plus a terminating zero: 19 characters and one, the 20 bytes that the
    // entry's count and the offset 44 below assume.
    const QByteArray text = taken.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toLatin1() + '\0';
    // Byte order "MM" (big-endian), the magic number 42, and the offset 8 of IFD0, right after
    // this header.
    QByteArray tiff("MM\0*\0\0\0\x08", 8);
    const auto u16 = [&](int v) {
        tiff.append(char(v >> 8));
        tiff.append(char(v & 0xFF));
    };
    const auto u32 = [&](quint32 v) {
        u16(int(v >> 16));
        u16(int(v & 0xFFFF));
    };
    // IFD0 at 8: one entry, the EXIF pointer.
    u16(1);
    // Tag 0x8769, type 4 (a 32-bit LONG), count 1; its value is the offset of the EXIF IFD.
    u16(0x8769);
    u16(4);
    u32(1);
    u32(26); // 8 + 2 + 12 + 4
    u32(0);
    // EXIF IFD at 26: one entry, DateTimeOriginal, ASCII, 20 bytes at 44.
    u16(1);
    // Tag 0x9003, type 2 (ASCII); the string is longer than four bytes, so the entry holds its
    // offset instead of the bytes.
    u16(0x9003);
    u16(2);
    u32(quint32(text.size()));
    u32(44); // 26 + 2 + 12 + 4
    u32(0);
    tiff.append(text);
    // Offsets inside the TIFF count from its "MM", so the Exif header in front shifts none of
    // them.
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    // The segment length counts its own two bytes and the payload but not the FF E1 marker: a
    // 64-byte TIFF gives 6 + 64 + 2 = 72.
    const int length = int(payload.size()) + 2;
    segment.append(char(length >> 8));
    segment.append(char(length & 0xFF));
    return segment + payload;
}

} // namespace

bool blockedWriting(qint64 pid)
{
    // Each thread has a folder here whose wchan names the kernel function it sleeps in; a process
    // that has ended has no such folder, so the answer is false.
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile wchan(tasks.filePath(task) + QStringLiteral("/wchan"));
        if (wchan.open(QIODevice::ReadOnly) && wchan.readAll().endsWith("pipe_write"))
            return true;
    }
    return false;
}

QByteArray jpegTakenAt(const QDateTime &taken, int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const int v = ((x * 7 + y * 3 + seed * 31) ^ (x * y + seed)) & 0xFF;
            row[x] = qRgb(v, (v + x + seed * 17) & 0xFF, (v + y) & 0xFF);
        }
    }
    const QByteArray jpeg = JpegCodec::encode(image, 85);
    if (!taken.isValid())
        return jpeg;
    // The first two bytes are the start-of-image marker, and the APP1 segment goes right after it,
    // where EXIF segments are placed.
    return jpeg.first(2) + exifSegment(taken) + jpeg.mid(2);
}

QList<QJsonObject> HelperRun::eventsOfType(const QString &type) const
{
    QList<QJsonObject> found;
    for (const QJsonObject &event : events) {
        // An event without a string "type" gives an empty string, so asking for the empty type
        // returns those, including lines that were not JSON.
        if (event.value(QStringLiteral("type")).toString() == type)
            found.append(event);
    }
    return found;
}

HelperTestFolder::HelperTestFolder()
{
    QDir().mkpath(photos());
    const QString helperFolder = m_root.filePath(QStringLiteral("bundle/libexec/brinvale/tessaro"));
    QDir().mkpath(helperFolder);
    QDir().mkpath(m_root.filePath(QStringLiteral("bundle/bin")));
    // A symbolic link, so the installed tree runs the program this build made without a copy.
    QFile::link(program(), helperFolder + QStringLiteral("/tessaro"));
}

QString HelperTestFolder::bundleLocation() const
{
    return m_root.filePath(QStringLiteral("bundle"));
}

bool HelperTestFolder::write(const QString &relative, const QByteArray &bytes) const
{
    return writeTestFile(photos() + QLatin1Char('/') + relative, bytes);
}

bool HelperTestFolder::copyTestData(const QString &relative, const QString &intoFolder) const
{
    const QString folder = intoFolder.isEmpty() ? photos() : photos() + u'/' + intoFolder;
    QDir().mkpath(folder);
    const QString target = folder + u'/' + QFileInfo(relative).fileName();
    // QFile::copy does not overwrite an existing file, so copying the same name twice into one
    // folder returns false.
    if (!QFile::copy(testDataPath(relative), target))
        return false;
    // The copy gets owner read and write and group read, whatever permissions the test data file
    // had.
    return QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
}

bool HelperTestFolder::fillWithNamesOfOneLargePhoto(int count, const QString &intoFolder) const
{
    const QString original = m_root.filePath(QStringLiteral("large.jpg"));
    // No capture time: for an invalid QDateTime jpegTakenAt leaves out the EXIF segment.
    if (!writeTestFile(original, jpegTakenAt(QDateTime(), 4000, 3000)))
        return false;
    const QString folder = intoFolder.isEmpty() ? photos() : photos() + u'/' + intoFolder;
    if (!QDir().mkpath(folder))
        return false;
    for (int i = 0; i < count; ++i) {
        // Zero-padded to five digits so the names sort in creation order: i = 42 gives
        // frame00042.jpg.
        const QString name =
            folder + QStringLiteral("/frame%1.jpg").arg(QString::number(i), 5, u'0');
        // Hard links cost no copy; the original sits in the same temporary root, so they stay on
        // one file system. The first failure returns false and leaves the links already made.
        if (::link(QFile::encodeName(original).constData(), QFile::encodeName(name).constData()) !=
            0)
            return false;
    }
    return true;
}

qint64 HelperTestFolder::idleStartAndEndMs()
{
    QProcess helper;
    QElapsedTimer clock;
    clock.start();
    helper.start(program(), QStringList());
    // A helper still running after 30 seconds is killed, and the time returned then includes the
    // kill.
    if (!helper.waitForFinished(30000)) {
        helper.kill();
        helper.waitForFinished();
    }
    return clock.elapsed();
}

QStringList HelperTestFolder::arguments(const QString &folder, const QString &output,
                                        const QString &cache)
{
    return {QStringLiteral("group"),
            folder,
            QStringLiteral("--output"),
            output,
            QStringLiteral("--cache-root"),
            cache,
            QStringLiteral("--max-time-gap-min"),
            QStringLiteral("10"),
            QStringLiteral("--thumbnail-workers"),
            QStringLiteral("8"),
            QStringLiteral("--progress-format"),
            QStringLiteral("jsonl")};
}

HelperRun HelperTestFolder::run(const QStringList &extraArguments) const
{
    return runOn(photos(), output(), cache(), extraArguments);
}

HelperRun HelperTestFolder::runOn(const QString &folder, const QString &output,
                                  const QString &cache, const QStringList &extraArguments)
{
    HelperRun run;
    QProcess process;
    process.start(program(), arguments(folder, output, cache) + extraArguments);
    // After 90 seconds the process is killed and the run returned as built: exit code -1, no
    // events, no analysis.
    if (!process.waitForFinished(90000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    // A crash reports -1, the same as a timeout.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.errorOutput = process.readAllStandardError();
    // Output is read only once the process has ended; a line that is not a JSON object, such as a
    // library's chatter, still adds an empty object.
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty())
            run.events.append(QJsonDocument::fromJson(line).object());
    }
    QFile analysis(output + QStringLiteral("/analysis.json"));
    // analysis stays empty when the file is missing or not a JSON object.
    if (analysis.open(QIODevice::ReadOnly))
        run.analysis = QJsonDocument::fromJson(analysis.readAll()).object();
    return run;
}
