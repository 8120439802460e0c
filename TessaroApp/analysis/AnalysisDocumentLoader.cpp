#include "analysis/AnalysisDocumentLoader.h"

#include "analysis/AnalysisRenderSourceResolver.h"
#include "analysis/ReviewStateLocation.h"
#include "analysis/ReviewStateReader.h"
#include "common/TessaroLocalization.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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
    // The same file is read again by every way back into the session, analysing the folder
    // again included; only moving it aside gets the user in, without the saved decisions.
    return description + QLatin1Char(' ') +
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
    QFile file(analysisFilePath);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return failed(makeError<PlatformError>(file.errorString()));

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
    auto decisions = ReviewStateReader::loadDecisions(reviewStateURL, stop);
    if (!decisions)
        return makeError<AnalysisDocumentLoadError>(AnalysisDocumentLoadError::reviewState(
            reviewStateURL, document.sourceRoot, decisions.error()));
    document.reviewStatePath = reviewStateURL;
    return document.applyingReviewDecisions(decisions.value());
}

} // namespace AnalysisDocumentLoader
