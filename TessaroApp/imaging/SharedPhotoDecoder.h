#pragma once

#include "imaging/ImageFileStamp.h"

#include <QImage>
#include <QMutex>
#include <QSize>
#include <QString>
#include <QWaitCondition>

#include <functional>
#include <list>
#include <memory>

// Every size of one photo is cut from as few decodes as the scales allow: a
// request that a finished decode of the same file version at least as large
// answers is scaled from it in memory, and one that a running decode answers
// waits for it, unless that decode reads at twice the side the request would
// read at or more: a JPEG read at a quarter of its size costs far less than at
// half, so a small image never waits for a large one. The last few decodes are
// kept for the sizes asked for soon after (the inspector's histogram and mask
// come a little after the preview's images, and are cut from what the preview
// read); they mostly share their pixels with the image cache's own entries.
// Thread-safe; its calls block, so they run off the main thread.
class SharedPhotoDecoder
{
public:
    // Reads the file: the image fitted within the larger side of the size.
    using FileDecoder = std::function<QImage(const QString &path, QSize targetPixelSize)>;

    static constexpr int defaultMaxItems = 12;
    static constexpr qint64 defaultMaxBytes = qint64(256) << 20;

    // An empty decoder reads through ImageDownsampler::downsampledImage.
    explicit SharedPhotoDecoder(FileDecoder decodeFile = {}, int maxItems = defaultMaxItems,
                                qint64 maxBytes = defaultMaxBytes);

    // The instance behind the application's image cache and inspection reads.
    static SharedPhotoDecoder &shared();

    // The image of `path` fitted within the larger side of `targetPixelSize`;
    // a null image when the file gives none. When the file must be read, it is
    // read at `decodeSide` on the longer side if that is larger.
    QImage image(const QString &path, QSize targetPixelSize, int decodeSide = 0);

    // The largest finished decode of the file as it is now, fitted within
    // `maximumSide` on its longer side; a null image when there is none. Never
    // reads the file and never waits for a running decode.
    QImage decodedImage(const QString &path, int maximumSide);

    // How many times a file was read: what scaling from kept decodes saves.
    qint64 fileDecodes() const;

private:
    struct Decode
    {
        QString path;
        ImageFileStamp stamp;
        int side = 0;
        bool done = false;
        QImage image;

        // Whether this decode serves a request at `side`: it holds the image at
        // that side or larger, or will without reading at a much larger scale.
        // `readSide` is the side the request would read the file at itself.
        bool covers(const QString &path, const ImageFileStamp &stamp, int side, int readSide) const;
    };

    // With m_mutex held.
    void trimIfNeeded();

    const FileDecoder m_decodeFile;
    const int m_maxItems;
    const qint64 m_maxBytes;

    mutable QMutex m_mutex;
    QWaitCondition m_finished;
    std::list<std::shared_ptr<Decode>> m_decodes; // running and kept, least recently used first
    qint64 m_fileDecodes = 0;
};
