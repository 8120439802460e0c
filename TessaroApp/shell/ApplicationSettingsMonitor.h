#pragma once

#include <QObject>
#include <QString>

class QFileSystemWatcher;

// Notices changes of the settings that every open window follows at once,
// "appLanguage", "appAppearance", "reviewShortcutProfile" and "observabilityDisclosureCompleted",
// and of the two sharing settings "shareCrashReports" and "shareAnonymousAnalytics", whoever
// wrote them (the settings window, another process or an editor of the file). It watches the
// settings file, and the folder that holds it (settings are saved by replacing the file, and a
// fresh user has no file yet), and reads the values again after each change; check() reads at once.
class ApplicationSettingsMonitor : public QObject
{
    Q_OBJECT
public:
    explicit ApplicationSettingsMonitor(QObject *parent = nullptr);

    // The raw stored texts ("system" and "dark" while absent).
    QString languageRawValue() const { return m_language; }
    QString appearanceRawValue() const { return m_appearance; }
    // "tessaro" while absent.
    QString shortcutProfileRawValue() const { return m_shortcutProfile; }
    bool isDisclosureCompleted() const { return m_disclosureCompleted; }
    // Each on while absent.
    bool sharesCrashReports() const { return m_sharesCrashReports; }
    bool sharesAnonymousAnalytics() const { return m_sharesAnonymousAnalytics; }

    void check();

Q_SIGNALS:
    void languageChanged(const QString &rawValue);
    void appearanceChanged(const QString &rawValue);
    void shortcutProfileChanged(const QString &rawValue);
    void disclosureCompletedChanged(bool completed);
    // Either sharing setting changed: the diagnostics clients are switched to match.
    void sharingChanged();

private:
    void watch();
    void fileSystemChanged();

    QFileSystemWatcher *m_watcher;
    QString m_settingsFile;
    bool m_checkPending = false;
    QString m_language;
    QString m_appearance;
    QString m_shortcutProfile;
    bool m_disclosureCompleted;
    bool m_sharesCrashReports;
    bool m_sharesAnonymousAnalytics;
};
