/*
 * Exercises AnalysisRunner end to end against a scripted helper from the support bundle. Each test
 * sets a JSON scenario on m_bundle: lines for stdout or stderr, files to write, sleeps, children
 * to spawn, and what to do on SIGTERM. It then starts a run through startRun and polls with QTRY
 * until the completion callback has filled the shared Recorder. init builds a fresh bundle and
 * runner for every row, and cleanup SIGKILLs the pids a test noted. main doubles as a child
 * application when an environment variable is set, so one test can kill a process that owns a run.
 */
#include "analysis/AnalysisRunner.h"
#include "analysis/AnalysisRunnerError.h"
#include "analysis/WorkspaceState.h"

#include "support/FakeTessaro.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

#include <csignal>

using namespace std::chrono_literals;

namespace {

// Collects what a run's three callbacks deliver. The lambdas and the test share it through
// shared_ptr, so it stays valid however late a callback fires, even after startRun has returned.
struct Recorder
{
    QList<AnalysisHelperProgress> progress;
    QList<AnalysisHelperInventoryBatch> inventory;
    // Empty until the completion callback runs; tests poll has_value() to learn that the run has
    // ended.
    std::optional<Result<AnalysisRunResult>> outcome;
    // Count of progress reports received when completion arrived; -1 means completion has not come
    // yet.
    qsizetype progressAtCompletion = -1;
    // Stage of the last progress report before completion; stays empty if no report came first.
    QString stageAtCompletion;
    // Raised by any callback, a second completion included, that fires once an outcome is already
    // set; tests expect it to stay at zero.
    int callbacksAfterCompletion = 0;
    // Handle returned by run(); tests keep it so they can cancel the run.
    std::shared_ptr<AnalysisRunTask> task;
};

// Starts a run on source and wires every callback into a new Recorder. The progress and inventory
// lambdas append first, then count themselves as late if an outcome already exists. The completion
// lambda counts a repeat, stores the outcome and snapshots the progress seen so far.
std::shared_ptr<Recorder> startRun(AnalysisRunner &runner, const QString &source,
                                   AnalysisStorageMode mode = AnalysisStorageMode::portable)
{
    auto recorder = std::make_shared<Recorder>();
    recorder->task = runner.run(
        source, mode,
        [recorder](const AnalysisHelperProgress &progress) {
            recorder->progress.append(progress);
            if (recorder->outcome)
                ++recorder->callbacksAfterCompletion;
        },
        [recorder](const AnalysisHelperInventoryBatch &batch) {
            recorder->inventory.append(batch);
            if (recorder->outcome)
                ++recorder->callbacksAfterCompletion;
        },
        [recorder](const Result<AnalysisRunResult> &outcome) {
            // The repeat check must come before the assignment below; otherwise every first
            // completion would already find an outcome and count as late.
            if (recorder->outcome)
                ++recorder->callbacksAfterCompletion;
            recorder->outcome = outcome;
            // Taken at completion time, so a test can tell reports that preceded the outcome from
            // any that trail it.
            recorder->progressAtCompletion = recorder->progress.size();
            if (!recorder->progress.isEmpty())
                recorder->stageAtCompletion = recorder->progress.last().stage;
        });
    return recorder;
}

// Scenario step that writes text to the helper's stdout; a step that also sets newline to false
// leaves off the line feed.
QJsonObject out(const QString &text)
{
    return {{"stdout", text}};
}

// Scenario step that writes text to the helper's stderr.
QJsonObject err(const QString &text)
{
    return {{"stderr", text}};
}

// Scenario step that writes the event as one JSON line on the chosen stream; only stdout lines are
// expected to be read as events.
QJsonObject line(const QJsonObject &event, const QString &stream = QStringLiteral("stdout"))
{
    return {{"json", event}, {"stream", stream}};
}

// Step that makes the helper write an empty JSON object at path. A relative path lands in the
// helper's working folder, which mapsExit expects to be the output folder.
QJsonObject writeFile(const QString &path)
{
    return {{"writeFile", path}, {"text", "{}"}};
}

// Progress event; stage is what the tests compare, and the message defaults to a fixed word.
QJsonObject progressEvent(const QString &stage, const QString &message = QStringLiteral("working"))
{
    return {{"type", "progress"}, {"stage", stage}, {"message", message}};
}

// Result event naming the analysis file; when several arrive, mapsExit expects the last one to
// decide.
QJsonObject resultEvent(const QString &path)
{
    return {{"type", "result"}, {"analysisPath", path}};
}

// Error event; kind selects the diagnostic, for example no_analyzable_images or output_locked.
QJsonObject errorEvent(const QString &kind, const QString &message)
{
    return {{"type", "error"}, {"kind", kind}, {"message", message}};
}

// One-line JSON without spaces, so a test can look for an exact event line in the text an error
// kept.
QString compact(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Returns an empty object when the file cannot be opened or holds no JSON object; tests read an
// empty result as "the helper never recorded".
QJsonObject readJson(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// Null when there is no outcome yet, when the run succeeded, or when its error is of another type,
// such as PlatformError or CancellationError.
const AnalysisRunnerError *runnerError(const Recorder &recorder)
{
    return recorder.outcome && !recorder.outcome->ok()
               ? errorAs<AnalysisRunnerError>(recorder.outcome->error())
               : nullptr;
}

// True only for a finished run whose error is a CancellationError.
bool isCancellation(const Recorder &recorder)
{
    return recorder.outcome && !recorder.outcome->ok() &&
           errorAs<CancellationError>(recorder.outcome->error());
}

// kill with signal 0 only probes whether the process exists, so a zombie still counts as alive;
// processGone covers that case. The pid > 0 guard matters because 0 or a negative pid would
// address a whole process group.
bool processAlive(qint64 pid)
{
    return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0;
}

// Gone from the process table, or a zombie that only waits to be reaped.
bool processGone(qint64 pid)
{
    // Linux-only: the third field of /proc/<pid>/stat is the process state.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // No stat file means the process has left the table entirely.
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The command name sits in parentheses and may itself contain spaces or ')', so the state is
    // read two bytes after the last ')'. For "42 (sh) Z 1 ..." the last ')' is at index 6, so the
    // state byte is at index 8, which is 'Z'.
    const qsizetype state = text.lastIndexOf(')') + 2;
    return state < text.size() && text.at(state) == 'Z';
}

// Accepts either a JSON record with a pid field or a plain pid file; returns 0 when the file is
// unreadable or holds no number.
qint64 pidIn(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = file.readAll();
    return text.startsWith('{') ? QJsonDocument::fromJson(text).object().value("pid").toInteger()
                                : text.trimmed().toLongLong();
}

} // namespace

// Qt Test object: each private slot is a test function, and each _data slot feeds rows to the
// function of the same name. Qt Test calls init before each row and cleanup after it.
class TestAnalysisRunner : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void findsHelper_data();
    void findsHelper();
    void projectRootIsCheckoutOrDataFolder();
    void missingHelperStartsNothing();
    void helperThatCannotLaunch();
    void outputFolderThatCannotBeCreated();
    void linkedSessionFolderStartsNoHelper();
    void unusableOutputFolderSaysWhy_data();
    void unusableOutputFolderSaysWhy();
    void passesCommandLineWorkingDirectoryAndEnvironment();
    void keepsStandardErrorApartFromEvents_data();
    void keepsStandardErrorApartFromEvents();
    void progressAfterResultArrivesBeforeCompletion();
    void mapsExit_data();
    void mapsExit();
    void failureSaysWhatTheHelperSaid_data();
    void failureSaysWhatTheHelperSaid();
    void readsNoAnalyzableDiagnostics_data();
    void readsNoAnalyzableDiagnostics();
    void splitReads_data();
    void splitReads();
    void cancelWhileRunning_data();
    void cancelWhileRunning();
    void cancelBeforeLaunchNeverStartsHelper();
    void immediateCancelLeavesNoHelper();
    void laterRunLaunchesOnlyAfterEarlierHelperExited();
    void helperChildHoldingPipeDoesNotHang();
    void defaultGraceKeepsLateOutputOfAChild();
    void floodKeepsMainThreadAnswering();
    void stopEndsHelperThatIgnoresTerm_data();
    void stopEndsHelperThatIgnoresTerm();
    void quitReturnsOnlyOnceTheRunHasHandedBackItsOutcome();
    void newRunSaysItWaitsForTheOldOne();
    void secondRunOnOneFolderIsRefused_data();
    void secondRunOnOneFolderIsRefused();
    void folderHeldByAnotherHelper_data();
    void folderHeldByAnotherHelper();
    void helperDiesWithTheApplication();

private:
    // Scripted helper installation with scratch folders; replaced for every row, so scenarios
    // never leak between tests.
    std::unique_ptr<FakeTessaroBundle> m_bundle;
    std::unique_ptr<AnalysisRunner> m_runner;
    // Photo folder for the default run; portable output is created inside it.
    QString m_photos;
    // Where a portable run on m_photos writes, as computed by a resolver built from the same roots
    // the runner gets.
    QString m_output;
    // Processes a test saw start; cleanup SIGKILLs each one, so a helper sleeping 30 s cannot
    // outlive a failed row.
    QList<qint64> m_pidsToKill;
};

// Builds the runner and m_output from one resolver, so m_output matches the folder the runner uses
// for a portable run on m_photos.
void TestAnalysisRunner::init()
{
    m_bundle = std::make_unique<FakeTessaroBundle>();
    // A failed QVERIFY here returns early and fails the row before any runner exists.
    QVERIFY(m_bundle->isValid());
    const AnalysisStorageResolver resolver(m_bundle->scratch("data"), m_bundle->scratch("cache"));
    m_runner = std::make_unique<AnalysisRunner>(m_bundle->projectRoot(), m_bundle->bundleLocation(),
                                                resolver);
    // Run locks live in a scratch folder, so tests touch no shared location, and a second runner
    // can share them by pointing at the same folder.
    m_runner->setRunLockFolder(m_bundle->scratch("locks"));
    m_photos = m_bundle->scratch("photos");
    m_output = resolver.locations(m_photos, AnalysisStorageMode::portable).outputDirectory;
}

void TestAnalysisRunner::cleanup()
{
    // SIGKILL cannot be ignored, so helpers set to ignore SIGTERM, and the holder children they
    // spawned, end too; a pid that has already exited only makes kill fail.
    for (qint64 pid : std::as_const(m_pidsToKill))
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    m_pidsToKill.clear();
    // The runner goes before the bundle whose paths it was built from.
    m_runner.reset();
    m_bundle.reset();
}

// Each row places something at the bundle's helper folder under libexec and names where lookup
// should land. That is the executable inside the folder, or the folder path itself when it is an
// executable file, or else the project's .venv/bin fallback.
void TestAnalysisRunner::findsHelper_data()
{
    QTest::addColumn<QString>("layout"); // what stands at libexec/brinvale/tessaro
    QTest::addColumn<QString>("expected");
    QTest::newRow("executable inside the helper folder") << "folder+exe"
                                                         << "folder/tessaro";
    QTest::newRow("helper folder is itself an executable") << "exe"
                                                           << "folder";
    QTest::newRow("folder without its executable") << "folder"
                                                   << "venv";
    QTest::newRow("file that is not executable") << "folder+plain"
                                                 << "venv";
    QTest::newRow("nothing installed") << ""
                                       << "venv";
}

void TestAnalysisRunner::findsHelper()
{
    QFETCH(QString, layout);
    QFETCH(QString, expected);
    QTemporaryDir root;
    const QString bundle = root.filePath("bundle");
    const QString folder = bundle + "/libexec/brinvale/tessaro";
    // Creates parent folders, writes a shell shebang, and adds owner-execute only when asked; a
    // QVERIFY failure here returns from the lambda only.
    const auto makeFile = [](const QString &path, bool executable) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\n");
        file.close();
        if (executable)
            file.setPermissions(file.permissions() | QFile::ExeOwner);
    };
    if (layout == "folder+exe")
        makeFile(folder + "/tessaro", true);
    else if (layout == "exe")
        makeFile(folder, true);
    else if (layout == "folder")
        QDir().mkpath(folder);
    else if (layout == "folder+plain")
        makeFile(folder + "/tessaro", false);

    // Nothing exists under the project folder, yet the venv fallback path is still what the runner
    // reports.
    const AnalysisRunner runner(root.filePath("project"), bundle,
                                AnalysisStorageResolver(root.filePath("d"), root.filePath("c")));
    // Maps the row's short answer onto the full path under this row's temporary root.
    const QString expectedPath = expected == "venv"     ? root.filePath("project/.venv/bin/tessaro")
                                 : expected == "folder" ? folder
                                                        : folder + "/tessaro";
    QCOMPARE(runner.helperExecutableURL(), expectedPath);
}

// Without a pyproject.toml in checkout, above build/install, the project root falls back to the
// generic data location plus a fixed subfolder. Once the marker exists, the checkout wins.
void TestAnalysisRunner::projectRootIsCheckoutOrDataFolder()
{
    QTemporaryDir root;
    const QString bundle = root.filePath("checkout/build/install");
    QDir().mkpath(bundle);
    QCOMPARE(ProjectPaths::projectRoot(bundle),
             QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Brinvale");
    QFile marker(root.filePath("checkout/pyproject.toml"));
    QVERIFY(marker.open(QIODevice::WriteOnly));
    marker.close();
    QCOMPARE(ProjectPaths::projectRoot(bundle), root.filePath("checkout"));
}

// Portable output sits inside the photo folder, so m_output from init still applies to this
// separately built runner.
void TestAnalysisRunner::missingHelperStartsNothing()
{
    QTemporaryDir root;
    AnalysisRunner runner(root.filePath("project"), root.filePath("bundle"),
                          AnalysisStorageResolver(root.filePath("d"), root.filePath("c")));
    const auto run = startRun(runner, m_photos);
    // No helper exists anywhere, so the outcome must come quickly, as missingTessaro naming the
    // venv path that was looked for.
    QTRY_VERIFY_WITH_TIMEOUT(run->outcome.has_value(), 5000);
    const AnalysisRunnerError *error = runnerError(*run);
    QVERIFY(error);
    QCOMPARE(error->kind(), AnalysisRunnerError::Kind::missingTessaro);
    QCOMPARE(error->text(), root.filePath("project/.venv/bin/tessaro"));
    // A missing helper must not leave an empty output folder behind.
    QVERIFY(!QFileInfo::exists(m_output));
}

// Replaces the bundled helper with a script whose interpreter does not exist, so exec fails with
// ENOENT. The test expects launchFailed carrying the system text for that errno.
void TestAnalysisRunner::helperThatCannotLaunch()
{
    const QString helper = m_bundle->bundleLocation() + "/libexec/brinvale/tessaro/tessaro";
    QFile::remove(helper);
    QFile file(helper);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("#!/nonexistent/interpreter\n");
    file.close();
    file.setPermissions(file.permissions() | QFile::ExeOwner);

    const auto run = startRun(*m_runner, m_photos);
    QTRY_VERIFY_WITH_TIMEOUT(run->outcome.has_value(), 5000);
    const AnalysisRunnerError *error = runnerError(*run);
    QVERIFY(error);
    QCOMPARE(error->kind(), AnalysisRunnerError::Kind::launchFailed);
    QCOMPARE(error->text(), QString::fromLocal8Bit(std::strerror(ENOENT)));
}

void TestAnalysisRunner::outputFolderThatCannotBeCreated()
{
    m_bundle->setScenario({{"record", "record.json"}});
    // The photo "folder" is a file, so its hidden session folder cannot exist.
    const QString notAFolder = m_bundle->scratch("x") + "/photos.txt";
    QFile file(notAFolder);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();

    const auto run = startRun(*m_runner, notAFolder);
    QTRY_VERIFY_WITH_TIMEOUT(run->outcome.has_value(), 5000);
    QVERIFY(!run->outcome->ok());
    // The failure is a PlatformError carrying ENOTDIR, not an AnalysisRunnerError.
    const auto *error = errorAs<PlatformError>(run->outcome->error());
    QVERIFY(error);
    QCOMPARE(error->code(), ENOTDIR);
}

void TestAnalysisRunner::linkedSessionFolderStartsNoHelper()
{
    // A ".tessaro" that leads to another folder is refused before the helper
    // starts, so it never runs with its working folder there.
    const QString record = m_bundle->scratch("rec") + "/record.json";
    m_bundle->setScenario({{"record", record}});
    const QString elsewhere = m_bundle->scratch("elsewhere");
    // m_output itself becomes a symbolic link to another scratch folder before the run starts.
    QVERIFY(QFile::link(elsewhere, m_output));

    const auto run = startRun(*m_runner, m_photos);
    QTRY_VERIFY_WITH_TIMEOUT(run->outcome.has_value(), 5000);
    QVERIFY(!run->outcome->ok());
    QCOMPARE(run->outcome->error()->localizedDescription(),
             QStringLiteral("The analysis folder %1 is a symbolic link or not a folder of its own, "
                            "so the analysis was not started.")
                 .arg(m_output));
    // No record file means the helper never ran.
    QVERIFY(!QFileInfo::exists(record));
    // The link target stays empty, so nothing was written through the link.
    QCOMPARE(QDir(elsewhere).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList());
}

// Expected messages for errno values passed to outputFolderError; %1 is filled with the folder
// path in the test.
void TestAnalysisRunner::unusableOutputFolderSaysWhy_data()
{
    QTest::addColumn<int>("errorNumber");
    QTest::addColumn<QString>("expected"); // with %1 for the folder
    QTest::newRow("link") << ELOOP
                          << "The analysis folder %1 is a symbolic link or not a folder of its "
                             "own, so the analysis was not started.";
    QTest::newRow("no permission")
        << EACCES
        << "You do not have permission to use the analysis folder %1, so the analysis was not "
           "started. Check the folder's permissions.";
    // Any errno other than ELOOP or EACCES is expected to quote the system's own text for it.
    QTest::newRow("anything else")
        << EROFS
        << "The analysis folder %1 cannot be used (" + QString::fromLocal8Bit(strerror(EROFS)) +
               "), so the analysis was not started.";
}

void TestAnalysisRunner::unusableOutputFolderSaysWhy()
{
    // Never "Could not launch the helper": what is wrong is the folder.
    QFETCH(int, errorNumber);
    QFETCH(QString, expected);
    const ErrorPtr error =
        AnalysisRunner::outputFolderError(QStringLiteral("/p/.tessaro"), errorNumber);
    QCOMPARE(error->localizedDescription(), expected.arg(QStringLiteral("/p/.tessaro")));
    // The error stays a PlatformError that keeps the errno it was given.
    QCOMPARE(errorAs<PlatformError>(error)->code(), errorNumber);
}

void TestAnalysisRunner::passesCommandLineWorkingDirectoryAndEnvironment()
{
    const QString record = m_bundle->scratch("rec") + "/record.json";
    m_bundle->setScenario({{"record", record}});
    // KMP_DUPLICATE_LIB_OK set to FALSE here must reach the helper as TRUE, so the runner
    // overrides it, while the unrelated mark passes through unchanged.
    qputenv("KMP_DUPLICATE_LIB_OK", "FALSE");
    qputenv("BRINVALE_RUNNER_TEST_MARK", "kept as it is");
    // Managed mode, unlike the other tests, so the output and cache folders come from the data and
    // cache roots rather than the photo folder.
    const auto run = startRun(*m_runner, m_photos, AnalysisStorageMode::managed);
    QTRY_VERIFY_WITH_TIMEOUT(run->outcome.has_value(), 20000);
    // Unset after the run, so later rows start with the process environment they had.
    qunsetenv("KMP_DUPLICATE_LIB_OK");
    qunsetenv("BRINVALE_RUNNER_TEST_MARK");

    // Recomputed from the same scratch roots init gave the runner, so these are the folders the
    // helper should have been told.
    const AnalysisStorageLocations managed =
        AnalysisStorageResolver(m_bundle->scratch("data"), m_bundle->scratch("cache"))
            .locations(m_photos, AnalysisStorageMode::managed);
    const QJsonObject recorded = readJson(record);
    // The whole argument list must match exactly and in order, including the fixed option values
    // and the jsonl progress format.
    const QStringList expectedArguments{"group",
                                        m_photos,
                                        "--output",
                                        managed.outputDirectory,
                                        "--cache-root",
                                        managed.embeddingCacheRoot,
                                        "--max-time-gap-min",
                                        "10",
                                        "--thumbnail-workers",
                                        "8",
                                        "--progress-format",
                                        "jsonl"};
    QCOMPARE(recorded.value("argv").toVariant().toStringList(), expectedArguments);
    // Canonical paths are compared because the recorded working folder may be reached through a
    // different spelling, such as a linked temp folder.
    QCOMPARE(QFileInfo(recorded.value("cwd").toString()).canonicalFilePath(),
             QFileInfo(managed.outputDirectory).canonicalFilePath());
    const QJsonObject environment = recorded.value("env").toObject();
    QCOMPARE(environment.value("KMP_DUPLICATE_LIB_OK").toString(), "TRUE");
    QCOMPARE(environment.value("BRINVALE_RUNNER_TEST_MARK").toString(), "kept as it is");
    // The output folder is made; the cache folder is left to the helper.
    QVERIFY(QFileInfo(managed.outputDirectory).isDir());
    QVERIFY(!QFileInfo::exists(managed.embeddingCacheRoot));
}

// Rows mix stdout events with stderr text and list what must come out: inventory filenames,
// progress stages and the lines kept in a failure's text.
void TestAnalysisRunner::keepsStandardErrorApartFromEvents_data()
{
    QTest::addColumn<QJsonArray>("steps");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QStringList>("photos");   // of the inventory batches, in order
    QTest::addColumn<QStringList>("progress"); // stages of the progress callbacks
    QTest::addColumn<QStringList>("kept");     // lines the failure's output holds, whole

    // "@photos@" and "@output@" stand for the run's folders, made by init().
    const auto batch = [](const QString &name) {
        return line(QJsonObject{
            {"type", "inventory"},
            {"sourceRoot", "@photos@"},
            {"statePath", "@output@/review-state.json"},
            {"photos",
             QJsonArray{QJsonObject{{"path", QString("@photos@/" + name)}, {"filename", name}}}},
            {"current", 1},
            {"total", 3},
            {"isComplete", false}});
    };
    // Stderr text with no trailing line feed, as a library might print between events.
    const auto message = [](const QString &text) {
        return QJsonObject{{"stderr", text}, {"newline", false}};
    };
    // A library writes to standard error without a line feed, between the helper's events.
    QTest::newRow("messages without line feeds between events")
        << QJsonArray{message("libheif: warning"),
                      batch("a.jpg"),
                      message("[W] slow decoder"),
                      batch("b.heic"),
                      message("x"),
                      batch("c.dng"),
                      writeFile("analysis.json"),
                      line(resultEvent("@output@/analysis.json"))}
        << 0 << QStringList{"a.jpg", "b.heic", "c.dng"} << QStringList{} << QStringList{};
    // A valid progress event on stderr is not delivered, while the same kind on stdout is. Exit 2
    // fails the run so that every line, both event lines included, can be checked in the kept
    // text.
    QTest::newRow("an event line on standard error is no event")
        << QJsonArray{out("plain one"), line(progressEvent("scan"), "stderr"), out("plain two"),
                      line(progressEvent("embed")), err("a warning")}
        << 2 << QStringList{} << QStringList{"embed"}
        << QStringList{"plain one", compact(progressEvent("scan")), "plain two",
                       compact(progressEvent("embed")), "a warning"};
    // Output that ends without a line feed on either stream still appears in the kept text.
    QTest::newRow("unfinished lines of both streams at the end")
        << QJsonArray{message("error: half"), QJsonObject{{"stdout", "tail"}, {"newline", false}}}
        << 3 << QStringList{} << QStringList{} << QStringList{"error: half", "tail"};
}

// Events come from standard output alone; what the helper or its libraries write to standard
// error never joins an event line, and is kept whole, line for line, for a failure.
void TestAnalysisRunner::keepsStandardErrorApartFromEvents()
{
    QFETCH(QJsonArray, steps);
    QFETCH(int, exitCode);
    QFETCH(QStringList, photos);
    QFETCH(QStringList, progress);
    QFETCH(QStringList, kept);
    // Placeholders are replaced in the serialized JSON bytes and the array is parsed again, so
    // paths land inside every nested string.
    const QByteArray placed = QJsonDocument(steps)
                                  .toJson()
                                  .replace("@photos@", QFile::encodeName(m_photos))
                                  .replace("@output@", QFile::encodeName(m_output));
    steps = QJsonDocument::fromJson(placed).array();
    m_bundle->setScenario({{"steps", steps}, {"exit", exitCode}});
    const auto run = startRun(*m_runner, m_photos);
    QTRY_VERIFY_WITH_TIMEOUT(run->outcome.has_value(), 20000);
    QStringList received;
    for (const AnalysisHelperInventoryBatch &batch : std::as_const(run->inventory)) {
        for (const AnalysisPhoto &photo : batch.photos)
            received << photo.filename;
    }
    QCOMPARE(received, photos);
    QStringList stages;
    for (const AnalysisHelperProgress &value : std::as_const(run->progress))
        stages << value.stage;
    QCOMPARE(stages, progress);
    // A successful row only checks inventory and progress.
    if (exitCode == 0) {
        QVERIFY(run->outcome->ok());
        return;
    }
    const AnalysisRunnerError *error = runnerError(*run);
    QVERIFY(error);
    QCOMPARE(error->exitCode(), exitCode);
    // Empty pieces are dropped, so the check does not depend on where line feeds fall.
    QStringList lines = error->text().split(u'\n', Qt::SkipEmptyParts);
    // The last words on standard error may close the text a second time.
    lines.removeDuplicates();
    // Both lists are sorted, because the order in which stdout and stderr lines interleave in the
    // kept text is not asserted.
    lines.sort();
    kept.sort();
    QCOMPARE(lines, kept);
}

// A progress report sent after the result line, but before exit, must reach the progress callback
// before completion. Nothing may follow completion.
void TestAnalysisRunner::progressAfterResultArrivesBeforeCompletion()
{
    const QJsonObject inventory{{"type", "inventory"},
                                {"sourceRoot", m_photos},
                                {"statePath", QString(m_output + "/review-state.json")},
                                {"current", 1},
                                {"total", 1},
                                {"isComplete", true}};
    m_bundle->setScenario({{"steps", QJsonArray{line(progressEvent("scan")), line(inventory),
                                                writeFile("analysis.json"),
                                                line(resultEvent(m_output + "/analysis.json")),
                                                line(progressEvent("report"))}}});
    const auto run = startRun(*m_runner, m_photos);
    QTRY_VERIFY_WITH_TIMEOUT(run->outcome.has_value(), 20000);
    QVERIFY(run->outcome->ok());
    QCOMPARE(run->stageAtCompletion, "report");
    QCOMPARE(run->inventory.size(), 1);
    QCOMPARE(run->inventory.first().sourceRoot, m_photos);
    // Gives any stray queued callback 50 ms to arrive before checking that none came late.
    QTest::qWait(50);
    QCOMPARE(run->callbacksAfterCompletion, 0);
}

// Each row scripts a helper and its exit, then names the expected outcome. "@OUT@" is replaced by
// m_output in the steps, expected and outputDirectory.
void TestAnalysisRunner::mapsExit_data()
{
    QTest::addColumn<QJsonArray>("steps");
    QTest::addColumn<QJsonValue>("exit");
    QTest::addColumn<QString>("outcome");         // "ok" or a diagnostic kind
    QTest::addColumn<QString>("expected");        // analysis path / missing path / message / output
    QTest::addColumn<QString>("outputDirectory"); // "ok" only
    QTest::addColumn<int>("exitCode");            // process_failed only

    // Exit 0 without a result line falls back to analysis.json in the output folder.
    QTest::newRow("exit 0 without result line")
        << QJsonArray{writeFile("analysis.json")} << QJsonValue(0) << "ok"
        << "@OUT@/analysis.json"
        << "@OUT@" << 0;
    // Of two result lines the last decides, and the output directory becomes that file's folder.
    QTest::newRow("exit 0, the last of two results decides")
        << QJsonArray{writeFile("one/a.json"), writeFile("two/b.json"),
                      line(resultEvent("@OUT@/one/a.json")), line(resultEvent("@OUT@/two/b.json"))}
        << QJsonValue(0) << "ok"
        << "@OUT@/two/b.json"
        << "@OUT@/two" << 0;
    // A result line missing its final line feed still counts once the helper exits.
    QTest::newRow("result without final line feed")
        << QJsonArray{writeFile("r/x.json"),
                      QJsonObject{{"stdout", compact(resultEvent("@OUT@/r/x.json"))},
                                  {"newline", false}}}
        << QJsonValue(0) << "ok"
        << "@OUT@/r/x.json"
        << "@OUT@/r" << 0;
    // Exit 0 wins over an earlier no_analyzable_images error event.
    QTest::newRow("exit 0 ignores an earlier no-analyzable error")
        << QJsonArray{line(errorEvent("no_analyzable_images", "none")), writeFile("analysis.json")}
        << QJsonValue(0) << "ok"
        << "@OUT@/analysis.json"
        << "@OUT@" << 0;
    // A result naming a file that does not exist gives missing_analysis with that path, even
    // though analysis.json exists.
    QTest::newRow("result names a missing file")
        << QJsonArray{writeFile("analysis.json"), line(resultEvent("@OUT@/gone.json"))}
        << QJsonValue(0) << "missing_analysis"
        << "@OUT@/gone.json"
        << "" << 0;
    // Exit 0 with nothing written gives missing_analysis naming the default path.
    QTest::newRow("exit 0 having written nothing")
        << QJsonArray{} << QJsonValue(0) << "missing_analysis"
        << "@OUT@/analysis.json"
        << "" << 0;
    // With a nonzero exit, the last error event decides; here it is no_analyzable_images, and its
    // message becomes the text.
    QTest::newRow("no analyzable images")
        << QJsonArray{line(errorEvent("other", "first")),
                      line(errorEvent("no_analyzable_images", "Nothing to analyze"))}
        << QJsonValue(3) << "no_analyzable_images"
        << "Nothing to analyze"
        << "" << 0;
    // A later error of another kind makes it process_failed; the text is every stdout line, event
    // lines included, each ending in a line feed.
    QTest::newRow("a later error of another kind wins")
        << QJsonArray{out("x"), line(errorEvent("no_analyzable_images", "Nothing")),
                      line(errorEvent("crash", "later"))}
        << QJsonValue(3) << "process_failed"
        << QString("x\n" + compact(errorEvent("no_analyzable_images", "Nothing")) + "\n" +
                   compact(errorEvent("crash", "later")) + "\n")
        << "" << 3;
    // A nonzero exit with no output gives process_failed with empty text and that exit code.
    QTest::newRow("silent exit 1") << QJsonArray{} << QJsonValue(1) << "process_failed"
                                   << ""
                                   << "" << 1;
    // A helper killed by signal 9 is a failure even though it wrote analysis.json, and the signal
    // number is reported as the exit code.
    QTest::newRow("killed by a signal")
        << QJsonArray{out("going down"), writeFile("analysis.json")}
        << QJsonValue(QJsonObject{{"signal", 9}}) << "process_failed"
        << "going down\n"
        << "" << 9;
}

void TestAnalysisRunner::mapsExit()
{
    QFETCH(QJsonArray, steps);
    QFETCH(QJsonValue, exit);
    QFETCH(QString, outcome);
    QFETCH(QString, expected);
    QFETCH(QString, outputDirectory);
    QFETCH(int, exitCode);
    const auto fill = [this](QString text) {
        return text.replace("@OUT@", m_output);
    };
    // Placeholders are replaced in the serialized steps, which are then parsed back into an array.
    steps = QJsonDocument::fromJson(fill(QJsonDocument(steps).toJson()).toUtf8()).array();
    expected = fill(expected);
    m_bundle->setScenario({{"steps", steps}, {"exit", exit}});

    const auto run = startRun(*m_runner, m_photos);
    QTRY_VERIFY_WITH_TIMEOUT(run->outcome.has_value(), 20000);
    if (outcome == "ok") {
        // QFAIL shows the run's own error description rather than a bare false.
        if (!run->outcome->ok())
            QFAIL(qPrintable(run->outcome->error()->localizedDescription()));
        QCOMPARE(run->outcome->value().analysisURL, expected);
        QCOMPARE(run->outcome->value().outputDirectory, fill(outputDirectory));
        return;
    }
    const AnalysisRunnerError *error = runnerError(*run);
    QVERIFY(error);
    QCOMPARE(error->diagnosticKind(), outcome);
    QCOMPARE(error->text(), expected);
    if (outcome == "process_failed")
        QCOMPARE(error->exitCode(), exitCode);
}

// Description is a fixed prefix with exit code 1, then the error event's message, then any stderr
// lines, each ending in a line feed. The progress event never appears in it.
void TestAnalysisRunner::failureSaysWhatTheHelperSaid_data()
{
    QTest::addColumn<QJsonArray>("steps");
    QTest::addColumn<QString>("description");

    const QString prefix = "The Brinvale analysis helper failed with exit code 1: ";
    const QJsonObject refused = errorEvent("output_locked", "Another analysis is writing /out");
    QTest::newRow("the error event alone") << QJsonArray{line(progressEvent("scan")), line(refused)}
                                           << prefix + "Another analysis is writing /out\n";
    QTest::newRow("the error event, then the last words on standard error")
        << QJsonArray{line(progressEvent("scan")), line(refused), err("tessaro: giving up")}
        << prefix + "Another analysis is writing /out\ntessaro: giving up\n";
    QTest::newRow("standard error only")
        << QJsonArray{line(progressEvent("scan")), err("Traceback"), err("MemoryError")}
        << prefix + "Traceback\nMemoryError\n";
}

// The failure a person reads quotes the helper's message, never its event lines.
void TestAnalysisRunner::failureSaysWhatTheHelperSaid()
{
    QFETCH(QJsonArray, steps);
    QFETCH(QString, description);
    m_bundle->setScenario({{"steps", steps}, {"exit", 1}});
    const auto run = startRun(*m_runner, m_photos);
    QTRY_VERIFY_WITH_TIMEOUT(run->outcome.has_value(), 20000);
    const AnalysisRunnerError *error = runnerError(*run);
    QVERIFY(error);
    QCOMPARE(error->errorDescription(), description);
    // The full text still holds the progress event line that the description leaves out.
    QVERIFY(error->text().contains(compact(progressEvent("scan"))));
}

// Rows: a diagnostics file that decodes with scan counts, one without scan counts, and no file at
// the named path.
void TestAnalysisRunner::readsNoAnalyzableDiagnostics_data()
{
    QTest::addColumn<QString>("fileText"); // empty: no file at the named path
    QTest::addColumn<bool>("hasDiagnostics");
    QTest::newRow("diagnostics that decode")
        << R"({"kind":"no_analyzable_images","message":"m","scanDiagnostics":{"skippedRawCount":3}})"
        << true;
    QTest::newRow("diagnostics without scan counts") << R"({"kind":"k","message":"m"})" << false;
    QTest::newRow("named file is missing") << "" << false;
}

void TestAnalysisRunner::readsNoAnalyzableDiagnostics()
{
    QFETCH(QString, fileText);
    QFETCH(bool, hasDiagnostics);
    const QString path = m_bundle->scratch("diag") + "/diagnostics.json";
    // The error event names a diagnostics file through diagnosticsPath; its message must become
    // the description whether or not that file decodes.
    QJsonObject error = errorEvent("no_analyzable_images", "Only RAW files");
    error.insert("diagnosticsPath", path);
    QJsonArray steps{line(error)};
    // Prepended, so the file exists before the helper prints the event that names it.
    if (!fileText.isEmpty())
        steps.prepend(QJsonObject{{"writeFile", path}, {"text", fileText}});
    m_bundle->setScenario({{"steps", steps}, {"exit", 2}});

    const auto run = startRun(*m_runner, m_photos);
    QTRY_VERIFY_WITH_TIMEOUT(run->outcome.has_value(), 20000);
    const AnalysisRunnerError *runError = runnerError(*run);
    QVERIFY(runError);
    QCOMPARE(runError->kind(), AnalysisRunnerError::Kind::noAnalyzableImages);
    QCOMPARE(runError->errorDescription(), "Only RAW files");
    QCOMPARE(bool(runError->diagnostics()), hasDiagnostics);
    QCOMPARE(runError->diagnosticOutput().has_value(), hasDiagnostics);
    if (hasDiagnostics) {
        QCOMPARE(runError->diagnostics()->scanDiagnostics.skippedRawCount, 3);
        // The diagnostic output offered is the decoded diagnostics' own text.
        QCOMPARE(*runError->diagnosticOutput(), runError->diagnostics()->diagnosticsText());
    }
}

void TestAnalysisRunner::splitReads_data()
{
    // The helper writes each piece with a pause before the next, so each arrives as a read of
    // its own.
    QTest::addColumn<QList<QByteArray>>("pieces");
    QTest::addColumn<QStringList>("messages"); // of the progress events, in order
    QTest::addColumn<QByteArray>("trailer");   // written after the pieces, before exit 4

    // Progress lines built as raw bytes, so the test controls exactly where a read ends.
    const QByteArray first = R"({"type":"progress","stage":"scan","message":"照片"})"
                             "\n";
    const QByteArray second = R"({"type":"progress","stage":"scan","message":"two"})"
                              "\n";
    // "照" is e7 85 a7: the first read ends inside it.
    const qsizetype inCharacter = first.indexOf("\xe7") + 1;
    // The trailer holds a byte that is not valid UTF-8; it goes only into the kept text, and exit
    // 4 fails the run so that text can be checked.
    QTest::newRow("character split across reads")
        << QList<QByteArray>{first.first(inCharacter), first.sliced(inCharacter)}
        << QStringList{QString::fromUtf8("照片")} << QByteArray("\xff oops\n");
    // A read that ends a line and starts the next: its tail waits for the rest.
    const qsizetype inSecondLine = first.size() + 10;
    const QByteArray both = first + second;
    QTest::newRow("read split after a line feed")
        << QList<QByteArray>{both.first(inSecondLine), both.sliced(inSecondLine)}
        << QStringList{QString::fromUtf8("照片"), "two"} << QByteArray();
}

void TestAnalysisRunner::splitReads()
{
    QFETCH(QList<QByteArray>, pieces);
    QFETCH(QStringList, messages);
    QFETCH(QByteArray, trailer);
    QJsonArray steps;
    for (const QByteArray &piece : pieces) {
        // A 0.2 s pause between pieces, none before the first, so each piece arrives as a separate
        // read.
        if (!steps.isEmpty())
            steps.append(QJsonObject{{"sleep", 0.2}});
        // Hex steps let the helper write exact bytes, including a split character and an invalid
        // byte.
        steps.append(QJsonObject{{"hex", QString::fromLatin1(piece.toHex())}});
    }
    if (!trailer.isEmpty())
        steps.append(QJsonObject{{"hex", QString::fromLatin1(trailer.toHex())}});
    m_bundle->setScenario({{"steps", steps}, {"exit", 4}});
    const auto run = startRun(*m_runner, m_photos);
    QTRY_VERIFY_WITH_TIMEOUT(run->outcome.has_value(), 20000);
    QStringList received;
    for (const AnalysisHelperProgress &progress : std::as_const(run->progress))
        received << progress.message;
    QCOMPARE(received, messages);
    const AnalysisRunnerError *error = runnerError(*run);
    QVERIFY(error);
    // The kept text must decode like the whole byte stream at once, so the split character comes
    // out whole.
    QCOMPARE(error->text(), QString::fromUtf8(pieces.join() + trailer));
}

// onTerm tells the helper how to react to SIGTERM: die of it, or print one last progress line and
// exit 0.
void TestAnalysisRunner::cancelWhileRunning_data()
{
    QTest::addColumn<QJsonValue>("onTerm");
    QTest::addColumn<QString>("lastStage");
    QTest::newRow("helper dies of the signal") << QJsonValue("default") << "scan";
    QTest::newRow("helper exits 0 after a last line")
        << QJsonValue(QJsonObject{{"exit", 0}, {"stdout", compact(progressEvent("report"))}})
        << "report";
}

void TestAnalysisRunner::cancelWhileRunning()
{
    QFETCH(QJsonValue, onTerm);
    QFETCH(QString, lastStage);
    // The helper writes analysis.json, reports scan and sleeps 30 s; the outcome must still be a
    // cancellation, even after an exit 0 with an analysis file present.
    m_bundle->setScenario(
        {{"onTerm", onTerm},
         {"steps", QJsonArray{writeFile("analysis.json"), line(progressEvent("scan")),
                              QJsonObject{{"sleep", 30}}}}});
    QElapsedTimer clock;
    clock.start();
    const auto run = startRun(*m_runner, m_photos);
    QTRY_VERIFY_WITH_TIMEOUT(!run->progress.isEmpty(), 20000);
    run->task->cancel();
    QTRY_VERIFY_WITH_TIMEOUT(run->outcome.has_value(), 20000);
    QVERIFY(isCancellation(*run));
    // Far below the helper's 30 s sleep, so the cancel really ended it.
    QVERIFY(clock.elapsed() < 15000);
    // In the exit-0 row, the line printed on SIGTERM must reach the progress callback before the
    // cancellation outcome.
    QCOMPARE(run->stageAtCompletion, lastStage);
}

void TestAnalysisRunner::cancelBeforeLaunchNeverStartsHelper()
{
    // An earlier run still owns the helper slot, so the second run is held
    // before its launch when it is cancelled.
    m_bundle->setScenario(
        {{"record", "record.json"}, {"steps", QJsonArray{QJsonObject{{"sleep", 30}}}}});
    const auto first = startRun(*m_runner, m_photos);
    // record.json appears in the helper's working folder once the first helper is running.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(m_output + "/record.json"), 20000);

    const QString otherPhotos = m_bundle->scratch("other");
    const QString otherOutput = otherPhotos + "/.tessaro";
    const auto second = startRun(*m_runner, otherPhotos);
    // Gives the second run 100 ms to reach its wait before it is cancelled.
    QTest::qWait(100);
    second->task->cancel();
    QTRY_VERIFY_WITH_TIMEOUT(second->outcome.has_value(), 5000);
    QVERIFY(isCancellation(*second));
    // Cancelling the waiting run must leave the first run untouched.
    QVERIFY(!first->outcome.has_value());

    first->task->cancel();
    QTRY_VERIFY_WITH_TIMEOUT(first->outcome.has_value(), 20000);
    QVERIFY(isCancellation(*first));
    // After the first run ends, waits long enough that a second helper would have recorded itself
    // had it been launched.
    QTest::qWait(200);
    QVERIFY(!QFileInfo::exists(otherOutput + "/record.json"));
}

// A cancel right after run() may land before or after the helper starts. If it recorded itself,
// its pid must be gone, and since processAlive counts zombies, that also means it was reaped.
void TestAnalysisRunner::immediateCancelLeavesNoHelper()
{
    m_bundle->setScenario(
        {{"record", "record.json"}, {"steps", QJsonArray{QJsonObject{{"sleep", 30}}}}});
    const auto run = startRun(*m_runner, m_photos);
    run->task->cancel();
    QTRY_VERIFY_WITH_TIMEOUT(run->outcome.has_value(), 20000);
    QVERIFY(isCancellation(*run));
    const QJsonObject record = readJson(m_output + "/record.json");
    if (!record.isEmpty())
        QVERIFY(!processAlive(record.value("pid").toInteger()));
}

void TestAnalysisRunner::laterRunLaunchesOnlyAfterEarlierHelperExited()
{
    // The first helper writes its exit time here when SIGTERM ends it, a second after the signal.
    const QString exitedAt = m_bundle->scratch("marks") + "/first-exited";
    m_bundle->setScenario(
        {{"record", "record.json"},
         {"onTerm", QJsonObject{{"exit", 0}, {"delay", 1.0}, {"exitedAt", exitedAt}}},
         {"steps", QJsonArray{QJsonObject{{"sleep", 30}}}}});
    const auto first = startRun(*m_runner, m_photos);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(m_output + "/record.json"), 20000);
    // Removed, so the record read at the end is the second helper's.
    QFile::remove(m_output + "/record.json");

    // The second run starts on the same folder right after the cancel, while the first helper is
    // still inside its one-second delay.
    first->task->cancel();
    m_bundle->setScenario(
        {{"record", "record.json"}, {"steps", QJsonArray{writeFile("analysis.json")}}});
    const auto second = startRun(*m_runner, m_photos);
    QTRY_VERIFY_WITH_TIMEOUT(second->outcome.has_value(), 20000);
    QVERIFY(second->outcome->ok());
    QVERIFY(isCancellation(*first));

    QFile mark(exitedAt);
    QVERIFY(mark.open(QIODevice::ReadOnly));
    const double firstExited = mark.readAll().toDouble();
    const double secondStarted = readJson(m_output + "/record.json").value("startedAt").toDouble();
    QVERIFY(secondStarted > 0);
    // The second helper's start time must not precede the first helper's exit.
    QVERIFY2(secondStarted >= firstExited,
             qPrintable(QStringLiteral("second started %1 s before the first exited")
                            .arg(firstExited - secondStarted)));
}

void TestAnalysisRunner::helperChildHoldingPipeDoesNotHang()
{
    const QString pidFile = m_bundle->scratch("marks") + "/holder.pid";
    // The helper spawns a child that keeps the output pipe open for 30 s, then prints progress and
    // exits.
    m_bundle->setScenario(
        {{"steps", QJsonArray{writeFile("analysis.json"),
                              QJsonObject{{"spawnHolder", 30}, {"pidFile", pidFile}},
                              line(progressEvent("scan"))}}});
    // After the helper exits, output is read for 300 ms at most, so the open pipe cannot hold the
    // run.
    m_runner->setOutputGraceAfterExit(300ms);
    QElapsedTimer clock;
    clock.start();
    const auto run = startRun(*m_runner, m_photos);
    QTRY_VERIFY_WITH_TIMEOUT(run->outcome.has_value(), 20000);
    QFile holder(pidFile);
    // The holder's pid is noted so cleanup kills it.
    if (holder.open(QIODevice::ReadOnly))
        m_pidsToKill.append(holder.readAll().trimmed().toLongLong());
    QVERIFY(run->outcome->ok());
    // The progress line written after the spawn is still delivered before completion.
    QCOMPARE(run->progressAtCompletion, 1);
    QVERIFY(clock.elapsed() < 8000);
    // The child is still alive: the run ended without waiting for it or killing it.
    QVERIFY(!m_pidsToKill.isEmpty() && processAlive(m_pidsToKill.first()));
}

void TestAnalysisRunner::defaultGraceKeepsLateOutputOfAChild()
{
    // The result line comes from a child of the helper a second after the helper exited; the
    // runner's own grace, not one set by the test, must still be reading then.
    const QString late = m_output + "/late/analysis.json";
    // The spawned writer prints the result line a second after the helper exits; the runner's
    // default grace must still be reading.
    m_bundle->setScenario(
        {{"steps",
          QJsonArray{writeFile("analysis.json"), writeFile(late),
                     QJsonObject{{"spawnWriter", 1.0}, {"text", compact(resultEvent(late))}}}}});
    const auto run = startRun(*m_runner, m_photos);
    QTRY_VERIFY_WITH_TIMEOUT(run->outcome.has_value(), 20000);
    QVERIFY(run->outcome->ok());
    // The late result wins over the analysis.json fallback.
    QCOMPARE(run->outcome->value().analysisURL, late);
}

void TestAnalysisRunner::floodKeepsMainThreadAnswering()
{
    // Progress lines as fast as a pipe carries them, then a result.
    constexpr int lines = 200000;
    const QString flood = m_bundle->scratch("flood") + "/lines.jsonl";
    {
        QFile file(flood);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // All 200000 lines are built in memory and written once; the catFile step copies them to
        // the helper's stdout.
        QByteArray text;
        for (int i = 1; i <= lines; ++i)
            text += R"({"type":"progress","stage":"embed","message":"m","current":)" +
                    QByteArray::number(i) + R"(,"total":)" + QByteArray::number(lines) + "}\n";
        file.write(text);
    }
    m_bundle->setScenario(
        {{"steps", QJsonArray{writeFile("analysis.json"), QJsonObject{{"catFile", flood}}}}});

    // A timer on the main thread: the longest gap between its ticks is how long
    // the window would not have answered.
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer ticker;
    ticker.setInterval(5);
    // Each tick records the time since the previous one; a blocked main thread shows up as a long
    // gap.
    connect(&ticker, &QTimer::timeout, this,
            [&] { longestGap = std::max(longestGap, sinceTick.restart()); });
    const auto run = startRun(*m_runner, m_photos);
    // Timing starts only after startRun returns.
    sinceTick.start();
    ticker.start();
    QTRY_VERIFY_WITH_TIMEOUT(run->outcome.has_value(), 60000);
    ticker.stop();
    QVERIFY(run->outcome->ok());
    // However many reports are dropped, the last one delivered must be the final count.
    QCOMPARE(run->progress.last().current, lines);
    // Only the latest progress matters: the main thread sees a few per frame at most.
    QVERIFY2(run->progress.size() < lines / 10, qPrintable(QString::number(run->progress.size())));
    // No gap of 250 ms or more between ticks of a 5 ms timer.
    QVERIFY2(longestGap < 250,
             qPrintable(QStringLiteral("main thread stalled %1 ms").arg(longestGap)));
}

// Each row ends a run whose helper ignores SIGTERM, by cancelling it or by stopping all runs as a
// quit does.
void TestAnalysisRunner::stopEndsHelperThatIgnoresTerm_data()
{
    QTest::addColumn<bool>("quit"); // else a cancel
    QTest::newRow("cancel") << false;
    QTest::newRow("quit") << true;
}

void TestAnalysisRunner::stopEndsHelperThatIgnoresTerm()
{
    QFETCH(bool, quit);
    // The helper and the child it started (which inherits the ignored signal) ignore SIGTERM.
    const QString holderFile = m_bundle->scratch("marks") + "/holder.pid";
    // The helper records its pid, spawns a holder, reports scan, then sleeps; both ignore SIGTERM.
    m_bundle->setScenario(
        {{"record", "record.json"},
         {"onTerm", "ignore"},
         {"steps", QJsonArray{QJsonObject{{"spawnHolder", 30}, {"pidFile", holderFile}},
                              line(progressEvent("scan")), QJsonObject{{"sleep", 30}}}}});
    // After 300 ms of grace, the stop is expected to escalate to SIGKILL.
    m_runner->setStopGrace(300ms);
    const auto run = startRun(*m_runner, m_photos);
    QTRY_VERIFY_WITH_TIMEOUT(!run->progress.isEmpty(), 20000);
    const qint64 helper = pidIn(m_output + "/record.json");
    const qint64 holder = pidIn(holderFile);
    m_pidsToKill << helper << holder;
    // Both processes must be running before the stop, or the checks below would prove nothing.
    QVERIFY(processAlive(helper) && processAlive(holder));

    QElapsedTimer clock;
    clock.start();
    if (quit)
        AnalysisRunner::stopAllRuns();
    else
        run->task->cancel();
    // The grace and the moment SIGKILL takes: a run whose escalation is broken fails here soon.
    QTRY_VERIFY_WITH_TIMEOUT(run->outcome.has_value(), 2000);
    QVERIFY(isCancellation(*run));
    // 250 ms rather than 300 allows for timer slack; anything shorter means SIGKILL came without a
    // grace.
    QVERIFY(clock.elapsed() >= 250); // the helper had its grace
    // The helper must be gone when the outcome arrives; the holder, which shares its process
    // group, may take a little longer.
    QVERIFY(processGone(helper));
    QTRY_VERIFY_WITH_TIMEOUT(processGone(holder), 2000);
}

void TestAnalysisRunner::quitReturnsOnlyOnceTheRunHasHandedBackItsOutcome()
{
    // A child out of the helper's process group outlives the stop and keeps the output open,
    // so the run's thread reads on for the output's grace after the helper is gone. The
    // application object goes right after a quit's stop: the thread must be done by then.
    const QString holderFile = m_bundle->scratch("marks") + "/holder.pid";
    m_bundle->setScenario(
        {{"record", "record.json"},
         {"steps",
          QJsonArray{
              QJsonObject{{"spawnHolder", 30}, {"pidFile", holderFile}, {"newSession", true}},
              line(progressEvent("scan")), QJsonObject{{"sleep", 30}}}}});
    // A 300 ms stop grace, then 1.5 s of reading the output the holder keeps open.
    m_runner->setStopGrace(300ms);
    m_runner->setOutputGraceAfterExit(1500ms);
    const auto run = startRun(*m_runner, m_photos);
    QTRY_VERIFY_WITH_TIMEOUT(!run->progress.isEmpty(), 20000);
    m_pidsToKill << pidIn(m_output + "/record.json") << pidIn(holderFile);

    // stopAllRuns is static and reaches every runner's runs.
    AnalysisRunner::stopAllRuns();
    // The outcome is not delivered inside stopAllRuns itself.
    QVERIFY(!run->outcome.has_value());
    // Delivering posted events must be enough for the outcome to arrive, so it was already posted
    // before stopAllRuns returned.
    QCoreApplication::sendPostedEvents();
    QVERIFY2(run->outcome.has_value(), "the run's thread was still at work when the quit went on");
    QVERIFY(isCancellation(*run));
}

void TestAnalysisRunner::newRunSaysItWaitsForTheOldOne()
{
    // The first helper ignores SIGTERM, so stopping it takes the whole 1 s grace and then a
    // SIGKILL.
    m_bundle->setScenario({{"record", "record.json"},
                           {"onTerm", "ignore"},
                           {"steps", QJsonArray{QJsonObject{{"sleep", 30}}}}});
    m_runner->setStopGrace(1000ms);
    const auto first = startRun(*m_runner, m_photos);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(m_output + "/record.json"), 20000);
    m_pidsToKill << pidIn(m_output + "/record.json");
    first->task->cancel();

    // The second run uses a plain scenario that only writes analysis.json.
    m_bundle->setScenario({{"steps", QJsonArray{writeFile("analysis.json")}}});
    const auto second = startRun(*m_runner, m_photos);
    // Within 900 ms, before the old helper's grace runs out, the new run must report a "stopping"
    // stage.
    QTRY_VERIFY_WITH_TIMEOUT(!second->progress.isEmpty(), 900);
    QCOMPARE(second->progress.first().stage, "stopping");
    // The old helper's grace, its SIGKILL and a helper's start.
    QTRY_VERIFY_WITH_TIMEOUT(second->outcome.has_value(), 8000);
    QVERIFY(second->outcome->ok());
}

void TestAnalysisRunner::secondRunOnOneFolderIsRefused_data()
{
    // The link row shows the refusal follows the real folder, not the path as it was written.
    QTest::addColumn<bool>("throughLink"); // the second run names the folder by a symbolic link
    QTest::newRow("same path") << false;
    QTest::newRow("a link to the photo folder") << true;
}

void TestAnalysisRunner::secondRunOnOneFolderIsRefused()
{
    QFETCH(bool, throughLink);
    m_bundle->setScenario(
        {{"record", "record.json"}, {"steps", QJsonArray{QJsonObject{{"sleep", 30}}}}});
    const auto first = startRun(*m_runner, m_photos);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(m_output + "/record.json"), 20000);
    m_pidsToKill << pidIn(m_output + "/record.json");
    // Removed, so the check below proves no second helper started.
    QFile::remove(m_output + "/record.json");

    // Another window (or instance) on the same folder.
    AnalysisRunner other(
        m_bundle->projectRoot(), m_bundle->bundleLocation(),
        AnalysisStorageResolver(m_bundle->scratch("data"), m_bundle->scratch("cache")));
    other.setRunLockFolder(m_bundle->scratch("locks"));
    // No waiting for a held folder, so the refusal comes at once.
    other.setHeldFolderWait(0ms);
    QString photos = m_photos;
    if (throughLink) {
        photos = m_bundle->scratch("links") + "/photos";
        QVERIFY(QFile::link(m_photos, photos));
    }
    const auto refused = startRun(other, photos);
    QTRY_VERIFY_WITH_TIMEOUT(refused->outcome.has_value(), 5000);
    const AnalysisRunnerError *error = runnerError(*refused);
    QVERIFY(error);
    // A refusal is reported as launchFailed with a fixed message.
    QCOMPARE(error->kind(), AnalysisRunnerError::Kind::launchFailed);
    QCOMPARE(error->text(), "Another analysis of this folder is already running.");
    QVERIFY(!QFileInfo::exists(m_output + "/record.json"));

    first->task->cancel();
    QTRY_VERIFY_WITH_TIMEOUT(first->outcome.has_value(), 5000);
    // Once the first run has ended, the same runner on the same path succeeds.
    m_bundle->setScenario({{"steps", QJsonArray{writeFile("analysis.json")}}});
    const auto after = startRun(other, photos);
    QTRY_VERIFY_WITH_TIMEOUT(after->outcome.has_value(), 20000);
    QVERIFY(after->outcome->ok());
}

void TestAnalysisRunner::folderHeldByAnotherHelper_data()
{
    // A helper that no run lock knows of (one that outlived a crashed application) holds the
    // output folder as every helper does: an exclusive flock on the folder itself.
    QTest::addColumn<double>("holdSeconds");
    QTest::addColumn<bool>("refused");
    // A 0.3 s hold ends within the runner's 1.5 s wait, so the run proceeds; a 30 s hold outlasts
    // it and the run is refused.
    QTest::newRow("it lets go while the run waits") << 0.3 << false;
    QTest::newRow("it keeps holding") << 30.0 << true;
}

void TestAnalysisRunner::folderHeldByAnotherHelper()
{
    QFETCH(double, holdSeconds);
    QFETCH(bool, refused);
    QVERIFY(QDir().mkpath(m_output));
    QProcess holder;
    // A Python process opens m_output as a directory and takes a non-blocking exclusive flock on
    // it. It prints "held" once locked, then sleeps for the given seconds.
    holder.start("/usr/bin/python3", {"-c",
                                      "import fcntl, os, sys, time\n"
                                      "fd = os.open(sys.argv[1], os.O_RDONLY | os.O_DIRECTORY)\n"
                                      "fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)\n"
                                      "print('held', flush=True)\n"
                                      "time.sleep(float(sys.argv[2]))\n",
                                      m_output, QString::number(holdSeconds)});
    // Waits for "held", so the lock exists before the run starts.
    QVERIFY(holder.waitForReadyRead(10000));
    m_pidsToKill << holder.processId();

    m_bundle->setScenario(
        {{"record", "record.json"}, {"steps", QJsonArray{writeFile("analysis.json")}}});
    // The run may wait up to 1.5 s for the folder to be let go.
    m_runner->setHeldFolderWait(1500ms);
    QElapsedTimer clock;
    clock.start();
    const auto run = startRun(*m_runner, m_photos);
    QTRY_VERIFY_WITH_TIMEOUT(run->outcome.has_value(), 10000);
    if (refused) {
        const AnalysisRunnerError *error = runnerError(*run);
        QVERIFY(error);
        QCOMPARE(error->text(), "Another analysis of this folder is already running.");
        QVERIFY(!QFileInfo::exists(m_output + "/record.json"));
        // Just under the 1.5 s wait, to allow for timing slack.
        QVERIFY(clock.elapsed() >= 1400);
    } else {
        QVERIFY(run->outcome->ok());
        // Started only once the other helper had let go.
        QVERIFY(clock.elapsed() >= 250);
    }
    // Killed and reaped in both rows; the pid was noted for cleanup as well.
    holder.kill();
    holder.waitForFinished();
}

void TestAnalysisRunner::helperDiesWithTheApplication()
{
    // An application that runs a helper and then dies at once, as kill -9 or a crash ends it.
    m_bundle->setScenario(
        {{"record", "record.json"}, {"steps", QJsonArray{QJsonObject{{"sleep", 30}}}}});
    QProcess application;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Six values joined by line feeds: project root, bundle, data and cache roots, lock folder and
    // photo folder, in the order runAsApplication reads them.
    environment.insert("BRINVALE_TEST_RUNNING_APPLICATION",
                       QStringList{m_bundle->projectRoot(), m_bundle->bundleLocation(),
                                   m_bundle->scratch("data"), m_bundle->scratch("cache"),
                                   m_bundle->scratch("locks"), m_photos}
                           .join('\n'));
    application.setProcessEnvironment(environment);
    // Relaunches this test binary, which main turns into the application because the variable is
    // set.
    application.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(application.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(m_output + "/record.json"), 20000);
    const qint64 helper = pidIn(m_output + "/record.json");
    m_pidsToKill << helper;
    // The helper the child application started must be running before the application is killed.
    QVERIFY(processAlive(helper));

    // SIGKILL gives the application no chance to stop its helper.
    application.kill();
    QVERIFY(application.waitForFinished());
    // Without any help from the dead application, its helper must end within 3 s.
    QTRY_VERIFY_WITH_TIMEOUT(processGone(helper), 3000);
}

namespace {

// The application of helperDiesWithTheApplication: starts a run and waits for ever.
int runAsApplication(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const QStringList values =
        qEnvironmentVariable("BRINVALE_TEST_RUNNING_APPLICATION").split('\n');
    // Returns 2 when the variable does not hold exactly six values.
    if (values.size() != 6)
        return 2;
    AnalysisRunner runner(values[0], values[1], AnalysisStorageResolver(values[2], values[3]));
    runner.setRunLockFolder(values[4]);
    // The recorder is held in a local variable, so the run's callbacks stay valid while exec()
    // runs.
    const auto run = startRun(runner, values[5]);
    return application.exec();
}

} // namespace

// A hand-written main instead of QTEST_MAIN, so the same binary can also act as the application
// that helperDiesWithTheApplication kills.
int main(int argc, char **argv)
{
    // Checked before any Qt Test setup, so the child application never runs the tests.
    if (qEnvironmentVariableIsSet("BRINVALE_TEST_RUNNING_APPLICATION"))
        return runAsApplication(argc, argv);
    QCoreApplication application(argc, argv);
    TestAnalysisRunner test;
    // Records the source folder, so Qt Test can find test data relative to this file.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_analysisrunner.moc"
