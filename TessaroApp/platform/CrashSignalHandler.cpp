#include "platform/CrashSignalHandler.h"

#include <QFile>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace CrashSignalHandler {

namespace {

constexpr std::array<int, 6> handledSignals{SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP};
constexpr int maximumFrames = 128;
// Large enough for backtrace() and the formatting below even when the stack overflowed.
constexpr size_t alternateStackSize = 64 * 1024;

// Set outside the handler; the first crashing thread takes it with an atomic exchange, so no
// other thread can write into the spool after it.
std::atomic<int> spoolDescriptor{-1};
// The thread that is writing the report, 0 while none is.
std::atomic<long> crashingThread{0};
std::atomic<bool> installed{false};
std::array<struct sigaction, handledSignals.size()> previousActions{};

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<long>::is_always_lock_free,
              "the signal handler may only use lock-free atomics");

// The alternate stack of one thread, unmapped when the thread ends.
class ThreadAlternateStack
{
public:
    ThreadAlternateStack()
    {
        void *memory = ::mmap(nullptr, alternateStackSize, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
        if (memory == MAP_FAILED)
            return;
        stack_t stack{};
        stack.ss_sp = memory;
        stack.ss_size = alternateStackSize;
        if (::sigaltstack(&stack, nullptr) != 0) {
            ::munmap(memory, alternateStackSize);
            return;
        }
        m_memory = memory;
    }
    ~ThreadAlternateStack()
    {
        if (!m_memory)
            return;
        stack_t disabled{};
        disabled.ss_flags = SS_DISABLE;
        ::sigaltstack(&disabled, nullptr);
        ::munmap(m_memory, alternateStackSize);
    }
    ThreadAlternateStack(const ThreadAlternateStack &) = delete;
    ThreadAlternateStack &operator=(const ThreadAlternateStack &) = delete;

    bool isReady() const { return m_memory != nullptr; }

private:
    void *m_memory = nullptr;
};

// Async-signal-safe: no allocation, no locale, no stdio.
size_t formatHex(char *out, const char *prefix, uintptr_t value)
{
    size_t length = 0;
    while (*prefix)
        out[length++] = *prefix++;
    char digits[2 * sizeof value];
    size_t count = 0;
    do {
        digits[count++] = "0123456789abcdef"[value & 0xf];
        value >>= 4;
    } while (value != 0);
    while (count > 0)
        out[length++] = digits[--count];
    out[length++] = '\n';
    return length;
}

size_t formatDecimal(char *out, const char *prefix, int value)
{
    size_t length = 0;
    while (*prefix)
        out[length++] = *prefix++;
    char digits[12];
    size_t count = 0;
    unsigned magnitude = value < 0 ? 0u - unsigned(value) : unsigned(value);
    do {
        digits[count++] = char('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    while (count > 0)
        out[length++] = digits[--count];
    out[length++] = '\n';
    return length;
}

void writeAll(int descriptor, const char *data, size_t length)
{
    while (length > 0) {
        const ssize_t written = ::write(descriptor, data, length);
        if (written <= 0)
            return;
        data += written;
        length -= size_t(written);
    }
}

void handle(int signalNumber, siginfo_t *, void *)
{
    const long self = ::syscall(SYS_gettid);
    long expected = 0;
    if (!crashingThread.compare_exchange_strong(expected, self)) {
        if (expected == self) {
            // A fault while writing the report: end the process with it at once.
            ::signal(signalNumber, SIG_DFL);
            ::raise(signalNumber);
            return;
        }
        // Another thread crashed first and is writing the report; the process ends with its
        // signal. Waiting here keeps this thread from ending it sooner with another one.
        for (;;)
            ::pause();
    }
    const int descriptor = spoolDescriptor.exchange(-1);
    if (descriptor >= 0) {
        char line[64];
        writeAll(descriptor, line, formatDecimal(line, "signal ", signalNumber));
        void *frames[maximumFrames];
        const int count = ::backtrace(frames, maximumFrames);
        for (int i = 0; i < count; ++i)
            writeAll(descriptor, line,
                     formatHex(line, "frame ", reinterpret_cast<uintptr_t>(frames[i])));
        writeAll(descriptor, "end\n", 4);
        ::fsync(descriptor);
        ::close(descriptor);
    }
    // With the default action back, raising again ends the process with this signal, as it
    // would have ended without us.
    ::signal(signalNumber, SIG_DFL);
    ::raise(signalNumber);
}

// The executable mappings of this process, in the spool's module lines.
QByteArray moduleMap()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QByteArray lines;
    // /proc files report no size, so readAll() is the way to read them whole.
    for (const QByteArray &line : maps.readAll().split('\n')) {
        // "start-end perms offset dev inode path": the path may hold spaces, so it is the rest
        // of the line after the fifth field.
        qsizetype position = 0;
        QList<QByteArray> fields;
        for (int field = 0; field < 5; ++field) {
            while (position < line.size() && line.at(position) == ' ')
                ++position;
            const qsizetype start = position;
            while (position < line.size() && line.at(position) != ' ')
                ++position;
            fields.append(line.mid(start, position - start));
        }
        const QByteArray path = line.mid(position).trimmed();
        if (fields[1].size() < 3 || fields[1].at(2) != 'x' || !path.startsWith('/'))
            continue;
        const QList<QByteArray> range = fields[0].split('-');
        lines +=
            "module " + range.value(0) + ' ' + range.value(1) + ' ' + fields[2] + ' ' + path + '\n';
    }
    return lines;
}

} // namespace

bool installThreadAlternateStack()
{
    // Made on the thread's first call and gone with the thread.
    thread_local ThreadAlternateStack stack;
    return stack.isReady();
}

bool install(const QString &spoolPath)
{
    uninstall();
    const int descriptor = ::open(QFile::encodeName(spoolPath).constData(),
                                  O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return false;
    const QByteArray modules = moduleMap();
    writeAll(descriptor, modules.constData(), size_t(modules.size()));

    // backtrace() loads the unwinder on its first call, which allocates: do that now, not in
    // the handler.
    void *warmUp[1];
    ::backtrace(warmUp, 1);

    installThreadAlternateStack();

    struct sigaction action
    {};
    action.sa_sigaction = &handle;
    // Not SA_RESETHAND: a second thread faulting with the same signal while the first writes
    // would meet the default action and end the process in the middle of the report.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    spoolDescriptor.store(descriptor);
    for (size_t i = 0; i < handledSignals.size(); ++i)
        ::sigaction(handledSignals[i], &action, &previousActions[i]);
    installed.store(true);
    return true;
}

void uninstall()
{
    if (!installed.exchange(false))
        return;
    for (size_t i = 0; i < handledSignals.size(); ++i)
        ::sigaction(handledSignals[i], &previousActions[i], nullptr);
    const int descriptor = spoolDescriptor.exchange(-1);
    if (descriptor >= 0)
        ::close(descriptor);
}

bool isInstalled()
{
    return installed.load();
}

} // namespace CrashSignalHandler
