#include "analysis/AnalysisDocumentLoader.h"

#include "analysis/AnalysisRenderSourceResolver.h"
#include "analysis/ReviewStateLocation.h"
#include "analysis/ReviewStateReader.h"
#include "common/TessaroLocalization.h"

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

AnalysisDocumentLoadError AnalysisDocumentLoadError::reviewState(QString stateFilePath,
                                                                 std::optional<QString> sourceRoot,
                                                                 ErrorPtr underlying)
{
    return {Kind::reviewState, std::move(stateFilePath), std::move(sourceRoot),
            std::move(underlying)};
}

QString AnalysisDocumentLoadError::localizedDescription() const
{
    const QString pattern = m_kind == Kind::analysisDocument
                                ? QStringLiteral("Analysis file %@ is damaged or unreadable: %@")
                                : QStringLiteral("Review state %@ is damaged or unreadable: %@");
    return TessaroLocalization::format(
        pattern, {QFileInfo(m_path).fileName(),
                  m_underlying ? m_underlying->localizedDescription() : QString()});
}

namespace AnalysisDocumentLoader {

Result<AnalysisDocument> load(const QString &analysisFilePath)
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

    const QString statePath =
        ReviewStateLocation::confined(*document.reviewStatePath, analysisFilePath);
    auto decisions = ReviewStateReader::loadDecisions(statePath);
    if (!decisions)
        return makeError<AnalysisDocumentLoadError>(AnalysisDocumentLoadError::reviewState(
            statePath, document.sourceRoot, decisions.error()));
    document.reviewStatePath = statePath;
    return document.applyingReviewDecisions(decisions.value());
}

} // namespace AnalysisDocumentLoader
