#include "shell/ApplicationSettingsMonitor.h"

#include "platform/SettingsStore.h"

#include <QTimer>

namespace {
QString storedLanguage()
{
    return SettingsStore::open()
        ->value(QStringLiteral("appLanguage"), QStringLiteral("system"))
        .toString();
}
QString storedAppearance()
{
    return SettingsStore::open()
        ->value(QStringLiteral("appAppearance"), QStringLiteral("dark"))
        .toString();
}
} // namespace

ApplicationSettingsMonitor::ApplicationSettingsMonitor(int intervalMilliseconds, QObject *parent)
    : QObject(parent), m_timer(new QTimer(this)), m_language(storedLanguage()),
      m_appearance(storedAppearance())
{
    m_timer->setInterval(intervalMilliseconds);
    connect(m_timer, &QTimer::timeout, this, &ApplicationSettingsMonitor::check);
    if (intervalMilliseconds > 0)
        m_timer->start();
}

void ApplicationSettingsMonitor::check()
{
    // A fresh handle re-reads the file, so another process's write shows too.
    const QString language = storedLanguage();
    const QString appearance = storedAppearance();
    if (language != m_language) {
        m_language = language;
        Q_EMIT languageChanged(language);
    }
    if (appearance != m_appearance) {
        m_appearance = appearance;
        Q_EMIT appearanceChanged(appearance);
    }
}
