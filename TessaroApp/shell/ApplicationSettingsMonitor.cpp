/*
 * Keeps a copy of six stored settings and emits a signal for each one that differs after the
 * settings file or its folder changes. The constructor reads the values without emitting and then
 * sets up the watch. Each file-system notification schedules one zero-delay task, which first
 * re-arms the watch and then calls check(). check() re-reads the store and compares each value
 * with the copy. Each copy is updated before its signal, so a handler that reads the getters sees
 * the new value.
 */
#include "shell/ApplicationSettingsMonitor.h"

#include "common/AppSettings.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

namespace {
// The watched values, read through one handle on the store.
struct StoredValues
{
    QString language;
    QString appearance;
    QString shortcutProfile;
    bool disclosureCompleted;
    bool sharesCrashReports;
    bool sharesAnonymousAnalytics;
};

StoredValues storedValues()
{
    // A fresh handle re-reads the file, so another process's write shows too.
    const auto settings = SettingsStore::open();
    return {AppSettings::storedLanguage(*settings),
            settings->value(QStringLiteral("appAppearance"), QStringLiteral("dark")).toString(),
            settings->value(QStringLiteral("reviewShortcutProfile"), QStringLiteral("tessaro"))
                .toString(),
            settings->value(QStringLiteral("observabilityDisclosureCompleted"), false).toBool(),
            settings->value(QStringLiteral("shareCrashReports"), true).toBool(),
            settings->value(QStringLiteral("shareAnonymousAnalytics"), true).toBool()};
}
} // namespace

ApplicationSettingsMonitor::ApplicationSettingsMonitor(QObject *parent)
    : QObject(parent), m_watcher(new QFileSystemWatcher(this)),
      m_settingsFile(SettingsStore::open()->fileName())
{
    // The first values are taken without any signal, so the signals report only later changes.
    const StoredValues values = storedValues();
    m_language = values.language;
    m_appearance = values.appearance;
    m_shortcutProfile = values.shortcutProfile;
    m_disclosureCompleted = values.disclosureCompleted;
    m_sharesCrashReports = values.sharesCrashReports;
    m_sharesAnonymousAnalytics = values.sharesAnonymousAnalytics;
    // File and folder notifications both go to the same coalescing slot.
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this,
            &ApplicationSettingsMonitor::fileSystemChanged);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this,
            &ApplicationSettingsMonitor::fileSystemChanged);
    watch();
}

void ApplicationSettingsMonitor::watch()
{
    // Every path is dropped and added again on each call, because QFileSystemWatcher stops
    // watching a file once it is removed or replaced. A file that has appeared since the last call
    // is picked up here too.
    const QStringList watched = m_watcher->files() + m_watcher->directories();
    // removePaths warns when given an empty list, so it is called only when something is being
    // watched.
    if (!watched.isEmpty())
        m_watcher->removePaths(watched);
    if (QFileInfo::exists(m_settingsFile))
        m_watcher->addPath(m_settingsFile);
    // The folder of the file, or the nearest folder above it that exists, so the
    // file's first appearance is noticed too.
    QString folder = QFileInfo(m_settingsFile).absolutePath();
    // Example: for ~/.config/app/settings.conf with no app folder yet, ~/.config/app is not a
    // folder, so ~/.config is watched instead. The root check ends the loop when no folder above
    // exists.
    while (!QFileInfo(folder).isDir() && !QDir(folder).isRoot())
        folder = QFileInfo(folder).absolutePath();
    m_watcher->addPath(folder);
}

void ApplicationSettingsMonitor::fileSystemChanged()
{
    // One save touches the file and its folder several times: read once after them.
    if (m_checkPending)
        return;
    m_checkPending = true;
    // The flag drops any further notifications until this task runs in a later event-loop pass.
    // Because the timer has this object as its context, it is skipped if the monitor is destroyed
    // first.
    QTimer::singleShot(0, this, [this] {
        m_checkPending = false;
        // The watch is re-armed before reading, so a write that lands during check() still raises
        // a new notification.
        watch();
        check();
    });
}

void ApplicationSettingsMonitor::check()
{
    const auto [language, appearance, shortcutProfile, disclosureCompleted, sharesCrashReports,
                sharesAnonymousAnalytics] = storedValues();
    if (language != m_language) {
        m_language = language;
        Q_EMIT languageChanged(language);
    }
    if (appearance != m_appearance) {
        m_appearance = appearance;
        Q_EMIT appearanceChanged(appearance);
    }
    if (shortcutProfile != m_shortcutProfile) {
        m_shortcutProfile = shortcutProfile;
        Q_EMIT shortcutProfileChanged(shortcutProfile);
    }
    if (disclosureCompleted != m_disclosureCompleted) {
        m_disclosureCompleted = disclosureCompleted;
        Q_EMIT disclosureCompletedChanged(disclosureCompleted);
    }
    // Both sharing flags are copied together under one signal, even when only one of them changed.
    if (sharesCrashReports != m_sharesCrashReports ||
        sharesAnonymousAnalytics != m_sharesAnonymousAnalytics) {
        m_sharesCrashReports = sharesCrashReports;
        m_sharesAnonymousAnalytics = sharesAnonymousAnalytics;
        Q_EMIT sharingChanged();
    }
}
