#include "helper/ScanDiagnosticsTally.h"

#include "analysis/PhotoSourceFormat.h"

#include <QJsonArray>

QString ScanDiagnosticsTally::reasonCode(SkipCategory category)
{
    switch (category) {
    case SkipCategory::corrupt:
        return QStringLiteral("corrupt_image");
    case SkipCategory::heic:
        return QStringLiteral("heic_unreadable");
    case SkipCategory::cameraRaw:
        return QStringLiteral("raw_unreadable");
    case SkipCategory::unsupported:
        break;
    }
    return QStringLiteral("unsupported_format");
}

void ScanDiagnosticsTally::skip(SkipCategory category, const QString &path, const QString &detail,
                                bool noPermission)
{
    if (noPermission && category != SkipCategory::unsupported)
        ++m_diagnostics.skippedNoPermissionCount;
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
    if (m_diagnostics.skippedSamples.size() < sampleLimit) {
        m_diagnostics.skippedSamples.append(sample(path, reasonCode(category)));
        m_skippedDetails.append(detail);
    }
}

void ScanDiagnosticsTally::skipRawPreviewOnly(const QString &path, const QString &detail)
{
    ++m_diagnostics.skippedRawCount;
    ++m_diagnostics.skippedTotalCount;
    for (auto [list, details] :
         {std::pair{&m_diagnostics.skippedSamples, &m_skippedDetails},
          std::pair{&m_diagnostics.rawPreviewSamples, &m_rawPreviewDetails}}) {
        if (list->size() < sampleLimit) {
            list->append(sample(path, rawPreviewOnlyReason()));
            details->append(detail);
        }
    }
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

QJsonObject ScanDiagnosticsTally::sampleJson(const SkippedImageSample &sample,
                                             const QString &detail)
{
    QJsonObject object{{QStringLiteral("path"), sample.path},
                       {QStringLiteral("extension"), sample.fileExtension},
                       {QStringLiteral("reason"), sample.reason}};
    if (!detail.isEmpty())
        object.insert(QStringLiteral("detail"), detail);
    return object;
}

QJsonObject ScanDiagnosticsTally::toJson() const
{
    const auto samples = [](const QList<SkippedImageSample> &list, const QStringList &details) {
        QJsonArray array;
        for (qsizetype i = 0; i < list.size(); ++i)
            array.append(sampleJson(list.at(i), details.value(i)));
        return array;
    };
    const ScanDiagnostics &d = m_diagnostics;
    QJsonObject object{
        {QStringLiteral("supportedCount"), d.supportedCount},
        {QStringLiteral("convertedHeicCount"), d.convertedHeicCount},
        {QStringLiteral("convertedRawCount"), d.convertedRawCount},
        {QStringLiteral("rawPreviewSamples"), samples(d.rawPreviewSamples, m_rawPreviewDetails)},
        {QStringLiteral("skippedTotalCount"), d.skippedTotalCount},
        {QStringLiteral("skippedRawCount"), d.skippedRawCount},
        {QStringLiteral("skippedHeicCount"), d.skippedHeicCount},
        {QStringLiteral("skippedUnsupportedCount"), d.skippedUnsupportedCount},
        {QStringLiteral("skippedCorruptCount"), d.skippedCorruptCount},
        {QStringLiteral("skippedSamples"), samples(d.skippedSamples, m_skippedDetails)}};
    if (d.skippedNoPermissionCount > 0)
        object.insert(QStringLiteral("skippedNoPermissionCount"), d.skippedNoPermissionCount);
    return object;
}
