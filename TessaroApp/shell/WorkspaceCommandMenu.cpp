/*
 * Builds the File menu's open and export actions once, parented to this object, and routes their
 * triggers through whatever WorkspaceCommandActions the window last handed over. setActions swaps
 * the callbacks and recomputes export's enabled state. refresh also sets both titles again through
 * the localization lookup.
 */
#include "shell/WorkspaceCommandMenu.h"

#include "common/TessaroLocalization.h"
#include "shell/MenuActionCall.h"

#include <QAction>
#include <QMenu>

WorkspaceCommandMenu::WorkspaceCommandMenu(QObject *parent) : QObject(parent)
{
    m_open = new QAction(this);
    m_open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    connect(m_open, &QAction::triggered, this, [this] {
        // With no actions set, or an empty callback, the command does nothing.
        if (m_actions && m_actions->openPhotoFolder)
            callCopy(m_actions->openPhotoFolder);
    });
    m_export = new QAction(this);
    m_export->setShortcut(QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_E));
    connect(m_export, &QAction::triggered, this, [this] {
        // canExport is checked again at trigger time, so a shortcut that fires while export is
        // disabled still does nothing.
        if (m_actions && m_actions->canExport && m_actions->exportSelection)
            callCopy(m_actions->exportSelection);
    });
    refresh();
}

void WorkspaceCommandMenu::addTo(QMenu *fileMenu) const
{
    fileMenu->addAction(m_open);
    fileMenu->addAction(m_export);
}

void WorkspaceCommandMenu::setActions(std::optional<WorkspaceCommandActions> actions)
{
    // Handed over on every change of the window: the titles stay as they are.
    m_actions = std::move(actions);
    // Export is enabled only when actions are present and canExport is true; no actions means
    // disabled.
    m_export->setEnabled(m_actions && m_actions->canExport);
}

void WorkspaceCommandMenu::retranslate()
{
    refresh();
}

void WorkspaceCommandMenu::refresh()
{
    m_open->setText(TessaroLocalization::string(QStringLiteral("Open Photo Folder…")));
    m_export->setText(TessaroLocalization::string(QStringLiteral("Export Selection…")));
    m_export->setEnabled(m_actions && m_actions->canExport);
}
