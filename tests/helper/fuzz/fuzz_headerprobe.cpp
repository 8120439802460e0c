// libFuzzer target of the header check that runs on every file before it is
// listed. An input is as for fuzz_photoreader: one kind byte (its value
// modulo 4: JPEG, HEIC, camera RAW, other raster) followed by the file's
// bytes, written to a file named with that kind's extension.
#include "helper/PhotoHeaderProbe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cmath>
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
    {PhotoKind::cameraRaw, "photo.dng"},
    {PhotoKind::otherRaster, "photo.tif"},
};

QTemporaryDir *g_folder = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    new QCoreApplication(*argc, *argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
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
    const HeaderProbeResult result = PhotoHeaderProbe::probe(path, kind.kind);
    // A file that is not taken as a photo says why; a capture time is a number.
    if (result.verdict != HeaderProbeResult::Verdict::photo && result.detail.isEmpty())
        std::abort();
    if (result.captureSeconds && !std::isfinite(*result.captureSeconds))
        std::abort();
    return 0;
}
