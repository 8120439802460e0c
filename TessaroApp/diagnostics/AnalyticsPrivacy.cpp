#include "diagnostics/AnalyticsPrivacy.h"

#include "diagnostics/CrashReportPrivacy.h"

namespace AnalyticsPrivacy {

QMap<QString, QString> overrides()
{
    // The major version comes from the crash-report privacy rules, so both diagnostics report the
    // system at the same coarse level.
    const QString system = QStringLiteral("Linux ") + CrashReportPrivacy::systemMajorVersion();
    const QString notCollected = QStringLiteral("not_collected");
    QMap<QString, QString> table;
    // All four system-version spellings get the same value, so no key leaks a more precise
    // version.
    for (const char *name : {"systemVersion", "majorMinorSystemVersion", "Device.systemVersion",
                             "Device.systemMajorMinorVersion"})
        table.insert(QLatin1String(name), system);
    for (const char *name : {"modelName", "Device.modelName"})
        table.insert(QLatin1String(name), QStringLiteral("Computer"));
    // These 31 names, together with the 4 version keys and the 2 model keys, make the 37 entries.
    // QMap::insert replaces a repeated key, so a name listed twice would lower that count.
    for (const char *name : {"locale",
                             "region",
                             "appLanguage",
                             "preferredLanguage",
                             "Calendar.dayOfMonth",
                             "Calendar.dayOfWeek",
                             "Calendar.dayOfYear",
                             "Calendar.hourOfDay",
                             "Calendar.isWeekend",
                             "Calendar.monthOfYear",
                             "Calendar.quarterOfYear",
                             "Calendar.weekOfYear",
                             "Device.orientation",
                             "Device.screenResolutionHeight",
                             "Device.screenResolutionWidth",
                             "Device.screenScaleFactor",
                             "Device.timeZone",
                             "RunContext.language",
                             "RunContext.locale",
                             "UserPreference.colorScheme",
                             "UserPreference.language",
                             "UserPreference.layoutDirection",
                             "UserPreference.region",
                             "Accessibility.isReduceMotionEnabled",
                             "Accessibility.isInvertColorsEnabled",
                             "Acquisition.firstSessionDate",
                             "Retention.averageSessionSeconds",
                             "Retention.distinctDaysUsed",
                             "Retention.distinctDaysUsedLastMonth",
                             "Retention.previousSessionSeconds",
                             "Retention.totalSessionsCount"})
        table.insert(QLatin1String(name), notCollected);
    return table;
}

} // namespace AnalyticsPrivacy
