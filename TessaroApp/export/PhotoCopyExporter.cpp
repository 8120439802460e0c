#include "export/PhotoCopyExporter.h"

#include "platform/FileDescriptor.h"

#include "common/TessaroLocalization.h"
#include "platform/DurableFileWriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>
#include <QSemaphore>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

ErrorPtr PhotoCopyExporterError::missingSource(const QString &path)
{
    return makeError<PhotoCopyExporterError>(Kind::missingSource, path);
}

ErrorPtr PhotoCopyExporterError::noPhotos()
{
    return makeError<PhotoCopyExporterError>(Kind::noPhotos, QString());
}

ErrorPtr PhotoCopyExporterError::foreignSourceRoot(const QString &declaredRoot)
{
    return makeError<PhotoCopyExporterError>(Kind::foreignSourceRoot, declaredRoot);
}

ErrorPtr PhotoCopyExporterError::unknownSourceRoot()
{
    return makeError<PhotoCopyExporterError>(Kind::unknownSourceRoot, QString());
}

QString PhotoCopyExporterError::localizedDescription() const
{
    switch (m_kind) {
    case Kind::noPhotos:
        return TessaroLocalization::string(
            QStringLiteral("No picked photos are available to copy."));
    case Kind::foreignSourceRoot:
        return TessaroLocalization::format(
            QStringLiteral("This analysis names %@ as its photo folder, but it belongs to another "
                           "folder, so nothing was exported."),
            {m_sourcePath});
    case Kind::unknownSourceRoot:
        return TessaroLocalization::string(
            QStringLiteral("Brinvale cannot tell which photo folder this analysis belongs to, so "
                           "nothing was exported."));
    case Kind::stopped:
        return TessaroLocalization::string(QStringLiteral("The copy was stopped."));
    case Kind::missingSource:
        break;
    }
    return TessaroLocalization::format(QStringLiteral("Source photo does not exist: %@"),
                                       {m_sourcePath});
}

namespace {

// Copies under way, and how many times a stop was asked for: a copy stops when
// the count moved since it started.
struct RunningCopies
{
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;
    std::atomic<quint64> stopRequests = 0;
};

RunningCopies &runningCopies()
{
    static RunningCopies *copies = new RunningCopies; // outlives every copy thread
    return *copies;
}

// Counts one copy as under way for its lifetime.
class RunningCopy
{
public:
    RunningCopy() : m_stopRequests(runningCopies().stopRequests.load())
    {
        std::lock_guard lock(runningCopies().mutex);
        ++runningCopies().count;
    }
    ~RunningCopy()
    {
        RunningCopies &copies = runningCopies();
        std::lock_guard lock(copies.mutex);
        --copies.count;
        copies.changed.notify_all();
    }
    RunningCopy(const RunningCopy &) = delete;
    RunningCopy &operator=(const RunningCopy &) = delete;
    bool stopRequested() const { return runningCopies().stopRequests.load() != m_stopRequests; }

private:
    quint64 m_stopRequests;
};

QString absoluteCleanPath(const QString &path)
{
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path
                                                      : QDir::current().absoluteFilePath(path));
}

// The folder and every missing folder above it; `created` lists the new ones,
// outermost first.
int makeFolders(const QString &folder, QStringList &created)
{
    QStringList missing;
    QString current = folder;
    struct stat info;
    while (::stat(QFile::encodeName(current).constData(), &info) != 0) {
        if (errno != ENOENT)
            return errno;
        missing.prepend(current);
        const QString parent = QFileInfo(current).path();
        if (parent == current)
            break;
        current = parent;
    }
    if (missing.isEmpty() && !S_ISDIR(info.st_mode))
        return ENOTDIR;
    for (const QString &path : std::as_const(missing)) {
        if (::mkdir(QFile::encodeName(path).constData(), 0777) != 0 && errno != EEXIST)
            return errno;
        created.append(path);
    }
    return 0;
}

int fsyncFolder(const QString &path, const PhotoCopyExporter::FileSync &fileSync)
{
    const FileDescriptor fd(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0 || fileSync(fd.get()) != 0)
        return errno;
    return 0;
}

// Copies the whole file inside the kernel where the file systems allow it,
// else through a buffer. Returns 0, ECANCELED when a stop was asked for, or an
// errno value.
int copyData(int from, int to, qint64 size, const RunningCopy &running)
{
    qint64 remaining = size;
    while (remaining > 0) {
        if (running.stopRequested())
            return ECANCELED;
        const ssize_t copied = ::copy_file_range(from, nullptr, to, nullptr,
                                                 size_t(std::min<qint64>(remaining, 1 << 24)), 0);
        if (copied > 0) {
            remaining -= copied;
            continue;
        }
        if (copied == 0)
            break; // the file is shorter than it was: copy what is left below
        if (errno == EINTR)
            continue;
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP ||
            errno == ENOTSUP || errno == EPERM)
            break;
        return errno;
    }
    // The rest (all of it where the kernel could not copy), also any bytes
    // that grew after the size was read.
    static constexpr size_t bufferSize = 1 << 20;
    std::unique_ptr<char[]> buffer;
    for (;;) {
        if (running.stopRequested())
            return ECANCELED;
        if (!buffer)
            buffer.reset(new char[bufferSize]);
        const ssize_t got = ::read(from, buffer.get(), bufferSize);
        if (got == 0)
            return 0;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        for (ssize_t written = 0; written < got;) {
            const ssize_t put = ::write(to, buffer.get() + written, size_t(got - written));
            if (put < 0) {
                if (errno == EINTR)
                    continue;
                return errno;
            }
            written += put;
        }
    }
}

} // namespace

int PhotoCopyExporter::renameWithoutReplacing(int folder, const QByteArray &from,
                                              const QByteArray &to)
{
    if (::renameat2(folder, from.constData(), folder, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    // A file system without the flag: a hard link fails on an existing name too.
    if (::linkat(folder, from.constData(), folder, to.constData(), 0) != 0)
        return errno;
    ::unlinkat(folder, from.constData(), 0);
    return 0;
}

namespace {

const QByteArray temporaryPrefix = QByteArrayLiteral(".brinvale-copy-");
constexpr int temporaryDigits = 16;

// Short and of one length whatever the photo's name.
QByteArray temporaryName()
{
    return temporaryPrefix + QByteArray::number(QRandomGenerator::global()->generate64(), 16)
                                 .rightJustified(temporaryDigits, '0');
}

// Under an exclusive lock of the folder (no other copy of ours is writing
// there), removes the temporary files copies that were killed left behind;
// then shares the lock for the copy's own time, so that no later copy takes
// its temporary file for a leftover.
void removeLeftovers(int folder)
{
    int locked;
    do {
        locked = ::flock(folder, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked == 0) {
        const int listing = ::dup(folder);
        if (DIR *dir = listing >= 0 ? ::fdopendir(listing) : nullptr) {
            QList<QByteArray> leftovers;
            while (const dirent *entry = ::readdir(dir)) {
                if (PhotoCopyExporter::isTemporaryName(entry->d_name))
                    leftovers.append(entry->d_name);
            }
            ::closedir(dir);
            for (const QByteArray &name : std::as_const(leftovers)) {
                struct stat info;
                if (::fstatat(folder, name.constData(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISREG(info.st_mode))
                    ::unlinkat(folder, name.constData(), 0);
            }
        } else if (listing >= 0) {
            ::close(listing);
        }
    }
    while (::flock(folder, LOCK_SH) != 0 && errno == EINTR) {
    }
}

enum class PhotoOutcome
{
    copied,
    skipped
};

// One photo into the open destination folder.
Result<PhotoOutcome> copyPhoto(int source, const QString &sourcePath, int folder,
                               const QString &destination, const QString &name,
                               const PhotoCopyExporter::FileSync &fileSync,
                               const RunningCopy &running)
{
    const QByteArray encodedName = QFile::encodeName(name);
    struct stat existing;
    // Anything at the name counts, a dangling link included.
    if (::fstatat(folder, encodedName.constData(), &existing, AT_SYMLINK_NOFOLLOW) == 0)
        return PhotoOutcome::skipped;
    if (errno != ENOENT)
        return systemCallError(errno, QDir(destination).filePath(name));

    struct stat info;
    if (::fstat(source, &info) != 0)
        return systemCallError(errno, sourcePath);

    QByteArray temporary;
    FileDescriptor target;
    for (int attempt = 0; attempt < 8 && target.get() < 0; ++attempt) {
        temporary = temporaryName();
        target.reset(
            ::openat(folder, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (target.get() < 0 && errno != EEXIST)
            return systemCallError(errno, QDir(destination).filePath(name));
    }
    if (target.get() < 0)
        return systemCallError(EEXIST, QDir(destination).filePath(name));

    const auto fail = [&](int error) -> Result<PhotoOutcome> {
        target.close();
        ::unlinkat(folder, temporary.constData(), 0);
        if (error == ECANCELED)
            return makeError<PhotoCopyExporterError>(PhotoCopyExporterError::Kind::stopped,
                                                     QString());
        return systemCallError(error, QDir(destination).filePath(name));
    };
    if (const int error = copyData(source, target.get(), info.st_size, running))
        return fail(error);
    // The copy keeps the original's plain permissions and times, as a file
    // manager's copy does; a setuid or setgid bit is not the photographer's to hand on.
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    if (::fchmod(target.get(), info.st_mode & 0777) != 0 || ::futimens(target.get(), times) != 0 ||
        fileSync(target.get()) != 0)
        return fail(errno);
    if (running.stopRequested())
        return fail(ECANCELED);
    if (target.close() != 0)
        return fail(errno);
    const int renamed = PhotoCopyExporter::renameWithoutReplacing(folder, temporary, encodedName);
    if (renamed == 0)
        return PhotoOutcome::copied;
    ::unlinkat(folder, temporary.constData(), 0);
    if (renamed == EEXIST)
        return PhotoOutcome::skipped;
    return systemCallError(renamed, QDir(destination).filePath(name));
}

} // namespace

bool PhotoCopyExporter::isTemporaryName(const QByteArray &name)
{
    if (name.size() != temporaryPrefix.size() + temporaryDigits ||
        !name.startsWith(temporaryPrefix))
        return false;
    return std::all_of(name.begin() + temporaryPrefix.size(), name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

void PhotoCopyExporter::requestStopOfAllCopies()
{
    ++runningCopies().stopRequests;
}

void PhotoCopyExporter::stopAllCopies()
{
    requestStopOfAllCopies();
    RunningCopies &copies = runningCopies();
    std::unique_lock lock(copies.mutex);
    copies.changed.wait_for(lock, std::chrono::seconds(5), [&] { return copies.count == 0; });
}

QString PhotoCopyExporter::exportedName(const AnalysisPhoto &photo)
{
    return QFileInfo(photo.path).fileName();
}

QString PhotoCopyExporter::canonicalRoot(const QString &sourceRoot)
{
    if (sourceRoot.isEmpty())
        return {};
    char resolved[PATH_MAX];
    if (!::realpath(QFile::encodeName(absoluteCleanPath(sourceRoot)).constData(), resolved))
        return {};
    return QFile::decodeName(resolved);
}

int PhotoCopyExporter::openConfinedSource(const QString &path, const QString &canonicalRoot,
                                          QString *resolvedPath)
{
    if (canonicalRoot.isEmpty() || path.isEmpty())
        return -1;
    // No link at the last step, and no waiting on a pipe that poses as a photo.
    FileDescriptor fd(::open(QFile::encodeName(absoluteCleanPath(path)).constData(),
                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info;
    if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
    // Where the open file really lies, every link above it resolved.
    char resolved[PATH_MAX];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd.get());
    const ssize_t length = ::readlink(link.constData(), resolved, sizeof resolved - 1);
    if (length <= 0)
        return -1;
    const QString real = QFile::decodeName(QByteArray(resolved, length));
    const QString prefix = canonicalRoot.endsWith(u'/') ? canonicalRoot : canonicalRoot + u'/';
    if (!real.startsWith(prefix))
        return -1;
    if (resolvedPath)
        *resolvedPath = real;
    ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    return fd.release();
}

Result<PhotoCopyExportResult> PhotoCopyExporter::copyNow(const QList<AnalysisPhoto> &photos,
                                                         const QString &sourceRoot,
                                                         const QString &destination,
                                                         const Progress &progress,
                                                         const FileSync &givenFileSync)
{
    const FileSync fileSync = givenFileSync ? givenFileSync : FileSync(::fsync);
    const RunningCopy running;
    if (photos.isEmpty())
        return PhotoCopyExporterError::noPhotos();
    const QString folderPath = absoluteCleanPath(destination);
    QStringList created;
    if (const int error = makeFolders(folderPath, created))
        return systemCallError(error, folderPath);
    const FileDescriptor folder(
        ::open(QFile::encodeName(folderPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        return systemCallError(errno, folderPath);
    removeLeftovers(folder.get());

    const QString root = canonicalRoot(sourceRoot);
    PhotoCopyExportProgress state;
    state.total = photos.size();
    for (const AnalysisPhoto &photo : photos) {
        const FileDescriptor source(openConfinedSource(photo.path, root));
        if (source.get() < 0)
            return PhotoCopyExporterError::missingSource(photo.path);
        const QString name = exportedName(photo);
        const Result<PhotoOutcome> outcome =
            copyPhoto(source.get(), photo.path, folder.get(), folderPath, name, fileSync, running);
        if (!outcome)
            return outcome.error();
        ++(outcome.value() == PhotoOutcome::copied ? state.copied : state.skipped);
        ++state.processed;
        state.currentFilename = name;
        if (progress)
            progress(state);
    }

    // The new names, and every folder this copy made, must survive a power cut
    // before the photographer is told the copy is complete.
    if (fileSync(folder.get()) != 0)
        return systemCallError(errno, folderPath);
    for (const QString &path : std::as_const(created)) {
        const QString parent = QFileInfo(path).path();
        if (const int error = fsyncFolder(parent, fileSync))
            return systemCallError(error, parent);
    }
    return PhotoCopyExportResult{destination, state.copied, state.skipped, 0};
}

void PhotoCopyExporter::copy(const QList<AnalysisPhoto> &photos, const QString &sourceRoot,
                             const QString &destination, Progress progress, Completion completion)
{
    // Quitting stops the copies, so that none leaves a temporary file behind.
    static std::once_flag stopAtQuit;
    if (QCoreApplication *application = QCoreApplication::instance()) {
        std::call_once(stopAtQuit, [application] {
            QObject::connect(application, &QCoreApplication::aboutToQuit, &stopAllCopies);
        });
    }
    // A thread of its own: the shared pools are waited for at exit and serve
    // the image decoding the window needs meanwhile.
    const quint64 stopRequests = runningCopies().stopRequests.load();
    std::thread([photos, sourceRoot, destination, progress = std::move(progress),
                 completion = std::move(completion), stopRequests] {
        const auto onMainThread = [](std::function<void()> call) {
            if (QCoreApplication *application = QCoreApplication::instance())
                QMetaObject::invokeMethod(application, std::move(call), Qt::QueuedConnection);
        };
        const Result<PhotoCopyExportResult> result =
            copyNow(photos, sourceRoot, destination, [&](const PhotoCopyExportProgress &state) {
                if (!progress)
                    return;
                // Waits, so progress arrives once per photo and in order; but
                // not on a main thread that is quitting and waits for this copy.
                const auto delivered = std::make_shared<QSemaphore>();
                onMainThread([progress, state, delivered] {
                    progress(state);
                    delivered->release();
                });
                while (!delivered->tryAcquire(1, 50)) {
                    if (runningCopies().stopRequests.load() != stopRequests)
                        return;
                }
            });
        onMainThread([completion, result] { completion(result); });
    }).detach();
}

std::optional<QString>
PhotoCopyExporter::defaultDestinationURL(const std::optional<QString> &sourceRoot,
                                         const std::optional<QString> &reviewStateURL)
{
    QString root;
    if (sourceRoot && !sourceRoot->isEmpty())
        root = absoluteCleanPath(*sourceRoot);
    else if (reviewStateURL && !reviewStateURL->isEmpty())
        root = QFileInfo(absoluteCleanPath(*reviewStateURL)).path();
    else
        return std::nullopt;

    // The file system root has no name of its own.
    const QFileInfo rootInfo(root);
    QString name = rootInfo.fileName();
    const QString parent = root == QLatin1String("/") ? root : rootInfo.path();
    if (name.isEmpty())
        name = QStringLiteral("Photos");
    return QDir(parent).filePath(name + QStringLiteral("_bv_selected"));
}
