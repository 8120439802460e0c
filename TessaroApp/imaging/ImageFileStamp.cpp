/*
 * Builds a file's stamp from a single stat call.
 */
#include "imaging/ImageFileStamp.h"

#include <QFile>

#include <sys/stat.h>

ImageFileStamp ImageFileStamp::of(const QString &path)
{
    struct stat info;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    // Seconds and nanoseconds merge into one count: 2 s plus 5 ns gives 2000000005.
    return {true, qint64(info.st_size),
            qint64(info.st_mtim.tv_sec) * 1'000'000'000 + qint64(info.st_mtim.tv_nsec)};
}
