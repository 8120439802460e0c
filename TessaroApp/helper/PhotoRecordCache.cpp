#include "helper/PhotoRecordCache.h"

#include "platform/DurableFileWriter.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QIODevice>

namespace {

constexpr quint32 magic = 0x54535243; // "TSRC"
constexpr quint32 formatVersion = 1;
constexpr qsizetype checksumSize = 20; // SHA-1
constexpr qint64 largestCacheFile = qint64(2) << 30;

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
    if (category > quint8(SkipCategory::unsupported))
        in.setStatus(QDataStream::ReadCorruptData);
    r.failureCategory = SkipCategory(category);
    r.captureSeconds = hasCapture ? std::optional<double>(capture) : std::nullopt;
    r.quality.sharpness = hasSharpness ? std::optional<double>(sharpness) : std::nullopt;
    r.quality.exposure = hasExposure ? std::optional<double>(exposure) : std::nullopt;
    return in;
}

} // namespace

QByteArray PhotoRecordCache::encode(const QByteArray &stageVersion,
                                    const QList<PhotoRecord> &records)
{
    QByteArray body;
    {
        QDataStream out(&body, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_4);
        out << magic << formatVersion << stageVersion << qint64(records.size());
        for (const PhotoRecord &record : records)
            out << record;
    }
    return body + QCryptographicHash::hash(body, QCryptographicHash::Sha1);
}

std::optional<QHash<QString, PhotoRecord>> PhotoRecordCache::decode(const QByteArray &bytes,
                                                                    const QByteArray &stageVersion)
{
    if (bytes.size() < checksumSize)
        return std::nullopt;
    const QByteArray body = bytes.first(bytes.size() - checksumSize);
    if (QCryptographicHash::hash(body, QCryptographicHash::Sha1) != bytes.last(checksumSize))
        return std::nullopt;
    QDataStream in(body);
    in.setVersion(QDataStream::Qt_6_4);
    quint32 fileMagic = 0, fileFormat = 0;
    QByteArray fileStages;
    qint64 count = 0;
    in >> fileMagic >> fileFormat >> fileStages >> count;
    if (in.status() != QDataStream::Ok || fileMagic != magic || fileFormat != formatVersion ||
        fileStages != stageVersion || count < 0 || count > body.size())
        return std::nullopt;
    QHash<QString, PhotoRecord> records;
    records.reserve(count);
    for (qint64 i = 0; i < count; ++i) {
        PhotoRecord record;
        in >> record;
        if (in.status() != QDataStream::Ok)
            return std::nullopt;
        records.insert(record.path, std::move(record));
    }
    return records;
}

PhotoRecordCache PhotoRecordCache::load(const QString &folder, const QByteArray &stageVersion)
{
    // What a run killed while saving left behind.
    QDir directory(folder);
    for (const QString &leftover : directory.entryList(
             {QLatin1Char('.') + fileName() + QStringLiteral(".*")}, QDir::Files | QDir::Hidden))
        directory.remove(leftover);
    PhotoRecordCache cache;
    const auto contents = DurableFileWriter::readRegularFile(folder + QLatin1Char('/') + fileName(),
                                                             largestCacheFile);
    if (!contents || !contents.value())
        return cache;
    if (auto records = decode(contents.value()->bytes, stageVersion))
        cache.m_records = std::move(*records);
    return cache;
}

const PhotoRecord *PhotoRecordCache::find(const QString &path, qint64 size, qint64 modified) const
{
    const auto found = m_records.constFind(path);
    if (found == m_records.constEnd() || !found->matches(path, size, modified))
        return nullptr;
    return &*found;
}

bool PhotoRecordCache::save(const QString &folder, const QByteArray &stageVersion,
                            const QList<PhotoRecord> &records, QString *error)
{
    const Result<FileIdentity> written = DurableFileWriter().replace(
        folder + QLatin1Char('/') + fileName(), encode(stageVersion, records));
    if (!written && error)
        *error = written.error()->localizedDescription();
    return bool(written);
}
