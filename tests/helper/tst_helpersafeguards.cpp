#include "HelperTestFolder.h"

#include "helper/HelperCommandLine.h"
#include "helper/HelperEventWriter.h"
#include "helper/HelperPipeline.h"
#include "helper/HelperProcessGuard.h"
#include "helper/JpegCodec.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QtTest>

#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

const QStringList folderPhotos{QStringLiteral("IMG_0001.jpg"), QStringLiteral("IMG_0002.jpg")};

QDateTime takenAt(int minute)
{
    return QDateTime(QDate(2024, 5, 1), QTime(10, minute), Qt::UTC);
}

// The two photos every run below must find, and nothing else.
bool writeFolderPhotos(const HelperTestFolder &folder)
{
    for (qsizetype i = 0; i < folderPhotos.size(); ++i) {
        if (!folder.write(folderPhotos[i], jpegTakenAt(takenAt(int(i)), 640, 480, int(i))))
            return false;
    }
    return true;
}

QList<QJsonObject> parseEvents(const QByteArray &lines)
{
    QList<QJsonObject> events;
    for (const QByteArray &line : lines.split('\n')) {
        if (!line.isEmpty())
            events.append(QJsonDocument::fromJson(line).object());
    }
    return events;
}

// Runs the built helper with `arguments`; `inChild` prepares the started
// process just before the helper takes its place.
HelperRun runHelper(const QStringList &arguments, const QString &output,
                    const std::function<void()> &inChild = {})
{
    QProcess process;
    if (inChild)
        process.setChildProcessModifier(inChild);
    process.start(HelperTestFolder::program(), arguments);
    HelperRun run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.errorOutput = process.readAllStandardError();
    run.events = parseEvents(process.readAllStandardOutput());
    QFile analysis(output + QStringLiteral("/analysis.json"));
    if (analysis.open(QIODevice::ReadOnly))
        run.analysis = QJsonDocument::fromJson(analysis.readAll()).object();
    return run;
}

QJsonArray analysedPhotos(const QJsonObject &analysis)
{
    QJsonArray photos = analysis.value(QStringLiteral("ungrouped")).toArray();
    for (const QJsonValue &group : analysis.value(QStringLiteral("groups")).toArray()) {
        for (const QJsonValue &photo : group.toObject().value(QStringLiteral("photos")).toArray())
            photos.append(photo);
    }
    return photos;
}

// Each name once, sorted: the inventory names a photo again once it has been read.
QStringList sortedFilenames(const QJsonArray &photos)
{
    QStringList names;
    for (const QJsonValue &photo : photos)
        names.append(photo.toObject().value(QStringLiteral("filename")).toString());
    names.sort();
    names.removeDuplicates();
    return names;
}

QJsonArray inventoryPhotos(const HelperRun &run)
{
    QJsonArray photos;
    for (const QJsonObject &line : run.eventsOfType(QStringLiteral("inventory"))) {
        for (const QJsonValue &photo : line.value(QStringLiteral("photos")).toArray())
            photos.append(photo);
    }
    return photos;
}

QJsonArray manifestOf(const QString &output)
{
    QFile file(output + QStringLiteral("/thumbnails/manifest.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).array();
}

QString thumbnailOf(const QString &output, const QJsonValue &manifestEntry)
{
    return output + QStringLiteral("/thumbnails/") +
           QString::asprintf("%06lld.jpg", qint64(manifestEntry[QStringLiteral("id")].toDouble()));
}

// An EXIF segment whose only entry is an orientation.
QByteArray orientationExif(int orientation)
{
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    tiff.append("\x01\0\x12\x01\x03\0\x01\0\0\0", 10);
    tiff.append(char(orientation));
    tiff.append("\0\0\0\0\0\0\0", 7);
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    const int length = int(payload.size()) + 2;
    return QByteArray("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + payload;
}

// A camera RAW file as DNG lays it out: a TIFF whose first directory holds
// the sensor's size, the camera's orientation and an embedded JPEG preview.
QByteArray rawWithPreview(int rawOrientation, const QByteArray &preview)
{
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    const auto u16 = [&](quint16 v) {
        tiff.append(char(v & 0xFF));
        tiff.append(char(v >> 8));
    };
    const auto u32 = [&](quint32 v) {
        u16(quint16(v & 0xFFFF));
        u16(quint16(v >> 16));
    };
    const quint16 entries = 5;
    const quint32 previewAt = 8 + 2 + entries * 12 + 4;
    u16(entries);
    const auto entry = [&](quint16 tag, quint16 type, quint32 value) {
        u16(tag);
        u16(type);
        u32(1);
        u32(value);
    };
    entry(0x0100, 4, 640); // width
    entry(0x0101, 4, 480); // height
    u16(0x0112);           // orientation, a SHORT held in the first two bytes
    u16(3);
    u32(1);
    u16(quint16(rawOrientation));
    u16(0);
    entry(0x0201, 4, previewAt);               // the preview JPEG
    entry(0x0202, 4, quint32(preview.size())); // and its length
    u32(0);                                    // no further directory
    return tiff + preview;
}

// Starts `argv` with its standard output on `outputFd`, its input on nothing,
// and a broken pipe's signal at its default action, as any started program has it.
pid_t spawnWithOutput(const QList<QByteArray> &argv, int outputFd)
{
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char *> pointers;
    for (const QByteArray &argument : argv)
        pointers.push_back(const_cast<char *>(argument.constData()));
    pointers.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, pointers[0], &actions, &attributes, pointers.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return pid;
}

QList<QByteArray> encoded(const QStringList &list)
{
    QList<QByteArray> out;
    for (const QString &text : list)
        out.append(QFile::encodeName(text));
    return out;
}

// Everything still to come from `fd` until its writers are gone; false when
// that takes longer than `timeoutMs`.
bool readToEnd(int fd, QByteArray &into, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    char buffer[65536];
    while (!deadline.hasExpired()) {
        pollfd ready{fd, POLLIN, 0};
        if (::poll(&ready, 1, int(std::max<qint64>(1, deadline.remainingTime()))) <= 0)
            continue;
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got == 0)
            return true;
        if (got > 0)
            into.append(buffer, got);
    }
    return false;
}

bool isThumbnailFile(const QString &path)
{
    const QFileInfo file(path);
    return file.dir().dirName() == QLatin1String("thumbnails") &&
           file.fileName().endsWith(QLatin1String(".jpg"));
}

// Holds the flush of the first thumbnail, as a slow device does, until the
// asset folders are flushed (the derivatives' folder, which a run flushes
// only once every thumbnail's flush has returned), or for a second: a run
// that goes on before its thumbnails' flushes returned shows it by that
// folder's flush coming first.
class FirstThumbnailHold
{
public:
    // Whether `path` is the first thumbnail flushed; it is then held.
    bool holdIfFirst(const QString &path)
    {
        if (!isThumbnailFile(path) || m_taken.exchange(true))
            return false;
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(1), [&] { return m_released; });
        return true;
    }
    void flushed(const QString &path)
    {
        if (!path.endsWith(QLatin1String("/derivatives")))
            return;
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }

private:
    std::atomic<bool> m_taken{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_released = false;
};

// Records each flush to the device once it returned (the file is on the
// device from then on), in order: a file by the name it is written for (the
// helper's temporary files carry it), a folder by its path. With
// `holdFirstThumbnail`, the first thumbnail's flush is held (FirstThumbnailHold).
class RecordingFileSystem : public FileSystemCalls
{
public:
    explicit RecordingFileSystem(bool holdFirstThumbnail = false)
        : m_holdFirstThumbnail(holdFirstThumbnail)
    {}

    int fsync(int fd) override
    {
        const QString path = pathOfDescriptor(fd);
        struct stat info
        {};
        QString flushed = path;
        if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
            // ".tessaro-partial-<name>-<random>" in the folder of <name>.
            QString name = QFileInfo(path).fileName();
            const QString prefix = QStringLiteral(".tessaro-partial-");
            if (name.startsWith(prefix)) {
                name = name.mid(prefix.size());
                flushed = QFileInfo(path).path() + u'/' + name.left(name.lastIndexOf(u'-'));
            }
        }
        if (m_holdFirstThumbnail)
            m_hold.holdIfFirst(flushed);
        const int result = FileSystemCalls::fsync(fd);
        {
            std::lock_guard lock(m_mutex);
            m_flushes.append(flushed);
        }
        m_hold.flushed(flushed);
        return result;
    }

    QStringList flushes() const
    {
        std::lock_guard lock(m_mutex);
        return m_flushes;
    }

private:
    const bool m_holdFirstThumbnail;
    FirstThumbnailHold m_hold;
    mutable std::mutex m_mutex;
    QStringList m_flushes;
};

// Fails the flush of the first thumbnail of a photo ("000042.jpg" in
// thumbnails/), as a failing device would, and late (FirstThumbnailHold).
class FailingThumbnailFlush : public FileSystemCalls
{
public:
    int fsync(int fd) override
    {
        const QString path = pathOfDescriptor(fd);
        if (m_hold.holdIfFirst(path)) {
            errno = EIO;
            return -1;
        }
        const int result = FileSystemCalls::fsync(fd);
        m_hold.flushed(path);
        return result;
    }

private:
    FirstThumbnailHold m_hold;
};

struct InProcessRun
{
    int status = -1;
    QList<QJsonObject> events;
};

// The pipeline as the helper's main() runs it, in this process, with the
// given clock and file system.
InProcessRun runPipeline(const HelperTestFolder &folder, const HelperPipeline::Clock &clock,
                         std::shared_ptr<FileSystemCalls> fileSystem = FileSystemCalls::system(),
                         int lockedOutputFolder = -1,
                         qsizetype mostPhotos = AnalysisDecoding::maximumEntries,
                         qsizetype mostText = AnalysisDecoding::maximumKeptText)
{
    InProcessRun run;
    const HelperCommandLine::Parsed parsed = HelperCommandLine::parse(
        HelperTestFolder::arguments(folder.photos(), folder.output(), folder.cache()));
    QFile events(folder.scratch(QStringLiteral("events.jsonl")));
    if (parsed.action != HelperCommandLine::Action::run || !QDir().mkpath(folder.output()) ||
        !events.open(QIODevice::ReadWrite | QIODevice::Truncate))
        return run;
    HelperEventWriter writer(events.handle());
    const std::atomic<bool> stop{false};
    HelperPipeline pipeline(parsed.options, HelperStages::standard(), writer, stop, clock,
                            std::move(fileSystem));
    pipeline.setLockedOutputFolder(lockedOutputFolder);
    pipeline.setMostPhotos(mostPhotos);
    pipeline.setMostText(mostText);
    run.status = pipeline.run();
    events.seek(0);
    run.events = parseEvents(events.readAll());
    return run;
}

} // namespace

// What keeps the helper's results right when the folder, the disk or the
// application misbehaves: only the folder's own photos are analysed, every
// analysed photo has its thumbnail after any run, a dead application or a
// closed pipe stops it in order, and its lines come paced and bounded.
class HelperSafeguardsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void onlyTheFolderOwnPhotosAreAnalysed_data();
    void onlyTheFolderOwnPhotosAreAnalysed();
    void secondRunDrawsEveryPhoto_data();
    void secondRunDrawsEveryPhoto();
    void timeGapOfZeroIsAccepted();
    void rawDerivativeIsDrawnUpright_data();
    void rawDerivativeIsDrawnUpright();
    void secondHelperOnOneOutputIsRefused();
    void outputFolderSwappedAfterItsLockIsNotWritten_data();
    void outputFolderSwappedAfterItsLockIsNotWritten();
    void folderOfMorePhotosThanASessionHoldsIsRefused_data();
    void folderOfMorePhotosThanASessionHoldsIsRefused();
    void deadApplicationStopsTheListing();
    void closedOutputEndsTheRunInOrder();
    void inventoryLinesAreBoundedAndPaced_data();
    void inventoryLinesAreBoundedAndPaced();
    void photosAreListedWhileTheFolderIsWalked();
    void thumbnailsAreFlushedBeforeTheManifestNamesThem();
    void claimIsFlushedBeforeTheFilesItCovers();
    void photoWhoseThumbnailCannotBeFlushedIsLeftOut();

private:
    // Many names of one large photo: a run that lists and reads for a long while.
    HelperTestFolder m_large;
};

void HelperSafeguardsTest::initTestCase()
{
    QVERIFY(m_large.isValid());
    QVERIFY(m_large.fillWithNamesOfOneLargePhoto(3000));
    // The in-process pipeline, like the helper, stops when its starter is gone.
    HelperProcessGuard::install();
}

void HelperSafeguardsTest::onlyTheFolderOwnPhotosAreAnalysed_data()
{
    QTest::addColumn<QString>("other");       // a photo file that is not the user's
    QTest::addColumn<QByteArray>("contents"); // its bytes; empty: a JPEG
    QTest::addColumn<QString>("output");      // below the photo folder, or empty
    QTest::addColumn<QString>("cacheRoot");   // below the photo folder, or empty
    // What another system keeps beside a photo it handled: an AppleDouble
    // header, not a picture, under the photo's own extension.
    const QByteArray appleDouble =
        QByteArray::fromHex("0005160700020000") + QByteArray(16, '\0') + QByteArray(60, '\1');
    QTest::newRow("metadata file of another system")
        << QStringLiteral("._IMG_0001.jpg") << appleDouble << QString() << QString();
    QTest::newRow("hidden analysis of another copy")
        << QStringLiteral(".tessaro/thumbnails/000001.jpg") << QByteArray() << QString()
        << QString();
    QTest::newRow("analysis of another copy in a subfolder")
        << QStringLiteral("copy/.tessaro/derivatives/000001.jpg") << QByteArray() << QString()
        << QString();
    QTest::newRow("output and cache inside the folder")
        << QString() << QByteArray() << QStringLiteral("Brinvale analysis")
        << QStringLiteral("Brinvale cache");
}

void HelperSafeguardsTest::onlyTheFolderOwnPhotosAreAnalysed()
{
    QFETCH(QString, other);
    QFETCH(QByteArray, contents);
    QFETCH(QString, output);
    QFETCH(QString, cacheRoot);
    HelperTestFolder folder;
    QVERIFY(writeFolderPhotos(folder));
    if (!other.isEmpty())
        QVERIFY(folder.write(other, contents.isEmpty() ? jpegTakenAt(takenAt(30), 640, 480, 7)
                                                       : contents));
    const QString outputPath = output.isEmpty() ? folder.output() : folder.photos() + u'/' + output;
    const QString cachePath =
        cacheRoot.isEmpty() ? folder.cache() : folder.photos() + u'/' + cacheRoot;
    // The second run meets what the first one wrote.
    for (int run = 1; run <= 2; ++run) {
        const HelperRun result = runHelper(
            HelperTestFolder::arguments(folder.photos(), outputPath, cachePath), outputPath);
        QVERIFY2(result.exitCode == 0, result.errorOutput.constData());
        QCOMPARE(sortedFilenames(analysedPhotos(result.analysis)), folderPhotos);
        QCOMPARE(sortedFilenames(inventoryPhotos(result)), folderPhotos);
        // Nor are the helper's own files reported as skipped photos.
        const QJsonArray skipped =
            result.analysis[QStringLiteral("scanDiagnostics")][QStringLiteral("skippedSamples")]
                .toArray();
        for (const QJsonValue &sample : skipped) {
            const QString path = sample[QStringLiteral("path")].toString();
            QVERIFY2(!path.startsWith(outputPath + u'/') && !path.startsWith(cachePath + u'/'),
                     qPrintable(path));
        }
    }
}

void HelperSafeguardsTest::secondRunDrawsEveryPhoto_data()
{
    QTest::addColumn<bool>("diskFullInFirstRun");
    QTest::addColumn<bool>("thumbnailDeletedBetween");
    QTest::newRow("thumbnail deleted between the runs") << false << true;
    QTest::newRow("disk full while the first run wrote thumbnails") << true << false;
}

void HelperSafeguardsTest::secondRunDrawsEveryPhoto()
{
    QFETCH(bool, diskFullInFirstRun);
    QFETCH(bool, thumbnailDeletedBetween);
    HelperTestFolder folder;
    QVERIFY(writeFolderPhotos(folder));
    const QStringList arguments =
        HelperTestFolder::arguments(folder.photos(), folder.output(), folder.cache());
    // A file-size limit fails every thumbnail write as a full disk would
    // (EFBIG), while the small JSON files still fit.
    const auto fullDisk = [] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    };
    const HelperRun first = runHelper(arguments, folder.output(),
                                      diskFullInFirstRun ? fullDisk : std::function<void()>());
    if (diskFullInFirstRun)
        QVERIFY2(first.exitCode != 0, "no thumbnail should have fitted");
    else
        QCOMPARE(first.exitCode, 0);
    if (thumbnailDeletedBetween) {
        const QJsonArray manifest = manifestOf(folder.output());
        QVERIFY(!manifest.isEmpty());
        QVERIFY(QFile::remove(thumbnailOf(folder.output(), manifest.first())));
    }

    const HelperRun second = runHelper(arguments, folder.output());
    QVERIFY2(second.exitCode == 0, second.errorOutput.constData());
    QCOMPARE(sortedFilenames(analysedPhotos(second.analysis)), folderPhotos);
    const QJsonArray manifest = manifestOf(folder.output());
    QCOMPARE(manifest.size(), folderPhotos.size());
    for (const QJsonValue &entry : manifest) {
        const QString thumbnail = thumbnailOf(folder.output(), entry);
        QVERIFY2(!QImage(thumbnail).isNull(), qPrintable(thumbnail));
    }
}

void HelperSafeguardsTest::timeGapOfZeroIsAccepted()
{
    // Zero minutes: only photos taken in the same second may be grouped.
    HelperTestFolder folder;
    QVERIFY(writeFolderPhotos(folder));
    QStringList arguments =
        HelperTestFolder::arguments(folder.photos(), folder.output(), folder.cache());
    const qsizetype gap = arguments.indexOf(QStringLiteral("--max-time-gap-min"));
    QVERIFY(gap > 0);
    arguments[gap + 1] = QStringLiteral("0");
    const HelperRun run = runHelper(arguments, folder.output());
    QVERIFY2(run.exitCode == 0, run.errorOutput.constData());
    QCOMPARE(sortedFilenames(analysedPhotos(run.analysis)), folderPhotos);
    QCOMPARE(run.analysis[QStringLiteral("groups")].toArray().size(), 0);
}

void HelperSafeguardsTest::rawDerivativeIsDrawnUpright_data()
{
    QTest::addColumn<int>("rawOrientation");
    QTest::addColumn<int>("previewOrientation"); // of the preview's own EXIF; 0 for none
    QTest::addColumn<QSize>("upright");
    QTest::newRow("preview's own EXIF says turned, the camera says upright")
        << 1 << 6 << QSize(640, 480);
    QTest::newRow("camera held upright, turned") << 6 << 0 << QSize(480, 640);
}

void HelperSafeguardsTest::rawDerivativeIsDrawnUpright()
{
    QFETCH(int, rawOrientation);
    QFETCH(int, previewOrientation);
    QFETCH(QSize, upright);
    HelperTestFolder folder;
    QByteArray preview = jpegTakenAt(QDateTime(), 640, 480, 3);
    if (previewOrientation != 0)
        preview.insert(2, orientationExif(previewOrientation));
    QVERIFY(folder.write(QStringLiteral("IMG_0001.dng"), rawWithPreview(rawOrientation, preview)));
    const HelperRun run = folder.run();
    QVERIFY2(run.exitCode == 0, run.errorOutput.constData());
    const QJsonArray photos = analysedPhotos(run.analysis);
    QCOMPARE(photos.size(), 1);
    const QJsonObject photo = photos[0].toObject();
    QCOMPARE(QSize(photo[QStringLiteral("width")].toInt(), photo[QStringLiteral("height")].toInt()),
             upright);
    const QJsonArray manifest = manifestOf(folder.output());
    QCOMPARE(manifest.size(), 1);
    const QString derivative =
        folder.output() + u'/' + manifest[0][QStringLiteral("analysis_path")].toString();
    // Drawn as every viewer draws it: with the orientation its EXIF gives.
    QImageReader reader(derivative);
    reader.setAutoTransform(true);
    QCOMPARE(reader.read().size(), upright);
}

void HelperSafeguardsTest::secondHelperOnOneOutputIsRefused()
{
    QProcess first;
    first.start(HelperTestFolder::program(),
                HelperTestFolder::arguments(m_large.photos(), m_large.output(), m_large.cache()));
    QVERIFY(first.waitForStarted());
    // Its first line comes after it holds the output folder.
    QVERIFY(first.waitForReadyRead(20000));

    HelperTestFolder small;
    QVERIFY(writeFolderPhotos(small));
    const HelperRun second =
        runHelper(HelperTestFolder::arguments(small.photos(), m_large.output(), small.cache()),
                  m_large.output());
    first.terminate();
    QVERIFY(first.waitForFinished(10000));
    QVERIFY(second.exitCode != 0);
    QVERIFY(second.eventsOfType(QStringLiteral("result")).isEmpty());
    QVERIFY(!QFileInfo::exists(m_large.output() + QStringLiteral("/analysis.json")));
}

void HelperSafeguardsTest::deadApplicationStopsTheListing()
{
    // The application (a shell here) starts the helper and dies outright while
    // the helper lists the folder, before it takes the listing's lines.
    int pipe[2];
    QCOMPARE(::pipe2(pipe, O_CLOEXEC), 0);
    const QString output = m_large.scratch(QStringLiteral("output-dead"));
    const QString cache = m_large.scratch(QStringLiteral("cache-dead"));
    const pid_t application = spawnWithOutput(
        encoded(
            QStringList{QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                        // The helper as shipped, yielding to the test that drains its pipe.
                        QStringLiteral("unset TESSARO_HELPER_KEEP_PRIORITY; \"$0\" \"$@\" & wait"),
                        HelperTestFolder::program()} +
            HelperTestFolder::arguments(m_large.photos(), output, cache)),
        pipe[1]);
    ::close(pipe[1]);
    QVERIFY(application > 0);
    // Half its pipe filled: it lists on, but cannot get far before the pipe is taken from.
    const int capacity = ::fcntl(pipe[0], F_GETPIPE_SZ);
    int waiting = 0;
    QTRY_VERIFY_WITH_TIMEOUT(::ioctl(pipe[0], FIONREAD, &waiting) == 0 && waiting >= capacity / 2,
                             20000);
    ::kill(application, SIGKILL);
    int status = 0;
    QCOMPARE(::waitpid(application, &status, 0), application);

    QByteArray lines;
    const bool ended = readToEnd(pipe[0], lines, 20000);
    ::close(pipe[0]);
    QVERIFY2(ended, "the helper kept its output open");
    qsizetype listed = 0;
    for (const QJsonObject &event : parseEvents(lines)) {
        if (event[QStringLiteral("type")] == QStringLiteral("inventory"))
            listed += event[QStringLiteral("photos")].toArray().size();
    }
    // It finished the line in hand and listed no further: what fits in the pipe, far from all.
    QVERIFY2(listed < 1500, qPrintable(QStringLiteral("%1 of 3000 listed").arg(listed)));
    QVERIFY(!QFileInfo::exists(output + QStringLiteral("/analysis.json")));
}

void HelperSafeguardsTest::closedOutputEndsTheRunInOrder()
{
    int pipe[2];
    QCOMPARE(::pipe2(pipe, O_CLOEXEC), 0);
    const QString output = m_large.scratch(QStringLiteral("output-closed"));
    const pid_t helper = spawnWithOutput(
        encoded(QStringList{HelperTestFolder::program()} +
                HelperTestFolder::arguments(m_large.photos(), output,
                                            m_large.scratch(QStringLiteral("cache-closed")))),
        pipe[1]);
    ::close(pipe[1]);
    QVERIFY(helper > 0);
    char first = 0;
    const ssize_t got = ::read(pipe[0], &first, 1);
    ::close(pipe[0]);
    QCOMPARE(got, ssize_t(1));

    int status = 0;
    bool ended = false; // a child is reaped once: the macro's last look must not reap again
    QTRY_VERIFY_WITH_TIMEOUT(ended || (ended = ::waitpid(helper, &status, WNOHANG) == helper),
                             20000);
    // It noticed the closed pipe and stopped as it stops when told to, rather
    // than being killed by the write.
    QVERIFY2(WIFEXITED(status),
             qPrintable(QStringLiteral("ended by signal %1").arg(WTERMSIG(status))));
    QCOMPARE(WEXITSTATUS(status), HelperProcessGuard::stoppedExitStatus);
    QVERIFY(!QFileInfo::exists(output + QStringLiteral("/analysis.json")));
}

void HelperSafeguardsTest::inventoryLinesAreBoundedAndPaced_data()
{
    QTest::addColumn<int>("millisecondsPerLook"); // how far the clock moves each time it is read
    QTest::newRow("listing faster than the clock ticks") << 0;
    QTest::newRow("slow disk") << 10;
}

void HelperSafeguardsTest::inventoryLinesAreBoundedAndPaced()
{
    QFETCH(int, millisecondsPerLook);
    constexpr int photoCount = 250;
    HelperTestFolder folder;
    const QByteArray photo = jpegTakenAt(takenAt(0), 64, 48);
    for (int i = 0; i < photoCount; ++i)
        QVERIFY(folder.write(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')), photo));
    std::atomic<qint64> now{0};
    const InProcessRun run = runPipeline(folder, [&] { return now += millisecondsPerLook; });
    QCOMPARE(run.status, 0);

    QList<QJsonObject> lines;
    for (const QJsonObject &event : run.events) {
        if (event[QStringLiteral("type")] == QStringLiteral("inventory"))
            lines.append(event);
    }
    QSet<QString> listed;
    int pacedLines = 0;
    bool listingDone = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QJsonArray photos = lines[i][QStringLiteral("photos")].toArray();
        QVERIFY2(photos.size() <= 100,
                 qPrintable(QStringLiteral("a line of %1 photos").arg(photos.size())));
        for (const QJsonValue &photo : photos)
            listed.insert(photo[QStringLiteral("path")].toString());
        // The line that ends the listing, a full line and the run's last line
        // go out at once; any other waits for the clock, while the folder is
        // listed as while its photos are read.
        const bool complete = lines[i][QStringLiteral("isComplete")].toBool();
        // Complete only once the walk has found every photo, and so from then on.
        QVERIFY2(complete || !listingDone,
                 qPrintable(QStringLiteral("line %1 undoes the complete listing").arg(i)));
        if (complete)
            QCOMPARE(lines[i][QStringLiteral("total")].toInt(), photoCount);
        const bool endsListing = !listingDone && complete;
        listingDone = listingDone || endsListing;
        if (!endsListing && photos.size() < 100 && i + 1 < lines.size())
            ++pacedLines;
    }
    QCOMPARE(listed.size(), qsizetype(photoCount));
    // A line goes out at most about every 100 ms.
    QVERIFY2(pacedLines <= now.load() / 100 + 1,
             qPrintable(QStringLiteral("%1 lines in %2 ms").arg(pacedLines).arg(now.load())));
}

void HelperSafeguardsTest::photosAreListedWhileTheFolderIsWalked()
{
    // A large folder, as a walk that is slow to end: the walk is held at its
    // last photo until an inventory line has gone out, or for ten seconds.
    constexpr int photoCount = 120;
    HelperTestFolder folder;
    const QByteArray photo = jpegTakenAt(takenAt(0), 64, 48);
    for (int i = 0; i < photoCount; ++i)
        QVERIFY(folder.write(QStringLiteral("card%1/IMG_%2.jpg").arg(i % 3).arg(i), photo));
    const HelperCommandLine::Parsed parsed = HelperCommandLine::parse(
        HelperTestFolder::arguments(folder.photos(), folder.output(), folder.cache()));
    QCOMPARE(parsed.action, HelperCommandLine::Action::run);
    QVERIFY(QDir().mkpath(folder.output()));
    int pipe[2];
    QCOMPARE(::pipe2(pipe, O_CLOEXEC), 0);
    std::mutex mutex;
    std::condition_variable arrived;
    QByteArray lines;
    std::thread reader([&] {
        char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(pipe[0], buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            std::lock_guard lock(mutex);
            lines.append(buffer, got);
            arrived.notify_all();
        }
    });
    HelperEventWriter writer(pipe[1]);
    const std::atomic<bool> stop{false};
    HelperPipeline pipeline(parsed.options, HelperStages::standard(), writer, stop);
    int found = 0;
    bool listedDuringTheWalk = false;
    pipeline.setWalkObserver([&](const QString &) {
        if (++found < photoCount)
            return;
        std::unique_lock lock(mutex);
        listedDuringTheWalk = arrived.wait_for(lock, std::chrono::seconds(10), [&] {
            return lines.contains("\"type\":\"inventory\"");
        });
    });
    const int status = pipeline.run();
    ::close(pipe[1]);
    reader.join();
    ::close(pipe[0]);
    QCOMPARE(status, 0);
    QCOMPARE(found, photoCount);
    QVERIFY(listedDuringTheWalk);
}

void HelperSafeguardsTest::outputFolderSwappedAfterItsLockIsNotWritten_data()
{
    QTest::addColumn<bool>("swapped");
    QTest::newRow("the folder locked is the one opened") << false;
    QTest::newRow("another folder took its name after the lock") << true;
}

void HelperSafeguardsTest::outputFolderSwappedAfterItsLockIsNotWritten()
{
    // Whoever can write in the photo folder may rename the output folder and
    // put another one in its place between the helper's lock and its run: the
    // run then holds the lock on a folder it would not write in.
    QFETCH(bool, swapped);
    HelperTestFolder folder;
    QVERIFY(writeFolderPhotos(folder));
    QVERIFY(QDir().mkpath(folder.output()));
    const QString locked = swapped ? folder.scratch(QStringLiteral("locked")) : folder.output();
    QVERIFY(QDir().mkpath(locked));
    const int lockedFd =
        ::open(QFile::encodeName(locked).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    QVERIFY(lockedFd >= 0);
    const InProcessRun run = runPipeline(folder, {}, FileSystemCalls::system(), lockedFd);
    ::close(lockedFd);

    const QString analysis = folder.output() + QStringLiteral("/analysis.json");
    if (!swapped) {
        QCOMPARE(run.status, 0);
        QVERIFY(QFileInfo::exists(analysis));
        return;
    }
    QCOMPARE(run.status, HelperPipeline::failedExitStatus);
    QVERIFY(!QFileInfo::exists(analysis));
    QVERIFY(!QFileInfo::exists(folder.output() + QStringLiteral("/thumbnails")));
    const auto error = std::find_if(run.events.begin(), run.events.end(), [](const QJsonObject &e) {
        return e.value(QStringLiteral("type")).toString() == QStringLiteral("error");
    });
    QVERIFY(error != run.events.end());
    QVERIFY2(
        error->value(QStringLiteral("message")).toString().contains(QStringLiteral("replaced")),
        qPrintable(QJsonDocument(*error).toJson()));
}

void HelperSafeguardsTest::folderOfMorePhotosThanASessionHoldsIsRefused_data()
{
    QTest::addColumn<qsizetype>("most");     // the most photos a session holds
    QTest::addColumn<qsizetype>("mostText"); // the most characters of their paths and names
    QTest::addColumn<QString>("refusal");    // empty: the run ends well
    // The folder holds two photos.
    const qsizetype text = AnalysisDecoding::maximumKeptText;
    QTest::newRow("as many as a session holds") << qsizetype(2) << text << QString();
    QTest::newRow("one more than a session holds")
        << qsizetype(1) << text << QStringLiteral("more than 1 photos");
    // The first photo's path and name (the photo folder, "/", and twice a
    // name of 12) fit; with the second they are more text than the
    // application reads of a session.
    QTest::newRow("paths together longer than a session's")
        << qsizetype(2) << qsizetype(2 * folderPhotos.first().size() + 6)
        << QStringLiteral("together longer");
}

void HelperSafeguardsTest::folderOfMorePhotosThanASessionHoldsIsRefused()
{
    // An analysis of more photos than the application opens would cost hours
    // of reading for nothing: the run ends once the listing shows it, saying why.
    QFETCH(qsizetype, most);
    QFETCH(qsizetype, mostText);
    QFETCH(QString, refusal);
    HelperTestFolder folder;
    QVERIFY(writeFolderPhotos(folder));
    const InProcessRun run = runPipeline(folder, {}, FileSystemCalls::system(), -1, most,
                                         mostText + folder.photos().size());
    const bool fits = refusal.isEmpty();
    QCOMPARE(run.status, fits ? 0 : HelperPipeline::failedExitStatus);
    QCOMPARE(QFileInfo::exists(folder.output() + QStringLiteral("/analysis.json")), fits);
    if (fits)
        return;
    QVERIFY(!run.events.isEmpty());
    const QJsonObject last = run.events.last();
    QCOMPARE(last.value(QStringLiteral("type")).toString(), QStringLiteral("error"));
    QVERIFY2(last.value(QStringLiteral("message")).toString().contains(refusal),
             qPrintable(QJsonDocument(last).toJson()));
}

void HelperSafeguardsTest::thumbnailsAreFlushedBeforeTheManifestNamesThem()
{
    // After a power loss, a manifest on the disk names only thumbnails that
    // reached the disk before it: each thumbnail, then their folder, then the manifest.
    HelperTestFolder folder;
    QVERIFY(writeFolderPhotos(folder));
    const auto recording = std::make_shared<RecordingFileSystem>(true);
    QCOMPARE(runPipeline(folder, {}, recording).status, 0);

    const QString thumbnails = folder.output() + QStringLiteral("/thumbnails");
    const QStringList flushes = recording->flushes();
    const qsizetype manifestAt = flushes.indexOf(thumbnails + QStringLiteral("/manifest.json"));
    QVERIFY2(manifestAt >= 0, qPrintable(flushes.join(u'\n')));
    const qsizetype folderAt = flushes.lastIndexOf(thumbnails, manifestAt);
    const QJsonArray manifest = manifestOf(folder.output());
    QCOMPARE(manifest.size(), folderPhotos.size());
    for (const QJsonValue &entry : manifest) {
        const qsizetype thumbnailAt = flushes.indexOf(thumbnailOf(folder.output(), entry));
        QVERIFY2(thumbnailAt >= 0 && thumbnailAt < folderAt, qPrintable(flushes.join(u'\n')));
    }
}

void HelperSafeguardsTest::claimIsFlushedBeforeTheFilesItCovers()
{
    // The numbers a run takes are on the disk, with the folder that holds
    // their note, before the first file under them is: after a power loss
    // the next run still knows those files for its own.
    HelperTestFolder folder;
    QVERIFY(writeFolderPhotos(folder));
    const auto recording = std::make_shared<RecordingFileSystem>();
    QCOMPARE(runPipeline(folder, {}, recording).status, 0);

    const QString thumbnails = folder.output() + QStringLiteral("/thumbnails");
    const QStringList flushes = recording->flushes();
    const qsizetype claimAt = flushes.indexOf(thumbnails + QStringLiteral("/pending-numbers.json"));
    QVERIFY2(claimAt >= 0, qPrintable(flushes.join(u'\n')));
    QCOMPARE(flushes.value(claimAt + 1), thumbnails);
    for (const QJsonValue &entry : manifestOf(folder.output()))
        QVERIFY2(flushes.indexOf(thumbnailOf(folder.output(), entry)) > claimAt + 1,
                 qPrintable(flushes.join(u'\n')));
}

void HelperSafeguardsTest::photoWhoseThumbnailCannotBeFlushedIsLeftOut()
{
    // The flush of one thumbnail fails after its photo was read: the
    // manifest must not name a file that may not survive a power loss, and
    // the photo is left out with its reason rather than lost without one.
    HelperTestFolder folder;
    QVERIFY(writeFolderPhotos(folder));
    QCOMPARE(runPipeline(folder, {}, std::make_shared<FailingThumbnailFlush>()).status, 0);

    const QJsonArray manifest = manifestOf(folder.output());
    QCOMPARE(manifest.size(), folderPhotos.size() - 1);
    QFile file(folder.output() + QStringLiteral("/analysis.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QJsonObject analysis = QJsonDocument::fromJson(file.readAll()).object();
    QCOMPARE(analysedPhotos(analysis).size(), folderPhotos.size() - 1);
    const QJsonArray samples = analysis.value(QStringLiteral("scanDiagnostics"))
                                   .toObject()
                                   .value(QStringLiteral("skippedSamples"))
                                   .toArray();
    QCOMPARE(samples.size(), 1);
    QCOMPARE(samples.first().toObject().value(QStringLiteral("detail")).toString(),
             QStringLiteral("its thumbnail could not be written"));
    // Its unflushed file is not left behind under a number the manifest lacks.
    QStringList thumbnails = QDir(folder.output() + QStringLiteral("/thumbnails"))
                                 .entryList({QStringLiteral("*.jpg")}, QDir::Files | QDir::Hidden);
    QCOMPARE(thumbnails.size(), manifest.size());
}

QTEST_GUILESS_MAIN(HelperSafeguardsTest)
#include "tst_helpersafeguards.moc"
