#include "analysis/AnalysisStorage.h"
#include "analysis/ReviewStateReader.h"
#include "platform/SettingsStore.h"
#include "shell/StoreMainWindowWorkspace.h"
#include "support/FakeTessaro.h"
#include "support/StoreWindow.h"
#include "support/ThreadTimes.h"
#include "workspace/ReviewWorkspaceStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>

namespace {

// A timer on the main thread that records its own lateness: the longest time the window
// would not have answered an event. Of each late tick the time the main thread waited, ready,
// for a processor is taken off: a busy machine lengthens every stall by that much, while work or
// a wait of the window's own (parsing a large file, waiting for a lock or a disk) stays whole.
class StallProbe
{
public:
    StallProbe()
    {
        m_timer.setInterval(m_interval);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double lateMs = double(m_sinceTick.nsecsElapsed()) / 1e6 - m_interval;
            const double waitedMs = threadRunQueueWaitMs();
            m_sinceTick.restart();
            m_longestMs = std::max(m_longestMs, lateMs);
            m_longestOwnMs = std::max(m_longestOwnMs, lateMs - (waitedMs - m_waitedMs));
            m_waitedMs = waitedMs;
        });
    }
    void start()
    {
        m_waitedMs = threadRunQueueWaitMs();
        m_sinceTick.start();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    // The longest stall as the clock saw it.
    qint64 longestMs() const { return qint64(m_longestMs); }
    // The longest stall less the time the machine kept the main thread from a processor.
    qint64 longestOwnMs() const { return qint64(m_longestOwnMs); }
    QString describe() const
    {
        return QStringLiteral("the window stalled %1 ms, %2 ms of it its own")
            .arg(longestMs())
            .arg(longestOwnMs());
    }

private:
    static constexpr int m_interval = 5;
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    double m_waitedMs = 0;
    double m_longestMs = 0;
    double m_longestOwnMs = 0;
};

// The process's peak and current resident memory, in MB.
qint64 memoryMb(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field))).trimmed().split(' ').first().toLongLong() / 1024;
    }
    return -1;
}

QJsonObject photoRecord(const QString &folder, int index)
{
    const QString name = QStringLiteral("p%1.jpg").arg(index, 6, 10, QLatin1Char('0'));
    return {{"path", QString(folder + QLatin1Char('/') + name)}, {"filename", name}};
}

// An analysis of `photos` photos in groups of four, kept with the photo folder.
QByteArray analysisOf(const QString &folder, const QString &output, int photos)
{
    QJsonArray groups;
    for (int first = 0; first < photos; first += 4) {
        QJsonArray members;
        for (int i = first; i < std::min(first + 4, photos); ++i)
            members.append(photoRecord(folder, i));
        groups.append(QJsonObject{{"id", QStringLiteral("group_%1").arg(first / 4 + 1)},
                                  {"photos", members}});
    }
    return QJsonDocument(QJsonObject{{"summary", QJsonObject{{"total_photos", photos},
                                                             {"grouped_count", photos},
                                                             {"ungrouped_count", 0}}},
                                     {"groups", groups},
                                     {"ungrouped", QJsonArray()},
                                     {"sourceRoot", folder},
                                     {"reviewStatePath",
                                      QString(output + QStringLiteral("/review-state.json"))}})
        .toJson(QJsonDocument::Compact);
}

// A review-state file of about `megabytes` MB in the writer's form, written piece by piece; its
// last entry rates the first photo of the analysis 4.
bool writeLargeReviewState(const QString &path, const QString &folder, int megabytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("{\n  \"photos\" : {\n");
    QByteArray piece;
    // Large through long notes rather than through more photos than any session holds,
    // which the reader refuses by their number.
    const QByteArray note(600, 'n');
    const auto entry = [&](const QByteArray &photo, int rating) {
        piece += "    \"" + photo +
                 "\" : {\n      \"decision\" : {\n        \"markedDelete\" : "
                 "false,\n        \"note\" : \"" +
                 note +
                 "\",\n        \"picked\" : true,\n        "
                 "\"rating\" : " +
                 QByteArray::number(rating) +
                 ",\n        \"rejected\" : false,\n        \"updatedAt\" : "
                 "\"2024-05-01T09:30:00Z\"\n      },\n      \"fileSize\" : 24117248,\n      "
                 "\"modifiedAt\" : 1714555800.25,\n      \"path\" : \"" +
                 photo + "\",\n      \"takenAt\" : \"2024-05-01T09:30:00\"\n    }";
    };
    const qint64 target = qint64(megabytes) << 20;
    for (int i = 0; file.size() + piece.size() < target; ++i) {
        entry(QFile::encodeName(folder) + "/elsewhere/IMG_" + QByteArray::number(i) + ".JPG", 3);
        piece += ",\n";
        if (piece.size() > (1 << 20)) {
            file.write(piece);
            piece.clear();
        }
    }
    entry(QFile::encodeName(photoRecord(folder, 0).value("path").toString()), 4);
    piece += "\n  },\n  \"product\" : \"Brinvale\",\n  \"schemaVersion\" : 1\n}\n";
    return file.write(piece) == piece.size() && file.flush();
}

// A session of four photos kept in `scratch`, whose review-state file of about `megabytes` MB
// rates the first photo 4 and picks it; the environment that opens it.
ReviewWorkspaceEnvironment largeSession(const QTemporaryDir &scratch, int megabytes)
{
    const QString photos = scratch.filePath(QStringLiteral("Shoot"));
    const QString output =
        AnalysisStorageResolver().locations(photos, AnalysisStorageMode::portable).outputDirectory;
    ReviewWorkspaceEnvironment environment;
    QFile analysis(output + "/analysis.json");
    if (!QDir().mkpath(output) || !analysis.open(QIODevice::WriteOnly) ||
        analysis.write(analysisOf(photos, output, 4)) < 0 || !analysis.flush() ||
        !writeLargeReviewState(output + "/review-state.json", photos, megabytes))
        return environment;
    environment.processEnvironment.insert(QStringLiteral("TESSARO_ANALYSIS_JSON"),
                                          output + "/analysis.json");
    return environment;
}

// A window opening a session of largeSession(); null when the session could not be made.
std::unique_ptr<StoreWindow> windowOnLargeSession(const QTemporaryDir &scratch, int megabytes)
{
    ReviewWorkspaceEnvironment environment = largeSession(scratch, megabytes);
    if (environment.processEnvironment.isEmpty())
        return nullptr;
    auto window = std::make_unique<StoreWindow>(std::make_unique<StoreMainWindowWorkspace>(
        scratch.filePath(QStringLiteral("bundle")), std::move(environment)));
    window->workspace().loadDeferredInitialAnalysis();
    return window;
}

} // namespace

// The window keeps answering while analyses end and sessions open, however large they are.
class MainWindowResponsivenessTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void helperFailingAfterMuchOutput_data();
    void helperFailingAfterMuchOutput();
    void finishedAnalysisIsShownWithoutStall_data();
    void finishedAnalysisIsShownWithoutStall();
    void largeReviewStateOpensWithoutStall();
    void closingWhileALargeSessionOpensIsPrompt();
    void firstDecisionOnALargeSessionWithoutStall();
    void decisionsWhileALargeSessionIsReadAreKeptInOrder();
    void quittingWhileADecisionIsSavedKeepsIt();

private:
    std::unique_ptr<QTemporaryDir> m_settingsDir;
    std::unique_ptr<SettingsStore::ScopedOverride> m_settings;
};

void MainWindowResponsivenessTest::init()
{
    m_settingsDir = std::make_unique<QTemporaryDir>();
    m_settings = std::make_unique<SettingsStore::ScopedOverride>(
        m_settingsDir->filePath(QStringLiteral("settings.ini")));
    SettingsStore::open()->setValue(QStringLiteral("appLanguage"), QStringLiteral("english"));
}

void MainWindowResponsivenessTest::cleanup()
{
    QThreadPool::globalInstance()->waitForDone();
    m_settings.reset();
    m_settingsDir.reset();
}

void MainWindowResponsivenessTest::helperFailingAfterMuchOutput_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("lineBytes");
    QTest::addColumn<int>("exitCode");
    QTest::newRow("a flood of progress lines, then exit 3") << 400000 << 120 << 3;
    QTest::newRow("one 10 MB line, then exit 2") << 1 << (10 << 20) << 2;
}

void MainWindowResponsivenessTest::helperFailingAfterMuchOutput()
{
    QFETCH(int, lines);
    QFETCH(int, lineBytes);
    QFETCH(int, exitCode);
    FakeTessaroBundle bundle;
    QVERIFY(bundle.isValid());
    const QString photos = bundle.scratch(QStringLiteral("Shoot"));
    const QString flood = bundle.scratch(QStringLiteral("flood")) + QStringLiteral("/out.txt");
    {
        QFile file(flood);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray text;
        for (int i = 1; i <= lines; ++i) {
            QByteArray line = R"({"type":"progress","stage":"embed","current":)" +
                              QByteArray::number(i) + R"(,"total":)" + QByteArray::number(lines) +
                              R"(,"message":")";
            line += QByteArray(std::max<qsizetype>(0, lineBytes - line.size() - 3), 'm');
            text += line + "\"}\n";
            if (text.size() > (1 << 20)) {
                file.write(text);
                text.clear();
            }
        }
        file.write(text);
    }
    bundle.setScenario(
        {{"steps", QJsonArray{QJsonObject{{"catFile", flood}},
                              QJsonObject{{"stderr", "Traceback (most recent call last):"}},
                              QJsonObject{{"stderr", "MemoryError: grouping ran out of memory"}}}},
         {"exit", exitCode}});

    const qint64 peakBefore = memoryMb("VmHWM:");
    StoreWindow window(std::make_unique<StoreMainWindowWorkspace>(bundle.bundleLocation()));
    window.analyse(photos);
    QTRY_VERIFY_WITH_TIMEOUT(window.store().state().isAnalyzing(), 20000);
    StallProbe probe;
    probe.start();
    QTRY_VERIFY_WITH_TIMEOUT(window.store().state().failure(), 60000);
    QTest::qWait(100);
    qInfo("%s; peak memory %lld MB more, %lld MB resident after", qPrintable(probe.describe()),
          memoryMb("VmHWM:") - peakBefore, memoryMb("VmRSS:"));

    const AnalysisFailure &failure = *window.store().state().failure();
    // What the helper said last is what the window shows; the diagnostics keep the start and the
    // end of the output, not all of it.
    QVERIFY2(
        failure.shownMessage().contains(QStringLiteral("MemoryError: grouping ran out of memory")),
        qPrintable(failure.shownMessage()));
    QVERIFY(failure.diagnostics.contains(QStringLiteral("MemoryError")));
    QVERIFY2(failure.diagnostics.size() < 400 * 1024,
             qPrintable(QString::number(failure.diagnostics.size())));
    QVERIFY2(probe.longestOwnMs() < 250, qPrintable(probe.describe()));
}

void MainWindowResponsivenessTest::finishedAnalysisIsShownWithoutStall_data()
{
    QTest::addColumn<int>("photoCount");
    QTest::newRow("20,000 photos") << 20000;
    QTest::newRow("40,000 photos") << 40000;
}

void MainWindowResponsivenessTest::finishedAnalysisIsShownWithoutStall()
{
    QFETCH(int, photoCount);
    FakeTessaroBundle bundle;
    QVERIFY(bundle.isValid());
    const QString photos = bundle.scratch(QStringLiteral("Shoot"));
    const QString output =
        AnalysisStorageResolver().locations(photos, AnalysisStorageMode::portable).outputDirectory;
    // The helper writes the analysis and says where.
    bundle.setScenario(
        {{"steps",
          QJsonArray{
              QJsonObject{{"writeFile", "analysis.json"},
                          {"text", QString::fromUtf8(analysisOf(photos, output, photoCount))}},
              QJsonObject{{"sleep", 0.3}},
              QJsonObject{
                  {"json", QJsonObject{{"type", "result"},
                                       {"analysisPath", QString(output + "/analysis.json")}}}}}}});

    StoreWindow window(std::make_unique<StoreMainWindowWorkspace>(bundle.bundleLocation()));
    window.analyse(photos);
    QTRY_VERIFY_WITH_TIMEOUT(window.store().state().isAnalyzing(), 20000);
    StallProbe probe;
    probe.start();
    QTRY_VERIFY_WITH_TIMEOUT(window.store().state().kind() == WorkspaceState::Kind::ready, 30000);
    QTest::qWait(100);
    qInfo("%s from the run's start until the analysis is shown", qPrintable(probe.describe()));
    QCOMPARE(window.store().summary().totalPhotos, photoCount);
    // Decoding and the lists derived from the analysis are worked out off the main thread;
    // what stays there is taking them over and one refresh of the window (about 15 ms of the
    // main thread's time here).
    QVERIFY2(probe.longestOwnMs() < 250, qPrintable(probe.describe()));
}

void MainWindowResponsivenessTest::largeReviewStateOpensWithoutStall()
{
    constexpr int megabytes = 120;
    QTemporaryDir scratch;
    ReviewWorkspaceEnvironment environment = largeSession(scratch, megabytes);
    QVERIFY(!environment.processEnvironment.isEmpty());
    const qint64 peakBefore = memoryMb("VmHWM:");
    const qint64 residentBefore = memoryMb("VmRSS:");
    StoreWindow window(std::make_unique<StoreMainWindowWorkspace>(
        scratch.filePath(QStringLiteral("bundle")), std::move(environment)));
    StallProbe probe;
    probe.start();
    window.workspace().loadDeferredInitialAnalysis();
    QTRY_VERIFY_WITH_TIMEOUT(window.store().state().kind() == WorkspaceState::Kind::ready, 60000);
    QTest::qWait(100);
    const qint64 peakMore = memoryMb("VmHWM:") - std::max(peakBefore, residentBefore);
    qInfo("%s; peak memory %lld MB above what was resident, for a %d MB file",
          qPrintable(probe.describe()), peakMore, megabytes);

    QCOMPARE(window.store().currentPhoto()->decision->rating, std::optional<qint64>(4));
    QVERIFY2(probe.longestOwnMs() < 250, qPrintable(probe.describe()));
    QVERIFY2(peakMore <= 2 * megabytes, qPrintable(QString::number(peakMore)));
}

void MainWindowResponsivenessTest::closingWhileALargeSessionOpensIsPrompt()
{
    QTemporaryDir scratch;
    const std::unique_ptr<StoreWindow> window = windowOnLargeSession(scratch, 200);
    QVERIFY(window);
    QTRY_VERIFY(window->store().isLoadingAnalysis());
    QTest::qWait(300);
    QVERIFY(window->store().isLoadingAnalysis());

    // Closing the window (as quitting does) stops the decoding: nothing is left to wait for.
    QElapsedTimer clock;
    clock.start();
    window->window()->close();
    QTRY_VERIFY(!window->window());
    const qint64 closed = clock.elapsed();
    QVERIFY(QThreadPool::globalInstance()->waitForDone(1000));
    qInfo("closed in %lld ms, decoding done %lld ms later", closed, clock.elapsed() - closed);
}

void MainWindowResponsivenessTest::firstDecisionOnALargeSessionWithoutStall()
{
    QTemporaryDir scratch;
    // Parsing a file this large takes about a second; writing it, tens of milliseconds.
    const std::unique_ptr<StoreWindow> window = windowOnLargeSession(scratch, 24);
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(window->store().state().kind() == WorkspaceState::Kind::ready, 60000);

    StallProbe first;
    first.start();
    window->store().setRating(2);
    // Drawn at once, while the file is still being read: the key is never seen ignored.
    QVERIFY(window->store().isSavingDecisions());
    QVERIFY(window->store().currentPhoto()->decision);
    QCOMPARE(window->store().currentPhoto()->decision->rating, std::optional<qint64>(2));
    QTRY_VERIFY_WITH_TIMEOUT(!window->store().isSavingDecisions(), 30000);
    QTest::qWait(100);
    first.stop();
    const auto saved = ReviewStateReader::loadDecisions(*window->store().reviewStateURL());
    QVERIFY(saved);
    QCOMPARE(saved.value().value(window->store().currentPhoto()->path).rating,
             std::optional<qint64>(2));

    // A later decision writes the same file the same way with nothing left to read, on the same
    // machine at the same time: what the first costs beyond it is what reading the file on the
    // main thread would add.
    StallProbe later;
    later.start();
    window->store().setRating(3);
    QCOMPARE(window->store().currentPhoto()->decision->rating, std::optional<qint64>(3));
    QTRY_VERIFY_WITH_TIMEOUT(!window->store().isSavingDecisions(), 30000);
    QTest::qWait(100);
    later.stop();
    qInfo("first decision: %s; a later one: %s", qPrintable(first.describe()),
          qPrintable(later.describe()));
    QVERIFY2(first.longestOwnMs() < 2 * later.longestOwnMs() + 150,
             qPrintable(QStringLiteral("first decision: %1; a later one: %2")
                            .arg(first.describe(), later.describe())));
}

void MainWindowResponsivenessTest::decisionsWhileALargeSessionIsReadAreKeptInOrder()
{
    QTemporaryDir scratch;
    const std::unique_ptr<StoreWindow> window = windowOnLargeSession(scratch, 24);
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(window->store().state().kind() == WorkspaceState::Kind::ready, 60000);

    // Given while the file is still being read: each applies to what the one before left.
    window->store().setRating(2);
    window->store().togglePick();
    window->store().setRating(5);
    window->store().undoLastDecision();
    QTRY_VERIFY_WITH_TIMEOUT(window->store().canRedoDecision(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!window->store().isSavingDecisions(), 30000);
    const ReviewDecision shown = *window->store().currentPhoto()->decision;
    QCOMPARE(shown.rating, std::optional<qint64>(2));
    QVERIFY(!shown.pick);
    const auto saved = ReviewStateReader::loadDecisions(*window->store().reviewStateURL());
    QVERIFY(saved);
    const ReviewDecision written = saved.value().value(window->store().currentPhoto()->path);
    QCOMPARE(written.rating, std::optional<qint64>(2));
    QVERIFY(!written.pick);
}

void MainWindowResponsivenessTest::quittingWhileADecisionIsSavedKeepsIt()
{
    QTemporaryDir scratch;
    const std::unique_ptr<StoreWindow> window = windowOnLargeSession(scratch, 24);
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(window->store().state().kind() == WorkspaceState::Kind::ready, 60000);
    const QString path = window->store().currentPhoto()->path;
    const QString stateURL = *window->store().reviewStateURL();

    // Given while the file is still being read, then the window is closed at once, as a
    // quit does: the window leaves the screen at once, and goes once the decision is on disk.
    window->store().setRating(2);
    StallProbe probe;
    probe.start();
    window->window()->close();
    if (window->window()) {
        QVERIFY(window->window()->windowTitle().contains(QStringLiteral("Saving decisions")));
        QVERIFY(!window->window()->isVisible());
    }
    QTRY_VERIFY_WITH_TIMEOUT(!window->window(), 30000);
    qInfo("longest stall %lld ms while closing with a decision to save", probe.longestMs());

    const auto saved = ReviewStateReader::loadDecisions(stateURL);
    QVERIFY(saved);
    QCOMPARE(saved.value().value(path).rating, std::optional<qint64>(2));
    QVERIFY2(probe.longestMs() < 250,
             qPrintable(QStringLiteral("the window stalled %1 ms").arg(probe.longestMs())));
}

QTEST_MAIN(MainWindowResponsivenessTest)
#include "tst_mainwindowresponsiveness.moc"
