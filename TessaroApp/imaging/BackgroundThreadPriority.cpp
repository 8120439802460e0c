#include "imaging/BackgroundThreadPriority.h"

#include <algorithm>
#include <cerrno>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace BackgroundThreadPriority {

namespace {

constexpr int lowestPriority = 19;

int nicenessOf(id_t thread)
{
    // -1 is also a valid nice value: only errno tells a failure apart.
    errno = 0;
    const int niceness = getpriority(PRIO_PROCESS, thread);
    return errno == 0 ? niceness : 0;
}

id_t currentThread()
{
    return id_t(syscall(SYS_gettid));
}

int currentThreadNiceness()
{
    return nicenessOf(currentThread());
}

int mainThreadNiceness()
{
    // The main thread's id is the process's.
    return nicenessOf(id_t(getpid()));
}

} // namespace

bool lowerCurrentThread(int steps)
{
    const int wanted = std::min(lowestPriority, mainThreadNiceness() + steps);
    if (currentThreadNiceness() >= wanted)
        return true;
    return setpriority(PRIO_PROCESS, currentThread(), wanted) == 0;
}

} // namespace BackgroundThreadPriority
