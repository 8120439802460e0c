/*
 * Turns run errors and document-open errors into AnalysisFailure values, each holding a title, a
 * user message, a diagnostics text and a retry flag. analysis() inspects a runner error and hands
 * the helper's no-analyzable-images case to noAnalyzableImages(), which picks its message from the
 * scan counts in a fixed order of priority. documentLoad() tells a damaged analysis file or
 * review-state file apart from any other error while opening. Run failures come back with the
 * retry flag set, document-load failures without it.
 */
#include "analysis/AnalysisFailureCatalogue.h"

#include "analysis/AnalysisDocumentLoader.h"
#include "analysis/AnalysisRunnerError.h"
#include "common/TessaroLocalization.h"

#include <QFileInfo>
#include <QStringList>

namespace AnalysisFailures {

namespace {

// A null error gives an empty description instead of failing, so the texts built from it still
// come out whole.
QString describe(const ErrorPtr &error)
{
    return error ? error->localizedDescription() : QString();
}

// Only called when the RAW count or the HEIC count is positive, so parts holds one or two entries.
// With 3 RAW and 2 HEIC it gives "3 RAW and 2 HEIC"; with only 4 HEIC it gives just "4 HEIC".
QString skippedParts(const ScanDiagnostics &scan)
{
    QStringList parts;
    if (scan.skippedRawCount > 0)
        parts << TessaroLocalization::format(QStringLiteral("%lld RAW"), {scan.skippedRawCount});
    if (scan.skippedHeicCount > 0)
        parts << TessaroLocalization::format(QStringLiteral("%lld HEIC"), {scan.skippedHeicCount});
    if (parts.size() == 1)
        return parts.first();
    return TessaroLocalization::format(QStringLiteral("%@ and %@"), {parts[0], parts[1]});
}

// Without diagnostics only the generic message is possible. With them, the first cause that
// matches decides the message, in the order permission, RAW/HEIC, unsupported, corrupt, and the
// generic text ends the chain.
QString noAnalyzableMessage(const AnalysisFailureDiagnostics *diagnostics)
{
    if (!diagnostics)
        return TessaroLocalization::string(
            QStringLiteral("Brinvale could not find any analyzable photos in this folder."));
    const ScanDiagnostics &scan = diagnostics->scanDiagnostics;
    // Files that could not be opened for permission are counted as damaged
    // or unreadable RAW and HEIC files too; what the user can mend is the
    // permission.
    if (scan.skippedNoPermissionCount > 0)
        return TessaroLocalization::format(
            QStringLiteral("Brinvale could not read %lld photo files because you do not have "
                           "permission to read them. Change their permissions, then analyze the "
                           "folder again."),
            {scan.skippedNoPermissionCount});
    if (scan.skippedRawCount > 0 || scan.skippedHeicCount > 0)
        return TessaroLocalization::format(
            QStringLiteral("Brinvale found %@ but no currently analyzable photos. Choose a folder "
                           "with JPEG/PNG photos or convert these files before analyzing."),
            {skippedParts(scan)});
    if (scan.skippedUnsupportedCount > 0)
        return TessaroLocalization::format(
            QStringLiteral("Brinvale found %lld unsupported files. Choose a folder with JPEG/PNG "
                           "photos or export supported copies first."),
            {scan.skippedUnsupportedCount});
    if (scan.skippedCorruptCount > 0)
        return TessaroLocalization::format(
            QStringLiteral("Brinvale found %lld corrupt image files. Remove or repair them, then "
                           "analyze the folder again."),
            {scan.skippedCorruptCount});
    return TessaroLocalization::string(
        QStringLiteral("Brinvale did not find any supported photos in this folder. Choose a "
                       "folder containing JPEG or PNG photos."));
}

} // namespace

AnalysisFailure analysis(const ErrorPtr &error)
{
    // Null when the error is absent or is not a runner error; the report then carries only the
    // heading and the error line.
    const auto *runnerError = errorAs<AnalysisRunnerError>(error);
    if (runnerError && runnerError->kind() == AnalysisRunnerError::Kind::noAnalyzableImages)
        return noAnalyzableImages(runnerError->text(), runnerError->diagnostics());

    const QString description = describe(error);
    QStringList lines{QStringLiteral("Brinvale analysis failed"),
                      QStringLiteral("Error: ") + description};
    // A runner error adds its diagnostic kind, and also its process output after a blank line when
    // that output is not empty.
    if (runnerError) {
        lines << QStringLiteral("Kind: ") + runnerError->diagnosticKind();
        const std::optional<QString> output = runnerError->diagnosticOutput();
        if (output && !output->isEmpty())
            lines << QString() << QStringLiteral("Process output:") << *output;
    }
    return {TessaroLocalization::string(QStringLiteral("Analysis Failed")), description,
            lines.join(QLatin1Char('\n')), true};
}

AnalysisFailure
noAnalyzableImages(const QString &message,
                   const std::shared_ptr<const AnalysisFailureDiagnostics> &diagnostics)
{
    // The diagnostics file's own text is preferred; without it, a minimal report is built around
    // the helper's message.
    const QString text = diagnostics ? diagnostics->diagnosticsText()
                                     : QStringLiteral("Tessaro could not analyze this folder\n"
                                                      "Kind: no_analyzable_images\nMessage: ") +
                                           message;
    return {TessaroLocalization::string(QStringLiteral("No Analyzable Photos")),
            noAnalyzableMessage(diagnostics.get()), text, true};
}

AnalysisFailure documentLoad(const QString &analysisPath, const ErrorPtr &error)
{
    const QString description = describe(error);
    // A loader error says which file failed, so the title and the diagnostic kind follow its kind.
    // Its description already names the file, so it is shown as it is.
    if (const auto *loadError = errorAs<AnalysisDocumentLoadError>(error)) {
        const bool reviewState = loadError->kind() == AnalysisDocumentLoadError::Kind::reviewState;
        const QString title = reviewState ? QStringLiteral("Review State Damaged")
                                          : QStringLiteral("Analysis File Damaged");
        const QString kind = reviewState ? QStringLiteral("review_state_load_failed")
                                         : QStringLiteral("analysis_document_load_failed");
        return {TessaroLocalization::string(title), description,
                QStringLiteral("Tessaro could not restore the session\nKind: ") + kind +
                    QStringLiteral("\nURL: ") + analysisPath + QStringLiteral("\nError: ") +
                    description,
                false};
    }
    // Any other error gets only the analysis file's name in the user message, while the
    // diagnostics text keeps the full path.
    return {TessaroLocalization::string(QStringLiteral("Could Not Open Analysis")),
            TessaroLocalization::format(QStringLiteral("Could not open %@: %@"),
                                        {QFileInfo(analysisPath).fileName(), description}),
            QStringLiteral("Tessaro could not open analysis document\nURL: ") + analysisPath +
                QStringLiteral("\nError: ") + description,
            false};
}

} // namespace AnalysisFailures
