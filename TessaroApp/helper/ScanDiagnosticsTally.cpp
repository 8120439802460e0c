#include "helper/ScanDiagnosticsTally.h"

#include "analysis/PhotoSourceFormat.h"

#include <QJsonArray>

void ScanDiagnosticsTally::skip(SkipCategory category, const QString &path, const QString &reason)
{
    switch (category) {
    case SkipCategory::corrupt:
        ++m_diagnostics.skippedCorruptCount;
        break;
    case SkipCategory::heic:
        ++m_diagnostics.skippedHeicCount;
        break;
    case SkipCategory::cameraRaw:
        ++m_diagnostics.skippedRawCount;
        break;
    case SkipCategory::unsupported:
        ++m_diagnostics.skippedUnsupportedCount;
        break;
    }
    ++m_diagnostics.skippedTotalCount;
    if (m_diagnostics.skippedSamples.size() < sampleLimit)
        m_diagnostics.skippedSamples.append(sample(path, reason));
}

void ScanDiagnosticsTally::skipRawWithoutPreview(const QString &path, const QString &reason)
{
    skip(SkipCategory::cameraRaw, path, reason);
    if (m_diagnostics.rawPreviewSamples.size() < sampleLimit)
        m_diagnostics.rawPreviewSamples.append(sample(path, reason));
}

void ScanDiagnosticsTally::countSupported(PhotoKind kind)
{
    ++m_diagnostics.supportedCount;
    if (kind == PhotoKind::heic)
        ++m_diagnostics.convertedHeicCount;
    else if (kind == PhotoKind::cameraRaw)
        ++m_diagnostics.convertedRawCount;
}

SkippedImageSample ScanDiagnosticsTally::sample(const QString &path, const QString &reason)
{
    return {path, PhotoSourceFormat::lowercaseExtension(path), reason};
}

QJsonObject ScanDiagnosticsTally::sampleJson(const SkippedImageSample &sample)
{
    return {{QStringLiteral("path"), sample.path},
            {QStringLiteral("extension"), sample.fileExtension},
            {QStringLiteral("reason"), sample.reason}};
}

QJsonObject ScanDiagnosticsTally::toJson() const
{
    const auto samples = [](const QList<SkippedImageSample> &list) {
        QJsonArray array;
        for (const SkippedImageSample &s : list)
            array.append(sampleJson(s));
        return array;
    };
    const ScanDiagnostics &d = m_diagnostics;
    return {{QStringLiteral("supportedCount"), d.supportedCount},
            {QStringLiteral("convertedHeicCount"), d.convertedHeicCount},
            {QStringLiteral("convertedRawCount"), d.convertedRawCount},
            {QStringLiteral("rawPreviewSamples"), samples(d.rawPreviewSamples)},
            {QStringLiteral("skippedTotalCount"), d.skippedTotalCount},
            {QStringLiteral("skippedRawCount"), d.skippedRawCount},
            {QStringLiteral("skippedHeicCount"), d.skippedHeicCount},
            {QStringLiteral("skippedUnsupportedCount"), d.skippedUnsupportedCount},
            {QStringLiteral("skippedCorruptCount"), d.skippedCorruptCount},
            {QStringLiteral("skippedSamples"), samples(d.skippedSamples)}};
}
