/*
 * Runs AnalysisStorageManagementStore with injected environment callbacks. Background work is
 * queued in HeldWork and runs only when a test calls finishNext, the protected analysis is a field
 * the test sets, and file-manager reveals are recorded in a list. init gives each test a fresh
 * temporary data root holding two sessions, a and b; the test then issues requests and runs the
 * queued work one piece at a time to check busy state, signals, the listing and the error text.
 */
#include "storage/AnalysisStorageManagementStore.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Holds the store's background work until the test lets it run, so every
// interleaving of requests is chosen by the test rather than by the scheduler.
class HeldWork
{
public:
    AnalysisStorageManagementStore::BackgroundRunner runner()
    {
        // The lambda captures this, so the HeldWork must outlive any store that uses the runner;
        // here it is a member of the test object.
        return [this](std::function<void()> work) {
            m_work.append(std::move(work));
        };
    }
    qsizetype pending() const { return m_work.size(); }
    // Runs the oldest piece of work and delivers its result to the main thread.
    void finishNext()
    {
        // takeFirst needs a non-empty queue, so this is called only while work is pending.
        m_work.takeFirst()();
        // Delivers whatever the finished work posted back to the main thread.
        QCoreApplication::processEvents();
    }

private:
    QList<std::function<void()>> m_work;
};

class TestAnalysisStorageManagementStore : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::optional<AnalysisStorageResolver> m_roots;
    HeldWork m_held;
    // Returned by protectedAnalysisURL whenever the store asks for it.
    std::optional<QString> m_protected;
    QStringList m_revealed;

    // The folder of a stored session, named by its id directly under the data root.
    QString data(const QString &id) const { return m_roots->applicationSupportRoot() + '/' + id; }

    std::unique_ptr<AnalysisStorageManagementStore> makeStore()
    {
        AnalysisStorageManagementStore::Environment environment;
        environment.protectedAnalysisURL = [this] {
            return m_protected;
        };
        environment.showInFileManager = [this](const QString &path) {
            m_revealed << path;
        };
        environment.runInBackground = m_held.runner();
        return std::make_unique<AnalysisStorageManagementStore>(AnalysisStorageManager(*m_roots),
                                                                environment);
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        // Emplaced again on every init, so the roots point into the fresh temporary directory.
        m_roots.emplace(m_dir->filePath("data"), m_dir->filePath("cache"));
        // Assignment empties the queue in place; the address captured by any runner stays the
        // same.
        m_held = HeldWork();
        m_protected.reset();
        m_revealed.clear();
        QVERIFY(writeTestFile(data("a") + "/analysis.json", "{}"));
        QVERIFY(writeTestFile(data("b") + "/analysis.json", "{}"));
    }

    void requestsWhileWorkingAreDropped()
    {
        auto store = makeStore();
        QSignalSpy working(store.get(), &AnalysisStorageManagementStore::isWorkingChanged);
        store->refresh();
        QVERIFY(store->isWorking());
        store->refresh();
        store->deleteSession("a");
        store->clearRebuildableCache();
        // Only the first refresh was queued; every request made while working is dropped without
        // queuing work.
        QCOMPARE(m_held.pending(), 1);

        m_held.finishNext();
        QVERIFY(!store->isWorking());
        QCOMPARE(store->snapshot().sessions.size(), 2);
        QVERIFY(QFileInfo::exists(data("a")));
        QCOMPARE(store->errorMessage(), std::nullopt);
        // One change when work starts and one when it ends.
        QCOMPARE(working.size(), 2);
    }

    // A failed deletion shows its text and keeps the listing on screen; the next
    // accepted request clears the text before its work starts.
    void aFailedDeletionKeepsTheListing()
    {
        auto store = makeStore();
        m_protected = data("a") + "/analysis.json";
        store->refresh();
        m_held.finishNext();
        const AnalysisStorageSnapshot listed = store->snapshot();
        // One of the two listed sessions is marked current.
        QVERIFY(listed.sessions.first().isCurrent || listed.sessions.last().isCurrent);

        QSignalSpy snapshotSpy(store.get(), &AnalysisStorageManagementStore::snapshotChanged);
        store->deleteSession("a");
        m_held.finishNext();
        QCOMPARE(store->errorMessage(),
                 std::optional<QString>(
                     "Open another folder before deleting the current Brinvale session."));
        QCOMPARE(store->snapshot(), listed);
        // A failed deletion emits no snapshotChanged, and the earlier listing stays in place.
        QCOMPARE(snapshotSpy.size(), 0);
        QVERIFY(!store->isWorking());

        store->deleteSession("b");
        // The error clears as soon as the request is accepted, before its work runs.
        QCOMPARE(store->errorMessage(), std::nullopt);
        m_held.finishNext();
        QCOMPARE(store->snapshot().sessions.size(), 1);
        QVERIFY(!QFileInfo::exists(data("b")));
    }

    void anUnchangedListingDoesNotNotify()
    {
        auto store = makeStore();
        store->refresh();
        m_held.finishNext();
        QSignalSpy snapshotSpy(store.get(), &AnalysisStorageManagementStore::snapshotChanged);
        QSignalSpy working(store.get(), &AnalysisStorageManagementStore::isWorkingChanged);
        store->refresh();
        m_held.finishNext();
        QCOMPARE(snapshotSpy.size(), 0);
        // The busy state still toggles twice, but an identical listing emits no snapshot change.
        QCOMPARE(working.size(), 2);
        QVERIFY(!store->isWorking());
    }

    // The protected analysis is read when a request is accepted, not when its
    // work runs.
    void theProtectedAnalysisIsTakenWhenTheRequestIsAccepted()
    {
        auto store = makeStore();
        m_protected = data("a") + "/analysis.json";
        store->deleteSession("a");
        // Cleared after acceptance; the deletion is still refused, because the protected value was
        // read when the request was accepted.
        m_protected.reset();
        m_held.finishNext();
        QVERIFY(store->errorMessage().has_value());
        QVERIFY(QFileInfo::exists(data("a")));
    }

    void aStoreClosedDuringWorkDropsTheResult()
    {
        auto store = makeStore();
        store->deleteSession("b");
        // The store is destroyed while its work is still queued; the work still deletes b, and its
        // result reaches no store.
        store.reset();
        m_held.finishNext();
        QVERIFY(!QFileInfo::exists(data("b")));
    }

    void revealSelectsTheNearestExistingFolder()
    {
        auto store = makeStore();
        // The missing nested path is revealed as the nearest folder that exists, data("a").
        store->revealInFileManager(data("a") + "/gone/deeper");
        store->revealInFileManager(data("a"));
        QCOMPARE(m_revealed, (QStringList{data("a"), data("a")}));
        store->refresh();
        store->revealInFileManager(data("b"));
        // The reveal goes through while the refresh is still working, so reveals are not dropped
        // like other requests.
        QCOMPARE(m_revealed.size(), 3);
    }
};

QTEST_GUILESS_MAIN(TestAnalysisStorageManagementStore)
#include "tst_analysisstoragemanagementstore.moc"
