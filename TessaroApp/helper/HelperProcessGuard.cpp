#include "helper/HelperProcessGuard.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace HelperProcessGuard {

namespace {

std::atomic<bool> g_stop{false};
pid_t g_parent = 0;

void onSignal(int)
{
    g_stop.store(true);
}

} // namespace

void install()
{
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
        g_stop.store(true);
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
    g_stop.store(true);
}

bool parentGone()
{
    return ::getppid() != g_parent;
}

} // namespace HelperProcessGuard

OutputFolderLock::~OutputFolderLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

int OutputFolderLock::acquire(const QString &folder)
{
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return error;
    }
    m_fd = fd;
    return 0;
}
