#include "diagnostics/CrashEvent.h"

#include "diagnostics/CrashReportPrivacy.h"

namespace {

QString hex(quint64 value)
{
    return QStringLiteral("0x") + QString::number(value, 16);
}

void insertIfPresent(QJsonObject &object, const char *key, const std::optional<QString> &value)
{
    if (value)
        object.insert(QLatin1String(key), *value);
}

QJsonObject framesJson(const QList<CrashFrame> &frames)
{
    QJsonArray array;
    for (const CrashFrame &frame : frames) {
        QJsonObject object;
        insertIfPresent(object, "filename", frame.fileName);
        insertIfPresent(object, "module", frame.module);
        insertIfPresent(object, "package", frame.package);
        if (frame.instructionOffset)
            object.insert(QStringLiteral("instruction_offset"), hex(*frame.instructionOffset));
        array.append(object);
    }
    return {{QStringLiteral("frames"), array}};
}

// Only the entries the scrubber keeps, and only as text.
QJsonObject contextsJson(const QMap<QString, QVariantMap> &contexts)
{
    static const QMap<QString, QStringList> allowed{
        {QStringLiteral("app"),
         {QStringLiteral("app_identifier"), QStringLiteral("app_name"),
          QStringLiteral("app_version"), QStringLiteral("app_build")}},
        {QStringLiteral("os"), {QStringLiteral("name"), QStringLiteral("version")}},
        {QStringLiteral("device"), {QStringLiteral("family"), QStringLiteral("arch")}}};
    QJsonObject object;
    for (auto context = allowed.cbegin(); context != allowed.cend(); ++context) {
        const QVariantMap entries = contexts.value(context.key());
        QJsonObject kept;
        for (const QString &key : context.value())
            if (entries.value(key).typeId() == QMetaType::QString)
                kept.insert(key, entries.value(key).toString());
        if (!kept.isEmpty())
            object.insert(context.key(), kept);
    }
    return object;
}

} // namespace

QJsonObject CrashEvent::toJson() const
{
    QJsonObject object{{QStringLiteral("event_id"), eventID},
                       {QStringLiteral("timestamp"), timestamp},
                       {QStringLiteral("level"), level},
                       {QStringLiteral("platform"), QStringLiteral("native")},
                       {QStringLiteral("environment"), environment},
                       {QStringLiteral("release"), release}};
    insertIfPresent(object, "message", message);
    if (user && user->ipAddress)
        object.insert(QStringLiteral("user"),
                      QJsonObject{{QStringLiteral("ip_address"), *user->ipAddress}});
    if (tags) {
        QJsonObject kept;
        for (auto it = tags->cbegin(); it != tags->cend(); ++it)
            if (CrashReportPrivacy::allowedTagKeys().contains(it.key()))
                kept.insert(it.key(), it.value());
        if (!kept.isEmpty())
            object.insert(QStringLiteral("tags"), kept);
    }
    if (contexts) {
        const QJsonObject kept = contextsJson(*contexts);
        if (!kept.isEmpty())
            object.insert(QStringLiteral("contexts"), kept);
    }
    if (frames)
        object.insert(QStringLiteral("stacktrace"), framesJson(*frames));
    if (!threads.isEmpty()) {
        QJsonArray values;
        for (const CrashThread &thread : threads)
            values.append(thread.frames ? QJsonObject{{QStringLiteral("stacktrace"),
                                                       framesJson(*thread.frames)}}
                                        : QJsonObject());
        object.insert(QStringLiteral("threads"), QJsonObject{{QStringLiteral("values"), values}});
    }
    if (!exceptions.isEmpty()) {
        QJsonArray values;
        for (const CrashException &exception : exceptions) {
            QJsonObject value;
            insertIfPresent(value, "type", exception.type);
            insertIfPresent(value, "value", exception.value);
            if (exception.frames)
                value.insert(QStringLiteral("stacktrace"), framesJson(*exception.frames));
            if (exception.mechanism)
                value.insert(
                    QStringLiteral("mechanism"),
                    QJsonObject{{QStringLiteral("type"), exception.mechanism->type},
                                {QStringLiteral("handled"), exception.mechanism->handled}});
            values.append(value);
        }
        object.insert(QStringLiteral("exception"), QJsonObject{{QStringLiteral("values"), values}});
    }
    if (!debugImages.isEmpty()) {
        QJsonArray images;
        for (const CrashDebugImage &image : debugImages) {
            QJsonObject value{{QStringLiteral("image_addr"), hex(image.imageAddress)},
                              {QStringLiteral("image_size"), double(image.imageSize)}};
            insertIfPresent(value, "code_file", image.codeFile);
            images.append(value);
        }
        object.insert(QStringLiteral("debug_meta"),
                      QJsonObject{{QStringLiteral("images"), images}});
    }
    return object;
}
