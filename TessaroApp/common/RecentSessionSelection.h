#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The group and photo that were on screen when an analysis was last left, so
// that reopening the same analysis file restores them.
struct RecentSessionSelection
{
    QString analysisPath; // standardized path of the analysis file
    std::optional<QString> selectedGroupID;
    std::optional<QString> selectedPhotoID;

    bool operator==(const RecentSessionSelection &) const = default;

    // A compact JSON object with exactly these three keys; an absent id is
    // left out, never written as null.
    QByteArray toJson() const;
    // None unless "analysisPath" is a string and each id is absent, null or a
    // string; other keys are ignored.
    static std::optional<RecentSessionSelection> fromJson(const QByteArray &json);
};
