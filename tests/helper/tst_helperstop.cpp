#include "HelperTestFolder.h"

#include "helper/HelperEventWriter.h"
#include "helper/HelperPipeline.h"
#include "helper/HelperProcessGuard.h"
#include "helper/PhotoEmbedder.h"
#include "support/TestPaths.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// What a stop may take, from the signal to the exit the parent sees, on a quiet machine. A busy
// one slows the process's own start and end as much as its stop: a stop over it is measured
// against the time the same helper takes, just after, to start and end with nothing to do, and
// may take twice that more. A stop that waits for the decodes under way, or for a run to
// finish, takes seconds.
constexpr qint64 stopBudgetMs = 500;

struct Stop
{
    qint64 ms = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    int code = -1;
    QByteArray error;
};

// Sends SIGTERM and waits for the end.
Stop stop(QProcess &helper)
{
    QElapsedTimer clock;
    clock.start();
    ::kill(pid_t(helper.processId()), SIGTERM);
    Stop stopped;
    if (!helper.waitForFinished(5000)) {
        helper.kill();
        helper.waitForFinished();
        return stopped;
    }
    stopped.ms = clock.elapsed();
    stopped.status = helper.exitStatus();
    stopped.code = helper.exitCode();
    stopped.error = helper.readAllStandardError();
    return stopped;
}

// Waits until `helper` ends or `ms` have passed, whichever comes first, with the event loop
// running: it reads the output of every helper under way, so none of them blocks on a full pipe
// meanwhile.
void waitForExitOrMoment(QProcess &helper, qint64 ms)
{
    if (ms <= 0 || helper.state() == QProcess::NotRunning)
        return;
    QEventLoop loop;
    QTimer::singleShot(std::chrono::milliseconds(ms), &loop, &QEventLoop::quit);
    QObject::connect(&helper, &QProcess::finished, &loop, &QEventLoop::quit);
    loop.exec();
}

// Whether `stopped` took no longer than a stop may on this machine as busy as it is now; gives
// the reference it was measured against in `startAndEnd` (0 when none was needed).
bool stoppedInTime(const Stop &stopped, qint64 *startAndEnd)
{
    *startAndEnd = 0;
    if (stopped.ms < 0)
        return false;
    if (stopped.ms <= stopBudgetMs)
        return true;
    *startAndEnd = HelperTestFolder::idleStartAndEndMs();
    return stopped.ms <= stopBudgetMs + 2 * *startAndEnd;
}

QString describe(const Stop &stopped)
{
    return QStringLiteral("%1 ms, %2 %3: %4")
        .arg(stopped.ms)
        .arg(stopped.status == QProcess::NormalExit ? QStringLiteral("exit")
                                                    : QStringLiteral("signal"))
        .arg(stopped.code)
        .arg(QString::fromLocal8Bit(stopped.error.right(400)));
}

// Runs the helper on `folder` and stops it as soon as an inventory line lists
// `path` as read (with its size): by then its thumbnail is written. Gives how
// the run ended.
Stop stopOnceRead(const HelperTestFolder &folder, const QString &path)
{
    QProcess helper;
    helper.start(HelperTestFolder::program(),
                 HelperTestFolder::arguments(folder.photos(), folder.output(), folder.cache()));
    while (helper.waitForReadyRead(30000)) {
        while (helper.canReadLine()) {
            const QJsonObject event = QJsonDocument::fromJson(helper.readLine()).object();
            if (event.value(QStringLiteral("type")).toString() != QLatin1String("inventory"))
                continue;
            for (const QJsonValue photo : event.value(QStringLiteral("photos")).toArray()) {
                if (photo[QStringLiteral("path")].toString() == path &&
                    photo.toObject().contains(QStringLiteral("width")))
                    return stop(helper);
            }
        }
    }
    helper.kill();
    helper.waitForFinished();
    return Stop();
}

QJsonArray manifestOf(const QString &output)
{
    QFile file(output + QStringLiteral("/thumbnails/manifest.json"));
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).array()
                                          : QJsonArray();
}

// The files a manifest entry names (its thumbnail, then its derivative
// when there is one), relative to the output folder.
QStringList assetsOf(const QJsonValue &entry)
{
    QStringList assets{
        QStringLiteral("thumbnails/") +
        QString::asprintf("%06lld.jpg", qint64(entry[QStringLiteral("id")].toDouble()))};
    if (entry[QStringLiteral("analysis_path")].isString())
        assets.append(entry[QStringLiteral("analysis_path")].toString());
    return assets;
}

// What the window reads of a complete analysis: analysis.json, the manifest,
// and every thumbnail and derivative the manifest names, with their bytes.
QMap<QString, QByteArray> analysisFiles(const QString &output)
{
    QStringList names{QStringLiteral("analysis.json"), QStringLiteral("thumbnails/manifest.json")};
    for (const QJsonValue entry : manifestOf(output))
        names += assetsOf(entry);
    QMap<QString, QByteArray> files;
    for (const QString &name : std::as_const(names)) {
        QFile file(output + u'/' + name);
        files.insert(name, file.open(QIODevice::ReadOnly) ? file.readAll() : "missing");
    }
    return files;
}

// The files of thumbnails/ and derivatives/ that the manifest does not name.
QStringList unlistedFiles(const QString &output)
{
    QSet<QString> named{QStringLiteral("thumbnails/manifest.json")};
    for (const QJsonValue entry : manifestOf(output)) {
        for (const QString &asset : assetsOf(entry))
            named.insert(asset);
    }
    QStringList unlisted;
    const QStringList folders{QStringLiteral("thumbnails"), QStringLiteral("derivatives")};
    for (const QString &folder : folders) {
        const QDir dir(output + u'/' + folder);
        for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            if (!named.contains(folder + u'/' + name))
                unlisted.append(folder + u'/' + name);
        }
    }
    return unlisted;
}

// The photo at `path` in an analysis, grouped or not.
QJsonObject analysedPhoto(const QJsonObject &analysis, const QString &path)
{
    QJsonArray photos = analysis.value(QStringLiteral("ungrouped")).toArray();
    for (const QJsonValue group : analysis.value(QStringLiteral("groups")).toArray()) {
        for (const QJsonValue photo : group[QStringLiteral("photos")].toArray())
            photos.append(photo);
    }
    for (const QJsonValue photo : std::as_const(photos)) {
        if (photo[QStringLiteral("path")].toString() == path)
            return photo.toObject();
    }
    return {};
}

QByteArray testData(const QString &relative)
{
    QFile file(testDataPath(relative));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Describes photos as slowly as a long decode: the first photo asks the run
// to stop, and each photo takes a while longer than the pipeline's wait for
// the stop to be noticed.
class SlowEmbedder : public PhotoEmbedder
{
public:
    explicit SlowEmbedder(std::atomic<bool> &stop) : m_stop(stop) {}
    QByteArray version() const override { return "slow"; }
    QByteArray describe(const QImage &, const QImage &, int) const override
    {
        inside.fetch_add(1);
        m_stop.store(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        inside.fetch_sub(1);
        return QByteArray(8, 'x');
    }

    mutable std::atomic<int> inside{0};

private:
    std::atomic<bool> &m_stop;
};

} // namespace

// Stopping the helper (what Cancel does): it ends with status 143 within half
// a second wherever it is, and no thread of it outlives what it uses.
class HelperStopTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void stopAtRandomMomentsEndsEveryRunWith143();
    void stopWhileNobodyReadsTheEventsEndsTheRun();
    void stoppedRunReturnsOnlyWhenNoWorkerIsLeft();
    void stoppedRunLeavesTheLastAnalysisWhole_data();
    void stoppedRunLeavesTheLastAnalysisWhole();

private:
    HelperTestFolder m_folder;
};

void HelperStopTest::initTestCase()
{
    QVERIFY(m_folder.isValid());
    // Real camera photos of every kind the reading knows, each under many
    // names (hard links), so that a run spends seconds decoding them all.
    const QStringList real{QStringLiteral("camera/DSC_3079.jpg"),
                           QStringLiteral("camera/exiv2-nikon-d70.jpg"),
                           QStringLiteral("camera/exiv2-canon-eos-20d.jpg"),
                           QStringLiteral("camera/Reagan.tiff"),
                           QStringLiteral("camera/exiv2-bug1199.webp"),
                           QStringLiteral("heic/heic.heic"),
                           QStringLiteral("heic/Stonehenge.heic"),
                           QStringLiteral("raw/Canon-R6-pruned.CR3"),
                           QStringLiteral("raw/IMG_1361.dng")};
    for (const QString &file : real)
        QVERIFY2(m_folder.copyTestData(file, QStringLiteral("real")), qPrintable(file));
    const QDir originals(m_folder.photos() + QStringLiteral("/real"));
    for (const QString &name : originals.entryList(QDir::Files)) {
        const QByteArray original = QFile::encodeName(originals.filePath(name));
        for (int i = 0; i < 8; ++i) {
            const QString copy =
                m_folder.photos() + QStringLiteral("/copy%1-").arg(i, 2, 10, QChar(u'0')) + name;
            QCOMPARE(::link(original.constData(), QFile::encodeName(copy).constData()), 0);
        }
    }
}

void HelperStopTest::stopAtRandomMomentsEndsEveryRunWith143()
{
    // How long an unstopped run takes here bounds the moments to stop at.
    QProcess whole;
    whole.start(HelperTestFolder::program(),
                HelperTestFolder::arguments(m_folder.photos(),
                                            m_folder.scratch(QStringLiteral("whole/output")),
                                            m_folder.scratch(QStringLiteral("whole/cache"))));
    QElapsedTimer clock;
    clock.start();
    QVERIFY(whole.waitForFinished(90000));
    QCOMPARE(whole.exitCode(), 0);
    const int runMs = int(clock.elapsed());

    const quint32 seed = QRandomGenerator::global()->generate();
    qInfo("seed %u; an unstopped run takes %d ms", seed, runMs);
    QRandomGenerator random(seed);
    constexpr int runs = 60;
    // Runs go side by side, each stopped at its own moment, so the test waits for the moments
    // of a few runs at once rather than for each in turn; their stops are measured against the
    // helper starting and ending idle beside them.
    constexpr int sideBySide = 4;
    // A machine busy enough to make each run take seconds gets fewer of them, so the test stays
    // well within its time.
    const QDeadlineTimer enough(90'000);
    int madeRuns = 0;
    int stoppedRuns = 0;
    qint64 longestStop = 0, itsReference = 0;
    for (int first = 0; first < runs && !enough.hasExpired(); first += sideBySide) {
        struct Run
        {
            int index = 0;
            QString scratch;
            std::unique_ptr<QProcess> helper;
            QElapsedTimer sinceFirstLine;
            int delay = 0;
        };
        std::vector<Run> batch;
        for (int run = first; run < std::min(runs, first + sideBySide); ++run) {
            ++madeRuns;
            Run &started = batch.emplace_back();
            started.index = run;
            started.scratch = m_folder.scratch(QStringLiteral("run%1").arg(run));
            started.helper = std::make_unique<QProcess>();
            started.helper->start(
                HelperTestFolder::program(),
                HelperTestFolder::arguments(m_folder.photos(),
                                            started.scratch + QStringLiteral("/output"),
                                            started.scratch + QStringLiteral("/cache")));
        }
        for (Run &run : batch) {
            // Its first line says the signal handlers are in place; from then on
            // any moment of the run, the decoding most of all.
            QVERIFY(run.helper->waitForReadyRead(10000));
            run.sinceFirstLine.start();
            // Within the first half of a run: the unstopped run was timed once,
            // and a busy machine makes the others quicker or slower than it.
            run.delay = random.bounded(std::clamp(runMs / 2, 1, 3000));
        }
        std::sort(batch.begin(), batch.end(),
                  [](const Run &a, const Run &b) { return a.delay < b.delay; });
        for (Run &run : batch) {
            QProcess &helper = *run.helper;
            waitForExitOrMoment(helper, run.delay - run.sinceFirstLine.elapsed());
            if (helper.state() == QProcess::NotRunning)
                continue; // finished first: nothing was stopped
            ++stoppedRuns;
            const qint64 moment = run.sinceFirstLine.elapsed();
            const Stop stopped = stop(helper);
            const QString what =
                QStringLiteral("run %1, stopped after %2 ms: ").arg(run.index).arg(moment) +
                describe(stopped);
            QVERIFY2(stopped.status == QProcess::NormalExit, qPrintable(what));
            if (stopped.code == 0 &&
                QFileInfo::exists(run.scratch + QStringLiteral("/output/analysis.json"))) {
                // The signal came as the run was writing its last file: it ended
                // complete, which is as good as finishing first.
                --stoppedRuns;
                QDir(run.scratch).removeRecursively();
                continue;
            }
            QVERIFY2(stopped.code == 143, qPrintable(what));
            qint64 reference = 0;
            QVERIFY2(
                stoppedInTime(stopped, &reference),
                qPrintable(what +
                           QStringLiteral(" (started and ended idle in %1 ms)").arg(reference)));
            if (stopped.ms > longestStop) {
                longestStop = stopped.ms;
                itsReference = reference;
            }
            QDir(run.scratch).removeRecursively();
        }
    }
    qInfo("%d of %d runs stopped, the longest stop %lld ms (started and ended idle in %lld ms)",
          stoppedRuns, madeRuns, longestStop, itsReference);
    QVERIFY2(stoppedRuns >= madeRuns / 2,
             qPrintable(QStringLiteral("%1 of %2").arg(stoppedRuns).arg(madeRuns)));
}

void HelperStopTest::stopWhileNobodyReadsTheEventsEndsTheRun()
{
    // The events go into a FIFO that this test holds open and never reads,
    // shrunk to one page, so the helper soon blocks writing a line.
    const QString fifo = m_folder.scratch(QStringLiteral("events.fifo"));
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const int reader = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_NONBLOCK);
    QVERIFY(reader >= 0);
    QVERIFY(::fcntl(reader, F_SETPIPE_SZ, 4096) > 0);
    QProcess helper;
    helper.setStandardOutputFile(fifo);
    helper.start(HelperTestFolder::program(),
                 HelperTestFolder::arguments(m_folder.photos(),
                                             m_folder.scratch(QStringLiteral("full/output")),
                                             m_folder.scratch(QStringLiteral("full/cache"))));
    QVERIFY(helper.waitForStarted());
    // Full: the line it writes waits for room that never comes.
    QTRY_VERIFY_WITH_TIMEOUT(blockedWriting(helper.processId()), 20000);
    const Stop stopped = stop(helper);
    ::close(reader);
    QVERIFY2(stopped.status == QProcess::NormalExit, qPrintable(describe(stopped)));
    QCOMPARE(stopped.code, 143);
    qint64 reference = 0;
    QVERIFY2(stoppedInTime(stopped, &reference),
             qPrintable(describe(stopped) +
                        QStringLiteral(" (started and ended idle in %1 ms)").arg(reference)));
}

void HelperStopTest::stoppedRunReturnsOnlyWhenNoWorkerIsLeft()
{
    // In this process, without the stop deadline of the program: what the
    // workers use lives in the run, so no worker may still be at work once
    // the run has returned.
    HelperProcessGuard::install();
    std::atomic<bool> stop{false};
    HelperStages stages = HelperStages::standard();
    const auto embedder = std::make_shared<SlowEmbedder>(stop);
    stages.embedder = embedder;
    const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    QVERIFY(sink >= 0);
    HelperEventWriter events(sink);
    HelperOptions options;
    options.folder = m_folder.photos();
    options.output = m_folder.scratch(QStringLiteral("inprocess/output"));
    options.cacheRoot = m_folder.scratch(QStringLiteral("inprocess/cache"));
    int status = -1;
    {
        HelperPipeline pipeline(options, stages, events, stop);
        status = pipeline.run();
        QCOMPARE(embedder->inside.load(), 0);
    }
    ::close(sink);
    QCOMPARE(status, HelperProcessGuard::stoppedExitStatus);
}

void HelperStopTest::stoppedRunLeavesTheLastAnalysisWhole_data()
{
    QTest::addColumn<QString>("changed");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QSize>("afterSize");
    QTest::addColumn<int>("stops");

    const QDateTime first(QDate(2024, 5, 1), QTime(9, 0), Qt::UTC);
    QTest::newRow("a JPEG drawn anew")
        << QStringLiteral("changed.jpg") << jpegTakenAt(first, 320, 240, 1)
        << jpegTakenAt(first, 240, 320, 7) << QSize(240, 320) << 1;
    QTest::newRow("a JPEG, stopped twice")
        << QStringLiteral("changed.jpg") << jpegTakenAt(first, 320, 240, 1)
        << jpegTakenAt(first, 240, 320, 7) << QSize(240, 320) << 2;
    // A converted photo has a derivative beside its thumbnail.
    QTest::newRow("a HEIC photo replaced")
        << QStringLiteral("changed.heic") << testData(QStringLiteral("heic/Stonehenge.heic"))
        << testData(QStringLiteral("heic/heic.heic")) << QSize(1280, 854) << 1;
}

void HelperStopTest::stoppedRunLeavesTheLastAnalysisWhole()
{
    QFETCH(QString, changed);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QSize, afterSize);
    QFETCH(int, stops);
    QVERIFY(!before.isEmpty() && !after.isEmpty());

    HelperTestFolder folder;
    QVERIFY(folder.isValid());
    const QDateTime start(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
    for (int i = 0; i < 3; ++i)
        QVERIFY(folder.write(QStringLiteral("p%1.jpg").arg(i),
                             jpegTakenAt(start.addSecs(i * 60), 320, 240, 10 + i)));
    QVERIFY(folder.copyTestData(QStringLiteral("heic/Stonehenge.heic"), QStringLiteral("kept")));
    QVERIFY(folder.write(changed, before));
    QCOMPARE(folder.run().exitCode, 0);
    const QString output = folder.output();
    const QMap<QString, QByteArray> complete = analysisFiles(output);
    QVERIFY(complete.size() >= 7);
    QVERIFY2(!complete.values().contains("missing"), qPrintable(complete.keys().join(u',')));

    // The photo is drawn anew between two runs, and new photos keep the next
    // run reading for a while after it: in a folder of their own, so the
    // photo is read among the first and the run is stopped early in them.
    const QString path = folder.photos() + u'/' + changed;
    QVERIFY(folder.write(changed, after));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(3600),
                             QFileDevice::FileModificationTime));
    file.close();
    QVERIFY(folder.fillWithNamesOfOneLargePhoto(160, QStringLiteral("later")));

    for (int stopped = 0; stopped < stops; ++stopped) {
        const Stop stoppedRun = stopOnceRead(folder, path);
        QVERIFY2(stoppedRun.status == QProcess::NormalExit && stoppedRun.code == 143,
                 qPrintable(describe(stoppedRun)));
        // Nothing the last complete analysis names has changed.
        const QMap<QString, QByteArray> now = analysisFiles(output);
        QCOMPARE(now.keys(), complete.keys());
        for (auto it = complete.cbegin(); it != complete.cend(); ++it)
            QVERIFY2(now.value(it.key()) == it.value(), qPrintable(it.key()));
    }

    // The next complete run shows the new picture and keeps nothing else.
    const HelperRun run = folder.run();
    QCOMPARE(run.exitCode, 0);
    const QJsonObject photo = analysedPhoto(run.analysis, path);
    QCOMPARE(QSize(photo.value(QStringLiteral("width")).toInt(),
                   photo.value(QStringLiteral("height")).toInt()),
             afterSize);
    QJsonValue entry;
    for (const QJsonValue candidate : manifestOf(output)) {
        if (candidate[QStringLiteral("path")].toString() == path)
            entry = candidate;
    }
    QVERIFY(entry.isObject());
    const QMap<QString, QByteArray> shown = analysisFiles(output);
    for (const QString &asset : assetsOf(entry)) {
        QVERIFY2(shown.value(asset) != "missing", qPrintable(asset));
        QVERIFY2(!complete.values().contains(shown.value(asset)), qPrintable(asset));
    }
    QCOMPARE(manifestOf(output).size(), 5 + 160);
    const QStringList unlisted = unlistedFiles(output);
    QVERIFY2(unlisted.isEmpty(), qPrintable(unlisted.join(u',')));
}

QTEST_GUILESS_MAIN(HelperStopTest)
#include "tst_helperstop.moc"
