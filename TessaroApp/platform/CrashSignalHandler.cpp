#include "platform/CrashSignalHandler.h"

#include <QFile>

#include <array>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace CrashSignalHandler {

namespace {

constexpr std::array<int, 6> handledSignals{SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGTRAP};
constexpr int maximumFrames = 128;
// Large enough for backtrace() and the formatting below even when the stack overflowed.
constexpr size_t alternateStackSize = 64 * 1024;

// Only ever written outside the handler; the handler reads them.
volatile sig_atomic_t spoolDescriptor = -1;
std::array<struct sigaction, handledSignals.size()> previousActions{};
void *alternateStackMemory = nullptr;
stack_t previousAlternateStack{};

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
    const int descriptor = spoolDescriptor;
    // A second fatal signal while writing (or in another thread) must not write again.
    spoolDescriptor = -1;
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
    // SA_RESETHAND put the default action back: raising again ends the process with this
    // signal, as it would have ended without us.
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

    alternateStackMemory = std::malloc(alternateStackSize);
    stack_t stack{};
    stack.ss_sp = alternateStackMemory;
    stack.ss_size = alternateStackSize;
    ::sigaltstack(&stack, &previousAlternateStack);

    struct sigaction action
    {};
    action.sa_sigaction = &handle;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    spoolDescriptor = descriptor;
    for (size_t i = 0; i < handledSignals.size(); ++i)
        ::sigaction(handledSignals[i], &action, &previousActions[i]);
    return true;
}

void uninstall()
{
    if (!alternateStackMemory)
        return;
    for (size_t i = 0; i < handledSignals.size(); ++i)
        ::sigaction(handledSignals[i], &previousActions[i], nullptr);
    const int descriptor = spoolDescriptor;
    spoolDescriptor = -1;
    if (descriptor >= 0)
        ::close(descriptor);
    ::sigaltstack(&previousAlternateStack, nullptr);
    std::free(alternateStackMemory);
    alternateStackMemory = nullptr;
}

bool isInstalled()
{
    return alternateStackMemory != nullptr;
}

} // namespace CrashSignalHandler
