#include "helper/HelperProcessGuard.h"

#include "helper/OwnedFolder.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <semaphore.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <thread>
#include <unistd.h>

namespace HelperProcessGuard {

namespace {

std::atomic<bool> g_stop{false};
pid_t g_parent = 0;
// Posted on every stop request; sem_post is safe in a signal handler.
sem_t g_stopPosted;

void raiseStop()
{
    g_stop.store(true);
    ::sem_post(&g_stopPosted);
}

void onSignal(int)
{
    const int savedErrno = errno;
    raiseStop();
    errno = savedErrno;
}

} // namespace

void install()
{
    ::sem_init(&g_stopPosted, 0, 0);
    g_parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);

    struct sigaction action
    {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
    struct sigaction ignore
    {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ::sigaction(SIGPIPE, &ignore, nullptr);

    // The parent may have died between our start and the request above, in
    // which case no signal will ever come.
    if (parentGone())
        raiseStop();
}

const std::atomic<bool> &stopFlag()
{
    return g_stop;
}

bool stopRequested()
{
    return g_stop.load(std::memory_order_relaxed);
}

void requestStop()
{
    raiseStop();
}

bool parentGone()
{
    return ::getppid() != g_parent;
}

void armStopDeadline(std::chrono::milliseconds grace)
{
    std::thread([grace] {
        while (::sem_wait(&g_stopPosted) != 0) {
            // Interrupted by the very signal that asks for the stop: look again.
        }
        std::this_thread::sleep_for(grace);
        ::_exit(stoppedExitStatus);
    }).detach();
}

int takeEventOutput()
{
    const int events = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
    if (events < 0)
        return -1;
    if (::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        // No standard error to send it to: what libraries print goes nowhere.
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            ::dup2(null, STDOUT_FILENO);
            ::close(null);
        }
    }
    return events;
}

} // namespace HelperProcessGuard

OutputFolderLock::~OutputFolderLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

OutputFolderLock::Outcome OutputFolderLock::acquire(const QString &folder,
                                                    const QString &photoFolder, QString *error)
{
    const std::optional<OwnedFolder> opened = OwnedFolder::open(folder, photoFolder, error);
    if (!opened)
        return Outcome::folderRefused;
    const bool locked = ::flock(opened->descriptor(), LOCK_EX | LOCK_NB) == 0;
    // The lock belongs to the folder's opening, which this copy keeps open.
    if (locked && (m_fd = ::fcntl(opened->descriptor(), F_DUPFD_CLOEXEC, 0)) >= 0)
        return Outcome::held;
    if (!locked && errno == EWOULDBLOCK) {
        *error = QStringLiteral("another tessaro is already writing to %1").arg(folder);
        return Outcome::heldElsewhere;
    }
    *error = QStringLiteral("cannot lock the output folder %1: %2")
                 .arg(folder, QString::fromLocal8Bit(std::strerror(errno)));
    return Outcome::failed;
}
