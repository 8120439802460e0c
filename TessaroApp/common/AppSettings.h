#pragma once

#include "common/AnalysisStorageMode.h"
#include "common/ObservabilityConsent.h"
#include "common/PhotoExportRule.h"
#include "common/RecentSessionSelection.h"
#include "common/TessaroLanguage.h"

#include <QProcessEnvironment>
#include <QSettings>
#include <QString>

class QSettings;

#include <optional>

// The workspace's remembered settings. Nothing is kept in memory: every call
// reads or writes the process's settings store (SettingsStore) afresh, so a
// change made elsewhere shows at once, and the calls may run on any thread.
namespace AppSettings {

// The analysis file named by TESSARO_ANALYSIS_JSON (made absolute against the
// current folder; it need not exist yet), or none when unset or empty.
std::optional<QString> launchAnalysisURL(
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

// Stores the rule's raw value under "photoExportRule".
void rememberPhotoExportRule(PhotoExportRule rule);
// The rule stored there; picks when absent or not a raw value. The export store
// reads it once, when it is created.
PhotoExportRule restorePhotoExportRule();

// Replaces the one remembered selection with this analysis file's.
void rememberSessionSelection(const QString &analysisURL,
                              const std::optional<QString> &selectedGroupID,
                              const std::optional<QString> &selectedPhotoID);

// The remembered selection when it belongs to this analysis file (both paths
// standardized, then compared as exact texts), else none.
std::optional<RecentSessionSelection> restoreSessionSelection(const QString &analysisURL);
// The two halves of rememberSessionSelection, for a writer that keeps its own settings handle:
// what is stored (the analysis path standardized) and storing it through that handle.
RecentSessionSelection sessionSelection(const QString &analysisURL,
                                        const std::optional<QString> &selectedGroupID,
                                        const std::optional<QString> &selectedPhotoID);
void storeSessionSelection(QSettings &settings, const RecentSessionSelection &selection);

// The default storage mode under "analysisStorageMode": managed unless the
// stored text is exactly "portable".
AnalysisStorageMode restoreAnalysisStorageMode();
// Makes the mode the default; the session controller and the settings window
// write the default only through here.
void rememberAnalysisStorageMode(AnalysisStorageMode mode);

// The interface language as stored under "appLanguage": a language's raw value, "system"
// while nothing is stored; any other text is handed back for the reader to judge. Every
// localized text asks for it, so this read goes through the thread's quick handle.
QString storedLanguage();
// The same through `settings`, a handle opened afresh that sees another process's write.
QString storedLanguage(const QSettings &settings);
// Stores the language; false, writing nothing, when it is the one stored already.
bool rememberLanguage(TessaroLanguage language);

// The two sharing settings, each on while absent, as ObservabilityConsent reads them.
ObservabilityConsent observabilityConsent();

} // namespace AppSettings
