// What the photo-file fuzz targets share: an input is one kind byte (its
// value modulo 4 picks one of the target's four kinds) followed by the file's
// bytes, written to a file named with that kind's extension, as the scan
// would have found it.
#pragma once

#include "helper/PhotoReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace FuzzPhotoFile {

struct Kind
{
    PhotoKind kind;
    const char *fileName;
};

struct Written
{
    PhotoKind kind;
    QString path;
};

inline QTemporaryDir *&folder()
{
    static QTemporaryDir *folder = nullptr;
    return folder;
}

// Image plugins (TIFF, WebP) are found through the application object, as in
// the helper. Files go to a memory file system when there is one: every input
// is written once.
inline void prepare(int *argc, char ***argv)
{
    new QCoreApplication(*argc, *argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const QString shm = QStringLiteral("/dev/shm");
    folder() =
        new QTemporaryDir(QDir(shm).exists() ? shm + QStringLiteral("/fuzz-XXXXXX")
                                             : QDir::tempPath() + QStringLiteral("/fuzz-XXXXXX"));
    if (!folder()->isValid())
        std::abort();
}

// Writes the input's file; nothing for an empty input.
inline std::optional<Written> write(const Kind (&kinds)[4], const uint8_t *data, size_t size)
{
    if (size < 1)
        return std::nullopt;
    const Kind &kind = kinds[data[0] % 4];
    const QString path = folder()->filePath(QString::fromLatin1(kind.fileName));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(reinterpret_cast<const char *>(data + 1), qint64(size - 1));
    file.close();
    return Written{kind.kind, path};
}

} // namespace FuzzPhotoFile
