#pragma once

#include <QLoggingCategory>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcImageLoading)

// Where an image-loading line goes; tests hand in their own to read the lines.
enum class ImageLogLevel
{
    Info,
    Debug
};
using ImageLogSink = std::function<void(ImageLogLevel level, const QString &line)>;
// Monotonic time in nanoseconds.
using MonotonicClock = std::function<qint64()>;

// Writes the image-loading log: one line per load, cache store, eviction and
// read-ahead step. File names are private, so the line carries "<private>"
// where the file would be.
class ImageLoadTelemetry
{
public:
    // An empty sink writes to the "org.brinvale.Brinvale.ImageLoading" category
    // (info lines as info, the cache's lines as debug); an empty clock is the
    // process's steady clock.
    ImageLoadTelemetry();
    explicit ImageLoadTelemetry(ImageLogSink sink, MonotonicClock clock = {});

    qint64 now() const;

    // Info line of a view's load: "image_cache_hit", "image_load_complete",
    // "image_load_failed".
    void record(const QString &event, const QString &path, QSize targetPixelSize,
                qint64 startedAt) const;
    // Debug line of the cache and its read-ahead; no start time logs 0 ms.
    void recordCacheEvent(const QString &event, const QString &path, QSize targetPixelSize,
                          std::optional<qint64> startedAt, qsizetype cacheItems, qsizetype inFlight,
                          const QString &reason) const;

    // "thumbnail" up to 300 pixels on the longer side, "medium_preview" up to
    // 1000, "full_preview" above.
    static QString tier(QSize targetPixelSize);
    // "900x700".
    static QString sizeText(QSize targetPixelSize);

private:
    QString elapsedText(std::optional<qint64> startedAt) const;

    // Lines go to the logging category rather than to a sink of the caller's.
    bool m_writesToCategory = false;
    ImageLogSink m_sink;
    MonotonicClock m_clock;
};
