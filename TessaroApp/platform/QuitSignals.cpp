#include "platform/QuitSignals.h"

#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::array quitSignals{SIGTERM, SIGINT, SIGHUP};

// The pipe's ends; the handler writes the signal's number into the second.
std::atomic<int> readEnd{-1};
std::atomic<int> writeEnd{-1};

void restoreDefaults()
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int number : quitSignals)
        ::sigaction(number, &action, nullptr);
}

// Only async-signal-safe calls: write(2) and sigaction(2).
void handleQuitSignal(int number)
{
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    const int fd = writeEnd.load();
    if (fd >= 0) {
        // A full pipe already holds a request to quit.
        const ssize_t written = ::write(fd, &byte, 1);
        static_cast<void>(written);
    }
    restoreDefaults();
    errno = savedErrno;
}

} // namespace

QuitSignals::QuitSignals(QObject *parent) : QObject(parent)
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    readEnd.store(ends[0]);
    writeEnd.store(ends[1]);
    m_notifier = new QSocketNotifier(ends[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &QuitSignals::readSignal);

    struct sigaction action = {};
    action.sa_handler = &handleQuitSignal;
    sigemptyset(&action.sa_mask);
    for (const int number : quitSignals)
        sigaddset(&action.sa_mask, number);
    // A slow system call interrupted by the signal goes on.
    action.sa_flags = SA_RESTART;
    for (const int number : quitSignals)
        ::sigaction(number, &action, nullptr);
}

QuitSignals::~QuitSignals()
{
    if (!m_notifier)
        return;
    restoreDefaults();
    ::close(writeEnd.exchange(-1));
    ::close(readEnd.exchange(-1));
}

void QuitSignals::readSignal()
{
    unsigned char byte = 0;
    if (::read(readEnd.load(), &byte, 1) == 1)
        Q_EMIT quitRequested(int(byte));
}
