/*
 * Runs a piece of work in a forked child whose data-segment limit is its current usage plus an
 * allowance. The parent reports success only on exit code 0.
 */
#include "MemoryBound.h"

#include <QFile>

#include <new>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace MemoryBound {

namespace {

// The process's data segment now (VmData), in bytes; -1 when unknown.
qint64 dataBytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmData:"))
            return line.mid(7).trimmed().split(' ').value(0).toLongLong() * 1024;
    }
    return -1;
}

} // namespace

bool runsWithin(qint64 bytes, const std::function<bool()> &work)
{
    const pid_t child = ::fork();
    if (child < 0)
        return false;
    if (child == 0) {
        const qint64 now = dataBytes();
        if (now < 0)
            ::_exit(4);
        // Soft and hard limits are both set to the usage at fork time plus the allowance.
        const rlimit limit{rlim_t(now + bytes), rlim_t(now + bytes)};
        if (::setrlimit(RLIMIT_DATA, &limit) != 0)
            ::_exit(5);
        int code = 1;
        try {
            // The child's exit codes 1, 3, 4 and 5 all make runsWithin return false.
            code = work() ? 0 : 1;
        } catch (const std::bad_alloc &) {
            code = 3;
        }
        ::_exit(code);
    }
    int status = 0;
    // Retries until waitpid succeeds, e.g. after an interrupting signal.
    while (::waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace MemoryBound
