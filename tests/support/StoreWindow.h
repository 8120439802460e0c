#pragma once

#include "shell/MainWindow.h"
#include "shell/StoreMainWindowWorkspace.h"

#include <QPointer>

#include <memory>

// A shown main window over a real workspace store, of `size` when given. The window is closed
// and deleted when this ends, unless it was closed before.
class StoreWindow
{
public:
    explicit StoreWindow(std::unique_ptr<StoreMainWindowWorkspace> workspace, QSize size = {});
    ~StoreWindow();
    StoreWindow(const StoreWindow &) = delete;
    StoreWindow &operator=(const StoreWindow &) = delete;

    // Null once the window has closed.
    MainWindow *window() const { return m_window; }
    // The window's workspace and its store, while the window is open.
    StoreMainWindowWorkspace &workspace() const { return *m_workspace; }
    ReviewWorkspaceStore &store() const { return m_workspace->store(); }

    // Drops the folder and starts its analysis, kept with the folder.
    void analyse(const QString &folder);

private:
    StoreMainWindowWorkspace *m_workspace = nullptr;
    QPointer<MainWindow> m_window;
};
