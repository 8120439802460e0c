/*
 * Formats image-loading log lines and hands them to a sink, which is either the lcImageLoading
 * category or a caller's function. Each line carries the event, a size tier taken from the
 * requested size, that size, the milliseconds since a start time on the injected or steady clock,
 * and a file placeholder. Load lines are info. Cache lines are debug, and are skipped before
 * formatting when only a category that drops debug would get them.
 */
#include "imaging/ImageLoadTelemetry.h"

#include <QStringBuilder>

#include <chrono>

// Debug lines stay off unless QT_LOGGING_RULES asks for them, like a system
// log that keeps debug messages out of the persisted stream.
Q_LOGGING_CATEGORY(lcImageLoading, "org.brinvale.Brinvale.ImageLoading", QtInfoMsg)

namespace {

// Written in place of the file name in every line; the path argument is never read.
const QString privateFile = QStringLiteral("<private>");

qint64 steadyNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Info lines go out as info, every other level as debug.
void writeToCategory(ImageLogLevel level, const QString &line)
{
    if (level == ImageLogLevel::Info)
        qCInfo(lcImageLoading).noquote() << line;
    else
        qCDebug(lcImageLoading).noquote() << line;
}

} // namespace

ImageLoadTelemetry::ImageLoadTelemetry() : ImageLoadTelemetry(ImageLogSink()) {}

// m_writesToCategory records that the default sink was chosen, so recordCacheEvent can check the
// category's debug switch first.
ImageLoadTelemetry::ImageLoadTelemetry(ImageLogSink sink, MonotonicClock clock)
    : m_writesToCategory(!sink), m_sink(sink ? std::move(sink) : ImageLogSink(writeToCategory)),
      m_clock(clock ? std::move(clock) : MonotonicClock(steadyNow))
{}

qint64 ImageLoadTelemetry::now() const
{
    return m_clock();
}

QString ImageLoadTelemetry::tier(QSize targetPixelSize)
{
    const int longer = std::max(targetPixelSize.width(), targetPixelSize.height());
    // The tier follows the longer side: 300x200 is thumbnail, 900x700 medium_preview, 1200x800
    // full_preview.
    if (longer <= 300)
        return QStringLiteral("thumbnail");
    if (longer <= 1000)
        return QStringLiteral("medium_preview");
    return QStringLiteral("full_preview");
}

QString ImageLoadTelemetry::sizeText(QSize targetPixelSize)
{
    return QString::number(targetPixelSize.width()) % u'x' %
           QString::number(targetPixelSize.height());
}

QString ImageLoadTelemetry::elapsedText(std::optional<qint64> startedAt) const
{
    // Nanoseconds become milliseconds with six decimals: a gap of 1,500,000 ns prints 1.500000,
    // and no start time prints 0.000000.
    const double ms = startedAt ? double(now() - *startedAt) / 1'000'000.0 : 0.0;
    return QString::number(ms, 'f', 6);
}

void ImageLoadTelemetry::record(const QString &event, const QString &, QSize targetPixelSize,
                                qint64 startedAt) const
{
    m_sink(ImageLogLevel::Info, event % u" tier=" % tier(targetPixelSize) % u" size=" %
                                    sizeText(targetPixelSize) % u" elapsed_ms=" %
                                    elapsedText(startedAt) % u" file=" % privateFile);
}

void ImageLoadTelemetry::recordCacheEvent(const QString &event, const QString &,
                                          QSize targetPixelSize, std::optional<qint64> startedAt,
                                          qsizetype cacheItems, qsizetype inFlight,
                                          const QString &reason) const
{
    // The cache reports every lookup of the read-ahead on the main thread: a line that the
    // category drops is not worth formatting.
    if (m_writesToCategory && !lcImageLoading().isDebugEnabled())
        return;
    // Has the same fields as a load line, plus the cache's item count, its in-flight count and the
    // reason.
    m_sink(ImageLogLevel::Debug,
           event % u" tier=" % tier(targetPixelSize) % u" size=" % sizeText(targetPixelSize) %
               u" elapsed_ms=" % elapsedText(startedAt) % u" cache_items=" %
               QString::number(cacheItems) % u" in_flight=" % QString::number(inFlight) %
               u" reason=" % reason % u" file=" % privateFile);
}
