#pragma once

#include "analysis/AnalysisModels.h"
#include "helper/PhotoReader.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>

// What one reading of a photo taught the helper, kept so that an unchanged
// file is never decoded again. A record belongs to one version of one file:
// its path, size and modification time.
struct PhotoRecord
{
    QString path;
    qint64 fileSize = 0;
    qint64 modifiedNanoseconds = 0;

    QString failure; // non-empty: the file cannot be used, for this reason
    SkipCategory failureCategory = SkipCategory::corrupt;

    qint64 width = 0;
    qint64 height = 0;
    QString captureText;
    std::optional<double> captureSeconds;
    QByteArray features;
    PhotoQuality quality;

    bool matches(const QString &otherPath, qint64 size, qint64 modified) const
    {
        return path == otherPath && fileSize == size && modifiedNanoseconds == modified;
    }
};

// The records of one cache folder, in one file ("photo-records.bin") that is
// replaced durably at the end of a run. The file carries the stage version it
// was made with and a checksum: a file of another version, a damaged file or
// one that cannot be read gives an empty cache, never an error, and is
// replaced at the next save.
class PhotoRecordCache
{
public:
    static QString fileName() { return QStringLiteral("photo-records.bin"); }

    // Loads the cache of `folder` made with `stageVersion`.
    static PhotoRecordCache load(const QString &folder, const QByteArray &stageVersion);

    const PhotoRecord *find(const QString &path, qint64 size, qint64 modified) const;
    qsizetype size() const { return m_records.size(); }

    // Writes `records` (the whole folder's, replacing what was there).
    static bool save(const QString &folder, const QByteArray &stageVersion,
                     const QList<PhotoRecord> &records, QString *error = nullptr);

    static QByteArray encode(const QByteArray &stageVersion, const QList<PhotoRecord> &records);
    static std::optional<QHash<QString, PhotoRecord>> decode(const QByteArray &bytes,
                                                             const QByteArray &stageVersion);

private:
    QHash<QString, PhotoRecord> m_records;
};
