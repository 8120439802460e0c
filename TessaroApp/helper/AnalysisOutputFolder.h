#pragma once

#include "helper/BackgroundFileFlusher.h"
#include "helper/OwnedFolder.h"
#include "platform/DurableFileWriter.h"

#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

// The files a run leaves in its output folder, and how each is written:
// - thumbnails/%06d.jpg and derivatives/%06d.jpg: one per photo, each written
//   to a temporary file of the helper's own naming and renamed into place;
//   each file is flushed by itself on a thread of its own (the writer only
//   starts its write-back), and all of them and their folders are flushed
//   before the manifest that names them is replaced (each file of its own: a
//   flush of the whole file system would wait for every other program's
//   writes too);
// - thumbnails/manifest.json, analysis.json and diagnostics.json: each
//   replaced durably (temporary file, fsync, rename, fsync of the folder);
// - thumbnails/pending-numbers.json: the numbers a run claimed for the photos
//   it reads, written durably before the first of their files and removed
//   once a complete analysis has replaced the last one. A photo that is read
//   again takes a number the last manifest does not use, so the files that
//   the last complete analysis shows stay as they are until it is replaced;
//   and what a stopped run wrote under its claimed numbers is still known to
//   be ours when the next complete run tidies up.
// "review-state.json" is named, never touched.
//
// The folder may have come with the photos (a session kept with them), so
// nothing in it is taken on trust: it is opened once and every entry is
// reached through that descriptor without following a link, an entry of ours
// that is a link or of the wrong kind refuses the whole run before anything is
// written, and only files this helper wrote are ever removed: its own
// temporary files, and numbered assets that the last manifest named (the
// helper writes no other manifest), that a run claimed before writing them,
// or that this run wrote, when they are regular files. A file of any other
// name, or one no manifest or claim names, stays, and new photos are numbered
// around it.
class AnalysisOutputFolder
{
public:
    // Asset numbers are 1 to this; a manifest naming another is not ours.
    static constexpr qint64 largestId = 999'999'999;

    explicit AnalysisOutputFolder(
        QString path, std::shared_ptr<FileSystemCalls> calls = FileSystemCalls::system());

    const QString &path() const { return m_path; }
    // The output folder as open() opened it.
    int descriptor() const { return m_root.descriptor(); }
    QString analysisPath() const { return m_path + QStringLiteral("/analysis.json"); }
    QString reviewStatePath() const { return m_path + QStringLiteral("/review-state.json"); }
    QString diagnosticsPath() const { return m_path + QStringLiteral("/diagnostics.json"); }
    QStringList assetFolderPaths() const;
    static QString thumbnailName(qint64 id);
    static QString derivativeRelativePath(qint64 id);

    // Opens the folder (which must be a folder, not a link) and checks every
    // entry the helper writes. False with a one-line reason, having written
    // nothing, when an entry is a link or of the wrong kind. `photoFolder` is
    // the folder of the run: below it no folder on the way is followed
    // through a link either.
    bool open(const QString &photoFolder, QString *error);
    // Then creates thumbnails/ and derivatives/ where they are missing.
    bool createAssetFolders(QString *error);

    // Removes what a killed run left half-written, and reads the last
    // manifest and the asset numbers in use.
    void prepare();
    // Then the numbers earlier runs claimed: for the files in the asset
    // folders and at most `claimedAhead` more. A claim file longer than that
    // is taken as damaged and claims nothing.
    void readClaims(qsizetype claimedAhead);

    // The thumbnail numbers of the last manifest written here, by photo path,
    // so that unchanged photos keep their files.
    const QHash<QString, qint64> &previousThumbnailIds() const { return m_previousIds; }
    // The entries of a manifest that can be ours: unique paths with unique
    // numbers in 1..largestId; every entry sharing a path or number is dropped.
    static QHash<QString, qint64> manifestIds(const QByteArray &manifest);

    // Numbers in the form pending-numbers.json holds them (a JSON array);
    // anything that is not a number in 1..largestId is left out.
    static QSet<qint64> pendingIds(const QByteArray &pending);

    // Records durably that this run is about to write files under `ids`,
    // beside what earlier stopped runs claimed; false with a reason when that
    // cannot be written (then no file under these numbers may be written).
    bool claim(const QSet<qint64> &ids, QString *error);

    // The first number from `from` on (going round to 1 after largestId)
    // that no file in thumbnails/ or derivatives/ uses (as seen by prepare()).
    qint64 firstFreeId(qint64 from) const;
    // Whether the asset is there as a regular file.
    bool hasThumbnail(qint64 id) const;
    bool hasDerivative(qint64 id) const;

    // Writes one thumbnail or derivative; false (and nothing left behind) on
    // failure or when `cancelled` says so just before the rename. Its flush to
    // the device is only begun: see flushWrittenAssets(). Thread-safe.
    bool writeThumbnail(qint64 id, const QByteArray &bytes, const std::function<bool()> &cancelled);
    bool writeDerivative(qint64 id, const QByteArray &bytes,
                         const std::function<bool()> &cancelled);

    // Waits until every thumbnail and derivative written so far is flushed
    // to the device; the numbers of the photos whose files could not be.
    QSet<qint64> flushWrittenAssets();
    // Flushes the entries of the asset folders (the renames of the files
    // written so far, each flushed by itself before) to the device.
    bool flushAssetFolders() const;

    // Durable replacements of the JSON files, in the sorted, indented form.
    bool writeAnalysis(const QJsonValue &value, QString *error) const;
    bool writeDiagnostics(const QJsonValue &value, QString *error) const;
    bool writeManifest(const QJsonValue &value, QString *error) const;

    // Once a complete analysis is written: removes the thumbnails and
    // derivatives that the last manifest named, a run claimed or this run
    // wrote, whose number is not in `keep`, and then the claims.
    void removeUnlisted(const QSet<qint64> &keep);

private:
    bool writeAsset(const OwnedFolder &folder, qint64 id, const QByteArray &bytes,
                    const std::function<bool()> &cancelled);

    QString m_path;
    OwnedFolder m_root;
    OwnedFolder m_thumbnails;
    OwnedFolder m_derivatives;
    QHash<QString, qint64> m_previousIds;
    QSet<qint64> m_claimedIds;
    QSet<qint64> m_usedIds;
    std::mutex m_writtenMutex;
    QSet<qint64> m_written;
    // Every flush goes through these, so that a test sees their order.
    std::shared_ptr<FileSystemCalls> m_calls;
    // Last, so that it is gone before the folders its files lie in.
    std::unique_ptr<BackgroundFileFlusher> m_flusher;
};
