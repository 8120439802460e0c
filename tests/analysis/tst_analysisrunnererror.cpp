/*
 * Qt Test cases check how AnalysisRunnerError words each kind of helper failure, which optional
 * diagnostics (raw output, exit code) each kind carries, and how a non-zero exit turns the
 * helper's mixed output into readable text. Each `_data` slot fills a table of rows. Qt then runs
 * the slot of the same name once per row, and that slot reads the row with QFETCH. One case also
 * wraps an error in the shared ErrorPtr type and recovers it by type. The tests share no state and
 * can run in any order.
 */
#include "analysis/AnalysisRunnerError.h"

#include <QtTest>

// Registering the type lets addColumn and QFETCH store AnalysisRunnerError values in the row
// table.
Q_DECLARE_METATYPE(AnalysisRunnerError)

class TestAnalysisRunnerError : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test matches this slot to the next one by name and runs that one once per row.
    void describesEveryKind_data();
    void describesEveryKind();
    void travelsAsSharedError();
    void failureQuotesTheHelpersWords_data();
    void failureQuotesTheHelpersWords();
};

void TestAnalysisRunnerError::describesEveryKind_data()
{
    QTest::addColumn<AnalysisRunnerError>("error");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QVariant>("output"); // invalid QVariant = none
    QTest::addColumn<QVariant>("exitCode");

    QTest::newRow("missing helper")
        << AnalysisRunnerError::missingTessaro("/opt/app/.venv/bin/tessaro")
        << "The Brinvale analysis helper was not found at /opt/app/.venv/bin/tessaro"
        << "missing_tessaro" << QVariant() << QVariant();
    QTest::newRow("launch failed") << AnalysisRunnerError::launchFailed("Permission denied")
                                   << "Could not launch the Brinvale analysis helper: Permission "
                                      "denied"
                                   << "launch_failed" << QVariant() << QVariant();
    QTest::newRow("non-zero exit")
        << AnalysisRunnerError::failed(3, "Traceback\nboom\n")
        << "The Brinvale analysis helper failed with exit code 3: Traceback\nboom\n"
        << "process_failed" << QVariant(QStringLiteral("Traceback\nboom\n")) << QVariant(3);
    // Empty output still keeps the colon and space, and the output diagnostic is present but
    // empty, which differs from being absent.
    QTest::newRow("exit with empty output")
        << AnalysisRunnerError::failed(1, QString())
        << "The Brinvale analysis helper failed with exit code 1: "
        << "process_failed" << QVariant(QString()) << QVariant(1);
    // For this kind, the description is the helper's message alone, with no fixed prefix.
    QTest::newRow("no analyzable images keeps the helper's words")
        << AnalysisRunnerError::noAnalyzableImages("No supported images in /shoot (100% RAW)")
        << "No supported images in /shoot (100% RAW)"
        << "no_analyzable_images" << QVariant() << QVariant();
    QTest::newRow("missing analysis")
        << AnalysisRunnerError::missingAnalysis("/out/analysis.json")
        << "Analysis finished but analysis.json was not found at /out/analysis.json"
        << "missing_analysis" << QVariant() << QVariant();
    // The raw text is kept as diagnostic output, but there is no exit code because no exit was
    // observed.
    QTest::newRow("invalid output")
        << AnalysisRunnerError::invalidHelperOutput("not json")
        << "The Brinvale analysis helper produced invalid output: "
           "not json"
        << "invalid_helper_output" << QVariant(QStringLiteral("not json")) << QVariant();
}

void TestAnalysisRunnerError::describesEveryKind()
{
    QFETCH(AnalysisRunnerError, error);
    QFETCH(QString, description);
    QFETCH(QString, kind);
    QFETCH(QVariant, output);
    QFETCH(QVariant, exitCode);

    QCOMPARE(error.errorDescription(), description);
    QCOMPARE(error.localizedDescription(), description);
    QCOMPARE(error.diagnosticKind(), kind);
    // A present optional must pair with a valid QVariant and an absent one with an invalid
    // QVariant, so this check catches stray or missing diagnostics.
    QCOMPARE(error.diagnosticOutput().has_value(), output.isValid());
    if (output.isValid())
        QCOMPARE(*error.diagnosticOutput(), output.toString());
    QCOMPARE(error.exitCode().has_value(), exitCode.isValid());
    if (exitCode.isValid())
        QCOMPARE(*error.exitCode(), exitCode.toInt());
}

void TestAnalysisRunnerError::travelsAsSharedError()
{
    const ErrorPtr error = makeError<AnalysisRunnerError>(AnalysisRunnerError::failed(-9, "x"));
    const auto *runnerError = errorAs<AnalysisRunnerError>(error);
    QVERIFY(runnerError);
    QCOMPARE(runnerError->kind(), AnalysisRunnerError::Kind::failed);
    QCOMPARE(error->localizedDescription(),
             QStringLiteral("The Brinvale analysis helper failed with exit code -9: x"));
    // The cast to an unrelated error type must yield null, so errorAs checks the real type rather
    // than always succeeding.
    QVERIFY(!errorAs<PlatformError>(error));
}

void TestAnalysisRunnerError::failureQuotesTheHelpersWords_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("quoted"); // after "failed with exit code 1: "

    // The quoted text is only this event's message field; its type and kind fields never reach the
    // sentence.
    const QString error =
        R"({"type":"error","kind":"unreadable_folder","message":"Cannot read /shoot: Permission denied"})";
    const QString progress = R"({"type":"progress","stage":"scan","message":"Scanning"})";
    QTest::newRow("an error event alone") << error + "\n"
                                          << "Cannot read /shoot: Permission denied\n";
    QTest::newRow("progress, then the error event") << progress + "\n" + error + "\n"
                                                    << "Cannot read /shoot: Permission denied\n";
    // Plain lines stay as written and the event line becomes its message in place, yet the
    // expected text ends without the input's final newline.
    QTest::newRow("standard error text around the error event")
        << "warning: slow disk\n" + error + "\nTraceback: boom\n"
        << "warning: slow disk\nCannot read /shoot: Permission denied\nTraceback: boom";
    // An error event with no message falls back to a fixed phrase.
    QTest::newRow("an error event without its message")
        << R"({"type":"error","kind":"x"})" + QString("\n") << "Unknown helper error\n";
    // A line that starts with a brace but does not parse as JSON passes through untouched.
    QTest::newRow("braces that are no event") << "{not json}\nplain\n"
                                              << "{not json}\nplain\n";
    // Here the progress line is dropped and "one" is cut off. The kept tail of two, three and the
    // message is marked with a leading ellipsis.
    QTest::newRow("the last lines of a long output")
        << "one\ntwo\nthree\n" + progress + "\n" + error
        << "…two\nthree\nCannot read /shoot: Permission denied";
}

// What the helper writes for the window (its event lines) never reaches the
// sentence a person reads; its error event says what went wrong in words.
void TestAnalysisRunnerError::failureQuotesTheHelpersWords()
{
    QFETCH(QString, output);
    QFETCH(QString, quoted);
    // The exit code is fixed at 1, so only the quoted part varies between rows.
    const AnalysisRunnerError error = AnalysisRunnerError::failed(1, output);
    QCOMPARE(error.errorDescription(),
             "The Brinvale analysis helper failed with exit code 1: " + quoted);
    // The diagnostics keep the output as the helper wrote it.
    QCOMPARE(error.diagnosticOutput(), std::optional<QString>(output));
}

// The generated main uses a non-GUI application object, and the moc include is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_GUILESS_MAIN(TestAnalysisRunnerError)
#include "tst_analysisrunnererror.moc"
