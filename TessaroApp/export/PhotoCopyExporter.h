#pragma once

#include "analysis/AnalysisModels.h"
#include "export/PhotoCopyExportModels.h"
#include "platform/TessaroError.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// Why a copy or a send stopped before touching the photo it names.
class PhotoCopyExporterError final : public TessaroError
{
public:
    enum class Kind
    {
        missingSource,
        noPhotos,
        // The analysis names a photo folder it does not belong to (the path).
        foreignSourceRoot,
        // Nothing tells which photo folder the analysis belongs to.
        unknownSourceRoot,
        // The application quit while the copy ran.
        stopped
    };

    static ErrorPtr missingSource(const QString &path);
    static ErrorPtr noPhotos();
    static ErrorPtr foreignSourceRoot(const QString &declaredRoot);
    static ErrorPtr unknownSourceRoot();

    Kind kind() const { return m_kind; }
    // The photo's path as the analysis gave it (missingSource only).
    const QString &sourcePath() const { return m_sourcePath; }
    QString localizedDescription() const override;

    PhotoCopyExporterError(Kind kind, QString sourcePath)
        : m_kind(kind), m_sourcePath(std::move(sourcePath))
    {}

private:
    Kind m_kind;
    QString m_sourcePath;
};

// Copies the photos' own files into a folder, never a derivative and never over
// an existing name. The photo paths come from the analysis document, which may
// have been written elsewhere, so a path is only trusted when it names a
// regular file (no link, folder or device) that lies inside the session's
// photo folder once every link above it is resolved; any other counts as a
// missing source. Each file is written under a short hidden temporary name of
// fixed length (so every name the file system allows can be copied), made
// durable, then given its real name only if that name is still free, so no
// half-written file ever carries a photo's name. A copy is reported complete
// only once the files and the folder entries are on disk. Copies get the plain
// permission bits of their original, never setuid, setgid or sticky.
//
// Quitting stops every copy, which removes the temporary file of the photo in
// flight; a copy into a folder no other copy is using first removes the
// temporary files a killed copy left there.
class PhotoCopyExporter
{
public:
    using Progress = std::function<void(const PhotoCopyExportProgress &)>;
    using Completion = std::function<void(const Result<PhotoCopyExportResult> &)>;

    // Starts the copy on a thread of its own and returns at once. `progress`
    // runs on the main thread after every photo, in order, and the copy waits
    // for it before the next photo; `completion` runs once on the main thread
    // with the result or the first error. Files copied before an error stay.
    // Nothing cancels a copy.
    static void copy(const QList<AnalysisPhoto> &photos, const QString &sourceRoot,
                     const QString &destination, Progress progress, Completion completion);

    // Flushes one open file or folder to the disk: ::fsync, or a test's stand-in.
    using FileSync = std::function<int(int fd)>;

    // The same copy on the calling thread; `progress` runs on it too.
    static Result<PhotoCopyExportResult>
    copyNow(const QList<AnalysisPhoto> &photos, const QString &sourceRoot,
            const QString &destination, const Progress &progress, const FileSync &fileSync = {});

    // Asks every copy under way to stop, each at its next step, removing its
    // temporary file, and waits (a few seconds at most) until they have. Copies
    // started later are not affected. Runs when the application quits.
    static void stopAllCopies();
    // Only asks, for a caller that must not wait.
    static void requestStopOfAllCopies();
    // Whether `name` is the name of one of our temporary files.
    static bool isTemporaryName(const QByteArray &name);

    // Renames `from` to `to` inside the open folder only while `to` is free:
    // 0, EEXIST when something holds the name, or another errno value.
    static int renameWithoutReplacing(int folder, const QByteArray &from, const QByteArray &to);

    // "<photo folder>_bv_selected" beside the photo folder, or beside the folder
    // that holds the review-state file when there is no photo folder;
    // "Photos_bv_selected" for a root without a name; none when neither is
    // known. Touches no file.
    static std::optional<QString>
    defaultDestinationURL(const std::optional<QString> &sourceRoot,
                          const std::optional<QString> &reviewStateURL);

    // The name a photo is exported under: its own file's last path component.
    static QString exportedName(const AnalysisPhoto &photo);

    // Opens the photo's file for reading when it is a regular file inside
    // `canonicalRoot` (a folder path with every link resolved); -1 otherwise.
    // The caller closes the descriptor. `resolvedPath` receives where the file
    // really lies.
    static int openConfinedSource(const QString &path, const QString &canonicalRoot,
                                  QString *resolvedPath = nullptr);
    // The photo folder with every link resolved; empty when it cannot be.
    static QString canonicalRoot(const QString &sourceRoot);
};
