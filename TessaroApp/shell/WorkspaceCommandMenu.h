#pragma once

#include <QObject>

#include <functional>
#include <optional>

class QAction;
class QMenu;

// What a main window offers the File menu.
struct WorkspaceCommandActions
{
    // The workspace holds photos and no copy export runs.
    bool canExport = false;
    std::function<void()> openPhotoFolder;
    std::function<void()> exportSelection;
};

// The File menu's two commands, "Open Photo Folder…" (Ctrl+O) and
// "Export Selection…" (Shift+Ctrl+E), which take the place of the new, save
// and print items. Opening stays enabled (it does nothing without a window);
// exporting needs a window whose workspace can export.
class WorkspaceCommandMenu : public QObject
{
    Q_OBJECT
public:
    explicit WorkspaceCommandMenu(QObject *parent = nullptr);

    QAction *openPhotoFolderAction() const { return m_open; }
    QAction *exportSelectionAction() const { return m_export; }
    // Adds both commands to a File menu, in their order.
    void addTo(QMenu *fileMenu) const;

    void setActions(std::optional<WorkspaceCommandActions> actions);
    // Looks both titles up again, after the interface language changed.
    void retranslate();

private:
    void refresh();

    std::optional<WorkspaceCommandActions> m_actions;
    QAction *m_open = nullptr;
    QAction *m_export = nullptr;
};
