#include "shell/ApplicationQuit.h"

#include "imaging/PhotoReadPools.h"
#include "platform/QuitSignals.h"
#include "platform/WindowDestroyedWatcher.h"
#include "shell/MainWindow.h"
#include "shell/MainWindowWorkspace.h"

#include <QApplication>
#include <QPointer>
#include <QSessionManager>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace {

QList<MainWindow *> mainWindows()
{
    QList<MainWindow *> windows;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<MainWindow *>(widget))
            windows.append(window);
    }
    return windows;
}

// A window on screen that keeps the application running once the others are closed.
bool keepsRunning(const QWidget *widget)
{
    return widget->isVisible() && widget->testAttribute(Qt::WA_QuitOnClose) &&
           !widget->parentWidget();
}

} // namespace

ApplicationQuit::ApplicationQuit(QApplication &application)
    : QObject(&application), m_signals(new QuitSignals(this))
{
    connect(m_signals, &QuitSignals::quitRequested, this, [](int signalNumber) {
        std::fprintf(stderr, "Brinvale: quitting on signal %d\n", signalNumber);
        quit();
    });
    // Logging out: the session manager may end the process right after this returns, so the
    // decisions are written now rather than after the windows have closed.
    connect(&application, &QGuiApplication::commitDataRequest, this,
            [](QSessionManager &) { finishSavingDecisions(); });
    connect(&application, &QCoreApplication::aboutToQuit, this, &finishSavingDecisions);
    // A window whose native window another program destroyed is on no screen any more: it is
    // closed as if its user had closed it, so its decisions are written and, when it was the
    // last, the application ends rather than running on with no window.
    connect(new WindowDestroyedWatcher(this), &WindowDestroyedWatcher::destroyedFromOutside, this,
            [](QWindow *window) {
                for (QWidget *widget : QApplication::topLevelWidgets()) {
                    if (widget->windowHandle() != window || !widget->isVisible())
                        continue;
                    std::fprintf(stderr, "Brinvale: a window was destroyed from outside; "
                                         "closing it\n");
                    widget->close();
                }
            });
}

ApplicationQuit::~ApplicationQuit() = default;

void ApplicationQuit::quit()
{
    // Unlike QApplication::closeAllWindows, a window that waits for its decisions does not
    // keep the others open.
    for (const QPointer<QWidget> widget : QApplication::topLevelWidgets()) {
        if (widget && widget->isVisible() && !widget->parentWidget())
            widget->close();
    }
    mainWindowClosedAfterSaving();
}

void ApplicationQuit::mainWindowClosedAfterSaving()
{
    const QList<QWidget *> widgets = QApplication::topLevelWidgets();
    const bool waiting = std::any_of(widgets.begin(), widgets.end(), [](const QWidget *widget) {
        const auto *window = qobject_cast<const MainWindow *>(widget);
        return keepsRunning(widget) || (window && window->isClosingWhenSaved());
    });
    if (!waiting && QApplication::quitOnLastWindowClosed())
        QCoreApplication::quit();
}

void ApplicationQuit::finishSavingDecisions()
{
    for (MainWindow *window : mainWindows())
        window->workspace()->finishSavingDecisions();
}

void ApplicationQuit::endProcess(int status)
{
    if (PhotoReadPools::anyRunning()) {
        std::fflush(nullptr);
        ::_exit(status);
    }
    std::exit(status);
}
