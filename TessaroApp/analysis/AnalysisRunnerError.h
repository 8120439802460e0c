#pragma once

#include "platform/TessaroError.h"

#include <QString>

#include <memory>
#include <optional>

struct AnalysisFailureDiagnostics;

// Every way a run of the analysis helper can fail on its own terms. The runner
// raises all kinds but invalidHelperOutput; the failure catalogue turns them into
// what the window shows, and the diagnostics report diagnosticKind() as the
// failure kind.
class AnalysisRunnerError final : public TessaroError
{
public:
    enum class Kind
    {
        missingTessaro,
        launchFailed,
        failed,
        noAnalyzableImages,
        missingAnalysis,
        invalidHelperOutput
    };

    // The helper path that was tested and found not executable.
    static AnalysisRunnerError missingTessaro(const QString &helperPath);
    // The launch error's own description.
    static AnalysisRunnerError launchFailed(const QString &description);
    // A non-zero exit status (or the signal that ended the helper) and its
    // captured output; the description quotes the output's last lines as a
    // person reads them: an error event by its message, other events left out.
    static AnalysisRunnerError failed(qint32 exitCode, const QString &output);
    // The helper's own message and the diagnostics file it named, when that decoded.
    static AnalysisRunnerError
    noAnalyzableImages(const QString &message,
                       std::shared_ptr<const AnalysisFailureDiagnostics> diagnostics = nullptr);
    // The analysis document that was looked for after a clean exit.
    static AnalysisRunnerError missingAnalysis(const QString &analysisPath);
    static AnalysisRunnerError invalidHelperOutput(const QString &text);

    Kind kind() const { return m_kind; }

    // The one user sentence, looked up in the current language at each call
    // (the no-analyzable case shows the helper's message unchanged).
    QString errorDescription() const;
    QString localizedDescription() const override { return errorDescription(); }

    // "missing_tessaro", "launch_failed", "process_failed", "no_analyzable_images",
    // "missing_analysis" or "invalid_helper_output".
    QString diagnosticKind() const;

    // The text a user copies with the failure: the helper's output for a failed
    // exit, the diagnostics summary for a folder without analyzable photos, the
    // text of invalid output; none otherwise.
    std::optional<QString> diagnosticOutput() const;

    // Only a failed exit carries its status.
    std::optional<qint32> exitCode() const;

    // The payload text: the tested helper path, the launch error, the captured
    // output, the helper's message, the missing analysis path or the invalid text.
    const QString &text() const { return m_text; }
    const std::shared_ptr<const AnalysisFailureDiagnostics> &diagnostics() const
    {
        return m_diagnostics;
    }

private:
    AnalysisRunnerError(Kind kind, QString text) : m_kind(kind), m_text(std::move(text)) {}

    Kind m_kind;
    QString m_text;
    qint32 m_exitCode = 0;
    std::shared_ptr<const AnalysisFailureDiagnostics> m_diagnostics;
    std::optional<QString> m_diagnosticsText;
    QString m_lastLines;
};
