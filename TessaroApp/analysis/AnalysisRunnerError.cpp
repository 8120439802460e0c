/*
 * Builds the runner's failure values, one named constructor per kind, and turns each kind into a
 * localized sentence, a fixed diagnostic tag, optional text to copy and an exit status. Only the
 * failed kind does work at construction: its captured output passes through readableOutput and
 * only the last few lines are kept for the sentence, while m_text keeps the whole output for
 * diagnosticOutput. The no-analyzable kind renders its diagnostics summary once, when built. Every
 * other accessor is a switch over the kind.
 */
#include "analysis/AnalysisRunnerError.h"

#include "analysis/AnalysisHelperEventParser.h"
#include "analysis/HelperOutputCapture.h"
#include "analysis/WorkspaceState.h"
#include "common/TessaroLocalization.h"

namespace {

// The output as a person reads it: an error event becomes its message, the
// other event lines (progress, inventory, result) are the helper talking to
// the window and are left out, and every other line stays as written.
QString readableOutput(const QString &output)
{
    QStringList lines;
    for (const QStringView line : QStringView(output).split(u'\n')) {
        // A line whose trimmed form does not start with '{' cannot be an event, so it is kept as
        // written without parsing; blank lines stay too.
        if (!line.trimmed().startsWith(u'{')) {
            lines.append(line.toString());
            continue;
        }
        const std::optional<AnalysisHelperEvent> event =
            AnalysisHelperEventParser::parseLine(line.toUtf8());
        // A brace line that does not parse stays as written; a parsed error event is replaced by
        // its message, and any other parsed event adds nothing.
        if (!event)
            lines.append(line.toString());
        else if (const AnalysisHelperErrorEvent *error = event->error())
            lines.append(error->message);
    }
    // Lines are joined back with single line feeds, so a helper's "\r\n" endings keep their
    // carriage returns.
    return lines.join(u'\n');
}

} // namespace

AnalysisRunnerError AnalysisRunnerError::missingTessaro(const QString &helperPath)
{
    return {Kind::missingTessaro, helperPath};
}

AnalysisRunnerError AnalysisRunnerError::launchFailed(const QString &description)
{
    return {Kind::launchFailed, description};
}

AnalysisRunnerError AnalysisRunnerError::failed(qint32 exitCode, const QString &output)
{
    // m_text holds the raw output, events included, and is what diagnosticOutput returns for this
    // kind.
    AnalysisRunnerError error{Kind::failed, output};
    error.m_exitCode = exitCode;
    // What the helper said last is what explains its failure; a long output
    // stays whole in the diagnostics only.
    error.m_lastLines = HelperOutputCapture::lastLines(readableOutput(output));
    return error;
}

AnalysisRunnerError AnalysisRunnerError::noAnalyzableImages(
    const QString &message, std::shared_ptr<const AnalysisFailureDiagnostics> diagnostics)
{
    AnalysisRunnerError error{Kind::noAnalyzableImages, message};
    // The summary is taken once here; without diagnostics m_diagnosticsText stays unset, so
    // diagnosticOutput returns none for this kind.
    if (diagnostics)
        error.m_diagnosticsText = diagnostics->diagnosticsText();
    error.m_diagnostics = std::move(diagnostics);
    return error;
}

AnalysisRunnerError AnalysisRunnerError::missingAnalysis(const QString &analysisPath)
{
    return {Kind::missingAnalysis, analysisPath};
}

AnalysisRunnerError AnalysisRunnerError::invalidHelperOutput(const QString &text)
{
    return {Kind::invalidHelperOutput, text};
}

QString AnalysisRunnerError::errorDescription() const
{
    using TessaroLocalization::format;
    switch (m_kind) {
    case Kind::missingTessaro:
        // TessaroLocalization::format fills each %@ or %d in order from the list and looks the
        // sentence up in the current language.
        return format(QStringLiteral("The Brinvale analysis helper was not found at %@"), {m_text});
    case Kind::launchFailed:
        return format(QStringLiteral("Could not launch the Brinvale analysis helper: %@"),
                      {m_text});
    case Kind::failed:
        // Quotes m_lastLines rather than the whole output, so a flooding helper still yields a
        // short sentence.
        return format(QStringLiteral("The Brinvale analysis helper failed with exit code %d: %@"),
                      {m_exitCode, m_lastLines});
    case Kind::noAnalyzableImages:
        return m_text;
    case Kind::missingAnalysis:
        return format(QStringLiteral("Analysis finished but analysis.json was not found at %@"),
                      {m_text});
    case Kind::invalidHelperOutput:
        return format(QStringLiteral("The Brinvale analysis helper produced invalid output: %@"),
                      {m_text});
    }
    // Reached only when m_kind holds a value outside the enumerators; the payload text stands in.
    return m_text;
}

QString AnalysisRunnerError::diagnosticKind() const
{
    switch (m_kind) {
    case Kind::missingTessaro:
        return QStringLiteral("missing_tessaro");
    case Kind::launchFailed:
        return QStringLiteral("launch_failed");
    case Kind::failed:
        return QStringLiteral("process_failed");
    case Kind::noAnalyzableImages:
        return QStringLiteral("no_analyzable_images");
    case Kind::missingAnalysis:
        return QStringLiteral("missing_analysis");
    case Kind::invalidHelperOutput:
        return QStringLiteral("invalid_helper_output");
    }
    // Same fallback as errorDescription: an unknown kind has an empty tag.
    return {};
}

std::optional<QString> AnalysisRunnerError::diagnosticOutput() const
{
    switch (m_kind) {
    case Kind::failed:
    case Kind::invalidHelperOutput:
        return m_text;
    case Kind::noAnalyzableImages:
        return m_diagnosticsText;
    // missingTessaro, launchFailed and missingAnalysis carry no text to copy.
    default:
        return std::nullopt;
    }
}

std::optional<qint32> AnalysisRunnerError::exitCode() const
{
    // Other kinds leave m_exitCode at 0, and returning none keeps that 0 from passing for a real
    // status.
    if (m_kind == Kind::failed)
        return m_exitCode;
    return std::nullopt;
}
