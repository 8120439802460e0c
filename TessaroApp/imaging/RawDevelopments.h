#pragma once

#include "imaging/DecodingMemoryBudget.h"
#include "imaging/ImageFileStamp.h"

#include <QImage>
#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <functional>
#include <list>
#include <memory>

// One development of a camera RAW file's raw data serves every size asked of
// it meanwhile. Developing costs about the same whatever size is wanted (the
// whole sensor is read and demosaiced, at best at half size), so the sizes the
// window asks of one photo together (sidebar thumbnail, filmstrip, preview,
// loupe) would otherwise each develop it at once, each within the limits of
// one photo and together far beyond them. A request that finds a development
// of the same file version running waits for it and scales its image from
// it; when that development turns out smaller than the request needs while a
// larger one can be made, the request develops again afterwards, so a file is
// never developed twice at once. Finished developments are not kept: the
// caches above keep the sizes they asked for. Thread-safe; its calls block,
// so they run off the main thread.
class RawDevelopments
{
public:
    struct Developed
    {
        QImage image;         // at the size it was developed at; null when it failed
        bool largest = false; // no larger development of the file can be made
        // What the development keeps of a memory budget, held until the last
        // request it serves has scaled its image from it.
        std::shared_ptr<DecodingMemoryBudget::Reservation> held;
    };
    // Develops the file for images up to `maximumPixelSize` on the longer side.
    using Develop = std::function<Developed(int maximumPixelSize)>;

    RawDevelopments() = default;
    RawDevelopments(const RawDevelopments &) = delete;
    RawDevelopments &operator=(const RawDevelopments &) = delete;

    // The instance behind the window's decodes.
    static RawDevelopments &shared();

    // The image of `path` fitted within `maximumPixelSize`, from the
    // development of the file running now when it serves the request, else
    // from `develop`; null when the development fails.
    QImage image(const QString &path, int maximumPixelSize, const Develop &develop);

    // How many developments ran.
    qint64 developments() const;
    // How many requests wait for a development that another one started.
    int waiting() const;

private:
    struct Development
    {
        QString path;
        ImageFileStamp stamp;
        bool done = false;
        Developed result;
    };

    mutable QMutex m_mutex;
    QWaitCondition m_finished;
    std::list<std::shared_ptr<Development>> m_running;
    qint64 m_developments = 0;
    int m_waiting = 0;
};
