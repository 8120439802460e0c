/*
 * Parses the spool line by line: "module" lines give an address range, a file offset and a path, a
 * "signal" line gives the signal number, and "frame" lines give raw addresses, which count only
 * once a signal has been read. The mappings are then folded into one base and end per path. Each
 * address becomes a frame relative to its module. The result is one fatal exception plus one debug
 * image per module path.
 */
#include "diagnostics/CrashSpool.h"

#include <QList>

#include <csignal>
#include <cstring>

namespace CrashSpool {

namespace {

// One "module start end offset path" line; the lookup below treats `end` as one past the last
// mapped address.
struct Mapping
{
    quint64 start = 0;
    quint64 end = 0;
    quint64 fileOffset = 0;
    QString path;
};

// Empty or malformed text gives none, so a missing field (fields.value returns an empty array)
// rejects its line instead of reading as zero.
std::optional<quint64> hexNumber(const QByteArray &text)
{
    bool ok = false;
    const quint64 value = text.toULongLong(&ok, 16);
    return ok ? std::optional<quint64>(value) : std::nullopt;
}

// Numbers outside this list still get a name of the form "signal N".
QString signalName(int number)
{
    switch (number) {
    case SIGSEGV:
        return QStringLiteral("SIGSEGV");
    case SIGABRT:
        return QStringLiteral("SIGABRT");
    case SIGBUS:
        return QStringLiteral("SIGBUS");
    case SIGFPE:
        return QStringLiteral("SIGFPE");
    case SIGILL:
        return QStringLiteral("SIGILL");
    case SIGTRAP:
        return QStringLiteral("SIGTRAP");
    default:
        return QStringLiteral("signal %1").arg(number);
    }
}

} // namespace

std::optional<CrashEvent> crashEvent(const QByteArray &spool)
{
    QList<Mapping> mappings;
    std::optional<int> signal;
    QList<quint64> addresses;
    for (const QByteArray &line : spool.split('\n')) {
        if (line.startsWith("module ")) {
            const QList<QByteArray> fields = line.split(' ');
            const auto start = hexNumber(fields.value(1));
            const auto end = hexNumber(fields.value(2));
            const auto offset = hexNumber(fields.value(3));
            // The path is the rest of the line after the fourth space: it may hold spaces.
            qsizetype pathStart = 0;
            // Skips four spaces: in "module 1000 2000 0 /a b" the path starts after the space that
            // follows "0", giving "/a b". Fewer than four spaces leaves -1.
            for (int space = 0; space < 4 && pathStart >= 0; ++space) {
                const qsizetype found = line.indexOf(' ', pathStart);
                pathStart = found < 0 ? -1 : found + 1;
            }
            // Requires all three numbers and a found path; any other module line is dropped whole.
            if (start && end && offset && pathStart > 0)
                mappings.append({*start, *end, *offset, QString::fromUtf8(line.mid(pathStart))});
        } else if (line.startsWith("signal ")) {
            bool ok = false;
            // Reads the text after "signal " (seven characters). Trailing text makes toInt fail
            // and the line is ignored. A later valid signal line replaces an earlier one.
            const int number = line.mid(7).toInt(&ok);
            if (ok)
                signal = number;
        } else if (line.startsWith("frame ") && signal) {
            // Every "0x" in the text is removed before parsing. An unparsable address is skipped,
            // so damage costs frames, not the report.
            if (const auto address = hexNumber(line.mid(6).replace("0x", "")))
                addresses.append(*address);
        }
    }
    // With no signal line, modules and the whole spool are ignored.
    if (!signal)
        return std::nullopt;

    // A module's load address is where its first mapped byte would be: the start of any of
    // its mappings less that mapping's offset into the file.
    QMap<QString, quint64> baseOf;
    QMap<QString, quint64> endOf;
    for (const Mapping &mapping : mappings) {
        // Example: a mapping starting at 0x5000 with file offset 0x1000 gives base 0x4000; across
        // one path's mappings the smallest base wins.
        const quint64 base = mapping.start - mapping.fileOffset;
        baseOf[mapping.path] =
            baseOf.contains(mapping.path) ? qMin(baseOf[mapping.path], base) : base;
        endOf[mapping.path] = qMax(endOf.value(mapping.path), mapping.end);
    }

    QList<CrashFrame> frames;
    // The handler wrote the innermost frame first; reports list the outermost first.
    for (auto it = addresses.crbegin(); it != addresses.crend(); ++it) {
        CrashFrame frame;
        // An address outside every mapping keeps its absolute value and gets no package.
        frame.instructionOffset = *it;
        for (const Mapping &mapping : mappings) {
            // The first mapping containing the address wins. The offset is taken from the module
            // base, not the mapping start: 0x5100 in the mapping above gives 0x1100.
            if (*it >= mapping.start && *it < mapping.end) {
                frame.package = mapping.path;
                frame.instructionOffset = *it - baseOf.value(mapping.path);
                break;
            }
        }
        frames.append(frame);
    }

    CrashEvent event;
    event.level = QStringLiteral("fatal");
    CrashException exception;
    exception.type = signalName(*signal);
    exception.value = QString::fromLocal8Bit(strsignal(*signal));
    exception.frames = frames;
    // Marked as not handled. The signal number also goes into the mechanism data.
    exception.mechanism = CrashMechanism{QStringLiteral("signalhandler"),
                                         false,
                                         {},
                                         QJsonObject{{QStringLiteral("signal"), *signal}},
                                         {}};
    event.exceptions.append(exception);
    // One image per path, in the map's key order, sized from its lowest base to its highest end.
    for (auto it = baseOf.cbegin(); it != baseOf.cend(); ++it)
        event.debugImages.append({it.key(), it.value(), endOf.value(it.key()) - it.value()});
    return event;
}

} // namespace CrashSpool
