#include "imaging/SharedPhotoDecoder.h"

#include "imaging/ImageDownsampler.h"

#include <algorithm>

bool SharedPhotoDecoder::Decode::covers(const QString &wantedPath,
                                        const ImageFileStamp &wantedStamp, int wantedSide,
                                        int readSide) const
{
    if (path != wantedPath || stamp != wantedStamp)
        return false;
    if (side >= wantedSide) {
        // A read still running at twice the side the request would read at
        // or more reads the file at a larger scale than it needs (a 1/2-scale
        // decode for a 1/4-scale image) and ends later than a read of its own.
        return done || side < 2 * readSide;
    }
    // A photo smaller than the size it was read at is there in full.
    return done && std::max(image.width(), image.height()) < side;
}

SharedPhotoDecoder::SharedPhotoDecoder(FileDecoder decodeFile, int maxItems, qint64 maxBytes)
    : m_decodeFile(decodeFile ? std::move(decodeFile)
                              : FileDecoder(ImageDownsampler::downsampledImage)),
      m_maxItems(maxItems), m_maxBytes(maxBytes)
{}

SharedPhotoDecoder &SharedPhotoDecoder::shared()
{
    // Never destroyed: decoding threads may still use it while the process ends.
    static auto *const instance = new SharedPhotoDecoder;
    return *instance;
}

qint64 SharedPhotoDecoder::fileDecodes() const
{
    QMutexLocker lock(&m_mutex);
    return m_fileDecodes;
}

QImage SharedPhotoDecoder::image(const QString &path, QSize targetPixelSize, int decodeSide)
{
    const int wanted = ImageDownsampler::maximumPixelSize(targetPixelSize);
    // Stamped before reading, as the image cache does: a file rewritten
    // meanwhile gets another stamp and does not match this decode.
    const ImageFileStamp stamp = ImageFileStamp::of(path);
    std::shared_ptr<Decode> decode;
    {
        QMutexLocker lock(&m_mutex);
        for (;;) {
            const auto found = std::find_if(
                m_decodes.begin(), m_decodes.end(), [&](const std::shared_ptr<Decode> &candidate) {
                    return candidate->covers(path, stamp, wanted, std::max(wanted, decodeSide));
                });
            if (found == m_decodes.end())
                break;
            if ((*found)->done) {
                const QImage source = (*found)->image;
                m_decodes.splice(m_decodes.end(), m_decodes, found);
                lock.unlock();
                return ImageDownsampler::fittedImage(source, wanted);
            }
            // Running on another thread: its result answers this request too.
            m_finished.wait(&m_mutex);
        }
        if (stamp.exists) {
            decode = std::make_shared<Decode>();
            decode->path = path;
            decode->stamp = stamp;
            decode->side = std::max(wanted, decodeSide);
            m_decodes.push_back(decode);
        }
        ++m_fileDecodes;
    }
    const int side = decode ? decode->side : wanted;
    QImage image;
    try {
        image = m_decodeFile(path, QSize(side, side));
    } catch (...) {
        image = QImage();
    }
    if (decode) {
        QMutexLocker lock(&m_mutex);
        decode->done = true;
        if (image.isNull())
            m_decodes.remove(decode); // failures are not remembered: a later request reads again
        else
            decode->image = image;
        trimIfNeeded();
        m_finished.wakeAll();
    }
    return ImageDownsampler::fittedImage(image, wanted);
}

QImage SharedPhotoDecoder::decodedImage(const QString &path, int maximumSide)
{
    const ImageFileStamp stamp = ImageFileStamp::of(path);
    QMutexLocker lock(&m_mutex);
    auto largest = m_decodes.end();
    for (auto it = m_decodes.begin(); it != m_decodes.end(); ++it) {
        const Decode &decode = **it;
        if (!decode.done || decode.path != path || decode.stamp != stamp)
            continue;
        if (largest == m_decodes.end() ||
            qint64(decode.image.width()) * decode.image.height() >
                qint64((*largest)->image.width()) * (*largest)->image.height())
            largest = it;
    }
    if (largest == m_decodes.end())
        return {};
    const QImage source = (*largest)->image;
    m_decodes.splice(m_decodes.end(), m_decodes, largest);
    lock.unlock();
    return ImageDownsampler::fittedImage(source, maximumSide);
}

void SharedPhotoDecoder::trimIfNeeded()
{
    qint64 bytes = 0;
    int kept = 0;
    for (const std::shared_ptr<Decode> &decode : m_decodes) {
        if (decode->done) {
            bytes += decode->image.sizeInBytes();
            ++kept;
        }
    }
    // Running decodes stay: others may be waiting for them.
    for (auto it = m_decodes.begin();
         it != m_decodes.end() && (kept > m_maxItems || bytes > m_maxBytes);) {
        if (!(*it)->done) {
            ++it;
            continue;
        }
        bytes -= (*it)->image.sizeInBytes();
        --kept;
        it = m_decodes.erase(it);
    }
}
