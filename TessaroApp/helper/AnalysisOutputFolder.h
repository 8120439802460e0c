#pragma once

#include "platform/DurableFileWriter.h"

#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QSet>
#include <QString>

#include <functional>

// The files a run leaves in its output folder, and how each is written:
// - thumbnails/%06d.jpg and derivatives/%06d.jpg: one per photo, each written
//   to a hidden temporary file and renamed into place, then made durable all
//   at once (syncfs) before the manifest that names them is replaced;
// - thumbnails/manifest.json, analysis.json and diagnostics.json: each
//   replaced durably (temporary file, fsync, rename, fsync of the folder).
// A run that is killed leaves at most hidden temporary files behind, which
// the next run removes. "review-state.json" is named, never touched.
class AnalysisOutputFolder
{
public:
    explicit AnalysisOutputFolder(
        QString path, std::shared_ptr<FileSystemCalls> calls = FileSystemCalls::system());

    const QString &path() const { return m_path; }
    QString analysisPath() const { return m_path + QStringLiteral("/analysis.json"); }
    QString reviewStatePath() const { return m_path + QStringLiteral("/review-state.json"); }
    QString diagnosticsPath() const { return m_path + QStringLiteral("/diagnostics.json"); }
    QString manifestPath() const { return m_path + QStringLiteral("/thumbnails/manifest.json"); }
    static QString thumbnailName(qint64 id);
    QString thumbnailPath(qint64 id) const;
    static QString derivativeRelativePath(qint64 id);
    QString derivativePath(qint64 id) const;

    // Creates thumbnails/ and derivatives/, and removes what a killed run
    // left half-written in them.
    bool prepare(QString *error);

    // The thumbnail numbers of the last manifest written here, by photo path,
    // so that unchanged photos keep their files.
    QHash<QString, qint64> previousThumbnailIds() const;

    // Writes one thumbnail or derivative; false (and nothing left behind) on
    // failure or when `cancelled` says so just before the rename.
    static bool writeAsset(const QString &path, const QByteArray &bytes,
                           const std::function<bool()> &cancelled);

    // Flushes every file written so far to the device.
    void syncAll() const;

    // Durable replacements of the JSON files, in the sorted, indented form.
    bool writeJson(const QString &path, const QJsonValue &value, QString *error) const;

    // Removes thumbnails and derivatives whose number is not in `keep`.
    void removeUnlisted(const QSet<qint64> &keep) const;

private:
    QString m_path;
    // The flushes and replacements go through these, so that a test sees their order.
    std::shared_ptr<FileSystemCalls> m_calls;
};
