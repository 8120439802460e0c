#include "analysis/AnalysisHelperEventParser.h"

#include "common/TessaroLocalization.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <cmath>

namespace {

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

bool readString(const QJsonObject &object, QLatin1String key, std::optional<QString> &out)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

// Any JSON number with an integral value in the signed 64-bit range.
bool readInteger(const QJsonObject &object, QLatin1String key, std::optional<qint64> &out)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return true;
    if (!value.isDouble())
        return false;
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong) {
        out = variant.toLongLong();
        return true;
    }
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number || number < -9.2233720368547758e18 ||
        number >= 9.2233720368547758e18)
        return false;
    out = static_cast<qint64>(number);
    return true;
}

std::optional<Envelope> decodeEnvelope(const QJsonObject &object)
{
    Envelope envelope;
    const QJsonValue type = object.value(QLatin1String("type"));
    if (!type.isString())
        return std::nullopt;
    envelope.type = type.toString();

    if (!readString(object, QLatin1String("stage"), envelope.stage) ||
        !readString(object, QLatin1String("message"), envelope.message) ||
        !readInteger(object, QLatin1String("current"), envelope.current) ||
        !readInteger(object, QLatin1String("total"), envelope.total) ||
        !readString(object, QLatin1String("sourceRoot"), envelope.sourceRoot) ||
        !readString(object, QLatin1String("analysisPath"), envelope.analysisPath) ||
        !readString(object, QLatin1String("statePath"), envelope.statePath) ||
        !readString(object, QLatin1String("reportPath"), envelope.reportPath) ||
        !readString(object, QLatin1String("kind"), envelope.kind) ||
        !readString(object, QLatin1String("diagnosticsPath"), envelope.diagnosticsPath))
        return std::nullopt;

    const QJsonValue isComplete = object.value(QLatin1String("isComplete"));
    if (!isComplete.isUndefined() && !isComplete.isNull()) {
        if (!isComplete.isBool())
            return std::nullopt;
        envelope.isComplete = isComplete.toBool();
    }

    const QJsonValue photos = object.value(QLatin1String("photos"));
    if (!photos.isUndefined() && !photos.isNull()) {
        if (!photos.isArray())
            return std::nullopt;
        Result<QList<AnalysisPhoto>> decoded = AnalysisDecoding::decodePhotos(photos.toArray());
        if (!decoded)
            return std::nullopt;
        envelope.photos = decoded.takeValue();
    }

    const QJsonValue samples = object.value(QLatin1String("rawPreviewSamples"));
    if (!samples.isUndefined() && !samples.isNull()) {
        if (!samples.isArray())
            return std::nullopt;
        Result<QList<SkippedImageSample>> decoded =
            AnalysisDecoding::decodeSkippedImageSamples(samples.toArray());
        if (!decoded)
            return std::nullopt;
        envelope.rawPreviewSamples = decoded.takeValue();
    }
    return envelope;
}

} // namespace

std::optional<AnalysisHelperEvent> AnalysisHelperEventParser::parseLine(QByteArrayView line)
{
    QJsonParseError error;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(line.data(), line.size()), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    std::optional<Envelope> envelope = decodeEnvelope(document.object());
    if (!envelope)
        return std::nullopt;
    Envelope &e = *envelope;

    if (e.type == QLatin1String("progress")) {
        if (!e.stage || !e.message)
            return std::nullopt;
        return AnalysisHelperProgress{*e.stage, *e.message, e.current, e.total};
    }
    if (e.type == QLatin1String("inventory")) {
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
    if (e.type == QLatin1String("error")) {
        return AnalysisHelperErrorEvent{
            e.message ? *e.message
                      : TessaroLocalization::string(QStringLiteral("Unknown helper error")),
            e.kind, e.diagnosticsPath};
    }
    return std::nullopt;
}

void AnalysisHelperEventParser::decodeLines(QByteArrayView completeLines,
                                            QList<AnalysisHelperEvent> &events)
{
    qsizetype start = 0;
    while (start < completeLines.size()) {
        const qsizetype end = completeLines.indexOf('\n', start);
        if (end < 0)
            break;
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
    const qsizetype lastFeed = text.lastIndexOf('\n');
    if (lastFeed < 0) {
        m_buffer.append(text);
        return events;
    }
    if (m_buffer.isEmpty()) {
        // The usual case: whole lines, decoded in place without a copy.
        decodeLines(text.first(lastFeed + 1), events);
    } else {
        m_buffer.append(text.first(lastFeed + 1));
        decodeLines(m_buffer, events);
        m_buffer.clear();
    }
    m_buffer.append(text.sliced(lastFeed + 1));
    for (const AnalysisHelperEvent &event : std::as_const(events))
        keep(event);
    return events;
}

QList<AnalysisHelperEvent> AnalysisHelperEventParser::append(const QString &text)
{
    return appendUtf8(text.toUtf8());
}

std::optional<AnalysisHelperEvent> AnalysisHelperEventParser::finish()
{
    QMutexLocker locker(&m_lock);
    const QByteArray rest = std::exchange(m_buffer, QByteArray());
    if (rest.trimmed().isEmpty())
        return std::nullopt;
    std::optional<AnalysisHelperEvent> event = parseLine(rest);
    if (event)
        keep(*event);
    return event;
}

void AnalysisHelperEventParser::keep(const AnalysisHelperEvent &event)
{
    if (m_retention == Retention::all || event.result() || event.error())
        m_parsedEvents.append(event);
}

QList<AnalysisHelperEvent> AnalysisHelperEventParser::parsedEvents() const
{
    QMutexLocker locker(&m_lock);
    return m_parsedEvents;
}
