/*
 * Reads the build's JSON dictionary from a resource or file; an unopenable file, a parse error and
 * a document that is not an object all give an empty optional.
 */
#include "platform/BuildInfo.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonParseError>

namespace BuildInfo {

std::optional<QJsonObject> infoDictionary()
{
    return readInfoDictionary(QStringLiteral(":/build-info.json"));
}

std::optional<QJsonObject> readInfoDictionary(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

} // namespace BuildInfo
