/*
 * Checks how the failure catalogue turns analysis errors and document-load errors into user-facing
 * failures, each with a title, message, diagnostics text and retry flag. A helper builds shared
 * diagnostics records from skipped-file counts. Data rows pair each count mix or error kind with
 * the exact text expected, and each test slot calls one catalogue function and compares the result
 * field by field. No-analyzable and analysis failures must offer an analysis retry, while
 * document-load failures must not.
 */
#include "analysis/AnalysisDocumentLoader.h"
#include "analysis/AnalysisFailureCatalogue.h"
#include "analysis/AnalysisRunnerError.h"

#include <QtTest>

namespace {

// Builds a no_analyzable_images record whose scan counts are the arguments in order: RAW, HEIC,
// unsupported, corrupt, no-permission. It is returned as a shared pointer to const so rows can
// carry it through a QTest column. The permission count defaults to 0 because most rows only vary
// the first four.
std::shared_ptr<const AnalysisFailureDiagnostics>
diagnostics(qint64 raw, qint64 heic, qint64 unsupported, qint64 corrupt, qint64 noPermission = 0)
{
    AnalysisFailureDiagnostics value;
    value.kind = "no_analyzable_images";
    value.message = "nothing";
    value.scanDiagnostics.skippedRawCount = raw;
    value.scanDiagnostics.skippedHeicCount = heic;
    value.scanDiagnostics.skippedUnsupportedCount = unsupported;
    value.scanDiagnostics.skippedCorruptCount = corrupt;
    value.scanDiagnostics.skippedNoPermissionCount = noPermission;
    return std::make_shared<const AnalysisFailureDiagnostics>(value);
}

} // namespace

class TestAnalysisFailureCatalogue : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void noAnalyzableMessageFollowsTheCounts_data();
    void noAnalyzableMessageFollowsTheCounts();
    void noAnalyzableDiagnostics();
    void analysisFailureDiagnostics_data();
    void analysisFailureDiagnostics();
    void documentLoadFailures_data();
    void documentLoadFailures();
};

// The rows fix the order in which counts choose the message. A nonzero permission count wins over
// everything else, so (0,0,3,5,1) still gives the permission text with 1. Otherwise RAW/HEIC comes
// next, then unsupported, then corrupt. All zeros give the nothing-supported text, and a null
// record gives the generic text.
void TestAnalysisFailureCatalogue::noAnalyzableMessageFollowsTheCounts_data()
{
    using Diagnostics = std::shared_ptr<const AnalysisFailureDiagnostics>;
    QTest::addColumn<Diagnostics>("file");
    QTest::addColumn<QString>("message");
    const QString rawOrHeic =
        "Brinvale found %1 but no currently analyzable photos. Choose a "
        "folder with JPEG/PNG photos or convert these files before analyzing.";
    QTest::newRow("no diagnostics")
        << Diagnostics() << "Brinvale could not find any analyzable photos in this folder.";
    // Both kinds present are joined as "3 RAW and 2 HEIC", with RAW always first; a single kind
    // appears alone.
    QTest::newRow("RAW and HEIC") << diagnostics(3, 2, 0, 0) << rawOrHeic.arg("3 RAW and 2 HEIC");
    QTest::newRow("HEIC alone") << diagnostics(0, 2, 0, 0) << rawOrHeic.arg("2 HEIC");
    // The 4 unsupported files are not mentioned once any RAW count is nonzero.
    QTest::newRow("RAW before unsupported") << diagnostics(1, 0, 4, 0) << rawOrHeic.arg("1 RAW");
    QTest::newRow("unsupported before corrupt")
        << diagnostics(0, 0, 4, 1)
        << "Brinvale found 4 unsupported files. Choose a folder with JPEG/PNG photos or export "
           "supported copies first.";
    QTest::newRow("corrupt") << diagnostics(0, 0, 0, 1)
                             << "Brinvale found 1 corrupt image files. Remove or repair them, then "
                                "analyze the folder again.";
    const QString noPermission =
        "Brinvale could not read %1 photo files because you do not have permission to read "
        "them. Change their permissions, then analyze the folder again.";
    // Here corrupt 2 and permission 2 are both set, and the permission message is the one
    // expected.
    QTest::newRow("no permission") << diagnostics(0, 0, 0, 2, 2) << noPermission.arg(2);
    QTest::newRow("no permission for RAW and JPEG")
        << diagnostics(1, 0, 0, 2, 3) << noPermission.arg(3);
    QTest::newRow("no permission beside damaged files")
        << diagnostics(0, 0, 3, 5, 1) << noPermission.arg(1);
    // A record with every count at zero expects different text from the null record in the first
    // row.
    QTest::newRow("nothing skipped") << diagnostics(0, 0, 0, 0)
                                     << "Brinvale did not find any supported photos in this "
                                        "folder. Choose a folder containing JPEG or PNG photos.";
}

// The first argument never reaches the message: every row's text is built from the counts alone.
// The title is the same fixed string for every row.
void TestAnalysisFailureCatalogue::noAnalyzableMessageFollowsTheCounts()
{
    using Diagnostics = std::shared_ptr<const AnalysisFailureDiagnostics>;
    QFETCH(Diagnostics, file);
    QFETCH(QString, message);
    const AnalysisFailure failure = AnalysisFailures::noAnalyzableImages("helper words", file);
    QCOMPARE(failure.title, "No Analyzable Photos");
    QCOMPARE(failure.message, message);
    QVERIFY(failure.supportsAnalysisRetry);
}

void TestAnalysisFailureCatalogue::noAnalyzableDiagnostics()
{
    // With a record, diagnostics is the record's own text. With null, it is assembled from the
    // kind and the message passed in.
    const auto file = diagnostics(3, 0, 0, 0);
    QCOMPARE(AnalysisFailures::noAnalyzableImages("m", file).diagnostics, file->diagnosticsText());
    QCOMPARE(AnalysisFailures::noAnalyzableImages("Only RAW here", nullptr).diagnostics,
             "Tessaro could not analyze this folder\nKind: no_analyzable_images\n"
             "Message: Only RAW here");
    // The runner's error takes the same road.
    const AnalysisFailure viaRun = AnalysisFailures::analysis(makeError<AnalysisRunnerError>(
        AnalysisRunnerError::noAnalyzableImages("Only RAW here", file)));
    QCOMPARE(viaRun, AnalysisFailures::noAnalyzableImages("Only RAW here", file));
}

// A non-runner error yields only a header and an Error line. Runner errors add a Kind line. Helper
// output is appended under "Process output:" only when it is non-empty, so exit code 1 with empty
// output leaves the message ending in ": " and adds no output section.
void TestAnalysisFailureCatalogue::analysisFailureDiagnostics_data()
{
    QTest::addColumn<ErrorPtr>("error");
    QTest::addColumn<QString>("diagnostics");
    QTest::newRow("not a runner error") << makeError<PlatformError>("Permission denied")
                                        << "Brinvale analysis failed\nError: Permission denied";
    QTest::newRow("runner error without output")
        << makeError<AnalysisRunnerError>(AnalysisRunnerError::failed(1, ""))
        << "Brinvale analysis failed\n"
           "Error: The Brinvale analysis helper failed with exit code 1: \n"
           "Kind: process_failed";
    QTest::newRow("helper output")
        << makeError<AnalysisRunnerError>(AnalysisRunnerError::failed(3, "Traceback\nboom\n"))
        << "Brinvale analysis failed\n"
           "Error: The Brinvale analysis helper failed with exit code 3: Traceback\nboom\n\n"
           "Kind: process_failed\n\nProcess output:\nTraceback\nboom\n";
    QTest::newRow("missing analysis")
        << makeError<AnalysisRunnerError>(AnalysisRunnerError::missingAnalysis("/o/analysis.json"))
        << "Brinvale analysis failed\n"
           "Error: Analysis finished but analysis.json was not found at /o/analysis.json\n"
           "Kind: missing_analysis";
}

// The message is always the error's own localized description; only the diagnostics text varies
// between rows.
void TestAnalysisFailureCatalogue::analysisFailureDiagnostics()
{
    QFETCH(ErrorPtr, error);
    QFETCH(QString, diagnostics);
    const AnalysisFailure failure = AnalysisFailures::analysis(error);
    QCOMPARE(failure.title, "Analysis Failed");
    QCOMPARE(failure.message, error->localizedDescription());
    QCOMPARE(failure.diagnostics, diagnostics);
    QVERIFY(failure.supportsAnalysisRetry);
}

void TestAnalysisFailureCatalogue::documentLoadFailures_data()
{
    QTest::addColumn<ErrorPtr>("error");
    QTest::addColumn<QString>("title");
    // An empty kindLine routes the check to the branch for errors that are not load errors.
    QTest::addColumn<QString>("kindLine"); // empty: not a load error
    const ErrorPtr cause = makeError<PlatformError>("The data couldn't be read.");
    QTest::newRow("damaged document")
        << makeError<AnalysisDocumentLoadError>(
               AnalysisDocumentLoadError::analysisDocument("/s/analysis.json", cause))
        << "Analysis File Damaged"
        << "Kind: analysis_document_load_failed";
    // The review-state error carries its own path, but the URL line in the diagnostics still comes
    // from the argument passed to documentLoad.
    QTest::newRow("damaged review state")
        << makeError<AnalysisDocumentLoadError>(
               AnalysisDocumentLoadError::reviewState("/s/review-state.json", "/photos", cause))
        << "Review State Damaged"
        << "Kind: review_state_load_failed";
    // A plain platform error is not a load error, so it gets the generic title.
    QTest::newRow("any other error") << cause << "Could Not Open Analysis"
                                     << "";
}

// Document-load failures never offer analysis retry. Load errors use their own description as the
// message and a restore-the-session diagnostics block with a Kind line. Any other error gets a
// "Could not open analysis.json: " prefix and no Kind line.
void TestAnalysisFailureCatalogue::documentLoadFailures()
{
    QFETCH(ErrorPtr, error);
    QFETCH(QString, title);
    QFETCH(QString, kindLine);
    const QString description = error->localizedDescription();
    const AnalysisFailure failure = AnalysisFailures::documentLoad("/s/analysis.json", error);
    QCOMPARE(failure.title, title);
    QVERIFY(!failure.supportsAnalysisRetry);
    if (kindLine.isEmpty()) {
        QCOMPARE(failure.message, "Could not open analysis.json: " + description);
        QCOMPARE(failure.diagnostics, "Tessaro could not open analysis document\n"
                                      "URL: /s/analysis.json\nError: " +
                                          description);
    } else {
        QCOMPARE(failure.message, description);
        QCOMPARE(failure.diagnostics, "Tessaro could not restore the session\n" + kindLine +
                                          "\nURL: /s/analysis.json\nError: " + description);
    }
}

// Runs the tests without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this .cpp.
QTEST_GUILESS_MAIN(TestAnalysisFailureCatalogue)
#include "tst_analysisfailurecatalogue.moc"
