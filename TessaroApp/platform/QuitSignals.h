#pragma once

#include <QObject>

class QSocketNotifier;

// Turns the signals that ask the process to end (SIGTERM from the desktop session, systemd or
// kill; SIGINT from a terminal's Ctrl+C; SIGHUP when the terminal or session goes) into a
// signal on the main thread, so they end the application the way its own Quit does: orderly,
// with everything the user was told is kept written first. The handler only writes one byte to
// a pipe and then gives the three signals back to their default action, so a second signal
// ends the process at once, as a user who presses Ctrl+C twice expects.
//
// One per process, created on the main thread after the application object; destroying it
// restores the default actions.
class QuitSignals final : public QObject
{
    Q_OBJECT

public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

    // The signals could not be handled (no pipe): they end the process as before.
    bool isInstalled() const { return m_notifier != nullptr; }

Q_SIGNALS:
    // The first of the signals arrived: `signalNumber` asks the process to end.
    void quitRequested(int signalNumber);

private:
    void readSignal();

    QSocketNotifier *m_notifier = nullptr;
};
