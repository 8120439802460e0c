/*
 * Lists the candidate photo files below a folder and judges a stored analysis against that list.
 * inventory() opens the root and hands the descriptor to FolderWalk, which descends depth first
 * through openat and fstatat relative to each open folder, extending and truncating one shared
 * path buffer as it goes. Each regular candidate file becomes a hash entry of size and
 * modification time. changes() compares that hash with the document's photos and diagnostics, and
 * verdict() adds the RAW upgrade check. judge() first reads the analysis file through
 * UntrustedFolder, then fills a caller-owned inventory cache, so that existingAnalysisStatuses()
 * lists the folder at most once for all modes.
 */
#include "storage/SourceFolderChangeDetector.h"

#include "analysis/AnalysisDocumentLoader.h"
#include "analysis/AnalysisModels.h"
#include "analysis/AnalysisStorage.h"
#include "analysis/PhotoSourceFormat.h"
#include "platform/FilePaths.h"
#include "platform/UntrustedFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Largest difference in seconds between a file's modification time and the recorded one that still
// counts as unchanged: 100.004 against 100.000 passes, 100.02 does not.
constexpr double modificationTolerance = 0.01;

// The message is the system text for `code` followed by the decoded path, such as "No such file or
// directory: /photos/a"; the code itself goes into the PlatformError.
ErrorPtr errnoError(int code, const QByteArray &path)
{
    return makeError<PlatformError>(QString::fromLocal8Bit(std::strerror(code)) +
                                        QStringLiteral(": ") + QFile::decodeName(path),
                                    code);
}

// Decides from the raw name bytes whether a file is a candidate photo. The
// ASCII case (all real extensions) is answered without building a QString.
bool isCandidateName(const char *name, size_t length)
{
    // Built once, on the first call, from the candidate extensions as Latin-1 bytes, which is the
    // form the lowered buffer is compared against.
    static const QSet<QByteArray> ascii = [] {
        QSet<QByteArray> set;
        for (const QString &ext : PhotoSourceFormat::candidateExtensions())
            set.insert(ext.toLatin1());
        return set;
    }();
    // The extension is whatever follows the last dot. A name without a dot returns false here, and
    // a name ending in a dot returns false at the length check below.
    const void *dot = memrchr(name, '.', length);
    if (!dot)
        return false;
    const char *ext = static_cast<const char *>(dot) + 1;
    const size_t extLength = name + length - ext;
    // Holds the ASCII-lowered extension, for example "JPG" becomes "jpg". An all-ASCII extension
    // longer than eight bytes is rejected before any lookup.
    char lowered[8];
    if (extLength == 0)
        return false;
    for (size_t i = 0; i < extLength; ++i) {
        const unsigned char c = static_cast<unsigned char>(ext[i]);
        if (c >= 0x80) // a case mapping outside ASCII may still land on a candidate
            return PhotoSourceFormat::isCandidatePhoto(QFile::decodeName(name));
        if (i >= sizeof lowered)
            return false;
        lowered[i] = (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : char(c);
    }
    // fromRawData wraps the stack buffer without copying it, so the key is only valid for this
    // lookup.
    return ascii.contains(QByteArray::fromRawData(lowered, qsizetype(extLength)));
}

// Depth-first walk that adds every regular candidate file to the referenced inventory and stops at
// the first error it meets.
class FolderWalk
{
public:
    explicit FolderWalk(SourceFolderChangeDetector::Inventory &inventory) : m_inventory(inventory)
    {}

    // Walks the folder open at `fd` (taken over), whose path is `path`.
    ErrorPtr walk(int fd, QByteArray &path)
    {
        // On success fdopendir owns `fd`, and closedir at the end closes it. On failure `fd` is
        // closed here instead.
        DIR *dir = ::fdopendir(fd);
        if (!dir) {
            const int code = errno;
            ::close(fd);
            return errnoError(code, path);
        }
        ErrorPtr error;
        // Each entry's name is appended to this folder's path in the shared buffer. The buffer is
        // cut back to this length before every entry and again before returning, so the caller
        // finds its own path intact.
        const qsizetype pathLength = path.size();
        // readdir returns null both at the end and on an error. errno is cleared before every
        // call, so a nonzero errno after the loop can only mean a read error.
        errno = 0;
        while (dirent *entry = ::readdir(dir)) {
            const char *name = entry->d_name;
            // Skips "." and "..".
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                continue;
            // The portable session folder, wherever it lies, is not photos.
            if (std::strcmp(name, ".tessaro") == 0)
                continue;
            path.truncate(pathLength);
            path.append('/').append(name);
            // dirfd lets visit resolve the bare name relative to the open folder rather than
            // through the full path.
            error = visit(::dirfd(dir), name, entry->d_type, path);
            if (error)
                break;
            // visit's own system calls may have set errno, so it is cleared again before the next
            // readdir.
            errno = 0;
        }
        if (!error && errno != 0)
            error = errnoError(errno, path.left(pathLength));
        path.truncate(pathLength);
        ::closedir(dir);
        return error;
    }

private:
    // d_type lets most non-candidate entries be dropped without a stat. DT_UNKNOWN, which some
    // file systems report for every entry, forces an fstatat. Candidates are always stat'd to get
    // their size and time.
    ErrorPtr visit(int dirFd, const char *name, unsigned char type, QByteArray &path)
    {
        const bool candidate = isCandidateName(name, std::strlen(name));
        // "notes.txt" reported as DT_REG returns here. The same name reported as DT_UNKNOWN is
        // stat'd and then dropped as a regular non-candidate.
        if (!candidate && type != DT_DIR && type != DT_UNKNOWN)
            return nullptr;

        struct stat info;
        if (candidate || type == DT_UNKNOWN) {
            // AT_SYMLINK_NOFOLLOW examines the link itself, so a link to a photo is neither
            // regular nor a folder and is dropped below.
            if (::fstatat(dirFd, name, &info, AT_SYMLINK_NOFOLLOW) != 0)
                return errnoError(errno, path);
            if (S_ISREG(info.st_mode)) {
                // The key is the full path decoded to a QString. The time is seconds plus a
                // nanosecond fraction: tv_sec 100 with tv_nsec 500000000 gives 100.5.
                if (candidate)
                    m_inventory.insert(
                        QFile::decodeName(path),
                        {qint64(info.st_size),
                         double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9});
                return nullptr;
            }
            if (!S_ISDIR(info.st_mode))
                return nullptr; // symbolic links included: never followed
        }
        // Reached by DT_DIR entries that were never stat'd. If such an entry is a symbolic link by
        // the time it is opened, O_NOFOLLOW makes the open fail and the walk returns an error
        // instead of following it.
        const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return errnoError(errno, path);
        // Recursion depth equals folder depth, and the same path buffer carries on down.
        return walk(fd, path);
    }

    SourceFolderChangeDetector::Inventory &m_inventory;
};

// Pointers into `document`, valid only while it lives; groups come first, then ungrouped.
// changes() relies on this order matching the index of each photo's standardized path.
QList<const AnalysisPhoto *> allPhotos(const AnalysisDocument &document)
{
    QList<const AnalysisPhoto *> photos;
    for (const AnalysisGroup &group : document.groups)
        for (const AnalysisPhoto &photo : group.photos)
            photos.append(&photo);
    for (const AnalysisPhoto &photo : document.ungrouped)
        photos.append(&photo);
    return photos;
}

// Counts from the file can be anything; keep the sums defined.
qint64 saturatingAdd(qint64 a, qint64 b)
{
    qint64 sum;
    // On overflow the sign of `b` decides the bound, so qint64 max plus 1 stays at max.
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

qint64 saturatingSub(qint64 a, qint64 b)
{
    qint64 difference;
    // Subtracting a negative `b` overflows upward, so the result saturates at max.
    if (__builtin_sub_overflow(a, b, &difference))
        return b < 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return difference;
}

} // namespace

Result<SourceFolderChangeDetector::Inventory>
SourceFolderChangeDetector::inventory(const QString &sourceDirectory)
{
    // Inventory keys are built on this standardized root, which is what lets changes() compare
    // them with standardized photo paths.
    QByteArray path = QFile::encodeName(FilePaths::standardized(sourceDirectory));
    if (path == "/")
        path.clear(); // children are "/name", not "//name"
    const int fd =
        ::open(path.isEmpty() ? "/" : path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return errnoError(errno, path.isEmpty() ? QByteArray("/") : path);
    Inventory result;
    result.reserve(4096);
    // Any error discards the partial inventory.
    if (ErrorPtr error = FolderWalk(result).walk(fd, path))
        return error;
    return result;
}

SourceFolderChangeSummary SourceFolderChangeDetector::changes(const AnalysisDocument &document,
                                                              const Inventory &inventory)
{
    const QList<const AnalysisPhoto *> photos = allPhotos(document);
    const std::optional<ScanDiagnostics> &diagnostics = document.scanDiagnostics;

    // The recorded total may exceed the photos listed, so the larger of the two is expected.
    qint64 expected = std::max(document.summary.totalPhotos, qint64(photos.size()));
    QSet<QString> known;
    known.reserve(photos.size());
    QList<QString> photoPaths;
    photoPaths.reserve(photos.size());
    for (const AnalysisPhoto *photo : photos) {
        photoPaths.append(FilePaths::standardized(photo->path));
        known.insert(photoPaths.constLast());
    }
    // Sample paths join the known set for the missing check below, alongside the listed photos.
    if (diagnostics) {
        // Files the helper skipped as RAW, HEIC or corrupt are still expected
        // in the folder; unsupported formats are not.
        for (qint64 count : {diagnostics->skippedRawCount, diagnostics->skippedHeicCount,
                             diagnostics->skippedCorruptCount})
            expected = saturatingAdd(expected, count);
        for (const SkippedImageSample &sample : diagnostics->rawPreviewSamples)
            known.insert(FilePaths::standardized(sample.path));
        for (const SkippedImageSample &sample : diagnostics->skippedSamples)
            if (sample.reason != QLatin1String("unsupported_format"))
                known.insert(FilePaths::standardized(sample.path));
    }

    // Counts only candidate files, the same kind of file the expected total counts.
    const qint64 current = inventory.size();
    qint64 missing = 0;
    for (const QString &path : std::as_const(known))
        if (!inventory.contains(path))
            ++missing;

    SourceFolderChangeSummary summary;
    // Removals are the shortfall in count or the known paths now absent, whichever is larger. With
    // 10 expected, 9 present and 2 known paths gone, removed is 2.
    summary.removedCount = std::max(saturatingSub(expected, current), missing);
    // Whatever the present count exceeds after making up for removals counts as added. In the
    // example above, 9 + 2 - 10 gives 1 added, so two files went and one new one came.
    summary.addedCount =
        std::max(saturatingSub(saturatingAdd(current, summary.removedCount), expected), qint64(0));
    for (qsizetype i = 0; i < photos.size(); ++i) {
        const AnalysisPhoto &photo = *photos.at(i);
        // A photo recorded without a size or a time cannot be compared, so it never counts as
        // modified.
        if (!photo.fileSize || !photo.modifiedAt)
            continue;
        const auto found = inventory.constFind(photoPaths.at(i));
        if (found == inventory.cend())
            continue;
        if (found->size != *photo.fileSize ||
            std::abs(found->modifiedAt - *photo.modifiedAt) > modificationTolerance)
            ++summary.modifiedCount;
    }
    return summary;
}

bool SourceFolderChangeDetector::requiresRawAnalysisUpgrade(const AnalysisDocument &document)
{
    const std::optional<ScanDiagnostics> &diagnostics = document.scanDiagnostics;
    if (!diagnostics || diagnostics->convertedRawCount != 0)
        return false;
    // Searches both sample lists for the "raw_unsupported" reason.
    const auto unsupportedRaw = [](const SkippedImageSample &sample) {
        return sample.reason == QLatin1String("raw_unsupported");
    };
    return std::any_of(diagnostics->rawPreviewSamples.cbegin(),
                       diagnostics->rawPreviewSamples.cend(), unsupportedRaw) ||
           std::any_of(diagnostics->skippedSamples.cbegin(), diagnostics->skippedSamples.cend(),
                       unsupportedRaw);
}

ExistingAnalysisStatus SourceFolderChangeDetector::verdict(const AnalysisDocument &document,
                                                           const Inventory &inventory)
{
    const SourceFolderChangeSummary summary = changes(document, inventory);
    // Any nonzero count gives changed, so upgradeAvailable is reported only when the folder
    // matches.
    if (summary != SourceFolderChangeSummary{})
        return ExistingAnalysisStatus::changed(summary);
    return requiresRawAnalysisUpgrade(document) ? ExistingAnalysisStatus::upgradeAvailable()
                                                : ExistingAnalysisStatus::current();
}

Result<ExistingAnalysisStatus>
SourceFolderChangeDetector::status(const AnalysisDocument &document,
                                   const QString &sourceDirectory) const
{
    // Unlike judge(), a failure to list the folder comes back to the caller as an error.
    Result<Inventory> files = inventory(sourceDirectory);
    if (!files)
        return files.error();
    return verdict(document, files.value());
}

ExistingAnalysisStatus
SourceFolderChangeDetector::judge(const AnalysisStorageResolver &resolver,
                                  const QString &sourceDirectory, AnalysisStorageMode mode,
                                  std::optional<Result<Inventory>> &inventoryCache) const
{
    const std::optional<QString> analysisFile = resolver.existingAnalysisURL(sourceDirectory, mode);
    if (!analysisFile || !QFileInfo::exists(*analysisFile))
        return ExistingAnalysisStatus::missing();
    // Read as the window reads every file of a session, which may have come
    // with the photos from someone else: a link, a FIFO or a file larger than
    // the helper writes is unreadable, never followed, waited on or read.
    const QFileInfo analysisInfo(*analysisFile);
    const auto folder = UntrustedFolder::open(analysisInfo.absolutePath());
    if (!folder)
        return ExistingAnalysisStatus::unreadable();
    const auto read =
        folder.value().read(analysisInfo.fileName(), AnalysisDocumentLoader::maximumAnalysisSize);
    // Fails when the read errors or yields no content, for example for a link, a FIFO or an
    // oversized file.
    if (!read || !read.value())
        return ExistingAnalysisStatus::unreadable();
    const Result<AnalysisDocument> document = AnalysisDecoding::decodeDocument(read.value()->bytes);
    if (!document)
        return ExistingAnalysisStatus::unreadable();

    // Filled by the first mode that reaches this point. A failed listing is cached too, so later
    // modes report unreadable without walking the folder again.
    if (!inventoryCache)
        inventoryCache = inventory(sourceDirectory);
    if (!*inventoryCache)
        return ExistingAnalysisStatus::unreadable();
    return verdict(document.value(), inventoryCache->value());
}

ExistingAnalysisStatus
SourceFolderChangeDetector::existingAnalysisStatus(const AnalysisStorageResolver &resolver,
                                                   const QString &sourceDirectory,
                                                   AnalysisStorageMode mode) const
{
    // A fresh cache, so every call walks the folder again.
    std::optional<Result<Inventory>> inventoryCache;
    return judge(resolver, sourceDirectory, mode, inventoryCache);
}

QMap<AnalysisStorageMode, ExistingAnalysisStatus>
SourceFolderChangeDetector::existingAnalysisStatuses(const AnalysisStorageResolver &resolver,
                                                     const QString &sourceDirectory) const
{
    // Shared across the loop, so the folder is listed at most once, and only when some mode has a
    // readable analysis.
    std::optional<Result<Inventory>> inventoryCache;
    QMap<AnalysisStorageMode, ExistingAnalysisStatus> statuses;
    for (AnalysisStorageMode mode : AnalysisStorageModes::all())
        statuses.insert(mode, judge(resolver, sourceDirectory, mode, inventoryCache));
    return statuses;
}
