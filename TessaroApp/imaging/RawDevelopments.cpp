#include "imaging/RawDevelopments.h"

#include "imaging/ImageDownsampler.h"

#include <algorithm>

RawDevelopments &RawDevelopments::shared()
{
    // Never destroyed: decoding threads may still use it while the process ends.
    static auto *const instance = new RawDevelopments;
    return *instance;
}

qint64 RawDevelopments::developments() const
{
    QMutexLocker lock(&m_mutex);
    return m_developments;
}

int RawDevelopments::waiting() const
{
    QMutexLocker lock(&m_mutex);
    return m_waiting;
}

QImage RawDevelopments::image(const QString &path, int maximumPixelSize, const Develop &develop)
{
    // Stamped before developing: a file rewritten meanwhile gets another
    // stamp and does not join this development.
    const ImageFileStamp stamp = ImageFileStamp::of(path);
    const auto serves = [maximumPixelSize](const Developed &developed) {
        // A failure answers everyone: developing the same bytes again fails
        // the same way, and would cost as much again.
        return developed.image.isNull() || developed.largest ||
               std::max(developed.image.width(), developed.image.height()) >= maximumPixelSize;
    };
    const auto development = std::make_shared<Development>();
    {
        QMutexLocker lock(&m_mutex);
        for (;;) {
            const auto found =
                std::find_if(m_running.cbegin(), m_running.cend(),
                             [&](const std::shared_ptr<Development> &running) {
                                 return running->path == path && running->stamp == stamp;
                             });
            if (found == m_running.cend())
                break;
            const std::shared_ptr<Development> running = *found;
            ++m_waiting;
            while (!running->done)
                m_finished.wait(&m_mutex);
            --m_waiting;
            if (serves(running->result)) {
                const QImage source = running->result.image;
                lock.unlock();
                return ImageDownsampler::fittedImage(source, maximumPixelSize);
            }
            // Too small for this request: developed again at its size, once
            // no other development of the file runs.
        }
        development->path = path;
        development->stamp = stamp;
        m_running.push_back(development);
        ++m_developments;
    }
    Developed developed;
    try {
        developed = develop(maximumPixelSize);
    } catch (...) {
        developed = Developed();
    }
    {
        QMutexLocker lock(&m_mutex);
        development->result = developed;
        development->done = true;
        m_running.remove(development);
        m_finished.wakeAll();
    }
    return ImageDownsampler::fittedImage(developed.image, maximumPixelSize);
}
