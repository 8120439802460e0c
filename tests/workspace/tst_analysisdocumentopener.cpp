/*
 * Tests AnalysisDocumentOpener by passing it HeldWork's loading and indexing hooks. Each hook call
 * is stored rather than run, so a test decides when, and in what order, a load or an index build
 * completes. This lets the tests check that only the newest open is shown, and that a dropped load
 * never reaches its callback. They also check that the launch file named in the environment is
 * opened at most once and only after an event-loop turn, and that builds finishing after the
 * opener is destroyed are not delivered.
 */
#include "workspace/AnalysisDocumentOpener.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Loads and indexings held until the test lets each of them arrive.
struct HeldWork
{
    // One held load: the work the opener asked to run and the continuation that expects its
    // result.
    struct Load
    {
        std::function<Result<PreparedAnalysis>()> load;
        std::function<void(Result<PreparedAnalysis>)> done;
    };
    // One held index build: the work that builds the indexes and the continuation that receives
    // them.
    struct Indexing
    {
        std::function<OpenedAnalysisIndexes()> build;
        std::function<void(OpenedAnalysisIndexes)> done;
    };
    QList<Load> loads;
    QList<Indexing> indexings;

    // Returns a loading hook that records the pair instead of running it; the lambda captures
    // this, so the HeldWork must outlive any opener given the hook.
    AnalysisLoading loading()
    {
        return [this](auto load, auto done) {
            loads.append({std::move(load), std::move(done)});
        };
    }
    // Same as loading(), for index builds; the test runs a held build and its continuation itself
    // through indexings.
    AnalysisIndexing indexing()
    {
        return [this](auto build, auto done) {
            indexings.append({std::move(build), std::move(done)});
        };
    }
    // Completes the index-th held load by running its work and handing the result to the opener's
    // continuation; at() requires that load to have been queued already.
    void arriveLoad(qsizetype index) const { loads.at(index).done(loads.at(index).load()); }
};

// Builds a group with the given id and one photo per path, every other photo field left at its
// default.
AnalysisGroup groupOf(const QString &id, const QStringList &paths)
{
    AnalysisGroup group;
    group.id = id;
    for (const QString &path : paths) {
        AnalysisPhoto photo;
        photo.path = path;
        group.photos.append(photo);
    }
    return group;
}

} // namespace

class TestAnalysisDocumentOpener : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void showsOnlyTheLatestLoad();
    void droppedLoadIsNeverShown();
    void opensTheLaunchFileOnceAfterATurn_data();
    void opensTheLaunchFileOnceAfterATurn();
    void indexesArriveOnlyWhileTheOpenerLives();
};

// Two opens come before either load arrives; showAs records whether each open's callback ran while
// the opener was showing and no longer loading.
void TestAnalysisDocumentOpener::showsOnlyTheLatestLoad()
{
    HeldWork work;
    AnalysisDocumentOpener opener(work.loading(), work.indexing(), {}, false);
    QStringList events;
    connect(&opener, &AnalysisDocumentOpener::loadingChanged, this,
            [&] { events << (opener.isLoading() ? "loading" : "loaded"); });
    connect(&opener, &AnalysisDocumentOpener::shown, this,
            [&] { events << (opener.isShowing() ? "shown while showing" : "shown"); });
    const auto showAs = [&](const QString &name) {
        return [&, name](const Result<PreparedAnalysis> &) {
            events << (opener.isShowing() && !opener.isLoading() ? name : name + " out of turn");
        };
    };

    // Only the first open changes the loading state; the second, made while loading, emits no
    // further loadingChanged.
    opener.open(QStringLiteral("/nowhere/first.json"), showAs("first"));
    opener.open(QStringLiteral("/nowhere/second.json"), showAs("second"));
    QCOMPARE(events, QStringList{"loading"});

    // The earlier load finishes last but one: it was replaced, so nothing shows it.
    work.arriveLoad(0);
    QCOMPARE(events, QStringList{"loading"});
    QVERIFY(opener.isLoading());

    // Only the second open's callback runs: loadingChanged reports loaded first, then the
    // callback, then shown, and the showing state has ended by the time shown's handler has
    // returned.
    work.arriveLoad(1);
    QCOMPARE(events, (QStringList{"loading", "loaded", "second", "shown"}));
    QVERIFY(!opener.isShowing());
}

// open emits loadingChanged once and drop() once more; the held load arriving afterwards must
// reach neither the open callback nor the shown signal, nor change the loading state again.
void TestAnalysisDocumentOpener::droppedLoadIsNeverShown()
{
    HeldWork work;
    AnalysisDocumentOpener opener(work.loading(), work.indexing(), {}, false);
    int loadingChanges = 0;
    int shows = 0;
    int shown = 0;
    connect(&opener, &AnalysisDocumentOpener::loadingChanged, this, [&] { ++loadingChanges; });
    connect(&opener, &AnalysisDocumentOpener::shown, this, [&] { ++shown; });

    opener.open(QStringLiteral("/nowhere/analysis.json"),
                [&](const Result<PreparedAnalysis> &) { ++shows; });
    opener.drop();
    QCOMPARE(loadingChanges, 2);
    QVERIFY(!opener.isLoading());
    // Dropping again changes nothing.
    opener.drop();
    QCOMPARE(loadingChanges, 2);

    work.arriveLoad(0);
    QCOMPARE(shows, 0);
    QCOMPARE(shown, 0);
    QCOMPARE(loadingChanges, 2);
}

// A launch file exists only when the environment names one and this opener was told to open it;
// the other two rows each lack one of these.
void TestAnalysisDocumentOpener::opensTheLaunchFileOnceAfterATurn_data()
{
    QTest::addColumn<QString>("named");
    QTest::addColumn<bool>("opensLaunchFile");
    QTest::addColumn<bool>("opens");
    QTest::newRow("named and opened") << "session/analysis.json" << true << true;
    QTest::newRow("named, not opened by this window") << "session/analysis.json" << false << false;
    QTest::newRow("none named") << "" << true << false;
}

void TestAnalysisDocumentOpener::opensTheLaunchFileOnceAfterATurn()
{
    QFETCH(QString, named);
    QFETCH(bool, opensLaunchFile);
    QFETCH(bool, opens);
    HeldWork work;
    QProcessEnvironment environment;
    if (!named.isEmpty())
        environment.insert(QStringLiteral("TESSARO_ANALYSIS_JSON"), named);
    // The last argument says whether this opener may open the launch file at all.
    AnalysisDocumentOpener opener(work.loading(), work.indexing(), environment, opensLaunchFile);
    // A relative name is taken from the working folder.
    const QString expected = QDir::current().absoluteFilePath(named);
    QCOMPARE(opener.launchAnalysisURL().has_value(), opens);

    QList<std::pair<QString, bool>> opened;
    int nothing = 0;
    const auto open = [&](const QString &url, bool remember) {
        opened.append({url, remember});
    };
    opener.openLaunchFileOnce(open, [&] { ++nothing; });
    opener.openLaunchFileOnce(open, [&] { ++nothing; });
    // The second call finds nothing to open, at once; the first waits for a turn of the loop.
    QCOMPARE(nothing, opens ? 1 : 2);
    QVERIFY(opened.isEmpty());
    // The first call has already taken the launch URL, which is why the second finds nothing.
    QVERIFY(!opener.launchAnalysisURL());

    // Flushing posted events plus a zero wait lets the deferred open run; it receives the absolute
    // path and true as its second argument.
    QCoreApplication::sendPostedEvents();
    QTest::qWait(0);
    using Opened = QList<std::pair<QString, bool>>;
    const Opened expectedOpened = opens ? Opened{{expected, true}} : Opened();
    QCOMPARE(opened, expectedOpened);
}

// index() must build from the lists as they were at the call, and its result must reach the
// callback only while the opener exists.
void TestAnalysisDocumentOpener::indexesArriveOnlyWhileTheOpenerLives()
{
    HeldWork work;
    const QList<AnalysisGroup> groups{groupOf("g1", {"/p/a.jpg", "/p/b.jpg"})};
    QList<AnalysisPhoto> ungrouped{groupOf("u", {"/p/c.jpg"}).photos};
    auto opener = std::make_unique<AnalysisDocumentOpener>(work.loading(), work.indexing(),
                                                           QProcessEnvironment(), false);
    std::optional<OpenedAnalysisIndexes> taken;
    const auto take = [&](OpenedAnalysisIndexes &indexes) {
        taken = std::move(indexes);
    };
    opener->index(groups, ungrouped, take);
    opener->index(groups, ungrouped, take);

    // Built from the lists as they were handed over.
    ungrouped.clear();
    // Runs the first held build: reviewCount 3 counts the two grouped photos plus the ungrouped
    // one, even though that list was cleared after being handed over.
    work.indexings.at(0).done(work.indexings.at(0).build());
    QVERIFY(taken);
    QCOMPARE(taken->reviewCount, 3);
    QVERIFY(taken->reviewPositions && taken->reviewPositions->contains("/p/c.jpg"));

    taken.reset();
    // Destroying the opener before the second build completes must keep take from ever being
    // called.
    opener.reset();
    work.indexings.at(1).done(work.indexings.at(1).build());
    QVERIFY(!taken);
}

QTEST_GUILESS_MAIN(TestAnalysisDocumentOpener)
#include "tst_analysisdocumentopener.moc"
