// libFuzzer target of the helper's photo reading. An input is one kind byte
// (its value modulo 4: JPEG, HEIC, camera RAW, other raster) followed by the
// file's bytes; the bytes are written to a file named with that kind's
// extension, as the scan would have found it, and read as that kind.
#include "helper/PhotoReader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

struct Kind
{
    PhotoKind kind;
    const char *fileName;
};

constexpr Kind kinds[] = {
    {PhotoKind::jpeg, "photo.jpg"},
    {PhotoKind::heic, "photo.heic"},
    {PhotoKind::cameraRaw, "photo.cr3"},
    {PhotoKind::otherRaster, "photo.png"},
};

QTemporaryDir *g_folder = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Image plugins (TIFF, WebP) are found through the application object,
    // as in the helper.
    new QCoreApplication(*argc, *argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    // On a memory file system when there is one: every input is written once.
    const QString shm = QStringLiteral("/dev/shm");
    g_folder =
        new QTemporaryDir(QDir(shm).exists() ? shm + QStringLiteral("/fuzz-XXXXXX")
                                             : QDir::tempPath() + QStringLiteral("/fuzz-XXXXXX"));
    if (!g_folder->isValid())
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const Kind &kind = kinds[data[0] % 4];
    const QString path = g_folder->filePath(QString::fromLatin1(kind.fileName));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        std::abort();
    file.write(reinterpret_cast<const char *>(data + 1), qint64(size - 1));
    file.close();
    const PhotoReading reading = PhotoReader::read(path, kind.kind);
    // A reading either failed or gave a picture within the analysis size.
    if (reading.failure.isEmpty() &&
        (reading.analysisImage.isNull() ||
         std::max(reading.analysisImage.width(), reading.analysisImage.height()) >
             PhotoReader::analysisLongEdge))
        std::abort();
    return 0;
}
