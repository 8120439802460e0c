#pragma once

#include <QList>
#include <QString>

#include <optional>

// Which photos of the open review an export takes. The raw values are what the
// "photoExportRule" setting and the export usage events carry.
enum class PhotoExportRule
{
    picks,
    ratingThreePlus,
    ratingFourPlus,
    picksAndRatingThreePlus,
    picksAndRatingFourPlus
};

namespace PhotoExportRules {

// In declaration order: the order of the export sheet's rule menu.
const QList<PhotoExportRule> &all();

QString rawValue(PhotoExportRule rule);
// Exact and case-sensitive; readers of a stored rule fall back to picks.
std::optional<PhotoExportRule> fromRawValue(const QString &raw);

// Localized on every call, so they follow the current language.
QString title(PhotoExportRule rule);
QString emptyTitle(PhotoExportRule rule);
QString emptyMessage(PhotoExportRule rule);

} // namespace PhotoExportRules
