/*
 * Scrubs a copy of a CrashEvent: sanitize() takes the event by value, replaces the user with a
 * zero address, clears the free-form fields, hands tags and contexts to CrashReportPrivacy and
 * cuts paths through lastPathComponent.
 */
#include "diagnostics/CrashEventSanitizer.h"

#include "diagnostics/CrashReportPrivacy.h"

namespace CrashEventSanitizer {

namespace {

void cutPath(std::optional<QString> &value)
{
    if (value)
        value = lastPathComponent(*value);
}

} // namespace

QString lastPathComponent(const QString &value)
{
    if (!value.contains(QLatin1Char('/')))
        return value;
    qsizetype end = value.size();
    // Trailing slashes are skipped first: for "/a/b/" end stops at 4, lastIndexOf finds 2, and
    // mid(3, 1) gives "b".
    while (end > 0 && value.at(end - 1) == QLatin1Char('/'))
        --end;
    // Only a value of slashes alone, such as "///", leaves end at 0.
    if (end == 0)
        return QStringLiteral("/");
    // For "a/" no slash lies before end, so lastIndexOf gives -1, start is 0 and the result is
    // "a".
    const qsizetype start = value.lastIndexOf(QLatin1Char('/'), end - 1) + 1;
    return value.mid(start, end - start);
}

void sanitize(CrashFrames &frames)
{
    if (!frames)
        return;
    for (CrashFrame &frame : *frames) {
        cutPath(frame.fileName);
        cutPath(frame.module);
        cutPath(frame.package);
    }
}

CrashEvent sanitize(CrashEvent event)
{
    event.user = CrashUser{QStringLiteral("0.0.0.0"), {}, {}, {}};
    event.request.reset();
    event.breadcrumbs.reset();
    event.extra.reset();
    event.serverName.reset();
    event.transaction.reset();
    event.tags = CrashReportPrivacy::sanitizedTags(event.tags);
    event.contexts = CrashReportPrivacy::sanitizedContexts(event.contexts);
    sanitize(event.frames);
    for (CrashThread &thread : event.threads)
        sanitize(thread.frames);
    for (CrashException &exception : event.exceptions) {
        sanitize(exception.frames);
        // A typed exception loses its text; an untyped one gets a fixed word instead.
        if (exception.type)
            exception.value.reset();
        else
            exception.value = QStringLiteral("Native exception");
        if (exception.mechanism) {
            exception.mechanism->description.reset();
            exception.mechanism->data.reset();
            exception.mechanism->helpLink.reset();
        }
    }
    for (CrashDebugImage &image : event.debugImages)
        cutPath(image.codeFile);
    return event;
}

} // namespace CrashEventSanitizer
