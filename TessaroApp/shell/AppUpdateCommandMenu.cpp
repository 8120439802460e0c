/*
 * Offers a Check for Updates action tied to an AppUpdateController, and only when the controller's
 * build is feed-managed; for other builds the object holds no action, and addTo and retranslate do
 * nothing. The action's enabled state follows canCheckForUpdatesChanged, and triggering it asks
 * the controller for a check, which the controller still guards itself.
 */
#include "shell/AppUpdateCommandMenu.h"

#include "common/TessaroLocalization.h"
#include "shell/AppUpdateController.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

AppUpdateCommandMenu::AppUpdateCommandMenu(AppUpdateController *controller, QObject *parent)
    : QObject(parent)
{
    // Other builds return here with m_checkForUpdates null, the state every other method tests.
    if (controller->availability() != AppUpdateAvailability::feedManaged)
        return;
    m_checkForUpdates = new QAction(this);
    m_checkForUpdates->setObjectName(QStringLiteral("brinvale.menu-check-for-updates"));
    m_checkForUpdates->setMenuRole(QAction::ApplicationSpecificRole);
    m_checkForUpdates->setEnabled(controller->canCheckForUpdates());
    connect(controller, &AppUpdateController::canCheckForUpdatesChanged, m_checkForUpdates,
            &QAction::setEnabled);
    connect(m_checkForUpdates, &QAction::triggered, controller,
            [controller] { controller->checkForUpdates(); });
    retranslate();
}

void AppUpdateCommandMenu::addTo(QMenuBar *menuBar)
{
    if (!m_checkForUpdates)
        return;
    // Created with an empty title, which retranslate below replaces with the localized one; the
    // menu bar owns the menu, and the QPointer becomes null if it is deleted.
    m_helpMenu = menuBar->addMenu(QString());
    m_helpMenu->setObjectName(QStringLiteral("brinvale.menu-help"));
    m_helpMenu->addAction(m_checkForUpdates);
    retranslate();
}

void AppUpdateCommandMenu::retranslate()
{
    if (m_checkForUpdates)
        m_checkForUpdates->setText(
            TessaroLocalization::string(QStringLiteral("Check for Updates…")));
    if (m_helpMenu)
        m_helpMenu->setTitle(TessaroLocalization::string(QStringLiteral("&Help")));
}
