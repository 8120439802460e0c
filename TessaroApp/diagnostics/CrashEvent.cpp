/*
 * Turns a CrashEvent into the JSON report by copying only listed fields, so the result does not
 * depend on CrashEventSanitizer having run. Frames, threads, exceptions and debug images go
 * through helpers that cut file names to their last component and write addresses as hex text.
 * Tags are filtered by CrashReportPrivacy's key set, and contexts by a fixed table of entries with
 * anchored patterns for their values.
 */
#include "diagnostics/CrashEvent.h"

#include "diagnostics/CrashEventSanitizer.h"
#include "diagnostics/CrashReportPrivacy.h"

#include <QRegularExpression>

namespace {

// 4096 becomes "0x1000": lowercase digits, no padding.
QString hex(quint64 value)
{
    return QStringLiteral("0x") + QString::number(value, 16);
}

void insertIfPresent(QJsonObject &object, const char *key, const std::optional<QString> &value)
{
    if (value)
        object.insert(QLatin1String(key), *value);
}

// A file or module name, never the path it came from.
void insertFileName(QJsonObject &object, const char *key, const std::optional<QString> &value)
{
    if (value)
        object.insert(QLatin1String(key), CrashEventSanitizer::lastPathComponent(*value));
}

// Returns {"frames": [...]}; a frame keeps only the fields it has, so one with none becomes {} and
// still holds its place in the array.
QJsonObject framesJson(const QList<CrashFrame> &frames)
{
    QJsonArray array;
    for (const CrashFrame &frame : frames) {
        QJsonObject object;
        insertFileName(object, "filename", frame.fileName);
        insertFileName(object, "module", frame.module);
        insertFileName(object, "package", frame.package);
        if (frame.instructionOffset)
            object.insert(QStringLiteral("instruction_offset"), hex(*frame.instructionOffset));
        array.append(object);
    }
    return {{QStringLiteral("frames"), array}};
}

// The whole value must match: "1.2.3 beta" fails the version pattern because a space is not among
// its allowed characters.
bool matches(const QString &value, const char *pattern)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(QLatin1String(pattern)))
        .match(value)
        .hasMatch();
}

// Only the entries the scrubber keeps, only as text, and only values of the shape each entry
// has on our side: a fixed name, a version, a processor type. A distribution's name, a
// kernel's build string or anything else that arrives in their place stays behind.
QJsonObject contextsJson(const QMap<QString, QVariantMap> &contexts)
{
    struct Entry
    {
        const char *context;
        const char *key;
        const char *pattern;
    };
    // Entries are tried in table order, and several entries of one context end up merged in one
    // object.
    static const Entry allowed[] = {
        {"app", "app_identifier", "org\\.brinvale\\.Brinvale"},
        {"app", "app_name", "Brinvale"},
        {"app", "app_version", "[0-9A-Za-z.+~-]{1,40}"},
        {"app", "app_build", "[0-9A-Za-z.+~-]{1,40}"},
        {"os", "name", "Linux"},
        {"os", "version", "[0-9]{1,6}"},
        {"device", "family", "Linux"},
        {"device", "arch", "[a-z0-9_]{1,20}"},
    };
    QJsonObject object;
    for (const Entry &entry : allowed) {
        const QString context = QLatin1String(entry.context);
        // A missing context or key yields an invalid QVariant, which fails the type check below
        // and is skipped.
        const QVariant value = contexts.value(context).value(QLatin1String(entry.key));
        // Only text counts: a version given as a number is dropped, as is an os version of
        // "unknown", which fails [0-9]{1,6}.
        if (value.typeId() != QMetaType::QString || !matches(value.toString(), entry.pattern))
            continue;
        // Reading the context back before inserting keeps the keys added by earlier entries of the
        // same context.
        QJsonObject kept = object.value(context).toObject();
        kept.insert(QLatin1String(entry.key), value.toString());
        object.insert(context, kept);
    }
    return object;
}

} // namespace

QJsonObject CrashEvent::toJson() const
{
    // These six fields always go out, even when empty; platform is fixed.
    QJsonObject object{{QStringLiteral("event_id"), eventID},
                       {QStringLiteral("timestamp"), timestamp},
                       {QStringLiteral("level"), level},
                       {QStringLiteral("platform"), QStringLiteral("native")},
                       {QStringLiteral("environment"), environment},
                       {QStringLiteral("release"), release}};
    insertIfPresent(object, "message", message);
    // Whoever the event names, the report names nobody.
    if (user)
        object.insert(QStringLiteral("user"),
                      QJsonObject{{QStringLiteral("ip_address"), QStringLiteral("0.0.0.0")}});
    // Kept tags are copied as given; when none is left the tags key is omitted rather than sent
    // empty.
    if (tags) {
        QJsonObject kept;
        for (auto it = tags->cbegin(); it != tags->cend(); ++it)
            if (CrashReportPrivacy::allowedTagKeys().contains(it.key()))
                kept.insert(it.key(), it.value());
        if (!kept.isEmpty())
            object.insert(QStringLiteral("tags"), kept);
    }
    if (contexts) {
        // Values are checked against the patterns here whether or not the scrubber ran; an empty
        // result omits the key.
        const QJsonObject kept = contextsJson(*contexts);
        if (!kept.isEmpty())
            object.insert(QStringLiteral("contexts"), kept);
    }
    if (frames)
        object.insert(QStringLiteral("stacktrace"), framesJson(*frames));
    // A thread without frames still gets an empty object, so positions in values match the event's
    // thread list.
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
            // An exception's text may quote anything (a path, a name): only its type leaves,
            // or a fixed word when it has none.
            insertIfPresent(value, "type", exception.type);
            if (!exception.type)
                value.insert(QStringLiteral("value"), QStringLiteral("Native exception"));
            if (exception.frames)
                value.insert(QStringLiteral("stacktrace"), framesJson(*exception.frames));
            // Only the mechanism's type and handled flag leave; its description, data and help
            // link never do.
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
            // The address goes as hex text, the size as a JSON number.
            QJsonObject value{{QStringLiteral("image_addr"), hex(image.imageAddress)},
                              {QStringLiteral("image_size"), double(image.imageSize)}};
            insertFileName(value, "code_file", image.codeFile);
            images.append(value);
        }
        object.insert(QStringLiteral("debug_meta"),
                      QJsonObject{{QStringLiteral("images"), images}});
    }
    return object;
}
