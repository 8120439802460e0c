/*
 * Filters crash-event tags by a fixed key set and rebuilds contexts from a few known entries,
 * filling os from this system rather than from the event.
 */
#include "diagnostics/CrashReportPrivacy.h"

#include <QSysInfo>

namespace CrashReportPrivacy {

const QSet<QString> &allowedTagKeys()
{
    // A function-local static: built once on first call, and its initialisation is thread-safe by
    // the language.
    static const QSet<QString> keys{QStringLiteral("exit_code"), QStringLiteral("failure_kind"),
                                    QStringLiteral("last_stage"), QStringLiteral("source")};
    return keys;
}

std::optional<QMap<QString, QString>>
sanitizedTags(const std::optional<QMap<QString, QString>> &tags)
{
    if (!tags)
        return std::nullopt;
    QMap<QString, QString> kept;
    for (auto it = tags->cbegin(); it != tags->cend(); ++it)
        if (allowedTagKeys().contains(it.key()))
            kept.insert(it.key(), it.value());
    // {"user_id": "x"} leaves nothing and gives none, not an empty map.
    if (kept.isEmpty())
        return std::nullopt;
    return kept;
}

std::optional<Contexts> sanitizedContexts(const std::optional<Contexts> &contexts)
{
    if (!contexts)
        return std::nullopt;
    Contexts kept;
    // A missing "app" reads as an empty map, so keptApp stays empty and no app entry is added.
    const QVariantMap app = contexts->value(QStringLiteral("app"));
    QVariantMap keptApp;
    for (const char *key : {"app_identifier", "app_name", "app_version", "app_build"}) {
        const QString name = QLatin1String(key);
        if (app.contains(name))
            keptApp.insert(name, app.value(name));
    }
    if (!keptApp.isEmpty())
        kept.insert(QStringLiteral("app"), keptApp);
    // os is written whatever arrived, even when the event had none.
    kept.insert(QStringLiteral("os"), {{QStringLiteral("name"), QStringLiteral("Linux")},
                                       {QStringLiteral("version"), systemMajorVersion()}});
    QVariantMap device{{QStringLiteral("family"), QStringLiteral("Linux")}};
    const QVariant arch = contexts->value(QStringLiteral("device")).value(QStringLiteral("arch"));
    // Only the type is checked here; the value's shape is checked in CrashEvent::toJson.
    if (arch.typeId() == QMetaType::QString)
        device.insert(QStringLiteral("arch"), arch);
    kept.insert(QStringLiteral("device"), device);
    return kept;
}

QString systemMajorVersion()
{
    // VERSION_ID of os-release: "12" on Debian 12, "24.04" on Ubuntu; a rolling distribution
    // has none, which Qt reports as "unknown".
    return QSysInfo::productVersion().section(QLatin1Char('.'), 0, 0);
}

} // namespace CrashReportPrivacy
