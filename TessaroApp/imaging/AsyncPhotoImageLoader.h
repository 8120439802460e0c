#pragma once

#include "imaging/ImageCache.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSizeF>
#include <QString>

#include <optional>

struct ImageFileStamp;

// The state behind every on-screen photo: a plain widget (AsyncPhotoImageView)
// or a row of an item view owns one. It asks the image cache for the path at
// the requested pixel size, decodes in the background on a miss, stores the
// result in the cache, and says what to show meanwhile: the image, the
// caller's placeholder, or its failure content.
class AsyncPhotoImageLoader : public QObject
{
    Q_OBJECT

public:
    enum class Content
    {
        Image,
        FailurePlaceholder,
        Placeholder
    };
    Q_ENUM(Content)

    // A null cache is the application's shared one.
    explicit AsyncPhotoImageLoader(ImageCache *cache = nullptr, QObject *parent = nullptr);
    ~AsyncPhotoImageLoader() override;

    // "/p/a.jpg-900x700"; an absent path gives "-900x700".
    static QString taskID(const std::optional<QString> &path, QSizeF targetPixelSize);

    // Whether the image on screen stays while another path or size decodes.
    void setPreservesPreviousImage(bool preserves) { m_preservesPreviousImage = preserves; }
    bool preservesPreviousImage() const { return m_preservesPreviousImage; }
    // Whether the caller gave failure content; without it a failure shows
    // the placeholder.
    void setHasFailurePlaceholder(bool has);
    bool hasFailurePlaceholder() const { return m_hasFailurePlaceholder; }
    // How soon its decodes are wanted next to the others; from the next one on.
    void setUrgency(DecodeUrgency urgency) { m_urgency = urgency; }
    DecodeUrgency urgency() const { return m_urgency; }

    // What to draw: an absent path means the photo has nothing to draw. While
    // active, a new path or size loads at once.
    void setRequest(const std::optional<QString> &path, QSizeF targetPixelSize);
    std::optional<QString> path() const { return m_path; }
    QSizeF targetPixelSize() const { return m_targetPixelSize; }

    // On screen or not. Coming on screen loads the current request again.
    void setActive(bool active);
    bool isActive() const { return m_active; }

    Content content() const;
    QImage image() const { return m_image; }
    std::optional<QString> displayedPath() const { return m_displayedPath; }
    std::optional<QString> loadingPath() const { return m_loadingPath; }
    std::optional<QString> failedPath() const { return m_failedPath; }
    // Whether the file of failedPath() was there when its decode began: a file
    // that is there but gives no image is not a missing one.
    bool failedFileExists() const { return m_failedPath && m_failedFileExists; }

Q_SIGNALS:
    // Every time an image of the path is put on screen, from the cache or a decode.
    void imageLoaded(const QString &path, const QImage &image);
    // A decode of the path gave no image.
    void imageFailed(const QString &path);
    // What content() or image() gives may have changed.
    void contentChanged();

private:
    void load();
    // Takes back the decode still pending, if any: its result is no longer wanted.
    void withdrawPending();
    void finishLoad(const QString &path, QSizeF targetPixelSize, qint64 startedAt,
                    const QImage &image, const ImageFileStamp &stamp, bool storedByCache);
    void setImage(const QImage &image, const std::optional<QString> &displayedPath);

    QPointer<ImageCache> m_cache;
    bool m_preservesPreviousImage = false;
    bool m_hasFailurePlaceholder = false;
    DecodeUrgency m_urgency = DecodeUrgency::Shown;
    bool m_active = false;
    std::optional<QString> m_path;
    QSizeF m_targetPixelSize;

    QImage m_image;
    std::optional<QString> m_displayedPath;
    std::optional<QString> m_loadingPath;
    QSizeF m_loadingSize;
    std::optional<QString> m_failedPath;
    bool m_failedFileExists = false;
};
