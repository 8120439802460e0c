/*
 * Tests the analysis workspace model: progress percentages, mapping helper step names and
 * free-form messages to analysis stages, equality of workspace states, building and displaying
 * failure records, the localized end-of-review notice, and decoding a failure diagnostics JSON
 * file into a multi-line report. Most tests are data-driven: a _data slot fills a table and the
 * matching slot reads it row by row through QFETCH. A small error type returns fixed text, so the
 * failure constructors can be checked against known messages. The language test redirects the
 * settings store to a temporary file.
 */
#include "analysis/WorkspaceState.h"
#include "platform/SettingsStore.h"

#include <QTemporaryDir>
#include <QTest>

#include <limits>

namespace {

// An error whose description is exactly the text it was built with, so failure messages can be
// compared against that text.
class DescribedError final : public TessaroError
{
public:
    explicit DescribedError(QString text) : m_text(std::move(text)) {}
    QString localizedDescription() const override { return m_text; }

private:
    QString m_text;
};

// A session folder and the state file inside it; the review failure rows expect paths inside this
// folder to be lifted out of messages into failure.path.
const QString sessionFolder =
    QStringLiteral("/home/ana/.local/share/Brinvale/Sessions/wedding-2026");
const QString statePath = sessionFolder + QStringLiteral("/review-state.json");

} // namespace

class TestWorkspaceState : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void percentage_data();
    void percentage();
    void pipelineStage_data();
    void pipelineStage();
    void inferredStage_data();
    void inferredStage();
    void stageRawValuesRoundTrip();
    void statesCompareCaseAndPayload();
    void genericFailures();
    void reviewFailureLeadsWithItsReason_data();
    void reviewFailureLeadsWithItsReason();
    void shownMessageIsBounded_data();
    void shownMessageIsBounded();
    void failuresWithDifferentDiagnosticsDiffer();
    void endOfReviewFollowsTheLanguage();
    void decodeDiagnosticsFile_data();
    void decodeDiagnosticsFile();
    void diagnosticsTextWithoutOptionalParts();
    void diagnosticsTextWithSamples();
};

void TestWorkspaceState::percentage_data()
{
    QTest::addColumn<double>("completed");
    QTest::addColumn<double>("total");
    QTest::addColumn<int>("expected");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Percentages round to the nearest integer: 1/3 is 33.3, giving 33, and 2/3 is 66.7, giving
    // 67.
    QTest::newRow("1 of 3") << 1.0 << 3.0 << 33;
    QTest::newRow("2 of 3") << 2.0 << 3.0 << 67;
    QTest::newRow("half of 1") << 0.5 << 1.0 << 50;
    // Completion above the total is clamped to 100.
    QTest::newRow("5 of 4 is capped") << 5.0 << 4.0 << 100;
    // Zero, negative or NaN inputs all yield 0, so no division by zero and no negative percentage
    // reaches the caller.
    QTest::newRow("0 of 0") << 0.0 << 0.0 << 0;
    // 1/200 is exactly 0.5 percent and rounds up to 1, while 1/400 is 0.25 percent and rounds down
    // to 0.
    QTest::newRow("1 of 200 rounds the half up") << 1.0 << 200.0 << 1;
    QTest::newRow("1 of 400 rounds down") << 1.0 << 400.0 << 0;
    QTest::newRow("negative completed") << -3.0 << 10.0 << 0;
    QTest::newRow("negative total") << 3.0 << -10.0 << 0;
    QTest::newRow("total not a number") << 1.0 << nan << 0;
    QTest::newRow("completed not a number") << nan << 4.0 << 0;
}

void TestWorkspaceState::percentage()
{
    QFETCH(double, completed);
    QFETCH(double, total);
    QFETCH(int, expected);
    AnalysisProgress progress{AnalysisStage::thumbnails, completed, total, QString(), true};
    QCOMPARE(progress.percentage(), expected);
}

void TestWorkspaceState::pipelineStage_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected"); // raw value, empty for none
    // Helper step names map many-to-one onto the stages: scan, convert and manifest all become
    // scanning, and score through done all become writing.
    QTest::newRow("scan") << "scan"
                          << "scanning";
    QTest::newRow("convert") << "convert"
                             << "scanning";
    QTest::newRow("manifest") << "manifest"
                              << "scanning";
    QTest::newRow("assets") << "assets"
                            << "thumbnails";
    QTest::newRow("embed") << "embed"
                           << "embedding";
    QTest::newRow("neighbors") << "neighbors"
                               << "clustering";
    QTest::newRow("cluster") << "cluster"
                             << "clustering";
    QTest::newRow("score") << "score"
                           << "writing";
    QTest::newRow("symlinks") << "symlinks"
                              << "writing";
    QTest::newRow("report") << "report"
                            << "writing";
    QTest::newRow("done") << "done"
                          << "writing";
    // Matching is exact, so a different case, a leading blank, an empty name or a stage's own raw
    // value gives no stage.
    QTest::newRow("other case") << "Embed"
                                << "";
    QTest::newRow("raw value is no helper name") << "scanning"
                                                 << "";
    QTest::newRow("padded") << " scan"
                            << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestWorkspaceState::pipelineStage()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    const std::optional<AnalysisStage> stage = AnalysisStages::pipelineStage(name);
    // An absent stage compares as the empty string, which matches the empty expected column.
    QCOMPARE(stage ? AnalysisStages::rawValue(*stage) : QString(), expected);
}

void TestWorkspaceState::inferredStage_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<AnalysisStage>("expected");
    // Unlike pipelineStage, inference looks for keywords anywhere in the message regardless of
    // case. Scanning words are checked before thumbnail words, so a message holding both counts as
    // scanning.
    QTest::newRow("scan") << "Scanning 40 files" << AnalysisStage::scanning;
    QTest::newRow("found") << "Found 12 photos" << AnalysisStage::scanning;
    QTest::newRow("scan wins over thumbnail")
        << "scan done, thumbnails next" << AnalysisStage::scanning;
    QTest::newRow("thumbnail") << "Rendering THUMBNAILS" << AnalysisStage::thumbnails;
    QTest::newRow("embed") << "Embedding images" << AnalysisStage::embedding;
    QTest::newRow("model") << "Loading model" << AnalysisStage::embedding;
    QTest::newRow("group") << "Grouping similar shots" << AnalysisStage::clustering;
    QTest::newRow("cluster") << "Clustering" << AnalysisStage::clustering;
    QTest::newRow("upper-case helper name") << "EMBED" << AnalysisStage::embedding;
    // A message with none of the keywords, or an empty one, falls back to writing.
    QTest::newRow("none of the words") << "Finishing up" << AnalysisStage::writing;
    QTest::newRow("empty") << "" << AnalysisStage::writing;
}

void TestWorkspaceState::inferredStage()
{
    QFETCH(QString, message);
    QFETCH(AnalysisStage, expected);
    QCOMPARE(AnalysisStages::inferred(message), expected);
}

void TestWorkspaceState::stageRawValuesRoundTrip()
{
    // The order of all() must follow this list, and rawValue and fromRawValue must undo each other
    // on every entry.
    const QStringList raw{"scanning", "thumbnails", "embedding", "clustering", "writing"};
    QCOMPARE(AnalysisStages::all().size(), raw.size());
    for (int i = 0; i < raw.size(); ++i) {
        QCOMPARE(AnalysisStages::rawValue(AnalysisStages::all().at(i)), raw.at(i));
        QCOMPARE(AnalysisStages::fromRawValue(raw.at(i)), AnalysisStages::all().at(i));
    }
    // fromRawValue is case-sensitive, so a capitalised raw value gives no stage.
    QCOMPARE(AnalysisStages::fromRawValue("Scanning"), std::nullopt);
    // The shown name is separate from the raw value: embedding is displayed as a phrase.
    QCOMPARE(AnalysisStages::displayName(AnalysisStage::embedding),
             QStringLiteral("Analyzing visual similarity"));
}

void TestWorkspaceState::statesCompareCaseAndPayload()
{
    const AnalysisFailure failure{"Title", "Message", "Diagnostics", true};
    const AnalysisProgress half{AnalysisStage::scanning, 0.5, 1, "Scanning", false};
    // A default-constructed state equals empty().
    QCOMPARE(WorkspaceState(), WorkspaceState::empty());
    // States compare by case as well as by payload, so interrupted and failed holding the same
    // failure differ.
    QVERIFY(WorkspaceState::interrupted(failure) != WorkspaceState::failed(failure));
    QCOMPARE(WorkspaceState::failed(failure), WorkspaceState::failed(failure));
    QVERIFY(WorkspaceState::empty() != WorkspaceState::ready());
    AnalysisProgress further = half;
    further.completed = 0.75;
    // The progress payload takes part in equality, so moving from 0.5 to 0.75 completed makes a
    // different state.
    QVERIFY(WorkspaceState::analyzing(half) != WorkspaceState::analyzing(further));
    QCOMPARE(WorkspaceState::analyzing(half).progress(), half);
    QCOMPARE(WorkspaceState::interrupted(failure).failure(), failure);
    // failure() is empty for a state that carries none, such as ready.
    QVERIFY(!WorkspaceState::ready().failure());
}

void TestWorkspaceState::genericFailures()
{
    const ErrorPtr error = makeError<DescribedError>("Disk full.");

    // Of the three generic failures, only cancellation offers retrying the analysis.
    const AnalysisFailure cancelled = AnalysisFailure::cancelled();
    QCOMPARE(cancelled.title, QStringLiteral("Analysis Canceled"));
    QCOMPARE(cancelled.message,
             QStringLiteral("Manual review remains available. Retry AI grouping when ready."));
    QCOMPARE(cancelled.diagnostics, QStringLiteral("Brinvale analysis canceled by user"));
    QVERIFY(cancelled.supportsAnalysisRetry);

    // Without a session folder the message is the error's description unchanged, and the
    // diagnostics join a fixed heading with an "Error:" line.
    const AnalysisFailure review = AnalysisFailure::reviewUpdate(error);
    QCOMPARE(review, (AnalysisFailure{"Review Update Failed", "Disk full.",
                                      "Brinvale review update failed\nError: Disk full.", false}));

    const AnalysisFailure exported = AnalysisFailure::exportFailure(error);
    QCOMPARE(exported, (AnalysisFailure{"Export Failed", "Disk full.",
                                        "Brinvale export failed\nError: Disk full.", false}));
}

void TestWorkspaceState::reviewFailureLeadsWithItsReason_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("path");
    // When the error names a path inside the session folder, that path goes into failure.path and
    // the message keeps only the reason. A leading "path: " prefix is dropped, a path in
    // mid-sentence becomes "it", one at the start becomes "It", and the reason's first letter is
    // capitalised, as "unterminated" shows.
    QTest::newRow("a full disk") << statePath + QStringLiteral(": No space left on device")
                                 << QStringLiteral("No space left on device") << statePath;
    QTest::newRow("the size limit")
        << QStringLiteral("The decision was not saved: ") + statePath +
               QStringLiteral(" would grow beyond 256 MB. The file was left as it was.")
        << QStringLiteral("The decision was not saved: it would grow beyond 256 MB. The file was "
                          "left as it was.")
        << statePath;
    QTest::newRow("a moved folder") << sessionFolder + QStringLiteral(": No such file or directory")
                                    << QStringLiteral("No such file or directory") << sessionFolder;
    QTest::newRow("a linked folder")
        << sessionFolder + QStringLiteral(" is a symbolic link, and nothing was written there")
        << QStringLiteral("It is a symbolic link, and nothing was written there") << sessionFolder;
    // A hidden lock file beside the state file counts as well, since it lies inside the session
    // folder.
    QTest::newRow("the lock beside the file")
        << sessionFolder + QStringLiteral("/.review-state.json.lock: Permission denied")
        << QStringLiteral("Permission denied")
        << sessionFolder + QStringLiteral("/.review-state.json.lock");
    QTest::newRow("a damaged file")
        << statePath + QStringLiteral(": unterminated object at offset 9")
        << QStringLiteral("Unterminated object at offset 9") << statePath;
    // With no path, or with a path outside the session folder, the message stays whole and path
    // stays empty.
    QTest::newRow("no path") << QStringLiteral("Disk full.") << QStringLiteral("Disk full.")
                             << QString();
    QTest::newRow("another folder's path")
        << QStringLiteral("/elsewhere/x.json: Permission denied")
        << QStringLiteral("/elsewhere/x.json: Permission denied") << QString();
}

void TestWorkspaceState::reviewFailureLeadsWithItsReason()
{
    QFETCH(QString, message);
    QFETCH(QString, reason);
    QFETCH(QString, path);
    const AnalysisFailure failure =
        AnalysisFailure::reviewUpdate(makeError<DescribedError>(message), sessionFolder);
    QCOMPARE(failure.message, reason);
    QCOMPARE(failure.path, path);
    // The copied text keeps the message as the error gave it.
    QVERIFY(failure.diagnostics.endsWith(message));
}

void TestWorkspaceState::shownMessageIsBounded_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("short text stays") << "Could not write.\nDisk full."
                                      << "Could not write.\nDisk full.";
    // Control characters and the direction override are removed, with the tab turned into a space;
    // the visible "[31m" stays because only the escape character itself is a control.
    QTest::newRow("controls and direction marks go")
        << QString("exit 2:\tboom\x1b[31m\r") + QChar(0x202E) + "txt.exe"
        << "exit 2: boom[31mtxt.exe";
    // Only the first four lines are kept, followed by an ellipsis. A single line is likewise cut
    // to 400 characters plus an ellipsis, as the 10 MiB row checks.
    QTest::newRow("ten lines become four")
        << "1\n2\n3\n4\n5\n6\n7\n8\n9\n10" << QString("1\n2\n3\n4") + QChar(0x2026);
    // A helper that printed 10 MB without a line feed.
    QTest::newRow("one huge line") << QString(10 << 20, u'x') << QString(400, u'x') + QChar(0x2026);
}

void TestWorkspaceState::shownMessageIsBounded()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    // The diagnostics carry a prefix that the shown text lacks, so shownMessage is built from
    // message.
    const AnalysisFailure failure{"Analysis Failed", message, "diagnostics: " + message, true};
    QCOMPARE(failure.shownMessage(), shown);
}

void TestWorkspaceState::failuresWithDifferentDiagnosticsDiffer()
{
    // Diagnostics take part in equality even when title and message match.
    AnalysisFailure first{"Title", "Message", "one", true};
    AnalysisFailure second = first;
    second.diagnostics = "two";
    QVERIFY(first != second);
}

// A language switched while the window is open shows in the next end-of-review card.
void TestWorkspaceState::endOfReviewFollowsTheLanguage()
{
    QTemporaryDir dir;
    // The override points the settings store at a file in the temporary directory, so changing the
    // language leaves the real settings alone.
    SettingsStore::ScopedOverride settings(dir.filePath(QStringLiteral("settings.ini")));
    SettingsStore::open()->setValue(QStringLiteral("appLanguage"), QStringLiteral("english"));
    ReviewNavigationNotice notice = ReviewNavigationNotice::endOfReview();
    QCOMPARE(notice.title, QStringLiteral("End of Review"));
    QCOMPARE(notice.message, QStringLiteral("You are at the last photo in the last group."));
    SettingsStore::open()->setValue(QStringLiteral("appLanguage"),
                                    QStringLiteral("simplifiedChinese"));
    // endOfReview reads the language on each call, so the notice built after the switch is in
    // Chinese.
    notice = ReviewNavigationNotice::endOfReview();
    QCOMPARE(notice.title, QStringLiteral("审阅结束"));
    // Switching back shows that the text is not kept from the earlier calls.
    SettingsStore::open()->setValue(QStringLiteral("appLanguage"), QStringLiteral("english"));
    QCOMPARE(ReviewNavigationNotice::endOfReview().title, QStringLiteral("End of Review"));
}

void TestWorkspaceState::decodeDiagnosticsFile_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("decodes");
    // The members before a valid "scanDiagnostics".
    const auto with = [](const char *members) -> QByteArray {
        return QByteArray(members) +
               R"("scanDiagnostics": {"supportedCount": 0, "skippedRawCount": 2}})";
    };
    // kind and message must be text, unknown keys are ignored, and sourceRoot may be null or text
    // but nothing else.
    QTest::newRow("minimal") << with(R"({"kind": "no_analyzable_images", "message": "none", )")
                             << true;
    QTest::newRow("unknown keys and nulls")
        << with(R"({"kind": "k", "message": "m", "sourceRoot": null, "extra": [1], )") << true;
    // scanDiagnostics must be present and must be an object, though it may be empty. Its counts
    // must be numbers, not strings, and the snake-case key is not read.
    QTest::newRow("empty scan diagnostics")
        << QByteArray(R"({"kind": "k", "message": "m", "scanDiagnostics": {}})") << true;
    QTest::newRow("missing kind") << with(R"({"message": "m", )") << false;
    QTest::newRow("null message") << with(R"({"kind": "k", "message": null, )") << false;
    QTest::newRow("message not text") << with(R"({"kind": "k", "message": 3, )") << false;
    QTest::newRow("source root not text")
        << with(R"({"kind": "k", "message": "m", "sourceRoot": 1, )") << false;
    QTest::newRow("alias key is not accepted")
        << QByteArray(R"({"kind": "k", "message": "m", "scan_diagnostics": {}})") << false;
    QTest::newRow("missing scan diagnostics")
        << QByteArray(R"({"kind": "k", "message": "m"})") << false;
    QTest::newRow("scan count not an integer")
        << QByteArray(
               R"({"kind": "k", "message": "m", "scanDiagnostics": {"supportedCount": "3"}})")
        << false;
    QTest::newRow("scan diagnostics not an object")
        << QByteArray(R"({"kind": "k", "message": "m", "scanDiagnostics": []})") << false;
    QTest::newRow("not an object") << QByteArray("[]") << false;
    QTest::newRow("not JSON") << QByteArray("kind: k") << false;
}

void TestWorkspaceState::decodeDiagnosticsFile()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, decodes);
    const Result<AnalysisFailureDiagnostics> result = AnalysisFailureDiagnostics::decode(json);
    QCOMPARE(result.ok(), decodes);
    // Every rejection, including input that is not JSON, is reported as AnalysisDecodingError.
    if (!decodes)
        QVERIFY(errorAs<AnalysisDecodingError>(result.error()));
}

void TestWorkspaceState::diagnosticsTextWithoutOptionalParts()
{
    const Result<AnalysisFailureDiagnostics> result = AnalysisFailureDiagnostics::decode(
        R"({"kind": "no_analyzable_images", "message": "Nothing to analyze",
            "scanDiagnostics": {"supportedCount": 1, "convertedRawCount": 2,
                "convertedHeicCount": 3, "skippedRawCount": 4, "skippedHeicCount": 5,
                "skippedUnsupportedCount": 6, "skippedCorruptCount": 7,
                "rawPreviewSamples": [{"path": "/p/a.nef", "extension": "nef",
                                       "reason": "preview"}]}})");
    QVERIFY(result.ok());
    // An absent sourceRoot decodes to nullopt, and neither a Source nor an Output line is written.
    QCOMPARE(result.value().sourceRoot, std::nullopt);
    // Without skippedTotalCount, "Skipped files" is the sum 4+5+6+7 = 22, and rawPreviewSamples
    // add no lines.
    QCOMPARE(result.value().diagnosticsText(),
             QStringLiteral("Brinvale could not analyze this folder\n"
                            "Kind: no_analyzable_images\n"
                            "Message: Nothing to analyze\n"
                            "Supported images: 1\n"
                            "RAW analyzed: 2\n"
                            "HEIC analyzed: 3\n"
                            "Skipped files: 22\n"
                            "RAW skipped: 4\n"
                            "HEIC skipped: 5\n"
                            "Unsupported skipped: 6\n"
                            "Corrupt skipped: 7"));
}

void TestWorkspaceState::diagnosticsTextWithSamples()
{
    // The json delimiter is needed because the text contains `)"` after "no preview", which would
    // end a plain raw string early.
    const Result<AnalysisFailureDiagnostics> result = AnalysisFailureDiagnostics::decode(
        R"json({"kind": "k", "message": "m", "sourceRoot": "/shoot", "outputDirectory": "/out",
            "scanDiagnostics": {"skippedTotalCount": 12, "skippedCorruptCount": 2,
                "skippedSamples": [
                    {"path": "/shoot/day 1/IMG_1.CR3", "extension": "cr3",
                     "reason": "RAW (no preview)"},
                    {"path": "broken.jpg", "extension": "jpg", "reason": "corrupt"}]}})json");
    QVERIFY(result.ok());
    const QStringList lines = result.value().diagnosticsText().split('\n');
    QCOMPARE(lines.size(), 17);
    QCOMPARE(lines.at(3), QStringLiteral("Source: /shoot"));
    QCOMPARE(lines.at(4), QStringLiteral("Output: /out"));
    // skippedTotalCount is used as given when present: 12, not the sum of the listed skip counts.
    QCOMPARE(lines.at(8), QStringLiteral("Skipped files: 12"));
    // Each sample shows only the file name after the last slash, with its reason in parentheses.
    QCOMPARE(lines.mid(13),
             (QStringList{"", "Sample skipped files:", "- IMG_1.CR3 (RAW (no preview))",
                          "- broken.jpg (corrupt)"}));
}

QTEST_GUILESS_MAIN(TestWorkspaceState)
#include "tst_workspacestate.moc"
