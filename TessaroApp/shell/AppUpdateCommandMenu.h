#pragma once

#include <QObject>
#include <QPointer>

class AppUpdateController;
class QAction;
class QMenu;
class QMenuBar;

// "Check for Updates…" in the Help menu, only for a build updated through the feed: builds
// updated by the package manager, local builds and builds with an invalid update configuration
// show no update item. Enabled while the controller can check; no shortcut.
class AppUpdateCommandMenu : public QObject
{
    Q_OBJECT
public:
    explicit AppUpdateCommandMenu(AppUpdateController *controller, QObject *parent = nullptr);

    // Adds the Help menu with the command to `menuBar`; does nothing for other builds.
    void addTo(QMenuBar *menuBar);
    // The command, or none for a build that is not updated through the feed.
    QAction *checkForUpdatesAction() const { return m_checkForUpdates; }
    // Looks the titles up again, after the interface language changed.
    void retranslate();

private:
    QAction *m_checkForUpdates = nullptr;
    QPointer<QMenu> m_helpMenu;
};
