/*
 * Wraps a MainWindow that owns the workspace it is given, keeping a plain pointer to that
 * workspace and a guarded pointer to the window, which goes null once the window is deleted.
 */
#include "support/StoreWindow.h"

#include "analysis/AnalysisStorage.h"
#include "shell/MainWindowController.h"
#include "storage/AnalysisStorageChoiceSheet.h"

#include <QPushButton>
#include <QtTest>

StoreWindow::StoreWindow(std::unique_ptr<StoreMainWindowWorkspace> workspace, QSize size)
    : m_workspace(workspace.get())
{
    m_window = new MainWindow(std::move(workspace), QStringLiteral("english"));
    if (size.isValid())
        m_window->resize(size);
    m_window->show();
}

StoreWindow::~StoreWindow()
{
    if (m_window)
        m_window->close();
    // The closed window deletes itself later; that happens here, before the test's settings and
    // folders go.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void StoreWindow::analyse(const QString &folder)
{
    m_window->controller()->dropDirectory(folder);
    // Waits for the storage choice sheet; on timeout the check fails and returns from this
    // function.
    QTRY_VERIFY(m_window->storageChoiceSheet());
    m_window->storageChoiceSheet()->setSelectedMode(AnalysisStorageMode::portable);
    m_window->storageChoiceSheet()->choiceButtons().first()->click();
}
