#pragma once

#include <QObject>
#include <QString>

class QTimer;

// Notices changes of the two settings that every open window follows at once,
// "appLanguage" and "appAppearance", whoever wrote them (the settings window
// or another process). It reads the settings store on a short timer; check()
// reads at once.
class ApplicationSettingsMonitor : public QObject
{
    Q_OBJECT
public:
    explicit ApplicationSettingsMonitor(int intervalMilliseconds = 400, QObject *parent = nullptr);

    // The raw stored texts ("system" and "dark" while absent).
    QString languageRawValue() const { return m_language; }
    QString appearanceRawValue() const { return m_appearance; }

    void check();

Q_SIGNALS:
    void languageChanged(const QString &rawValue);
    void appearanceChanged(const QString &rawValue);

private:
    QTimer *m_timer;
    QString m_language;
    QString m_appearance;
};
