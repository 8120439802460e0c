/*
 * Makes benchmark photo folders from the installed photographs. writeJpegShoot handles one source
 * at a time: coveringImage decodes it enlarged past the frame size, worker threads claim missing
 * frame indices from a shared atomic counter, and each frame is cropped, exposure-scaled and
 * grained by frame(), encoded, given exifTakenAt's segment and renamed into place. The frames
 * beyond the unique ones then become hard links. writeHeic passes one such frame through heif-enc,
 * and linkNames turns existing files into many numbered hard links. Files already present are left
 * alone, so a rerun only fills gaps.
 */
#include "HelperBenchPhotos.h"

#include "helper/JpegCodec.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QRandomGenerator>

#include <atomic>
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace HelperBenchPhotos {

namespace {

// Returns a JPEG APP1 segment holding a big-endian TIFF block with two one-entry IFDs. Offsets
// count from the TIFF header: 8 header bytes, then IFD0 takes 2 + 12 + 4 = 18 bytes, so the EXIF
// IFD starts at 26, and its own 18 bytes put the text at 44.
QByteArray exifTakenAt(const QDateTime &taken)
{
    // 19 characters and a terminating NUL give a count of 20, too long for the 4-byte value field,
    // so the text sits after both IFDs and is reached by offset.
    const QByteArray text = taken.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")).toLatin1() + '\0';
    QByteArray tiff("MM\0*\0\0\0\x08", 8);
    const auto u16 = [&](int v) {
        tiff.append(char(v >> 8));
        tiff.append(char(v & 0xFF));
    };
    const auto u32 = [&](quint32 v) {
        u16(int(v >> 16));
        u16(int(v & 0xFFFF));
    };
    u16(1); // IFD0: the EXIF pointer
    u16(0x8769);
    u16(4);
    u32(1);
    u32(26);
    u32(0);
    u16(1); // EXIF IFD: DateTimeOriginal
    u16(0x9003);
    u16(2);
    u32(quint32(text.size()));
    u32(44);
    u32(0);
    tiff.append(text);
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    // The length counts its own two bytes but not the FF E1 marker, hence + 2.
    segment.append(char((payload.size() + 2) >> 8));
    segment.append(char((payload.size() + 2) & 0xFF));
    return segment + payload;
}

// A source photograph decoded by libjpeg at `eighths`/8 of its size: scaling
// up inside the inverse DCT is far cheaper than resampling afterwards.
QImage decodeScaled(const QString &path, int eighths)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    // The whole file is read into bytes first and libjpeg decodes from that memory, so bytes must
    // stay alive until decompression ends, as it does here.
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    info.scale_num = unsigned(eighths);
    info.scale_denom = 8;
    // A libjpeg-turbo colour space that emits B, G, R and a pad byte per pixel, which is the
    // memory layout of Format_RGB32 on little-endian machines, so scanlines decode straight into
    // the image.
    info.out_color_space = JCS_EXT_BGRX;
    jpeg_start_decompress(&info);
    QImage image(int(info.output_width), int(info.output_height), QImage::Format_RGB32);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = image.scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return image;
}

// One frame: a `size` crop of the enlarged source at a shifted place, its
// exposure stepped, and a little grain so that it compresses like a photo.
QImage frame(const QImage &source, QSize size, int index)
{
    // Seeded by the frame index, so a given frame gets the same crop, gain and grain on every run
    // and machine.
    QRandomGenerator random(quint32(index) * 2654435761u);
    // max(1, ...) keeps the bound positive when the source is exactly as large as the frame; the
    // offset is then 0.
    const int x = random.bounded(std::max(1, source.width() - size.width()));
    const int y = random.bounded(std::max(1, source.height() - size.height()));
    QImage image = source.copy(x, y, size.width(), size.height());
    // The gain lies in [0.8, 1.2). The table applies it once per channel value, e.g. a gain of 1.1
    // maps 240 to 264, which is clamped to 255.
    const double gain = 0.8 + 0.4 * random.generateDouble();
    quint8 table[256];
    for (int v = 0; v < 256; ++v)
        table[v] = quint8(std::clamp(int(v * gain), 0, 255));
    for (int row = 0; row < image.height(); ++row) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(row));
        // Each row restarts its own linear congruential sequence from the frame index and the row
        // number.
        quint32 noise = quint32(index * 7919 + row * 104729);
        for (int col = 0; col < image.width(); ++col) {
            noise = noise * 1664525u + 1013904223u;
            // The top two bits give 0..3, so the grain is -2..+1 per pixel and is added equally to
            // all three channels.
            const int grain = int(noise >> 30) - 2;
            const QRgb p = line[col];
            line[col] = qRgb(std::clamp(table[qRed(p)] + grain, 0, 255),
                             std::clamp(table[qGreen(p)] + grain, 0, 255),
                             std::clamp(table[qBlue(p)] + grain, 0, 255));
        }
    }
    return image;
}

// The smallest scale (in eighths, up to 16) at which the source covers `size`.
int coveringEighths(const QString &path, QSize size)
{
    const QSize source = QImageReader(path).size();
    for (int eighths = 1; eighths <= 16; ++eighths) {
        // Integer arithmetic: a source 4000 pixels wide gives 4000 * 13 / 8 = 6500 at 13 eighths.
        if (source.width() * eighths / 8 >= size.width() &&
            source.height() * eighths / 8 >= size.height())
            return eighths;
    }
    return 16;
}

// The source at a size that covers `size` with a tenth to spare on each side,
// so that the frames of a burst are crops at different places: enlarged inside
// libjpeg's inverse DCT as far as that goes (twice), then smoothly resampled
// for a smaller photograph. Null when it cannot be read.
QImage coveringImage(const QString &path, QSize size)
{
    // For a 6000 x 4000 frame this asks for 6600 x 4400.
    const QSize wanted = size + QSize(size.width() / 10, size.height() / 10);
    QImage image = decodeScaled(path, coveringEighths(path, wanted));
    if (image.isNull())
        return {};
    // When 16 eighths are not enough, e.g. a 2560 x 1600 source decoded to 5120 x 3200 against
    // 6600 x 4400, Qt scales it up while keeping its aspect ratio, so one side may exceed the
    // wanted size. The result goes back to RGB32 because frame() works on QRgb scanlines.
    if (image.width() < wanted.width() || image.height() < wanted.height())
        image = image.scaled(wanted, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                    .convertToFormat(QImage::Format_RGB32);
    return image;
}

QString shotPath(const QString &folder, int index)
{
    return folder + QStringLiteral("/shot_%1.jpg").arg(QString::number(index), 5, u'0');
}

} // namespace

QStringList sourcePhotographs()
{
    // Every photograph of the package but a rendered pattern and a texture.
    static const char *const names[] = {"Bridge_by_Sander_Klootwijk.jpg",
                                        "Dragonfly_by_Bolly.jpg",
                                        "Picture_0B_by_freespace.jpg",
                                        "Picture_1A_by_freespace.jpg",
                                        "Wine_by_Jakkub_Mede.jpg",
                                        "aitzgorri_by_Aitzol_Berasategi.jpg",
                                        "free_by_Peter_Nerlich.jpg",
                                        "friends_by_Aitzol_Berasategi.jpg",
                                        "greentock_by_Peter_Nerlich.jpg",
                                        "life_by_Aitzol_Berasategi.jpg",
                                        "picosdeeuropa_by_Aitzol_Berasategi.jpg",
                                        "seeding_by_Clements_Engelhardt.jpg",
                                        "sunset_by_Aitzol_Berasategi.jpg"};
    QStringList found;
    const QDir folder(QStringLiteral("/usr/share/backgrounds"));
    for (const char *name : names) {
        const QString path = folder.filePath(QLatin1String(name));
        if (QFileInfo(path).isFile())
            found << path;
    }
    return found;
}

bool writeJpegShoot(const QString &folder, int count, int unique, QSize size)
{
    const QStringList sources = sourcePhotographs();
    if (sources.isEmpty() || !QDir().mkpath(folder))
        return false;
    const QDateTime start(QDate(2024, 9, 14), QTime(15, 0), Qt::UTC);
    bool ok = true;
    // One photograph at a time, its bursts' frames made on every core: the
    // enlarged photographs together would take gigabytes.
    for (qsizetype s = 0; ok && s < sources.size(); ++s) {
        // Frames come in bursts of five, and burst b uses source b % sources.size(); with 13
        // sources, frames 0..4 and 65..69 both use source 0. Only frames that are absent or empty
        // are made again.
        std::vector<int> missing;
        for (int i = 0; i < unique; ++i) {
            if ((i / 5) % sources.size() == s && QFileInfo(shotPath(folder, i)).size() <= 0)
                missing.push_back(i);
        }
        if (missing.empty())
            continue;
        // Decoded once per source; the workers only read it.
        const QImage source = coveringImage(sources[s], size);
        if (source.isNull())
            return false;
        // Each worker claims the next index with a post-increment of next, so every missing frame
        // goes to exactly one worker.
        std::atomic<size_t> next{0};
        std::atomic<bool> written{true};
        std::vector<std::thread> workers;
        for (unsigned t = 0; t < std::max(1u, std::thread::hardware_concurrency()); ++t) {
            workers.emplace_back([&] {
                for (size_t k = next++; k < missing.size(); k = next++) {
                    const int i = missing[k];
                    const QString path = shotPath(folder, i);
                    const QByteArray jpeg = JpegCodec::encode(frame(source, size, i), 90);
                    // Frame 7 is burst 1, position 2: 60 + 4 seconds after the start.
                    const QDateTime taken = start.addSecs(qint64(i / 5) * 60 + (i % 5) * 2);
                    // Written under a .part name and renamed when complete, so a frame cut short
                    // never has the final name that the next run's size check looks for.
                    QFile file(path + QStringLiteral(".part"));
                    if (jpeg.isEmpty() || !file.open(QIODevice::WriteOnly) ||
                        file.write(jpeg.first(2) + exifTakenAt(taken) + jpeg.mid(2)) < 0) {
                        // Only this worker stops; the others finish their claims, and then written
                        // ends the loop over sources.
                        written = false;
                        return;
                    }
                    file.close();
                    QFile::rename(file.fileName(), path);
                }
            });
        }
        for (std::thread &worker : workers)
            worker.join();
        ok = written;
    }
    // Reached only when every unique frame was written. Frame i becomes a further name of frame i
    // % unique, e.g. with 200 unique frames shot_00457.jpg links to shot_00057.jpg. Hard links
    // need both names on one file system.
    for (int i = unique; ok && i < count; ++i) {
        const QString path = shotPath(folder, i);
        if (!QFileInfo::exists(path) &&
            ::link(QFile::encodeName(shotPath(folder, i % unique)).constData(),
                   QFile::encodeName(path).constData()) != 0)
            ok = false;
    }
    return ok;
}

bool writeHeic(const QString &path, QSize size)
{
    if (QFileInfo(path).size() > 0)
        return true;
    const QStringList sources = sourcePhotographs();
    if (sources.isEmpty())
        return false;
    const QString jpeg = path + QStringLiteral(".source.jpg");
    QFile file(jpeg);
    // Frame 1 of the first source, encoded at quality 92, is the encoder's input; the temporary
    // JPEG is removed whatever heif-enc returns.
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(JpegCodec::encode(frame(coveringImage(sources.first(), size), size, 1), 92)) < 0)
        return false;
    file.close();
    const int status =
        QProcess::execute(QStringLiteral("heif-enc"), {QStringLiteral("-q"), QStringLiteral("80"),
                                                       QStringLiteral("-o"), path, jpeg});
    QFile::remove(jpeg);
    return status == 0 && QFileInfo(path).size() > 0;
}

bool linkNames(const QStringList &originals, const QString &folder, int count,
               const QString &suffix)
{
    if (!QDir().mkpath(folder))
        return false;
    for (int i = 0; i < count; ++i) {
        // Names run name_000000.suffix, name_000001.suffix and on, taking the originals in turn (i
        // % originals.size()); names that already exist are skipped.
        const QString name =
            folder + QStringLiteral("/name_%1.").arg(QString::number(i), 6, u'0') + suffix;
        if (QFileInfo::exists(name))
            continue;
        if (::link(QFile::encodeName(originals[i % originals.size()]).constData(),
                   QFile::encodeName(name).constData()) != 0)
            return false;
    }
    return true;
}

} // namespace HelperBenchPhotos
