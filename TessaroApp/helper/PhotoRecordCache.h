#pragma once

#include "analysis/AnalysisModels.h"
#include "helper/OwnedFolder.h"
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
// was made with and a checksum: a file of another version, a damaged file, one
// larger than any real cache or one that cannot be read gives an empty cache,
// never an error, and is replaced at the next save. A checksum proves nothing
// about where the file came from (a cache kept with the photos travels with
// them), so each record is checked as outside input too, and one that no
// reading of a photo could give (a score that is not a number in [0, 1], an
// absurd size) is dropped and its photo read again.
class PhotoRecordCache
{
public:
    static QString fileName() { return QStringLiteral("photo-records.bin"); }

    // Loads the cache of `folder` made with `stageVersion`.
    static PhotoRecordCache load(const OwnedFolder &folder, const QByteArray &stageVersion);
    static PhotoRecordCache load(const QString &folder, const QByteArray &stageVersion);

    const PhotoRecord *find(const QString &path, qint64 size, qint64 modified) const;
    qsizetype size() const { return m_records.size(); }

    // Writes `records` (the whole folder's, replacing what was there).
    static bool save(const OwnedFolder &folder, const QByteArray &stageVersion,
                     const QList<PhotoRecord> &records, QString *error = nullptr);

    static QByteArray encode(const QByteArray &stageVersion, const QList<PhotoRecord> &records);
    static std::optional<QHash<QString, PhotoRecord>> decode(QByteArray bytes,
                                                             const QByteArray &stageVersion);
    // Whether a record holds only what a reading of a photo can give.
    static bool isSound(const PhotoRecord &record);

private:
    QHash<QString, PhotoRecord> m_records;
};
