#pragma once

#include "analysis/AnalysisModels.h"
#include "helper/PhotoReader.h"

#include <QJsonObject>

// Counts what a run could not use, by reason, with a sample of each file.
class ScanDiagnosticsTally
{
public:
    // At most this many samples are kept of each list; the counts go on.
    static constexpr qsizetype sampleLimit = 1000;

    void skip(SkipCategory category, const QString &path, const QString &reason);
    // A camera RAW file without a usable preview: a skipped RAW file that the
    // application can still list as a RAW preview.
    void skipRawWithoutPreview(const QString &path, const QString &reason);
    void countSupported(PhotoKind kind);

    const ScanDiagnostics &diagnostics() const { return m_diagnostics; }
    QJsonObject toJson() const;

    static QJsonObject sampleJson(const SkippedImageSample &sample);
    static SkippedImageSample sample(const QString &path, const QString &reason);

private:
    ScanDiagnostics m_diagnostics;
};
