#include "analysis/AnalysisDocumentLoader.h"

#include "analysis/AnalysisRenderSourceResolver.h"
#include "analysis/ReviewStateLocation.h"
#include "analysis/ReviewStateReader.h"
#include "common/TessaroLocalization.h"
#include "platform/MemoryAllocator.h"
#include "platform/UntrustedFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

AnalysisDocumentLoadError::AnalysisDocumentLoadError(Kind kind, QString path,
                                                     std::optional<QString> sourceRoot,
                                                     ErrorPtr underlying)
    : m_kind(kind), m_path(std::move(path)), m_sourceRoot(std::move(sourceRoot)),
      m_underlying(std::move(underlying))
{}

AnalysisDocumentLoadError AnalysisDocumentLoadError::analysisDocument(QString analysisFilePath,
                                                                      ErrorPtr underlying)
{
    return {Kind::analysisDocument, std::move(analysisFilePath), std::nullopt,
            std::move(underlying)};
}

AnalysisDocumentLoadError AnalysisDocumentLoadError::reviewState(QString reviewStateURL,
                                                                 std::optional<QString> sourceRoot,
                                                                 ErrorPtr underlying)
{
    return {Kind::reviewState, std::move(reviewStateURL), std::move(sourceRoot),
            std::move(underlying)};
}

QString AnalysisDocumentLoadError::localizedDescription() const
{
    const QString pattern = m_kind == Kind::analysisDocument
                                ? QStringLiteral("Analysis file %@ is damaged or unreadable: %@")
                                : QStringLiteral("Review state %@ is damaged or unreadable: %@");
    const QString description = TessaroLocalization::format(
        pattern, {QFileInfo(m_path).fileName(),
                  m_underlying ? m_underlying->localizedDescription() : QString()});
    if (m_kind == Kind::analysisDocument)
        return description;
    // The system's own reasons ("Permission denied") end without a full stop.
    const bool ended = description.endsWith(QLatin1Char('.')) ||
                       description.endsWith(QLatin1Char('!')) ||
                       description.endsWith(QLatin1Char('?'));
    // The same file is read again by every way back into the session, analysing the folder
    // again included; only moving it aside gets the user in, without the saved decisions.
    return description + (ended ? QStringLiteral(" ") : QStringLiteral(". ")) +
           TessaroLocalization::format(
               QStringLiteral("To open this analysis without its saved decisions, rename or "
                              "remove %@."),
               {QDir::toNativeSeparators(m_path)});
}

namespace AnalysisDocumentLoader {

Result<AnalysisDocument> load(const QString &analysisFilePath, const std::atomic_bool *stop)
{
    auto failed = [&](ErrorPtr underlying) -> Result<AnalysisDocument> {
        return makeError<AnalysisDocumentLoadError>(
            AnalysisDocumentLoadError::analysisDocument(analysisFilePath, std::move(underlying)));
    };
    // The session may have come from someone else: its folder is not a link
    // (which would lead every later write to wherever it points), and its
    // analysis is read as the session's own files are, never from a link, a
    // FIFO or a file larger than the helper writes.
    const QFileInfo analysisFile(analysisFilePath);
    auto folder = UntrustedFolder::open(analysisFile.absolutePath());
    if (!folder)
        return failed(folder.error());
    auto read = folder.value().read(analysisFile.fileName(), maximumAnalysisSize, stop);
    if (!read)
        return failed(read.error());
    if (!read.value())
        return failed(systemCallError(ENOENT, analysisFilePath));
    const QByteArray bytes = std::move(read.value()->bytes);

    auto decoded = AnalysisDecoding::decodeDocument(bytes);
    if (!decoded)
        return failed(decoded.error());
    AnalysisDocument document = decoded.value().applyingRenderSources(
        AnalysisRenderSourceResolver().renderSources(analysisFilePath));

    if (!document.reviewStatePath)
        return document;

    // The one place a declared review-state location is confined: everything after the loader
    // (the store, the writer, the export sheet) uses the document's path as it stands.
    const QString reviewStateURL =
        ReviewStateLocation::confined(*document.reviewStatePath, analysisFilePath);
    if (QFileInfo(reviewStateURL).isSymLink())
        return makeError<AnalysisDocumentLoadError>(AnalysisDocumentLoadError::reviewState(
            reviewStateURL, document.sourceRoot,
            makeError<PlatformError>(QStringLiteral("%1 is a symbolic link, and was not read.")
                                         .arg(QDir::toNativeSeparators(reviewStateURL)),
                                     ELOOP)));
    auto decisions = ReviewStateReader::loadDecisions(reviewStateURL, stop);
    if (!decisions)
        return makeError<AnalysisDocumentLoadError>(AnalysisDocumentLoadError::reviewState(
            reviewStateURL, document.sourceRoot, decisions.error()));
    document.reviewStatePath = reviewStateURL;
    QHash<QString, ReviewDecision> saved = std::move(decisions.value());
    AnalysisDocument applied = document.applyingReviewDecisions(saved);
    // The decisions of a large session take some hundred megabytes in many
    // small blocks, freed now all at once: given back to the system rather
    // than kept by the heap for the rest of the session, beside the writer's
    // copy of the same file.
    saved = {};
    MemoryAllocator::releaseFreedMemory();
    return applied;
}

} // namespace AnalysisDocumentLoader
