#pragma once

#include "analysis/AnalysisModels.h"
#include "helper/PhotoReader.h"

#include <QJsonObject>
#include <QStringList>

// Counts what a run could not use, by reason, with a sample of each file.
//
// Every sample carries a reason code that the application reads (its change
// detection tells files that are not photos from photos it could not read by
// it) and, beside it, a readable detail for a person.
class ScanDiagnosticsTally
{
public:
    // At most this many samples are kept of each list; the counts go on.
    static constexpr qsizetype sampleLimit = 1000;

    // The reason codes. Only "unsupported_format" marks a file that is not
    // expected to be a photo of the analysis: everything the application
    // counts as a candidate photo must be skipped with another code.
    static QString reasonCode(SkipCategory category);
    static QString rawPreviewOnlyReason() { return QStringLiteral("raw_preview_only"); }

    // `noPermission`: the file is a photo this user may not read.
    void skip(SkipCategory category, const QString &path, const QString &detail,
              bool noPermission = false);
    // A camera RAW file that can only be listed as a RAW preview: skipped as
    // a RAW file and kept among the RAW preview samples.
    void skipRawPreviewOnly(const QString &path, const QString &detail);
    void countSupported(PhotoKind kind);

    const ScanDiagnostics &diagnostics() const { return m_diagnostics; }
    QJsonObject toJson() const;

    static QJsonObject sampleJson(const SkippedImageSample &sample, const QString &detail);
    static SkippedImageSample sample(const QString &path, const QString &reason);

private:
    ScanDiagnostics m_diagnostics;
    // The readable detail of each sample, in the order of its list.
    QStringList m_skippedDetails;
    QStringList m_rawPreviewDetails;
};
