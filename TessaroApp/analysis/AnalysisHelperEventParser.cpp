/*
 * Splits the helper's output stream into lines and decodes each line into an AnalysisHelperEvent.
 * appendUtf8() keeps the unfinished tail in a buffer between calls and hands complete lines to
 * decodeLines(). Each line goes through parseLine(), which reads a fixed set of keys into an
 * Envelope and then checks the keys that the event's type requires. A line longer than
 * maximumLineBytes is skipped whole, even across calls, through the m_droppingLine flag. Decoded
 * events go back to the caller and, as far as the retention allows, are also recorded for
 * parsedEvents().
 */
#include "analysis/AnalysisHelperEventParser.h"

#include "analysis/JsonRecordReading.h"
#include "common/TessaroLocalization.h"

namespace {

using namespace JsonRecordReading;

// The members of one line, every one optional here; which are required is
// decided per event type. A present key of the wrong JSON type fails the whole
// line, whichever event it is.
struct Envelope
{
    QString type;
    std::optional<QString> stage, message, sourceRoot, analysisPath, statePath, reportPath, kind,
        diagnosticsPath;
    std::optional<qint64> current, total;
    std::optional<bool> isComplete;
    QList<AnalysisPhoto> photos;
    QList<SkippedImageSample> rawPreviewSamples;
};

// Reads the line's object straight from its bytes. False when a member has the
// wrong type or "type" is missing; a syntax error throws.
bool decodeEnvelope(ByteReader &reader, Envelope &out)
{
    // The order of these indices matters. The text keys come first and end with diagnosticsPath,
    // so one index range covers all of them; current and total sit next to each other, so counts
    // is indexed by i - current.
    enum
    {
        type,
        stage,
        message,
        sourceRoot,
        analysisPath,
        statePath,
        reportPath,
        kind,
        diagnosticsPath,
        current,
        total,
        isComplete,
        photos,
        rawPreviewSamples
    };

    static const QLatin1StringView keys[] = {QLatin1StringView("type"),
                                             QLatin1StringView("stage"),
                                             QLatin1StringView("message"),
                                             QLatin1StringView("sourceRoot"),
                                             QLatin1StringView("analysisPath"),
                                             QLatin1StringView("statePath"),
                                             QLatin1StringView("reportPath"),
                                             QLatin1StringView("kind"),
                                             QLatin1StringView("diagnosticsPath"),
                                             QLatin1StringView("current"),
                                             QLatin1StringView("total"),
                                             QLatin1StringView("isComplete"),
                                             QLatin1StringView("photos"),
                                             QLatin1StringView("rawPreviewSamples")};
    // A line that is valid JSON but not an object, such as a bare number, is skipped, so the
    // reader stays positioned for the end-of-line check.
    const JsonKind objectKind = reader.kind();
    if (objectKind != JsonKind::object) {
        reader.skip();
        return false;
    }
    // One slot per text key, indexed by the same enum, so texts[i] lines up with keys[i].
    Field<QString> texts[diagnosticsPath + 1];
    Field<qint64> counts[2];
    Field<bool> complete;
    Field<QList<AnalysisPhoto>> photoList;
    Field<QList<SkippedImageSample>> sampleList;
    readKnownMembers(reader, keys, [&](int i, ByteReader &value) {
        if (i <= diagnosticsPath)
            readText(value, texts[i], keys[i]);
        else if (i == current || i == total)
            readInteger(value, counts[i - current], keys[i]);
        else if (i == isComplete)
            readBoolean(value, complete, keys[i]);
        else if (i == photos)
            readField(value, photoList, keys[i], decodePhotoRecords);
        else
            readField(value, sampleList, keys[i], decodeSampleRecords);
    });

    // A value of the wrong type counts even for a key the event does not use.
    if (requiredField(texts[type], keys[type], "String", out.type))
        return false;
    // Listed in enum order from stage on, so entry i - stage is the member for key i.
    std::optional<QString> *optionalTexts[] = {
        &out.stage,     &out.message,    &out.sourceRoot, &out.analysisPath,
        &out.statePath, &out.reportPath, &out.kind,       &out.diagnosticsPath};
    for (int i = stage; i <= diagnosticsPath; ++i) {
        if (optionalField(texts[i], *optionalTexts[i - stage]))
            return false;
    }
    std::optional<QList<AnalysisPhoto>> photoValues;
    std::optional<QList<SkippedImageSample>> sampleValues;
    // Each of these returns true only for a member that is present with the wrong type; an absent
    // member leaves its output empty.
    if (optionalField(counts[0], out.current) || optionalField(counts[1], out.total) ||
        optionalField(complete, out.isComplete) || optionalField(photoList, photoValues) ||
        optionalField(sampleList, sampleValues))
        return false;
    // An absent list leaves the Envelope's empty list in place, so an inventory line without
    // photos still decodes.
    if (photoValues)
        out.photos = std::move(*photoValues);
    if (sampleValues)
        out.rawPreviewSamples = std::move(*sampleValues);
    return true;
}

} // namespace

std::optional<AnalysisHelperEvent> AnalysisHelperEventParser::parseLine(QByteArrayView line)
{
    Envelope e;
    try {
        // Read with the syntax these lines have always been read with; the
        // whole line must be one object, so a decoding failure still reads on
        // to the end.
        ByteReader reader(line, Syntax::lenient);
        const bool decoded = decodeEnvelope(reader, e);
        reader.finish();
        if (!decoded)
            return std::nullopt;
    } catch (const SyntaxError &) {
        return std::nullopt;
    } catch (const TooManyEntries &) {
        // A list longer than any session's: no line the helper writes.
        return std::nullopt;
    }

    // Each type names the keys it needs, and a missing one drops the line. Progress needs stage
    // and message; its counts stay optional.
    if (e.type == QLatin1String("progress")) {
        if (!e.stage || !e.message)
            return std::nullopt;
        return AnalysisHelperProgress{*e.stage, *e.message, e.current, e.total};
    }
    if (e.type == QLatin1String("inventory")) {
        // Inventory needs all five of these keys. isComplete is tested only for presence, so an
        // explicit false still passes.
        if (!e.sourceRoot || !e.statePath || !e.current || !e.total || !e.isComplete)
            return std::nullopt;
        return AnalysisHelperInventoryBatch{
            *e.sourceRoot, *e.statePath, std::move(e.photos), std::move(e.rawPreviewSamples),
            *e.current,    *e.total,     *e.isComplete};
    }
    if (e.type == QLatin1String("result")) {
        if (!e.analysisPath)
            return std::nullopt;
        return AnalysisHelperResult{*e.analysisPath, e.statePath, e.reportPath};
    }
    // An error line never fails for missing keys: when it has no message, it gets a localized
    // placeholder.
    if (e.type == QLatin1String("error")) {
        return AnalysisHelperErrorEvent{
            e.message ? *e.message
                      : TessaroLocalization::string(QStringLiteral("Unknown helper error")),
            e.kind, e.diagnosticsPath};
    }
    // An unknown type is dropped just like a malformed line.
    return std::nullopt;
}

void AnalysisHelperEventParser::decodeLines(QByteArrayView completeLines,
                                            QList<AnalysisHelperEvent> &events)
{
    qsizetype start = 0;
    while (start < completeLines.size()) {
        // Only text up to a line feed counts as a line; callers pass text that ends in one, so
        // nothing is left over.
        const qsizetype end = completeLines.indexOf('\n', start);
        if (end < 0)
            break;
        // Too long to be an event, so it is skipped without being parsed.
        if (end - start > maximumLineBytes) {
            start = end + 1;
            continue;
        }
        if (std::optional<AnalysisHelperEvent> event =
                parseLine(completeLines.sliced(start, end - start)))
            events.append(std::move(*event));
        start = end + 1;
    }
}

QList<AnalysisHelperEvent> AnalysisHelperEventParser::appendUtf8(QByteArrayView text)
{
    QList<AnalysisHelperEvent> events;
    QMutexLocker locker(&m_lock);
    // The previous call ended in the middle of an overlong line, so everything up to the first
    // line feed still belongs to that line. When this text has no line feed, all of it is
    // discarded and the flag stays set.
    if (m_droppingLine) {
        // The end of the line being dropped, and what follows it.
        const qsizetype feed = text.indexOf('\n');
        if (feed < 0)
            return events;
        m_droppingLine = false;
        text = text.sliced(feed + 1);
    }
    // Everything after the last line feed is the start of a line that a later call will finish.
    const qsizetype lastFeed = text.lastIndexOf('\n');
    if (lastFeed < 0) {
        m_buffer.append(text);
        dropOverlongRest();
        return events;
    }
    if (m_buffer.isEmpty()) {
        // The usual case: whole lines, decoded in place without a copy.
        decodeLines(text.first(lastFeed + 1), events);
    } else {
        // The buffered start is joined to the first complete line before decoding, and the buffer
        // is emptied before the new tail goes in.
        m_buffer.append(text.first(lastFeed + 1));
        decodeLines(m_buffer, events);
        m_buffer.clear();
    }
    m_buffer.append(text.sliced(lastFeed + 1));
    // For example, with the 4 MB limit a 5 MB tail without a line feed is thrown away here, and
    // the next line feed ends the drop.
    dropOverlongRest();
    // Recorded only after the whole batch is decoded and while the lock is still held, so
    // parsedEvents() sees the events in line order.
    for (const AnalysisHelperEvent &event : std::as_const(events))
        keep(event);
    return events;
}

void AnalysisHelperEventParser::dropOverlongRest()
{
    if (m_buffer.size() <= maximumLineBytes)
        return;
    m_buffer = QByteArray();
    m_droppingLine = true;
}

QList<AnalysisHelperEvent> AnalysisHelperEventParser::append(const QString &text)
{
    return appendUtf8(text.toUtf8());
}

std::optional<AnalysisHelperEvent> AnalysisHelperEventParser::finish()
{
    QMutexLocker locker(&m_lock);
    // The buffer is emptied whatever the outcome, so a second finish() returns none.
    const QByteArray rest = std::exchange(m_buffer, QByteArray());
    // A tail of only whitespace, such as a stray carriage return, produces no event.
    if (rest.trimmed().isEmpty())
        return std::nullopt;
    std::optional<AnalysisHelperEvent> event = parseLine(rest);
    if (event)
        keep(*event);
    return event;
}

void AnalysisHelperEventParser::keep(const AnalysisHelperEvent &event)
{
    // With outcome retention only result and error events are recorded; progress and inventory
    // events exist only in the lists that appendUtf8() returns.
    if (m_retention == Retention::all || event.result() || event.error())
        m_parsedEvents.append(event);
}

QList<AnalysisHelperEvent> AnalysisHelperEventParser::parsedEvents() const
{
    QMutexLocker locker(&m_lock);
    // Returns a copy, so the caller can read it after the lock is released while appends continue.
    return m_parsedEvents;
}
