#include "helper/PhotoHeaderProbe.h"

#include "helper/ExifReader.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Verdict = HeaderProbeResult::Verdict;

// Guards against files built to make a walk endless.
constexpr int maximumSegments = 10000;
constexpr int maximumDirectories = 256;
constexpr quint32 maximumEntries = 4096;
constexpr quint32 maximumDataOffsets = 1u << 20;
constexpr qint64 searchChunk = 1024 * 1024;
// How far before a JPEG's last 4 KiB its end marker is looked for: past a
// motion photo's video, never through a whole huge or sparse file.
constexpr qint64 endSearchLimit = qint64(16) << 20;

class OpenFile
{
public:
    explicit OpenFile(const QString &path)
    {
        // Non-blocking: a FIFO put in the file's place since the scan looked
        // at it cannot hold the scan; it is refused below as not a regular file.
        m_fd = ::open(QFile::encodeName(path).constData(),
                      O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        struct stat info
        {};
        if (m_fd >= 0 && ::fstat(m_fd, &info) == 0 && S_ISREG(info.st_mode))
            m_size = info.st_size;
        else {
            m_noPermission = m_fd < 0 && (errno == EACCES || errno == EPERM);
            m_error = m_fd < 0 ? QString::fromLocal8Bit(std::strerror(errno))
                               : QStringLiteral("not a regular file");
        }
    }
    ~OpenFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenFile(const OpenFile &) = delete;
    OpenFile &operator=(const OpenFile &) = delete;

    bool isOpen() const { return m_error.isEmpty(); }
    QString error() const { return m_error; }
    bool noPermission() const { return m_noPermission; }
    qint64 size() const { return m_size; }
    qint64 bytesRead() const { return m_bytesRead; }

    // Up to `length` bytes at `offset`; fewer at the end of the file. The
    // front of the file, where a format's headers lie one after the other, is
    // read once, in pages, as far as the reads go on from it (a JPEG's headers
    // up to its image data, and the whole of a small file).
    QByteArray read(qint64 offset, qint64 length) const
    {
        if (offset < 0 || offset >= m_size || length <= 0)
            return {};
        length = std::min(length, m_size - offset);
        const qint64 end = offset + length;
        const qint64 frontEnd = m_front.size();
        if (end > frontEnd && offset <= frontEnd + frontGap && end <= frontLimit) {
            const qint64 pageEnd = std::min(m_size, (end + pageSize - 1) / pageSize * pageSize);
            m_front += readFromFile(frontEnd, pageEnd - frontEnd);
        }
        if (offset >= m_front.size())
            return readFromFile(offset, length);
        QByteArray bytes = m_front.mid(qsizetype(offset), qsizetype(length));
        if (end > m_front.size())
            bytes += readFromFile(m_front.size(), end - m_front.size());
        return bytes;
    }

    // The whole file in one allocation.
    QByteArray whole() const { return readFromFile(0, m_size); }

private:
    QByteArray readFromFile(qint64 offset, qint64 length) const
    {
        if (length <= 0)
            return {};
        QByteArray bytes(qsizetype(std::min(length, m_size - offset)), Qt::Uninitialized);
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t got =
                ::pread(m_fd, bytes.data() + done, size_t(bytes.size() - done), offset + done);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            done += got;
        }
        bytes.truncate(done);
        m_bytesRead += done;
        return bytes;
    }

    static constexpr qint64 pageSize = 4096;
    // A read this far past the front still belongs to it (a JPEG header is at
    // most 64 KiB long); the front ends here, beyond which reads go to the
    // file as they come.
    static constexpr qint64 frontGap = 64 * 1024;
    static constexpr qint64 frontLimit = 256 * 1024;

    int m_fd = -1;
    qint64 m_size = 0;
    mutable qint64 m_bytesRead = 0;
    mutable QByteArray m_front;
    QString m_error;
    bool m_noPermission = false;
};

HeaderProbeResult rejected(Verdict verdict, const QString &detail)
{
    HeaderProbeResult result;
    result.verdict = verdict;
    result.detail = detail;
    return result;
}

// Signatures hold zero bytes: their length is the literal's, never strlen's.
template <qsizetype N>
bool startsWith(const QByteArray &head, qsizetype at, const char (&signature)[N])
{
    return QByteArrayView(head)
        .sliced(std::min(at, head.size()))
        .startsWith(QByteArrayView(signature, N - 1));
}

bool isJpeg(const QByteArray &head)
{
    return startsWith(head, 0, "\xFF\xD8\xFF");
}

bool isTiffLike(const QByteArray &head)
{
    // TIFF and the RAW formats built on it (DNG, NEF, CR2, ARW, PEF, SRW, ...);
    // Olympus and Panasonic write their own magic numbers in its place.
    return startsWith(head, 0, "II*\0") || startsWith(head, 0, "MM\0*") ||
           startsWith(head, 0, "IIRO") || startsWith(head, 0, "IIRS") ||
           startsWith(head, 0, "IIU\0");
}

// Formats a reader may know by their content whatever the file's name says.
bool hasImageSignature(const QByteArray &head)
{
    return isJpeg(head) || isTiffLike(head) || startsWith(head, 0, "\x89PNG\r\n\x1A\n") ||
           startsWith(head, 0, "GIF8") || startsWith(head, 0, "BM") ||
           (startsWith(head, 0, "RIFF") && startsWith(head, 8, "WEBP")) ||
           startsWith(head, 4, "ftyp") || startsWith(head, 0, "\0\0\0\x0CjP  ") ||
           startsWith(head, 0, "\xFF\x0A") || startsWith(head, 0, "\0\0\0\x0CJXL ") ||
           startsWith(head, 0, "8BPS");
}

quint16 bigEndian16(const QByteArray &bytes, qsizetype at)
{
    return quint16(quint8(bytes[at]) << 8 | quint8(bytes[at + 1]));
}

bool isFrameMarker(quint8 marker)
{
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Whether the JPEG whose image data begins at `from` has an end-of-image
// marker: in the last 4 KiB, where nearly every JPEG has it, or else in the
// 16 MiB before them, where a JPEG with data behind its image (a motion
// photo's video) has it. Entropy-coded data never holds 0xFF 0xD9, so a file
// without one there is cut short. Further back nothing is read: none when
// the file is too long to tell, and the reader decides.
std::optional<bool> hasEndOfImage(const OpenFile &file, qint64 from)
{
    const qint64 tailStart = std::max(from, file.size() - 4096);
    if (file.read(tailStart, file.size() - tailStart).contains("\xFF\xD9"))
        return true;
    const qint64 searchStart = std::max(from, tailStart - endSearchLimit);
    // Backwards in overlapping chunks: a marker across two chunks is found too.
    for (qint64 end = tailStart + 1; end - searchStart >= 2;) {
        const qint64 at = std::max(searchStart, end - searchChunk);
        const QByteArray chunk = file.read(at, end - at);
        if (chunk.contains("\xFF\xD9"))
            return true;
        if (chunk.size() < end - at)
            break;
        end = at + 1;
    }
    if (searchStart > from)
        return std::nullopt;
    return false;
}

HeaderProbeResult probeJpeg(const OpenFile &file)
{
    const Verdict unreadable = Verdict::unreadable;
    qint64 at = 2;
    bool sawFrame = false;
    // Where the EXIF segment's contents lie: only they are read of it.
    qint64 exifAt = -1;
    qint64 exifLength = 0;
    for (int segments = 0; segments < maximumSegments; ++segments) {
        const QByteArray marker = file.read(at, 4);
        if (marker.size() < 2 || quint8(marker[0]) != 0xFF)
            return rejected(
                unreadable,
                QStringLiteral("truncated or damaged JPEG: its headers end at byte %1").arg(at));
        const quint8 code = quint8(marker[1]);
        if (code == 0xFF) { // fill byte
            ++at;
            continue;
        }
        if (code == 0xD8 || code == 0x01 || (code >= 0xD0 && code <= 0xD7)) {
            at += 2;
            continue;
        }
        if (code == 0xD9)
            return rejected(unreadable, QStringLiteral("JPEG ends before its image data"));
        if (code == 0xDA) {
            if (!sawFrame)
                return rejected(unreadable, QStringLiteral("JPEG without an image frame"));
            if (!hasEndOfImage(file, at).value_or(true))
                return rejected(unreadable,
                                QStringLiteral("truncated JPEG: its image data has no end"));
            HeaderProbeResult result;
            if (exifAt >= 0) {
                const QByteArray exif = file.read(exifAt, exifLength);
                if (exif.startsWith(QByteArrayView("Exif\0\0", 6)))
                    result.captureSeconds =
                        ExifReader::readTiff(QByteArrayView(exif).sliced(6)).captureSeconds();
            }
            return result;
        }
        if (marker.size() < 4)
            return rejected(unreadable, QStringLiteral("truncated JPEG: a header is cut short"));
        const quint16 length = bigEndian16(marker, 2);
        if (length < 2 || at + 2 + length > file.size())
            return rejected(
                unreadable,
                QStringLiteral("truncated JPEG: a header runs past the end of the file"));
        sawFrame = sawFrame || isFrameMarker(code);
        // The first APP1 segment that says it is EXIF holds the capture time.
        if (code == 0xE1 && exifAt < 0 && length >= 8 &&
            file.read(at + 4, 6) == QByteArrayView("Exif\0\0", 6)) {
            exifAt = at + 4;
            exifLength = length - 2;
        }
        at += 2 + length;
    }
    return rejected(unreadable, QStringLiteral("damaged JPEG: too many headers"));
}

// Reads the numbers of a TIFF structure in its byte order, from the file.
class TiffStructure
{
public:
    TiffStructure(const OpenFile &file, bool littleEndian)
        : m_file(file), m_littleEndian(littleEndian)
    {}

    std::optional<quint32> number(qint64 at, int width) const
    {
        const QByteArray bytes = m_file.read(at, width);
        if (bytes.size() != width)
            return std::nullopt;
        quint32 value = 0;
        for (int i = 0; i < width; ++i) {
            const quint8 byte = quint8(bytes[m_littleEndian ? width - 1 - i : i]);
            value = value << 8 | byte;
        }
        return value;
    }

    // The values of a SHORT or LONG entry, wherever they are stored.
    std::vector<quint32> values(qint64 entry) const
    {
        const std::optional<quint32> type = number(entry + 2, 2);
        const std::optional<quint32> count = number(entry + 4, 4);
        if (!type || !count || (*type != 3 && *type != 4) || *count > maximumDataOffsets)
            return {};
        const int width = *type == 3 ? 2 : 4;
        qint64 at = entry + 8;
        if (qint64(*count) * width > 4) {
            const std::optional<quint32> offset = number(entry + 8, 4);
            if (!offset)
                return {};
            at = *offset;
        }
        const QByteArray bytes = m_file.read(at, qint64(*count) * width);
        std::vector<quint32> result;
        result.reserve(bytes.size() / width);
        for (qsizetype i = 0; i + width <= bytes.size(); i += width) {
            quint32 value = 0;
            for (int b = 0; b < width; ++b)
                value = value << 8 | quint8(bytes[i + (m_littleEndian ? width - 1 - b : b)]);
            result.push_back(value);
        }
        return result;
    }

private:
    const OpenFile &m_file;
    bool m_littleEndian;
};

// Whether any image data of a TIFF structure (strips, tiles, an embedded
// JPEG) lies inside the file, over all its directories and subdirectories.
// None when the structure names no image data at all. `previewInside` says
// whether a reduced-size image or an embedded JPEG lies inside it: what a
// camera writes as the preview of its RAW data.
std::optional<bool> tiffHasImageData(const OpenFile &file, const QByteArray &head, QString &damage,
                                     bool &previewInside)
{
    previewInside = false;
    const TiffStructure tiff(file, head.startsWith("II"));
    const std::optional<quint32> first = tiff.number(4, 4);
    std::vector<quint32> pending;
    if (first)
        pending.push_back(*first);
    std::vector<quint32> seen;
    bool namesData = false;
    bool dataInside = false;
    while (!pending.empty() && int(seen.size()) < maximumDirectories) {
        const quint32 directory = pending.back();
        pending.pop_back();
        if (std::find(seen.begin(), seen.end(), directory) != seen.end())
            continue;
        seen.push_back(directory);
        const std::optional<quint32> entries = tiff.number(directory, 2);
        if (!entries || *entries > maximumEntries ||
            qint64(directory) + 2 + qint64(*entries) * 12 + 4 > file.size()) {
            if (seen.size() == 1)
                damage = QStringLiteral("its first directory lies outside the file");
            continue;
        }
        std::vector<quint32> offsets[3], lengths[3];
        bool reducedSize = false;
        for (quint32 i = 0; i < *entries; ++i) {
            const qint64 entry = qint64(directory) + 2 + qint64(i) * 12;
            const std::optional<quint32> tag = tiff.number(entry, 2);
            if (!tag)
                continue;
            switch (*tag) {
            case 0x00FE: { // new subfile type: bit 0 marks a reduced-size image
                const std::vector<quint32> type = tiff.values(entry);
                reducedSize = !type.empty() && (type.front() & 1) != 0;
                break;
            }
            case 0x0111: // strip offsets
            case 0x0144: // tile offsets
            case 0x0201: // embedded JPEG
                offsets[*tag == 0x0111 ? 0 : *tag == 0x0144 ? 1 : 2] = tiff.values(entry);
                break;
            case 0x0117:
            case 0x0145:
            case 0x0202:
                lengths[*tag == 0x0117 ? 0 : *tag == 0x0145 ? 1 : 2] = tiff.values(entry);
                break;
            case 0x014A: // subdirectories
            case 0x8769: // EXIF directory
                for (quint32 sub : tiff.values(entry))
                    pending.push_back(sub);
                break;
            default:
                break;
            }
        }
        for (int kind = 0; kind < 3; ++kind) {
            const qsizetype pieces =
                qsizetype(std::min(offsets[kind].size(), lengths[kind].size()));
            namesData = namesData || pieces > 0;
            for (qsizetype i = 0; i < pieces; ++i) {
                const qint64 end = qint64(offsets[kind][i]) + qint64(lengths[kind][i]);
                const bool inside = lengths[kind][i] > 0 && end <= file.size();
                dataInside = dataInside || inside;
                previewInside = previewInside || (inside && (kind == 2 || reducedSize));
            }
        }
        if (const std::optional<quint32> next =
                tiff.number(qint64(directory) + 2 + qint64(*entries) * 12, 4);
            next && *next != 0)
            pending.push_back(*next);
    }
    if (!namesData)
        return std::nullopt;
    return dataInside;
}

HeaderProbeResult probeTiff(const OpenFile &file, const QByteArray &head, PhotoKind kind,
                            DecodingMemoryBudget *memory)
{
    QString damage;
    bool previewInside = false;
    const std::optional<bool> hasData = tiffHasImageData(file, head, damage, previewInside);
    if (!damage.isEmpty())
        return rejected(Verdict::unreadable, damage);
    if (hasData && !*hasData) {
        const QString detail = QStringLiteral("its image data lies outside the file");
        return rejected(
            kind == PhotoKind::cameraRaw ? Verdict::rawPreviewOnly : Verdict::unreadable, detail);
    }
    // The helper reads a RAW file through its embedded preview. Where the
    // structure shows none at a glance (some DNGs hold only the sensor data;
    // some makers keep the preview in their notes), the reader's own search
    // decides, so such a file is offered as a RAW preview from the start
    // rather than listed as a photo and taken back at the end of the run.
    if (kind == PhotoKind::cameraRaw && !previewInside &&
        file.size() <= PhotoReader::maximumFileSize) {
        std::optional<DecodingMemoryBudget::Reservation> held;
        if (memory)
            held = memory->reserve(file.size());
        if ((!memory || held) && !PhotoReader::hasCameraRawPreview(file.whole()))
            return rejected(Verdict::rawPreviewOnly, QStringLiteral("no embedded preview"));
    }
    // The EXIF of a TIFF structure may lie anywhere: it is looked for in a
    // longer head.
    HeaderProbeResult result;
    result.captureSeconds =
        ExifReader::readTiff(file.read(0, PhotoHeaderProbe::tiffHeadSize)).captureSeconds();
    return result;
}

} // namespace

namespace PhotoHeaderProbe {

namespace {

HeaderProbeResult probeOpen(const OpenFile &file, PhotoKind kind, DecodingMemoryBudget *memory)
{
    if (file.size() == 0)
        return rejected(Verdict::unreadable, QStringLiteral("empty file"));
    // The reader refuses it as well; nothing of it needs reading.
    if (file.size() > PhotoReader::maximumFileSize)
        return rejected(Verdict::unreadable, QStringLiteral("file too large"));
    const QByteArray head = file.read(0, headSize);
    if (isJpeg(head))
        return probeJpeg(file);
    if (isTiffLike(head))
        return probeTiff(file, head, kind, memory);
    // Camera makers have formats of their own (CR3, RAF, X3F, ...): those are
    // left to the reader. Any other photo file must look like an image.
    if (kind != PhotoKind::cameraRaw && !hasImageSignature(head))
        return rejected(Verdict::unreadable, QStringLiteral("not an image file"));
    return {};
}

} // namespace

HeaderProbeResult probe(const QString &path, PhotoKind kind, DecodingMemoryBudget *memory)
{
    const OpenFile file(path);
    if (!file.isOpen()) {
        HeaderProbeResult result =
            rejected(Verdict::unreadable, QStringLiteral("cannot be read: ") + file.error());
        result.noPermission = file.noPermission();
        return result;
    }
    HeaderProbeResult result = probeOpen(file, kind, memory);
    result.bytesRead = file.bytesRead();
    return result;
}

} // namespace PhotoHeaderProbe
