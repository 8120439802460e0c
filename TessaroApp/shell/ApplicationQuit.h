#pragma once

#include <QObject>

class QApplication;
class QuitSignals;

// Every way the application is asked to end takes the same way out: the Quit command, closing
// the last window, SIGTERM, SIGINT or SIGHUP (what the desktop session, systemd, a terminal send),
// the desktop session's own quit, and a window's native window destroyed by another program
// (which closes that window). Each closes every window; a main window that is still
// writing decisions leaves the screen at once and closes once they are on disk, and the
// application ends after the last one. Whatever else ends the event loop, nothing accepted is
// lost: the application's last moment (aboutToQuit), like the session's request to commit its
// data, waits for the decisions. A second quit signal ends the process at once (QuitSignals).
class ApplicationQuit final : public QObject
{
    Q_OBJECT

public:
    // Installs on the running application; one per process.
    explicit ApplicationQuit(QApplication &application);
    ~ApplicationQuit() override;

    // Closes every window, as described above.
    static void quit();
    // A main window closed after waiting for its decisions: the application ends when no
    // window that keeps it running is left on screen.
    static void mainWindowClosedAfterSaving();
    // Blocks until every main window's accepted decisions are on disk (or refused).
    static void finishSavingDecisions();
    // The process's last step, once the application object is gone: ends it with `status`,
    // through the static destructors as a return from main would, or, while a photo read
    // quitting left behind still runs (PhotoReadPools), at once without them, since they would
    // unload the image libraries under that read. Everything of the user's was written while
    // the application object went.
    [[noreturn]] static void endProcess(int status);

private:
    QuitSignals *m_signals;
};
