#include "analysis/ReviewStateDocument.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

using Kind = AnalysisDecodingError::Kind;
using PathComponent = AnalysisDecodingError::PathComponent;

QString foundText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a string");
    case QJsonValue::Array:
        return QStringLiteral("an array");
    case QJsonValue::Object:
        break;
    }
    return QStringLiteral("a dictionary");
}

ErrorPtr notAnObject(QList<PathComponent> path, const QJsonValue &found)
{
    return makeError<AnalysisDecodingError>(
        Kind::typeMismatch, std::move(path),
        QStringLiteral("Expected to decode Dictionary<String, Any> but found %1 instead.")
            .arg(foundText(found)));
}

} // namespace

Result<ReviewStateDocument> ReviewStateDocument::decode(QByteArrayView json)
{
    QJsonParseError parseError;
    const QJsonDocument parsed = QJsonDocument::fromJson(json.toByteArray(), &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return makeError<AnalysisDecodingError>(
            Kind::dataCorrupted, QList<PathComponent>(),
            QStringLiteral("The given data was not valid JSON. %1 at offset %2.")
                .arg(parseError.errorString())
                .arg(parseError.offset));
    if (!parsed.isObject())
        return notAnObject({}, parsed.array());

    const QJsonObject root = parsed.object();
    const QJsonValue photos = root.value(QLatin1String("photos"));
    if (photos.isUndefined())
        return makeError<AnalysisDecodingError>(
            Kind::keyNotFound, QList<PathComponent>(),
            QStringLiteral("No value associated with key \"photos\"."), QStringLiteral("photos"));
    const PathComponent photosPath{QStringLiteral("photos")};
    if (photos.isNull())
        return makeError<AnalysisDecodingError>(
            Kind::valueNotFound, QList<PathComponent>{photosPath},
            QStringLiteral("Expected Dictionary<String, Any> value but found null instead."));
    if (!photos.isObject())
        return notAnObject({photosPath}, photos);

    ReviewStateDocument document;
    const QJsonObject entries = photos.toObject();
    document.photos.reserve(entries.size());
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        const PathComponent entryPath{it.key()};
        if (!it.value().isObject())
            return notAnObject({photosPath, entryPath}, it.value());
        ReviewStatePhoto photo;
        const QJsonValue decision = it.value().toObject().value(QLatin1String("decision"));
        if (!decision.isUndefined() && !decision.isNull()) {
            auto decoded = AnalysisDecoding::decodeReviewDecision(decision);
            if (!decoded) {
                const auto *inner = errorAs<AnalysisDecodingError>(decoded.error());
                if (!inner)
                    return decoded.error();
                return makeError<AnalysisDecodingError>(
                    inner->kind(),
                    QList<PathComponent>{photosPath, entryPath,
                                         PathComponent{QStringLiteral("decision")}} +
                        inner->codingPath(),
                    inner->debugDescription(), inner->key());
            }
            photo.decision = decoded.takeValue();
        }
        document.photos.insert(it.key(), std::move(photo));
    }
    return document;
}
