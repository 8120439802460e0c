/*
 * Serializes photo records into one byte array with QDataStream and reads such an array back into
 * a hash keyed by path. The array holds a header (magic, format version, stage version, record
 * count), then the records, then a SHA-1 of all of that. decode checks the header before hashing,
 * bounds the count by the body's size, verifies the digest, and keeps only the records isSound
 * accepts. load turns any failure into an empty cache, and find returns a record only for the same
 * path, size and modification time.
 */
#include "helper/PhotoRecordCache.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QIODevice>

#include <cmath>

namespace {

constexpr quint32 magic = 0x54535243; // "TSRC"
constexpr quint32 formatVersion = 1;
// Bytes of the digest that encode appends and decode splits off the end.
constexpr qsizetype checksumSize = 20; // SHA-1
// Far more than the records of 100,000 photos (about 1.3 KB each); a larger
// file is not read at all, so that a planted (even sparse) file costs nothing.
constexpr qint64 largestCacheFile = qint64(256) << 20;
// No record takes fewer bytes than this (its fixed-size fields alone).
constexpr qint64 smallestRecord = 60;
// Bounds on what one photo's record can hold; the file is outside input.
constexpr qint64 largestDimension = 1 << 20;
// Also the cap on failure and capture text; isSound lets a path be 16 times this, 16,384
// characters.
constexpr qsizetype largestText = 1024;
// Bytes of features one record may carry.
constexpr qsizetype largestFeatures = 64 * 1024;
constexpr double largestCaptureSeconds = 1e11; // beyond year 5000

// The field order here is the file format, and operator>> reads the same fields in the same order,
// so changing either means changing formatVersion. Each optional is written as a presence flag
// followed by its value, or 0 when absent.
QDataStream &operator<<(QDataStream &out, const PhotoRecord &r)
{
    out << r.path << r.fileSize << r.modifiedNanoseconds << r.failure << quint8(r.failureCategory)
        << r.width << r.height << r.captureText << bool(r.captureSeconds)
        << r.captureSeconds.value_or(0) << r.features << r.quality.score
        << bool(r.quality.sharpness) << r.quality.sharpness.value_or(0) << bool(r.quality.exposure)
        << r.quality.exposure.value_or(0);
    return out;
}

QDataStream &operator>>(QDataStream &in, PhotoRecord &r)
{
    quint8 category = 0;
    bool hasCapture = false, hasSharpness = false, hasExposure = false;
    double capture = 0, sharpness = 0, exposure = 0;
    in >> r.path >> r.fileSize >> r.modifiedNanoseconds >> r.failure >> category >> r.width >>
        r.height >> r.captureText >> hasCapture >> capture >> r.features >> r.quality.score >>
        hasSharpness >> sharpness >> hasExposure >> exposure;
    // A category byte past the last enumerator marks the stream corrupt, which makes decode reject
    // the whole file; the cast below still runs, but its result is not kept.
    if (category > quint8(SkipCategory::unsupported))
        in.setStatus(QDataStream::ReadCorruptData);
    r.failureCategory = SkipCategory(category);
    // A value stored behind a false flag is read and discarded, giving back the empty optional.
    r.captureSeconds = hasCapture ? std::optional<double>(capture) : std::nullopt;
    r.quality.sharpness = hasSharpness ? std::optional<double>(sharpness) : std::nullopt;
    r.quality.exposure = hasExposure ? std::optional<double>(exposure) : std::nullopt;
    return in;
}

bool isUnitScore(double value)
{
    return std::isfinite(value) && value >= 0 && value <= 1;
}

// An absent score passes; a present one must be finite and within [0, 1].
bool isUnitScore(const std::optional<double> &value)
{
    return !value || isUnitScore(*value);
}

} // namespace

bool PhotoRecordCache::isSound(const PhotoRecord &r)
{
    // Checks that hold for every record: a path, a positive file size and bounded text.
    if (r.path.isEmpty() || r.path.size() > 16 * largestText || r.fileSize <= 0 ||
        r.failure.size() > largestText || r.captureText.size() > largestText)
        return false;
    // A failed reading carries no size, features or scores, so nothing more is checked.
    if (!r.failure.isEmpty())
        return true;
    // For example, a width of 0 or 2^20 + 1, a NaN score, or a capture time of 1e12 seconds drops
    // the record.
    return r.width > 0 && r.height > 0 && r.width <= largestDimension &&
           r.height <= largestDimension && r.features.size() <= largestFeatures &&
           (!r.captureSeconds || (std::isfinite(*r.captureSeconds) &&
                                  std::fabs(*r.captureSeconds) < largestCaptureSeconds)) &&
           isUnitScore(r.quality.score) && isUnitScore(r.quality.sharpness) &&
           isUnitScore(r.quality.exposure);
}

QByteArray PhotoRecordCache::encode(const QByteArray &stageVersion,
                                    const QList<PhotoRecord> &records)
{
    QByteArray body;
    {
        QDataStream out(&body, QIODevice::WriteOnly);
        // The stream version is pinned so that the bytes do not change with the Qt library in use;
        // decode pins the same one.
        out.setVersion(QDataStream::Qt_6_4);
        out << magic << formatVersion << stageVersion << qint64(records.size());
        for (const PhotoRecord &record : records)
            out << record;
    }
    // The digest covers the header and the records; decode recomputes it over all but the last 20
    // bytes.
    return body + QCryptographicHash::hash(body, QCryptographicHash::Sha1);
}

std::optional<QHash<QString, PhotoRecord>> PhotoRecordCache::decode(QByteArray bytes,
                                                                    const QByteArray &stageVersion)
{
    // Both bounds are checked before anything is parsed: fewer than 20 bytes cannot even hold the
    // digest.
    if (bytes.size() < checksumSize || bytes.size() > largestCacheFile)
        return std::nullopt;
    const qsizetype bodySize = bytes.size() - checksumSize;
    // The header first: a file that is not ours costs no checksum.
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 fileMagic = 0, fileFormat = 0;
    QByteArray fileStages;
    qint64 count = 0;
    in >> fileMagic >> fileFormat;
    if (in.status() != QDataStream::Ok || fileMagic != magic || fileFormat != formatVersion)
        return std::nullopt;
    in >> fileStages >> count;
    // Every record takes at least smallestRecord bytes, so the count cannot exceed what the body
    // holds. A 6,000-byte body allows at most 100 records, which also bounds the reserve below.
    if (in.status() != QDataStream::Ok || fileStages != stageVersion || count < 0 ||
        count > bodySize / smallestRecord)
        return std::nullopt;
    if (QCryptographicHash::hash(QByteArrayView(bytes).first(bodySize), QCryptographicHash::Sha1) !=
        QByteArrayView(bytes).last(checksumSize))
        return std::nullopt;
    QHash<QString, PhotoRecord> records;
    records.reserve(count);
    for (qint64 i = 0; i < count; ++i) {
        PhotoRecord record;
        in >> record;
        // The stream reads from the whole array, digest included, so a record that ends past
        // bodySize has consumed checksum bytes and the file is rejected.
        if (in.status() != QDataStream::Ok || in.device()->pos() > bodySize)
            return std::nullopt;
        // A record that no reading of a photo can give is dropped: the photo
        // is read again.
        if (isSound(record))
            records.insert(record.path, std::move(record));
    }
    return records;
}

PhotoRecordCache PhotoRecordCache::load(const OwnedFolder &folder, const QByteArray &stageVersion)
{
    // What a run killed while saving left behind.
    folder.removeOwnTemporaries();
    PhotoRecordCache cache;
    // The read is given largestCacheFile, the same bound decode applies; a file that cannot be
    // read leaves the cache empty.
    std::optional<QByteArray> contents = folder.read(fileName(), largestCacheFile);
    if (!contents)
        return cache;
    // A file of another stage version, or a damaged or malformed one, leaves the cache empty with
    // no error reported.
    if (auto records = decode(std::move(*contents), stageVersion))
        cache.m_records = std::move(*records);
    return cache;
}

PhotoRecordCache PhotoRecordCache::load(const QString &folder, const QByteArray &stageVersion)
{
    QString error;
    // A folder that cannot be opened gives an empty cache; the error text is not passed on.
    const std::optional<OwnedFolder> opened = OwnedFolder::open(folder, QString(), &error);
    return opened ? load(*opened, stageVersion) : PhotoRecordCache();
}

const PhotoRecord *PhotoRecordCache::find(const QString &path, qint64 size, qint64 modified) const
{
    const auto found = m_records.constFind(path);
    // A record with the same path but a different size or modification time is stale and is not
    // returned.
    if (found == m_records.constEnd() || !found->matches(path, size, modified))
        return nullptr;
    return &*found;
}

bool PhotoRecordCache::save(const OwnedFolder &folder, const QByteArray &stageVersion,
                            const QList<PhotoRecord> &records, QString *error)
{
    // The whole file is rewritten from `records`, so any loaded entry not passed in is gone
    // afterwards.
    return folder.replace(fileName(), encode(stageVersion, records), true, error);
}
