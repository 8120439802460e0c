/*
 * Tests the storage manager that lists, sizes, deletes and clears analysis sessions kept under a
 * data root and a cache root, plus the older pair of roots the resolver reports. Before each test,
 * init replaces the temporary directory and the manager, so each test starts from empty roots and
 * empty lock folders. Each test lays out folders, files and links on disk, then calls snapshot,
 * deleteSession, clearRebuildableCache or allocatedSize and checks the result against lstat sizes,
 * file existence and error kinds. A session counts as in use by three routes: the open analysis
 * path passed as the optional argument, a session lock held through AnalysisSessionLock in this or
 * another process, or a run lock held through FileLock.
 */
#include "analysis/AnalysisRunner.h"
#include "platform/FileLock.h"
#include "storage/AnalysisSessionLock.h"
#include "storage/AnalysisStorageManager.h"
#include "support/HostileJson.h"
#include "support/MemoryBound.h"
#include "support/OddFiles.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <fcntl.h>
#include <sys/stat.h>
#include <thread>

namespace {

// Collects the listed ids into a set, so comparisons ignore the order the snapshot lists sessions
// in.
QSet<QString> idsOf(const AnalysisStorageSnapshot &snapshot)
{
    QSet<QString> ids;
    for (const ManagedAnalysisSession &session : snapshot.sessions)
        ids.insert(session.id);
    return ids;
}

// Returns a pointer into the snapshot's list, which stays valid only while that snapshot lives;
// nullptr when no session has the id.
const ManagedAnalysisSession *find(const AnalysisStorageSnapshot &snapshot, const QString &id)
{
    for (const ManagedAnalysisSession &session : snapshot.sessions) {
        if (session.id == id)
            return &session;
    }
    return nullptr;
}

// Uses lstat, so a link is measured as itself and never its target; st_blocks counts 512-byte
// units, so 24 blocks give 12288 bytes. A failed lstat gives -1, so a missing file never matches
// an expected size of 0.
qint64 allocated(const QString &file)
{
    struct stat info;
    return ::lstat(QFile::encodeName(file).constData(), &info) == 0 ? qint64(info.st_blocks) * 512
                                                                    : -1;
}

// Sets both the access and the modification time to the given whole second; flag 0 follows a link,
// so a linked folder's target is stamped.
void setModified(const QString &folder, qint64 secondsSinceEpoch)
{
    const timespec times[2] = {{secondsSinceEpoch, 0}, {secondsSinceEpoch, 0}};
    QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(folder).constData(), times, 0), 0);
}

// An error that is not a manager error maps to Kind(-1), so comparing it with any real kind fails
// the check instead of dereferencing null.
AnalysisStorageManagerError::Kind kindOf(const ErrorPtr &error)
{
    const auto *managerError = errorAs<AnalysisStorageManagerError>(error);
    return managerError ? managerError->kind() : AnalysisStorageManagerError::Kind(-1);
}

} // namespace

class TestAnalysisStorageManager : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so init can swap in a fresh directory for each test; replacing it destroys
    // the previous QTemporaryDir, which removes its tree by default.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Optional because the manager can only be built once init knows the new directory's paths;
    // emplace destroys the previous manager first.
    std::optional<AnalysisStorageManager> m_manager;

    const AnalysisStorageResolver &roots() const { return m_manager->resolver(); }
    // Path a session with this id has under the current data root.
    QString data(const QString &id) const { return roots().applicationSupportRoot() + '/' + id; }
    QString cache(const QString &id) const { return roots().cachesRoot() + '/' + id; }
    // Targets for links live beside the roots, so any deletion that follows a link would show up
    // as a missing file here.
    QString outside(const QString &name) const { return m_dir->filePath("outside/" + name); }

    static void writeAnalysis(const QString &folder, const QByteArray &json)
    {
        QVERIFY(writeTestFile(folder + "/analysis.json", json));
    }

private Q_SLOTS:
    QString sessionLocks() const { return m_dir->filePath("locks/sessions"); }
    QString runLocks() const { return m_dir->filePath("locks/runs"); }
    AnalysisStorageManager::LockFolders lockFolders() const { return {sessionLocks(), runLocks()}; }

    // Runs before every test. Only the run-lock folder is made here; the session-lock folder is
    // left absent.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_manager.emplace(
            AnalysisStorageResolver(m_dir->filePath("data"), m_dir->filePath("cache")),
            lockFolders());
        QVERIFY(QDir().mkpath(runLocks()));
    }

    // Nothing exists under either root yet, so a missing root must give a successful, empty
    // listing rather than an error.
    void noRootsGiveAnEmptySnapshot()
    {
        const Result<AnalysisStorageSnapshot> snapshot = m_manager->snapshot(std::nullopt);
        QVERIFY(snapshot.ok());
        QVERIFY(snapshot.value().sessions.isEmpty());
        QCOMPARE(snapshot.value().totalBytes(), 0);
    }

    // Sessions with only data or only a cache are listed; hidden folders, plain
    // files and links under a root are not sessions.
    void listsTheUnionOfDataAndCacheFolders()
    {
        writeAnalysis(data("both"), R"({"sourceRoot": "/photos/Wedding", "groups": 7})");
        QVERIFY(writeTestFile(cache("both") + "/embeddings.bin", QByteArray(20000, 'e')));
        QVERIFY(writeTestFile(cache("cacheOnly") + "/e.bin", QByteArray(5000, 'e')));
        writeAnalysis(data("damaged"), "{not json");
        writeAnalysis(data("wrongType"), R"({"sourceRoot": 12})");
        QVERIFY(QDir().mkpath(data(".hidden")));
        QVERIFY(writeTestFile(data("plainFile")));
        QVERIFY(QDir().mkpath(outside("folder")));
        QVERIFY(QFile::link(outside("folder"), data("linked")));

        // Both a session with unreadable JSON and one whose sourceRoot has the wrong type are
        // still listed; they only lack a source root.
        const Result<AnalysisStorageSnapshot> snapshot = m_manager->snapshot(std::nullopt);
        QVERIFY(snapshot.ok());
        QCOMPARE(idsOf(snapshot.value()),
                 (QSet<QString>{"both", "cacheOnly", "damaged", "wrongType"}));
        const ManagedAnalysisSession *both = find(snapshot.value(), "both");
        QCOMPARE(both->sourceRoot, std::optional<QString>("/photos/Wedding"));
        QCOMPARE(both->analysisDataDirectory, data("both"));
        QCOMPARE(both->cacheDirectory, cache("both"));
        // Sizes are compared with allocated space, so the 20000 bytes written count as whatever
        // whole blocks the file system gave them.
        QCOMPARE(both->durableBytes, allocated(data("both") + "/analysis.json"));
        QCOMPARE(both->cacheBytes, allocated(cache("both") + "/embeddings.bin"));
        const ManagedAnalysisSession *cacheOnly = find(snapshot.value(), "cacheOnly");
        QCOMPARE(cacheOnly->durableBytes, 0);
        QVERIFY(cacheOnly->cacheBytes > 0);
        QCOMPARE(cacheOnly->sourceRoot, std::nullopt);
        QCOMPARE(find(snapshot.value(), "damaged")->sourceRoot, std::nullopt);
        QCOMPARE(find(snapshot.value(), "wrongType")->sourceRoot, std::nullopt);
        // totalBytes is expected to equal the sum of durable and cache bytes over every listed
        // session.
        qint64 total = 0;
        for (const ManagedAnalysisSession &session : snapshot.value().sessions)
            total += session.durableBytes + session.cacheBytes;
        QCOMPARE(snapshot.value().totalBytes(), total);
    }

    // Only the photo folder of each session is read for the listing: an
    // analysis whose bulk is a long list of zeros costs no tree of it.
    void listingReadsTheSourceRootWithoutATreeOfTheAnalysis()
    {
        // About twelve million array elements precede the sourceRoot key. Building a tree of them
        // would far exceed the bound of twice the file's size, so passing shows the listing scans
        // for the key instead.
        const QByteArray json = R"({"groups": )" + HostileJson::zeros(12'000'000) +
                                R"(, "sourceRoot": "/photos/Wedding"})";
        writeAnalysis(data("bulky"), json);
        QVERIFY(MemoryBound::runsWithin(2 * json.size(), [&] {
            const Result<AnalysisStorageSnapshot> snapshot = m_manager->snapshot(std::nullopt);
            const ManagedAnalysisSession *bulky =
                snapshot.ok() ? find(snapshot.value(), "bulky") : nullptr;
            return bulky && bulky->sourceRoot == std::optional<QString>("/photos/Wedding");
        }));
    }

    // Sizes are space on disk of regular files at any depth, hidden ones too;
    // nothing behind a link counts.
    void sizesCountAllocatedBlocksAndFollowNoLink()
    {
        // The expected size counts only the two regular files; the 1 MiB file reached through
        // linkToFile and everything behind linkToFolder must add nothing.
        const QString root = data("s");
        QVERIFY(writeTestFile(root + "/thumbs/a/1.jpg", QByteArray(9000, 'j')));
        QVERIFY(writeTestFile(root + "/.hidden", QByteArray(3000, 'h')));
        QVERIFY(writeTestFile(outside("big.bin"), QByteArray(1 << 20, 'b')));
        QVERIFY(QFile::link(outside("big.bin"), root + "/linkToFile"));
        QVERIFY(QFile::link(m_dir->filePath("outside"), root + "/linkToFolder"));

        const Result<qint64> size = AnalysisStorageManager::allocatedSize(root);
        QVERIFY(size.ok());
        QCOMPARE(size.value(), allocated(root + "/thumbs/a/1.jpg") + allocated(root + "/.hidden"));
        // A folder that does not exist measures 0 and is not an error.
        QCOMPARE(AnalysisStorageManager::allocatedSize(data("absent")).value(), 0);
    }

    void sessionsComeNewestFirstByTheNewerOfTheirTwoFolders()
    {
        QVERIFY(QDir().mkpath(data("old")));
        QVERIFY(QDir().mkpath(data("middle")));
        QVERIFY(QDir().mkpath(cache("middle")));
        QVERIFY(QDir().mkpath(cache("new")));
        // Times are spread so that only "middle" depends on its cache folder: its data folder, at
        // 1500, is older than its cache folder, at 2500.
        setModified(data("old"), 1000);
        setModified(data("middle"), 1500);
        setModified(cache("middle"), 2500); // the cache makes it newer than "old"
        setModified(cache("new"), 3000);

        const Result<AnalysisStorageSnapshot> snapshot = m_manager->snapshot(std::nullopt);
        QVERIFY(snapshot.ok());
        QStringList order;
        for (const ManagedAnalysisSession &session : snapshot.value().sessions)
            order << session.id;
        // The order is by the newer of each session's two folders: new at 3000, middle at 2500,
        // old at 1000.
        QCOMPARE(order, (QStringList{"new", "middle", "old"}));
        QCOMPARE(snapshot.value().sessions.at(1).modifiedAt, QDateTime::fromSecsSinceEpoch(2500));
    }

    // Each row is a string that is not a single plain folder name, or that names the current or
    // parent folder.
    void deleteRefusesIdentifiersThatAreNotOneFolderName_data()
    {
        QTest::addColumn<QString>("id");
        QTest::newRow("empty") << "";
        QTest::newRow("dot") << ".";
        QTest::newRow("dot dot") << "..";
        QTest::newRow("slash") << "a/b";
        QTest::newRow("climbing") << "../Sessions";
        QTest::newRow("colon") << "a:b";
    }

    void deleteRefusesIdentifiersThatAreNotOneFolderName()
    {
        QFETCH(QString, id);
        writeAnalysis(data("a"), "{}");
        QVERIFY(QDir().mkpath(cache("a")));

        // The session "a" exists in both roots; every bad id must be refused with nothing removed,
        // which the two existence checks below confirm.
        const VoidResult deleted = m_manager->deleteSession(id, std::nullopt);
        QVERIFY(!deleted.ok());
        QCOMPARE(kindOf(deleted.error()),
                 AnalysisStorageManagerError::Kind::invalidSessionIdentifier);
        QCOMPARE(deleted.error()->localizedDescription(),
                 "The selected Brinvale session identifier is invalid.");
        QVERIFY(QFileInfo::exists(data("a") + "/analysis.json"));
        QVERIFY(QFileInfo::exists(cache("a")));
    }

    // The open analysis is protected wherever a deletion of its id would reach:
    // the current and the older data root and both cache roots.
    void deleteRefusesTheSessionHoldingTheOpenAnalysis_data()
    {
        // The column indexes the folders list built in the test: 0 current data, 1 current cache,
        // 2 older data, 3 older cache.
        QTest::addColumn<int>("root");
        QTest::newRow("data") << 0;
        QTest::newRow("cache") << 1;
        QTest::newRow("older data") << 2;
        QTest::newRow("older cache") << 3;
    }

    void deleteRefusesTheSessionHoldingTheOpenAnalysis()
    {
        QFETCH(int, root);
        const QStringList folders{roots().applicationSupportRoot(), roots().cachesRoot(),
                                  roots().legacyApplicationSupportRoot(),
                                  roots().legacyCachesRoot()};
        for (const QString &folder : folders)
            QVERIFY(writeTestFile(folder + "/s/analysis.json", "{}"));
        // The open path points at the copy under the chosen root, so every root has to be
        // recognised as the same session.
        const QString open = folders.at(root) + "/s/analysis.json";

        // The refusal leaves all four copies, because the same id would otherwise reach them all.
        const VoidResult deleted = m_manager->deleteSession("s", open);
        QVERIFY(!deleted.ok());
        QCOMPARE(kindOf(deleted.error()), AnalysisStorageManagerError::Kind::currentSession);
        QCOMPARE(deleted.error()->localizedDescription(),
                 "Open another folder before deleting the current Brinvale session.");
        for (const QString &folder : folders)
            QVERIFY2(QFileInfo::exists(folder + "/s/analysis.json"), qPrintable(folder));
        // The sheet marks it current, so it never offers the deletion.
        QVERIFY(find(m_manager->snapshot(open).value(), "s")->isCurrent);
        QVERIFY(!find(m_manager->snapshot(std::nullopt).value(), "s")->isCurrent);
    }

    // Whatever the bookmark says, a session some window has open or a helper
    // writes into is current and stays, also when the holder is another
    // process; once it lets go, the session can be deleted.
    void aSessionInUseIsCurrentAndIsNotDeleted_data()
    {
        QTest::addColumn<QString>("holder");
        QTest::newRow("a window of this process") << "window";
        QTest::newRow("a window of another process") << "process";
        QTest::newRow("a running helper") << "run";
        QTest::newRow("a window, through a link to the data root") << "linked window";
    }

    void aSessionInUseIsCurrentAndIsNotDeleted()
    {
        QFETCH(QString, holder);
        writeAnalysis(data("open"), "{}");
        writeAnalysis(data("other"), "{}");
        QVERIFY(writeTestFile(cache("open") + "/e.bin"));
        // Built in every row but held only in the window rows; release on it below is then called
        // in every row regardless.
        AnalysisSessionLock window(sessionLocks());
        FileLock run;
        QProcess process;
        if (holder == "window") {
            QCOMPARE(window.hold(data("open")), 0);
        } else if (holder == "linked window") {
            // Links to the parent of the data root, so linkToData/Sessions/open names the same
            // folder as data("open") by another path. This relies on the data root's last
            // component being Sessions.
            QVERIFY(QFile::link(QFileInfo(roots().applicationSupportRoot()).path(),
                                m_dir->filePath("linkToData")));
            QCOMPARE(window.hold(m_dir->filePath("linkToData/Sessions/open")), 0);
        } else if (holder == "run") {
            // The lock file's path is derived from the run-lock folder and the session's data
            // folder.
            QCOMPARE(run.acquire(AnalysisRunner::runLockFile(runLocks(), data("open")), false), 0);
        } else {
            QVERIFY(QDir().mkpath(sessionLocks()));
            // The shell becomes the sleeping holder, so killing it lets go.
            process.start("sh",
                          {"-c", R"(exec 9>"$1" && flock -s 9 && echo held && exec sleep 30)", "sh",
                           AnalysisSessionLock::lockFile(sessionLocks(), data("open"))});
            // The shell prints "held" only after flock returns, so waiting for output ensures the
            // lock is taken before the manager looks.
            QVERIFY(process.waitForReadyRead(5000));
        }

        const Result<AnalysisStorageSnapshot> listed = m_manager->snapshot(std::nullopt);
        QVERIFY(listed.ok());
        QVERIFY(find(listed.value(), "open")->isCurrent);
        QVERIFY(!find(listed.value(), "other")->isCurrent);
        const VoidResult deleted = m_manager->deleteSession("open", std::nullopt);
        QVERIFY(!deleted.ok());
        QCOMPARE(kindOf(deleted.error()), AnalysisStorageManagerError::Kind::currentSession);
        QVERIFY(QFileInfo::exists(data("open") + "/analysis.json"));
        QVERIFY(QFileInfo::exists(cache("open") + "/e.bin"));

        // Lets go of every holder kind, so the checks below hold whichever row ran.
        window.release();
        run.release();
        process.kill();
        process.waitForFinished();
        // Once nothing holds the session it is no longer current, and deleting it removes its data
        // folder.
        QVERIFY(!find(m_manager->snapshot(std::nullopt).value(), "open")->isCurrent);
        QVERIFY(m_manager->deleteSession("open", std::nullopt).ok());
        QVERIFY(!QFileInfo::exists(data("open")));
    }

    // A window that opens a session while it is being deleted waits for the
    // deletion and then finds nothing, never half a session.
    void anOpeningWaitsForADeletionUnderWay()
    {
        writeAnalysis(data("s"), "{}");
        AnalysisSessionLock deletion(sessionLocks());
        // Takes the session's lock for deletion before the window thread tries to hold it.
        QCOMPARE(deletion.takeForDeletion(data("s")), 0);
        std::atomic<bool> opened = false;
        std::thread window([&] {
            AnalysisSessionLock lock(sessionLocks());
            QCOMPARE(lock.hold(data("s")), 0);
            opened = true;
        });
        // Gives the thread time to reach hold; opened still false afterwards shows hold is waiting
        // on the deletion lock.
        QTest::qWait(100);
        QVERIFY(!opened);
        deletion.release();
        // join returns once hold has succeeded after the release, which the final check confirms.
        window.join();
        QVERIFY(opened);
    }

    // A data folder moved to another disk and linked back: a session opened
    // by its real path is still the one the sheet lists under the link.
    void protectionSeesThroughALinkedDataRoot_data()
    {
        QTest::addColumn<bool>("byBookmark");
        QTest::newRow("the analysis loaded last") << true;
        QTest::newRow("a window holding it") << false;
    }

    void protectionSeesThroughALinkedDataRoot()
    {
        QFETCH(bool, byBookmark);
        // Stands for another disk: the resolver is given a link to it, so the session's real path
        // differs from the listed one only by that link.
        const QString moved = m_dir->filePath("otherDisk");
        QVERIFY(QDir().mkpath(moved + "/Brinvale/Sessions"));
        QVERIFY(QFile::link(moved, m_dir->filePath("linkedData")));
        // A second manager over the linked data folder; the default one from init is not used
        // here.
        const AnalysisStorageManager manager(
            AnalysisStorageResolver(m_dir->filePath("linkedData"), m_dir->filePath("cache")),
            lockFolders());
        const QString real = moved + "/Brinvale/Sessions/s";
        writeAnalysis(real, "{}");
        AnalysisSessionLock window(sessionLocks());
        std::optional<QString> open;
        if (byBookmark)
            open = real + "/analysis.json";
        else
            QCOMPARE(window.hold(real), 0);

        // In both rows the open path or held lock names the real folder, yet the session listed
        // under the link must be current and refused for deletion.
        QVERIFY(find(manager.snapshot(open).value(), "s")->isCurrent);
        const VoidResult deleted = manager.deleteSession("s", open);
        QVERIFY(!deleted.ok());
        QCOMPARE(kindOf(deleted.error()), AnalysisStorageManagerError::Kind::currentSession);
        QVERIFY(QFileInfo::exists(real + "/analysis.json"));
    }

    // Only a regular file is read for the source root: anything else is
    // listed without it, and quickly.
    void anOddAnalysisFileIsListedWithoutItsDetails_data() { OddFiles::addRows(); }

    void anOddAnalysisFileIsListedWithoutItsDetails()
    {
        QFETCH(QString, kind);
        QVERIFY(QDir().mkpath(data("s")));
        const QString file = data("s") + "/analysis.json";
        // make returns an empty string on success and otherwise a message, which QVERIFY2 prints.
        const QString made = OddFiles::make(kind, file);
        QVERIFY2(made.isEmpty(), qPrintable(made));
        // Filled inside the lambda, so it stays empty if the listing never returns.
        std::optional<Result<AnalysisStorageSnapshot>> listed;
        // finishesWithin bounds the listing's time, so a file that would block a read fails the
        // test instead of hanging it.
        QVERIFY(
            OddFiles::finishesWithin(file, [&] { listed = m_manager->snapshot(std::nullopt); }));
        QVERIFY(listed->ok());
        QCOMPARE(idsOf(listed->value()), QSet<QString>{"s"});
        QCOMPARE(find(listed->value(), "s")->sourceRoot, std::nullopt);
    }

    // A caches folder that is a link to another disk: what the listing counts
    // behind it is what clearing frees, and the link stays.
    void clearingFreesWhatTheListingCountsBehindALinkedCacheRoot()
    {
        const QString moved = m_dir->filePath("cacheDisk");
        QVERIFY(writeTestFile(moved + "/Sessions/s/e.bin", QByteArray(8000, 'e')));
        writeAnalysis(data("s"), "{}");
        // The cache root's parent must exist before the link can take the cache root's place.
        QVERIFY(QDir().mkpath(QFileInfo(roots().cachesRoot()).path()));
        QVERIFY(QFile::link(moved + "/Sessions", roots().cachesRoot()));
        // The cache bytes are counted through the linked root, so the listing reaches the
        // 8000-byte file behind it.
        QVERIFY(find(m_manager->snapshot(std::nullopt).value(), "s")->cacheBytes > 0);

        const Result<AnalysisStorageSnapshot> cleared =
            m_manager->clearRebuildableCache(std::nullopt);
        QVERIFY(cleared.ok());
        QCOMPARE(find(cleared.value(), "s")->cacheBytes, 0);
        // Clearing removes the session's folder behind the link; the check after shows the link
        // itself is kept.
        QVERIFY(!QFileInfo::exists(moved + "/Sessions/s"));
        QVERIFY(QFileInfo(roots().cachesRoot()).isSymLink());
        QVERIFY(QFileInfo::exists(data("s") + "/analysis.json"));
    }

    void anAnalysisOutsideTheRootsProtectsNothing()
    {
        writeAnalysis(data("s"), "{}");
        // The open analysis lies outside every root, so it matches no session by path.
        QVERIFY(writeTestFile(m_dir->filePath("photos/.tessaro/analysis.json"), "{}"));
        const QString open = m_dir->filePath("photos/.tessaro/analysis.json");
        QVERIFY(!find(m_manager->snapshot(open).value(), "s")->isCurrent);
        QVERIFY(m_manager->deleteSession("s", open).ok());
        QVERIFY(!QFileInfo::exists(data("s")));
    }

    void deleteRemovesTheSessionFromAllFourRoots()
    {
        const QStringList folders{roots().applicationSupportRoot(), roots().cachesRoot(),
                                  roots().legacyApplicationSupportRoot(),
                                  roots().legacyCachesRoot()};
        // Every root holds the session and a sibling, so the checks show deletion by id reaches
        // all four roots and only that id.
        for (const QString &folder : folders) {
            QVERIFY(writeTestFile(folder + "/s/deep/file.bin"));
            QVERIFY(writeTestFile(folder + "/other/keep.bin"));
        }
        QVERIFY(m_manager->deleteSession("s", std::nullopt).ok());
        for (const QString &folder : folders) {
            QVERIFY(!QFileInfo::exists(folder + "/s"));
            QVERIFY(QFileInfo::exists(folder + "/other/keep.bin"));
        }
    }

    // A link inside a session, or in place of a session folder, is removed as a
    // link: what it points to stays.
    void deleteNeverFollowsLinksOutOfTheRoots()
    {
        QVERIFY(writeTestFile(outside("photos/IMG_0001.jpg")));
        QVERIFY(writeTestFile(data("s") + "/analysis.json", "{}"));
        // A link inside the session points at the outside photos.
        QVERIFY(QFile::link(outside("photos"), data("s") + "/linkToPhotos"));
        QVERIFY(QDir().mkpath(roots().legacyCachesRoot()));
        // In the older cache root, the session's own folder is itself a link to the same photos.
        QVERIFY(QFile::link(outside("photos"), roots().legacyCachesRoot() + "/s"));

        QVERIFY(m_manager->deleteSession("s", std::nullopt).ok());
        QVERIFY(!QFileInfo::exists(data("s")));
        // The link in place of the session folder must be gone, and the outside photo must survive
        // both links being removed.
        QVERIFY(!QFileInfo(roots().legacyCachesRoot() + "/s").isSymLink());
        QVERIFY(QFileInfo::exists(outside("photos/IMG_0001.jpg")));
    }

    void clearingCachesKeepsDataAndEmptiesEveryCache()
    {
        writeAnalysis(data("open"), "{}");
        QVERIFY(writeTestFile(cache("open") + "/e.bin", QByteArray(8000, 'e')));
        writeAnalysis(data("other"), "{}");
        QVERIFY(writeTestFile(cache("other") + "/e.bin", QByteArray(8000, 'e')));
        // This session has a cache but no data, so after clearing nothing of it is left to list.
        QVERIFY(writeTestFile(cache("cacheOnly") + "/e.bin"));
        QVERIFY(writeTestFile(roots().legacyCachesRoot() + "/old/e.bin"));
        // The link is made before its target exists; the target gets a file on the next line,
        // which clearing must not touch.
        QVERIFY(QFile::link(outside("keep"), cache("link")));
        QVERIFY(writeTestFile(outside("keep/file")));

        const Result<AnalysisStorageSnapshot> cleared =
            m_manager->clearRebuildableCache(data("open") + "/analysis.json");
        QVERIFY(cleared.ok());
        // Only sessions with data stay listed, each with zero cache bytes. The open session's
        // cache is emptied too, yet it is still marked current.
        QCOMPARE(idsOf(cleared.value()), (QSet<QString>{"open", "other"}));
        for (const ManagedAnalysisSession &session : cleared.value().sessions)
            QCOMPARE(session.cacheBytes, 0);
        QVERIFY(find(cleared.value(), "open")->isCurrent);
        QVERIFY(QFileInfo::exists(data("open") + "/analysis.json"));
        // The older caches root is removed as a whole, not only emptied.
        QVERIFY(!QFileInfo::exists(roots().legacyCachesRoot()));
        QVERIFY(QFileInfo::exists(outside("keep/file")));
    }
};

// Runs the tests under a QCoreApplication without a GUI; the moc include is needed because
// Q_OBJECT is declared in this file.
QTEST_GUILESS_MAIN(TestAnalysisStorageManager)
#include "tst_analysisstoragemanager.moc"
