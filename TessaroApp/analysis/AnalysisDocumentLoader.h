#pragma once

#include "analysis/AnalysisModels.h"
#include "platform/TessaroError.h"

#include <QString>

#include <optional>

// Why an analysis could not be opened: its analysis file, or the review-state
// file it names, could not be read or decoded.
class AnalysisDocumentLoadError final : public TessaroError
{
public:
    enum class Kind
    {
        analysisDocument,
        reviewState
    };

    static AnalysisDocumentLoadError analysisDocument(QString analysisFilePath,
                                                      ErrorPtr underlying);
    static AnalysisDocumentLoadError
    reviewState(QString reviewStateURL, std::optional<QString> sourceRoot, ErrorPtr underlying);

    Kind kind() const { return m_kind; }
    // The analysis file, or the review-state file.
    const QString &path() const { return m_path; }
    // The photo folder of the document whose review state is damaged, so that
    // the caller can still offer to analyse that folder again.
    const std::optional<QString> &sourceRoot() const { return m_sourceRoot; }
    const ErrorPtr &underlying() const { return m_underlying; }

    // Names the file by its name and adds the underlying error's description.
    QString localizedDescription() const override;

private:
    AnalysisDocumentLoadError(Kind kind, QString path, std::optional<QString> sourceRoot,
                              ErrorPtr underlying);

    Kind m_kind;
    QString m_path;
    std::optional<QString> m_sourceRoot;
    ErrorPtr m_underlying;
};

// Opens a finished analysis: "analysis.json" decoded, each photo's render
// source taken from the helper's render manifest, and each photo's saved
// decision taken from the review-state file the document names. Reads only;
// synchronous.
namespace AnalysisDocumentLoader {

// The document, or one AnalysisDocumentLoadError. A document that names no
// review-state file keeps the decisions written in the analysis; one that
// names a file loads its decisions from the confined location
// (ReviewStateLocation::confined), which also becomes the document's
// reviewStatePath, so that every later write goes to the same place.
// The folder that holds the analysis is refused when it is a link, and so is
// a review-state file that is one.
// Safe on any thread; when `stop` becomes true the reading gives up with a
// failure (for a window that goes away meanwhile).
Result<AnalysisDocument> load(const QString &analysisFilePath,
                              const std::atomic_bool *stop = nullptr);

// The largest analysis file read. The helper writes about 510 bytes a photo
// with paths of 85 characters, 51 MB for 100,000 photos; this is ten times
// that. A damaged or planted larger file is refused before a byte is read;
// within it, what the texts kept may come to is bounded apart
// (AnalysisDecoding::maximumKeptText), and so is each path.
inline constexpr qint64 maximumAnalysisSize = qint64(512) << 20;

} // namespace AnalysisDocumentLoader
