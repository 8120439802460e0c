/*
 * Turns the remembered selection into compact JSON and back. toJson always writes the path and
 * writes each id only when present. fromJson accepts that shape and rejects the whole value on
 * malformed JSON, a document that is not an object, a path that is not a string, or an id of
 * another type.
 */
#include "common/RecentSessionSelection.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString analysisPathKey = QStringLiteral("analysisPath");
const QString groupKey = QStringLiteral("selectedGroupID");
const QString photoKey = QStringLiteral("selectedPhotoID");

// Absent and null are both "no id"; any other type spoils the whole value.
bool readOptionalString(const QJsonObject &object, const QString &key, std::optional<QString> &out)
{
    const QJsonValue value = object.value(key);
    // Returning true without touching out keeps the caller's nullopt.
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

} // namespace

QByteArray RecentSessionSelection::toJson() const
{
    QJsonObject object{{analysisPathKey, analysisPath}};
    if (selectedGroupID)
        object.insert(groupKey, *selectedGroupID);
    if (selectedPhotoID)
        object.insert(photoKey, *selectedPhotoID);
    // Compact output keeps the stored value on one line with no spaces.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<RecentSessionSelection> RecentSessionSelection::fromJson(const QByteArray &json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue path = object.value(analysisPathKey);
    if (!path.isString())
        return std::nullopt;
    RecentSessionSelection selection{path.toString(), std::nullopt, std::nullopt};
    // For example {"analysisPath":"/p","selectedGroupID":5} gives none, because 5 is a number.
    if (!readOptionalString(object, groupKey, selection.selectedGroupID) ||
        !readOptionalString(object, photoKey, selection.selectedPhotoID))
        return std::nullopt;
    return selection;
}
