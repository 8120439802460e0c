/*
 * Pulls orientation and capture time out of EXIF bytes already in memory. readJpeg walks segments
 * to the APP1 "Exif" one, and readWebp walks RIFF chunks to the EXIF chunk; both hand the embedded
 * TIFF structure to readTiff. TiffView reads integers in the structure's byte order, giving 0 past
 * the end, and visits IFD entries. readTiff reads IFD0, follows the Exif pointer, and builds
 * captureText from DateTimeOriginal or DateTime plus its offset. secondsOf and offsetSeconds turn
 * that text into seconds, and clockOf tells which kind it is.
 */
#include "helper/ExifReader.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <cstdint>

namespace ExifReader {

namespace {

constexpr quint16 orientationTag = 0x0112;
constexpr quint16 dateTimeTag = 0x0132;
constexpr quint16 exifPointerTag = 0x8769;
constexpr quint16 dateTimeOriginalTag = 0x9003;
constexpr quint16 subSecTimeOriginalTag = 0x9291;
constexpr quint16 offsetTimeTag = 0x9010;         // of DateTime
constexpr quint16 offsetTimeOriginalTag = 0x9011; // of DateTimeOriginal
constexpr quint16 asciiType = 2;
constexpr quint16 shortType = 3;
constexpr quint16 longType = 4;

class TiffView
{
public:
    explicit TiffView(QByteArrayView bytes) : m_bytes(bytes) {}

    // The header is a byte-order mark ("II" little-endian, "MM" big-endian) and then 42 in that
    // order. m_little must be set before u16(2) reads the magic number.
    bool open()
    {
        if (m_bytes.size() < 8)
            return false;
        if (m_bytes[0] == 'I' && m_bytes[1] == 'I')
            m_little = true;
        else if (m_bytes[0] == 'M' && m_bytes[1] == 'M')
            m_little = false;
        else
            return false;
        return u16(2) == 42;
    }
    // The 32-bit word at offset 4 is the first IFD's offset, counted from the start of the TIFF
    // structure.
    quint32 firstIfd() const { return u32(4); }

    quint16 u16(qint64 at) const
    {
        // A read out of range gives 0 rather than failing, so a truncated field reads as zero.
        // forEachEntry treats offset 0 as no IFD.
        if (at < 0 || at + 2 > m_bytes.size())
            return 0;
        const auto *p = reinterpret_cast<const uint8_t *>(m_bytes.data() + at);
        return m_little ? quint16(p[0] | p[1] << 8) : quint16(p[0] << 8 | p[1]);
    }
    quint32 u32(qint64 at) const
    {
        if (at < 0 || at + 4 > m_bytes.size())
            return 0;
        const auto *p = reinterpret_cast<const uint8_t *>(m_bytes.data() + at);
        return m_little
                   ? quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24
                   : quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]);
    }

    // Calls visit(tag, type, count, valueOffset) for each entry of the IFD at `offset`.
    template <typename Visit> void forEachEntry(quint32 offset, Visit visit) const
    {
        // An IFD is a 16-bit entry count followed by 12-byte entries: tag, type, count and a
        // 4-byte value field. The whole table must fit, or no entry is visited. Example: 3 entries
        // at offset 8 need 8 + 2 + 36 = 46 bytes.
        const qint64 count = u16(offset);
        if (offset == 0 || qint64(offset) + 2 + count * 12 > m_bytes.size())
            return;
        for (qint64 i = 0; i < count; ++i) {
            const qint64 entry = qint64(offset) + 2 + i * 12;
            // The last argument is the position of the value field, not its contents, so each
            // caller decides whether the value is inline or an offset.
            visit(u16(entry), u16(entry + 2), u32(entry + 4), entry + 8);
        }
    }

    QString ascii(quint16 type, quint32 count, qint64 valueField) const
    {
        // Only ASCII values of 1 to 64 bytes are read; other types or longer values give an empty
        // string.
        if (type != asciiType || count == 0 || count > 64)
            return {};
        // Values of up to 4 bytes sit in the value field itself; longer ones lie elsewhere, and
        // the field holds their offset. Example: a 20-byte date-time is read at u32(valueField).
        const qint64 at = count <= 4 ? valueField : qint64(u32(valueField));
        if (at < 0 || at + count > m_bytes.size())
            return {};
        QByteArrayView text = m_bytes.sliced(at, count);
        // The text ends at the first NUL, and surrounding spaces are trimmed.
        const qsizetype zero = text.indexOf('\0');
        if (zero >= 0)
            text = text.first(zero);
        return QString::fromLatin1(text).trimmed();
    }

private:
    QByteArrayView m_bytes;
    bool m_little = true;
};

} // namespace

CaptureFacts readTiff(QByteArrayView tiff)
{
    CaptureFacts facts;
    TiffView view(tiff);
    if (!view.open())
        return facts;
    quint32 exifIfd = 0;
    QString dateTime;
    view.forEachEntry(view.firstIfd(), [&](quint16 tag, quint16 type, quint32 count, qint64 at) {
        // A SHORT orientation sits in the first two bytes of the value field. Values outside 1..8
        // keep the default 1.
        if (tag == orientationTag && type == shortType && count >= 1) {
            const int value = view.u16(at);
            if (value >= 1 && value <= 8)
                facts.orientation = value;
        } else if (tag == dateTimeTag) {
            dateTime = view.ascii(type, count, at);
        } else if (tag == exifPointerTag && (type == longType || type == 13)) {
            exifIfd = view.u32(at);
        }
    });
    QString offset, dateTimeOffset;
    // A zero pointer means no Exif sub-IFD, and a pointer back to IFD0 is not read a second time.
    if (exifIfd != 0 && exifIfd != view.firstIfd()) {
        view.forEachEntry(exifIfd, [&](quint16 tag, quint16 type, quint32 count, qint64 at) {
            if (tag == dateTimeOriginalTag)
                facts.captureText = view.ascii(type, count, at);
            else if (tag == subSecTimeOriginalTag)
                facts.subSeconds = view.ascii(type, count, at);
            else if (tag == offsetTimeOriginalTag)
                offset = view.ascii(type, count, at);
            else if (tag == offsetTimeTag)
                dateTimeOffset = view.ascii(type, count, at);
        });
    }
    // Without DateTimeOriginal, the IFD0 DateTime is used, and its own offset tag replaces the
    // original's, so the offset belongs to the time it is shown with.
    if (facts.captureText.isEmpty()) {
        facts.captureText = dateTime;
        offset = dateTimeOffset;
    }
    // Text that secondsOf rejects, such as a malformed or pre-1900 date, is dropped, so clockOf
    // then reports the file time.
    if (!secondsOf(facts.captureText, {})) {
        facts.captureText.clear();
    } else if (offsetSeconds(offset)) {
        // The camera's local time with its offset from UTC, as ISO 8601 writes it.
        facts.captureText = facts.captureText.left(19) + offset.trimmed().left(6);
    }
    return facts;
}

CaptureFacts readJpeg(QByteArrayView jpeg)
{
    // byte is only called at positions the checks before it have kept within the size.
    const auto byte = [&](qint64 at) {
        return uint8_t(jpeg[at]);
    };
    // A JPEG must start with the SOI marker FF D8; anything else yields the defaults.
    if (jpeg.size() < 4 || byte(0) != 0xFF || byte(1) != 0xD8)
        return {};
    qint64 at = 2;
    while (at + 4 <= jpeg.size()) {
        if (byte(at) != 0xFF)
            return {};
        const uint8_t marker = byte(at + 1);
        // Extra FF bytes may pad before a marker; each is stepped over one at a time.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9)
            return {}; // image data: the metadata segments are behind us
        // The big-endian length counts its own two bytes but not the marker's. Example: length 16
        // at offset 2 puts the next marker at 2 + 2 + 16 = 20.
        const qint64 length = qint64(byte(at + 2)) << 8 | byte(at + 3);
        if (length < 2 || at + 2 + length > jpeg.size())
            return {};
        // The payload starts with the 6-byte "Exif\0\0" header after the length bytes, so the TIFF
        // structure is the remaining length - 8 bytes from at + 10. Only the first such segment is
        // read.
        if (marker == 0xE1 && length >= 8 &&
            jpeg.sliced(at + 4, 6) == QByteArrayView("Exif\0\0", 6))
            return readTiff(jpeg.sliced(at + 10, length - 8));
        at += 2 + length;
    }
    return {};
}

std::optional<int> offsetSeconds(const QString &text)
{
    // "+HH:MM" or "-HH:MM"
    const QString offset = text.trimmed();
    // Position 0 must be a sign and position 3 a colon. The isDigit checks below stop toInt from
    // accepting a sign or space inside a field.
    if (offset.size() < 6 || (offset[0] != u'+' && offset[0] != u'-') || offset[3] != u':')
        return std::nullopt;
    bool hoursOk = false, minutesOk = false;
    const int hours = offset.mid(1, 2).toInt(&hoursOk);
    const int minutes = offset.mid(4, 2).toInt(&minutesOk);
    // Hours above 14 or minutes above 59 are refused. Example: "-05:30" gives -(5 * 3600 + 30 *
    // 60) = -19800.
    if (!hoursOk || !minutesOk || !offset[1].isDigit() || !offset[4].isDigit() || hours > 14 ||
        minutes > 59)
        return std::nullopt;
    return (offset[0] == u'-' ? -1 : 1) * (hours * 3600 + minutes * 60);
}

CaptureClock clockOf(const QString &captureText)
{
    if (captureText.isEmpty())
        return CaptureClock::fileTime;
    // Anything after the 19-character date-time is the offset that readTiff appended, if there was
    // one.
    return offsetSeconds(captureText.mid(19)) ? CaptureClock::cameraWithOffset
                                              : CaptureClock::cameraLocal;
}

CaptureFacts readWebp(QByteArrayView webp)
{
    // A WebP starts with "RIFF", a 4-byte size and "WEBP"; chunks begin at byte 12.
    if (webp.size() < 12 || !webp.startsWith("RIFF") || webp.sliced(8, 4) != "WEBP")
        return {};
    const auto u32 = [&](qsizetype at) {
        const auto *b = reinterpret_cast<const unsigned char *>(webp.data() + at);
        return quint32(b[0]) | quint32(b[1]) << 8 | quint32(b[2]) << 16 | quint32(b[3]) << 24;
    };
    // Chunks of a four-letter name, a little-endian size and the data, padded to an even length.
    for (qsizetype at = 12; at + 8 <= webp.size();) {
        const qint64 size = u32(at + 4);
        // Comparing against the bytes that remain, rather than adding size to at, means a huge
        // declared size cannot overflow the check.
        if (size > webp.size() - at - 8)
            return {};
        if (webp.sliced(at, 4) == "EXIF") {
            QByteArrayView exif = webp.sliced(at + 8, size);
            // Some writers keep the JPEG segment's "Exif\0\0" in front of the TIFF structure.
            if (exif.startsWith(QByteArrayView("Exif\0\0", 6)))
                exif = exif.sliced(6);
            return readTiff(exif);
        }
        // An odd-sized chunk has one pad byte. Example: size 5 advances 8 + 5 + 1 = 14 bytes.
        at += 8 + size + (size & 1);
    }
    return {};
}

std::optional<double> secondsOf(const QString &text, const QString &subSeconds)
{
    // "YYYY:MM:DD HH:MM:SS"; some cameras write hyphens in the date.
    if (text.size() < 19)
        return std::nullopt;
    // Fields are read at fixed positions, so any one character may separate them, hyphens as well
    // as colons.
    bool ok[6] = {};
    const int year = text.mid(0, 4).toInt(&ok[0]);
    const int month = text.mid(5, 2).toInt(&ok[1]);
    const int day = text.mid(8, 2).toInt(&ok[2]);
    const int hour = text.mid(11, 2).toInt(&ok[3]);
    const int minute = text.mid(14, 2).toInt(&ok[4]);
    const int second = text.mid(17, 2).toInt(&ok[5]);
    for (bool b : ok) {
        if (!b)
            return std::nullopt;
    }
    const QDate date(year, month, day);
    const QTime time(hour, minute, second);
    // QDate and QTime reject values such as month 13 or minute 60, and years before 1900 are
    // refused as well.
    if (!date.isValid() || !time.isValid() || year < 1900)
        return std::nullopt;
    // A camera keeps local time. With its offset that is an instant; without,
    // it is taken in this computer's time zone, the clock the file times of
    // copies and exports are shown in, so the two kinds of frame of one burst
    // agree.
    double seconds = 0;
    // Example: 12:00:00 with "+02:00" is 12:00:00 taken as UTC, less 7200 seconds, which is
    // 10:00:00 UTC.
    if (const std::optional<int> offset = offsetSeconds(text.mid(19)))
        seconds = double(QDateTime(date, time, Qt::UTC).toSecsSinceEpoch() - *offset);
    else
        seconds = double(QDateTime(date, time, Qt::LocalTime).toSecsSinceEpoch());
    QString digits;
    // Only the leading run of digits counts, at most 9 of them, read as a fraction after "0.".
    // Example: "045" adds 0.045.
    for (QChar c : subSeconds) {
        if (!c.isDigit())
            break;
        digits.append(c);
    }
    if (!digits.isEmpty())
        seconds += QString(QStringLiteral("0.") + digits.left(9)).toDouble();
    return seconds;
}

} // namespace ExifReader

std::optional<double> CaptureFacts::captureSeconds() const
{
    return ExifReader::secondsOf(captureText, subSeconds);
}
