/*
 * Reads and writes the workspace's remembered choices through SettingsStore, one key per setting,
 * each converted to or from its raw text or JSON on the spot. A read falls back to a default
 * whenever the stored value is absent or of the wrong type: picks for the export rule, managed for
 * the storage mode, none for the selection. rememberSessionSelection is split into
 * sessionSelection and storeSessionSelection so that a caller holding its own QSettings can write
 * the same value.
 */
#include "common/AppSettings.h"

#include "platform/FilePaths.h"
#include "platform/SettingsStore.h"

#include <QDir>

namespace AppSettings {

namespace {

const QString selectionKey = QStringLiteral("lastSessionSelection");
const QString storageModeKey = QStringLiteral("analysisStorageMode");
const QString exportRuleKey = QStringLiteral("photoExportRule");
const QString languageKey = QStringLiteral("appLanguage");
const QString systemLanguage = QStringLiteral("system");

} // namespace

std::optional<QString> launchAnalysisURL(const QProcessEnvironment &environment)
{
    const QString value = environment.value(QStringLiteral("TESSARO_ANALYSIS_JSON"));
    if (value.isEmpty())
        return std::nullopt;
    // A relative value is resolved against the working folder, so "a/b.json" with /home/x current
    // becomes "/home/x/a/b.json"; an absolute value comes back as given.
    return QDir::current().absoluteFilePath(value);
}

void rememberPhotoExportRule(PhotoExportRule rule)
{
    SettingsStore::open()->setValue(exportRuleKey, PhotoExportRules::rawValue(rule));
}

PhotoExportRule restorePhotoExportRule()
{
    const QVariant stored = SettingsStore::open()->value(exportRuleKey);
    // Only a stored string can be a raw value; anything else, including an absent key, falls back
    // to picks.
    if (stored.typeId() != QMetaType::QString)
        return PhotoExportRule::picks;
    return PhotoExportRules::fromRawValue(stored.toString()).value_or(PhotoExportRule::picks);
}

RecentSessionSelection sessionSelection(const QString &analysisURL,
                                        const std::optional<QString> &selectedGroupID,
                                        const std::optional<QString> &selectedPhotoID)
{
    return {FilePaths::standardized(analysisURL), selectedGroupID, selectedPhotoID};
}

void storeSessionSelection(QSettings &settings, const RecentSessionSelection &selection)
{
    settings.setValue(selectionKey, selection.toJson());
}

void rememberSessionSelection(const QString &analysisURL,
                              const std::optional<QString> &selectedGroupID,
                              const std::optional<QString> &selectedPhotoID)
{
    storeSessionSelection(*SettingsStore::open(),
                          sessionSelection(analysisURL, selectedGroupID, selectedPhotoID));
}

std::optional<RecentSessionSelection> restoreSessionSelection(const QString &analysisURL)
{
    const QVariant stored = SettingsStore::open()->value(selectionKey);
    // storeSessionSelection writes the JSON as a byte array, so a value of any other type was not
    // written by it and is ignored.
    if (stored.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    std::optional<RecentSessionSelection> selection =
        RecentSessionSelection::fromJson(stored.toByteArray());
    if (!selection || selection->analysisPath != FilePaths::standardized(analysisURL))
        return std::nullopt;
    return selection;
}

AnalysisStorageMode restoreAnalysisStorageMode()
{
    const QVariant stored = SettingsStore::open()->value(storageModeKey);
    // An absent value reads as an empty text, so it too gives managed.
    return stored.toString() == AnalysisStorageModes::rawValue(AnalysisStorageMode::portable)
               ? AnalysisStorageMode::portable
               : AnalysisStorageMode::managed;
}

void rememberAnalysisStorageMode(AnalysisStorageMode mode)
{
    SettingsStore::open()->setValue(storageModeKey, AnalysisStorageModes::rawValue(mode));
}

QString storedLanguage()
{
    return SettingsStore::value(languageKey, systemLanguage).toString();
}

QString storedLanguage(const QSettings &settings)
{
    return settings.value(languageKey, systemLanguage).toString();
}

bool rememberLanguage(TessaroLanguage language)
{
    const QString raw = TessaroLanguages::rawValue(language);
    const auto settings = SettingsStore::open();
    // The check reads through a freshly opened handle, so a value another process has written
    // counts as the stored value.
    if (storedLanguage(*settings) == raw)
        return false;
    settings->setValue(languageKey, raw);
    return true;
}

ObservabilityConsent observabilityConsent()
{
    return ObservabilityConsent::fromSettings();
}

} // namespace AppSettings
