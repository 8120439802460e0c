#include "analysis/HelperThumbnails.h"
#include "review/ReviewReadAhead.h"
#include "support/ReviewBuilders.h"

#include <QTest>

Q_DECLARE_METATYPE(AnalysisGroup)
Q_DECLARE_METATYPE(QList<AnalysisGroup>)

namespace {

// The paths of numberedGroup(id)'s photos at these positions.
QStringList paths(const QString &id, std::initializer_list<int> positions)
{
    QStringList result;
    for (int k : positions)
        result << QStringLiteral("/shoot/%1/%2.jpg").arg(id).arg(k);
    return result;
}

// The thumbnails the helper made for every photo of the groups, named after them.
void rememberThumbnails(const QList<AnalysisGroup> &groups)
{
    QHash<QString, QString> thumbnails;
    for (const AnalysisGroup &group : groups) {
        for (const AnalysisPhoto &photo : group.photos)
            thumbnails.insert(photo.path, QStringLiteral("/thumbs") + photo.path);
    }
    HelperThumbnails::remember(thumbnails);
}

// The thumbnails of numberedGroup(id)'s photos at these positions.
QStringList thumbs(const QString &id, std::initializer_list<int> positions)
{
    QStringList result;
    for (const QString &path : paths(id, positions))
        result << QStringLiteral("/thumbs") + path;
    return result;
}

QStringList thumbRange(const QString &id, int from, int to)
{
    QStringList result;
    for (int k = from; from <= to ? k <= to : k >= to; k += from <= to ? 1 : -1)
        result << thumbs(id, {k});
    return result;
}

AnalysisGroup collection(const QString &kind, const QList<AnalysisPhoto> &photos)
{
    AnalysisGroup result;
    result.id = QStringLiteral("review_collection_") + kind;
    result.photos = photos;
    return result;
}

} // namespace

class TestReviewReadAhead : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void identityNamesGroupPhotoAndCount_data();
    void identityNamesGroupPhotoAndCount();
    void requestsCoverTheWindowAndNeighbours_data();
    void requestsCoverTheWindowAndNeighbours();
    void runsOnlyWhenTheIdentityChanges();
    void neighboursFollowTheListAsItChanges();
    void thumbnailsFollowTheWayOfTravel_data();
    void thumbnailsFollowTheWayOfTravel();
    void theWayOfTravelIsTheWayThePhotoMoved();
    void filmstripCellsAreReadFromTheHelpersThumbnails_data();
    void filmstripCellsAreReadFromTheHelpersThumbnails();
};

void TestReviewReadAhead::identityNamesGroupPhotoAndCount_data()
{
    QTest::addColumn<bool>("hasGroup");
    QTest::addColumn<bool>("hasPhoto");
    QTest::addColumn<QString>("identity");
    QTest::newRow("neither") << false << false << QStringLiteral("none|none|0");
    QTest::newRow("both") << true << true << QStringLiteral("group_7|/P/a.jpg|12");
    QTest::newRow("group without photo") << true << false << QStringLiteral("group_7|none|12");
    QTest::newRow("photo without group") << false << true << QStringLiteral("none|/P/a.jpg|0");
}

void TestReviewReadAhead::identityNamesGroupPhotoAndCount()
{
    QFETCH(bool, hasGroup);
    QFETCH(bool, hasPhoto);
    QFETCH(QString, identity);
    const std::optional<AnalysisGroup> current =
        hasGroup ? std::optional(numberedGroup(QStringLiteral("group_7"), 12)) : std::nullopt;
    const std::optional<AnalysisPhoto> shown =
        hasPhoto ? std::optional(photo(QStringLiteral("/P/a.jpg"))) : std::nullopt;
    QCOMPARE(ReviewReadAhead::identity(current, shown), identity);
}

void TestReviewReadAhead::requestsCoverTheWindowAndNeighbours_data()
{
    QTest::addColumn<QList<AnalysisGroup>>("groups");
    QTest::addColumn<AnalysisGroup>("current"); // an empty id: no group
    QTest::addColumn<int>("position");          // -1: no photo, -2: a photo not in the group
    QTest::addColumn<QStringList>("window");
    QTest::addColumn<QStringList>("everything"); // null: no requests at all

    const AnalysisGroup ten = numberedGroup(QStringLiteral("g"), 10);
    const QList<AnalysisGroup> alone{ten};
    QTest::newRow("first of ten") << alone << ten << 0 << paths("g", {0, 1, 2, 3})
                                  << paths("g", {0, 1, 2, 3});
    QTest::newRow("last of ten") << alone << ten << 9 << paths("g", {6, 7, 8, 9})
                                 << paths("g", {6, 7, 8, 9});
    QTest::newRow("middle of ten") << alone << ten << 5 << paths("g", {2, 3, 4, 5, 6, 7, 8})
                                   << paths("g", {2, 3, 4, 5, 6, 7, 8});

    const AnalysisGroup one = numberedGroup(QStringLiteral("one"), 1);
    QTest::newRow("group of one") << QList<AnalysisGroup>{one} << one << 0 << paths("one", {0})
                                  << paths("one", {0});

    // Five groups of two: the first has neighbours after it only, the last before it only.
    QList<AnalysisGroup> five;
    for (const char *id : {"a", "b", "c", "d", "e"})
        five << numberedGroup(QString::fromLatin1(id), 2);
    QTest::newRow("first group") << five << five.at(0) << 1 << paths("a", {0, 1})
                                 << paths("a", {0, 1}) + paths("b", {0}) + paths("c", {0});
    QTest::newRow("last group") << five << five.at(4) << 0 << paths("e", {0, 1})
                                << paths("e", {0, 1}) + paths("c", {0}) + paths("d", {0});
    QTest::newRow("middle group") << five << five.at(2) << 0 << paths("c", {0, 1})
                                  << paths("c", {0, 1}) + paths("a", {0}) + paths("b", {0}) +
                                         paths("d", {0}) + paths("e", {0});

    // The collections share photos with the ordinary groups: each path is asked for once.
    const AnalysisGroup picked = collection(QStringLiteral("picked"), {ten.photos.at(1)});
    const AnalysisGroup rated = collection(QStringLiteral("rated"), {five.at(0).photos.at(0)});
    const QList<AnalysisGroup> withCollections{picked, rated, ten, five.at(0), five.at(1)};
    QTest::newRow("collections first")
        << withCollections << ten << 0 << paths("g", {0, 1, 2, 3})
        << paths("g", {0, 1, 2, 3}) + paths("a", {0}) + paths("b", {0});

    AnalysisGroup gap = ten;
    gap.photos[5].renderSource = PhotoRenderSource::unavailable();
    gap.photos[6].renderSource = PhotoRenderSource::derivative(QStringLiteral("/cache/g-6.jpg"));
    QTest::newRow("current photo cannot be drawn")
        << QList<AnalysisGroup>{gap} << gap << 5
        << paths("g", {2, 3, 4}) + QStringList{QStringLiteral("/cache/g-6.jpg")} +
               paths("g", {7, 8})
        << paths("g", {2, 3, 4}) + QStringList{QStringLiteral("/cache/g-6.jpg")} +
               paths("g", {7, 8});

    AnalysisGroup blank = numberedGroup(QStringLiteral("blank"), 1);
    blank.photos[0].renderSource = PhotoRenderSource::unavailable();
    QTest::newRow("neighbours empty or undrawable")
        << QList<AnalysisGroup>{numberedGroup(QStringLiteral("empty"), 0), ten, blank} << ten << 0
        << paths("g", {0, 1, 2, 3}) << paths("g", {0, 1, 2, 3});
    QTest::newRow("group not among the groups")
        << five << ten << 0 << paths("g", {0, 1, 2, 3}) << paths("g", {0, 1, 2, 3});

    QTest::newRow("photo not in its group") << alone << ten << -2 << QStringList() << QStringList();
    QTest::newRow("no photo") << alone << ten << -1 << QStringList() << QStringList();
    QTest::newRow("no group") << alone << AnalysisGroup() << 0 << QStringList() << QStringList();
}

void TestReviewReadAhead::requestsCoverTheWindowAndNeighbours()
{
    QFETCH(QList<AnalysisGroup>, groups);
    QFETCH(AnalysisGroup, current);
    QFETCH(int, position);
    QFETCH(QStringList, window);
    QFETCH(QStringList, everything);

    std::optional<AnalysisPhoto> shown;
    if (position == -2)
        shown = photo(QStringLiteral("/elsewhere/x.jpg"));
    else if (position >= 0)
        shown = current.id.isEmpty() ? photo(QStringLiteral("/shoot/g/0.jpg"))
                                     : current.photos.at(position);
    const std::optional<AnalysisGroup> group =
        current.id.isEmpty() ? std::nullopt : std::optional(current);

    QList<ReviewReadAheadRequest> expected;
    // None of these photos has a thumbnail from the helper: every filmstrip cell is cut from
    // the photo's first picture, read with those along the way of travel (below).
    if (!everything.isEmpty())
        expected = {{QStringList(), QSize(512, 512)},
                    {QStringList(), QSize(600, 600)},
                    {everything, QSize(900, 700)},
                    {window, QSize(1800, 1400)},
                    {QStringList(), QSize(220, 160)}};
    const QList<ReviewReadAheadRequest> requests = ReviewReadAhead::requests(group, shown, groups);
    QCOMPARE(requests.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        QCOMPARE(requests.at(i).targetPixelSize, expected.at(i).targetPixelSize);
        if (i != 1)
            QCOMPARE(requests.at(i).paths, expected.at(i).paths);
    }
    if (!everything.isEmpty()) {
        const QStringList firsts = requests.at(1).paths;
        QCOMPARE(QSet<QString>(firsts.cbegin(), firsts.cend()).size(), firsts.size());
        for (const QString &cell : std::as_const(everything))
            QVERIFY2(firsts.contains(cell), qPrintable(cell));
    }
}

void TestReviewReadAhead::runsOnlyWhenTheIdentityChanges()
{
    QList<ReviewReadAheadRequest> made;
    ReviewReadAhead readAhead([&](const QStringList &paths, QSize size) {
        made << ReviewReadAheadRequest{paths, size};
    });
    AnalysisGroup current = numberedGroup(QStringLiteral("g"), 10);
    const QList<AnalysisGroup> groups{current};

    QVERIFY(readAhead.update(current, current.photos.at(4), groups));
    QCOMPARE(made.size(), 5);
    QCOMPARE(made.at(0).targetPixelSize, QSize(512, 512));
    QCOMPARE(made.at(1).targetPixelSize, QSize(600, 600));
    QCOMPARE(made.at(2).targetPixelSize, QSize(900, 700));
    QCOMPARE(made.at(3).targetPixelSize, QSize(1800, 1400));
    QCOMPARE(made.at(4).targetPixelSize, QSize(220, 160));

    // A rating in an ordinary group keeps the identity: nothing is asked again.
    current.photos[4].decision = decision(3);
    QVERIFY(!readAhead.update(current, current.photos.at(4), {current}));
    QCOMPARE(made.size(), 5);

    // Another photo of the same group, then a provisional photo arriving.
    QVERIFY(readAhead.update(current, current.photos.at(5), {current}));
    QCOMPARE(made.size(), 10);
    QCOMPARE(made.at(7).paths, paths("g", {2, 3, 4, 5, 6, 7, 8}));
    current.photos << photo(QStringLiteral("/shoot/g/10.jpg"));
    QVERIFY(readAhead.update(current, current.photos.at(5), {current}));
    QCOMPARE(made.size(), 15);

    // Shown again after going away: runs again for the same identity.
    readAhead.reset();
    QVERIFY(readAhead.update(current, current.photos.at(5), {current}));
    QCOMPARE(made.size(), 20);
}

void TestReviewReadAhead::neighboursFollowTheListAsItChanges()
{
    QList<ReviewReadAheadRequest> made;
    ReviewReadAhead readAhead([&](const QStringList &paths, QSize size) {
        made << ReviewReadAheadRequest{paths, size};
    });
    QList<AnalysisGroup> groups;
    for (const char *id : {"a", "b", "c", "d", "e"})
        groups << numberedGroup(QString::fromLatin1(id), 2);
    const AnalysisGroup c = groups.at(2);
    QVERIFY(readAhead.update(c, c.photos.at(0), groups));
    QCOMPARE(made.at(made.size() - 3).paths, paths("c", {0, 1}) + paths("a", {0}) +
                                                 paths("b", {0}) + paths("d", {0}) +
                                                 paths("e", {0}));

    // The group has moved to the front where the list held "b" before.
    const QList<AnalysisGroup> moved{c, groups.at(0), groups.at(1), groups.at(3)};
    QVERIFY(readAhead.update(c, c.photos.at(1), moved));
    QCOMPARE(made.at(made.size() - 3).paths,
             paths("c", {0, 1}) + paths("a", {0}) + paths("b", {0}));

    // Gone from the list: only its own photos are asked for.
    QVERIFY(readAhead.update(c, c.photos.at(0), {groups.at(0), groups.at(1)}));
    QCOMPARE(made.at(made.size() - 3).paths, paths("c", {0, 1}));
}

// The helper's thumbnails are read far ahead the way the keys go, on into the
// next groups as the arrow keys go, and a little behind, nearest first; their
// number, and so their memory, is bounded however long the shoot.
void TestReviewReadAhead::thumbnailsFollowTheWayOfTravel_data()
{
    QTest::addColumn<QList<AnalysisGroup>>("groups");
    QTest::addColumn<int>("groupAt");
    QTest::addColumn<int>("photoAt");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<QStringList>("expected");

    const AnalysisGroup a = numberedGroup(QStringLiteral("ta"), 30);
    const AnalysisGroup b = numberedGroup(QStringLiteral("tb"), 30);
    AnalysisGroup gaps = numberedGroup(QStringLiteral("tgaps"), 5);
    gaps.photos[2].renderSource = PhotoRenderSource::unavailable();
    rememberThumbnails({a, b, gaps});
    const AnalysisGroup plain = numberedGroup(QStringLiteral("tplain"), 3);
    const QList<AnalysisGroup> both{a, AnalysisGroup(), b};

    QTest::newRow("the first photo, forward") << both << 0 << 0 << true << thumbRange("ta", 0, 24);
    QTest::newRow("on into the next group, past an empty one")
        << both << 0 << 20 << true
        << thumbRange("ta", 20, 29) + thumbRange("tb", 0, 14) + thumbs("ta", {19, 18});
    QTest::newRow("backward into the previous group")
        << both << 2 << 3 << false
        << thumbRange("tb", 3, 0) + thumbRange("ta", 29, 9) + thumbs("tb", {4, 5});
    QTest::newRow("the last photo, forward")
        << both << 2 << 29 << true << thumbs("tb", {29, 28, 27});
    QTest::newRow("a photo with nothing to draw has no thumbnail")
        << QList<AnalysisGroup>{gaps} << 0 << 1 << true << thumbs("tgaps", {1, 3, 4, 0});
    QTest::newRow("photos without thumbnails")
        << QList<AnalysisGroup>{plain} << 0 << 1 << true << QStringList();
    QTest::newRow("a group not among the groups: its own photos only")
        << QList<AnalysisGroup>{b} << -1 << 25 << true
        << thumbRange("ta", 25, 29) + thumbs("ta", {24, 23});
}

void TestReviewReadAhead::thumbnailsFollowTheWayOfTravel()
{
    QFETCH(QList<AnalysisGroup>, groups);
    QFETCH(int, groupAt);
    QFETCH(int, photoAt);
    QFETCH(bool, forward);
    QFETCH(QStringList, expected);
    const AnalysisGroup group =
        groupAt >= 0 ? groups.at(groupAt) : numberedGroup(QStringLiteral("ta"), 30);
    const QStringList thumbnails =
        ReviewReadAhead::travelThumbnails(group, group.photos.at(photoAt), groups, forward);
    QCOMPARE(thumbnails, expected);
    const QList<ReviewReadAheadRequest> requests =
        ReviewReadAhead::requests(group, group.photos.at(photoAt), groups, forward);
    QCOMPARE(requests.constFirst().paths, expected);
    QCOMPARE(requests.constFirst().targetPixelSize, QSize(512, 512));
    QCOMPARE(ReviewReadAhead::urgencyOf(QSize(512, 512)), DecodeUrgency::Shown);

    // However long the shoot, what is read ahead stays within its bound.
    QVERIFY(thumbnails.size() <=
            1 + ReviewReadAhead::thumbnailsAhead + ReviewReadAhead::thumbnailsBehind);
    QVERIFY(ReviewReadAhead::thumbnailBytesBound <= qint64(32) << 20);
}

void TestReviewReadAhead::theWayOfTravelIsTheWayThePhotoMoved()
{
    QList<ReviewReadAheadRequest> made;
    ReviewReadAhead readAhead([&](const QStringList &paths, QSize size) {
        made << ReviewReadAheadRequest{paths, size};
    });
    const AnalysisGroup a = numberedGroup(QStringLiteral("wa"), 40);
    const AnalysisGroup b = numberedGroup(QStringLiteral("wb"), 40);
    rememberThumbnails({a, b});
    const QList<AnalysisGroup> groups{a, b};
    const auto nextThumbnail = [&] {
        return made.at(made.size() - 5).paths.value(1);
    };

    // Forward at first, then the way each step went; a step into another
    // group goes the way the groups lie.
    QVERIFY(readAhead.update(a, a.photos.at(10), groups));
    QCOMPARE(nextThumbnail(), thumbs("wa", {11}).constFirst());
    QVERIFY(readAhead.update(a, a.photos.at(9), groups));
    QCOMPARE(nextThumbnail(), thumbs("wa", {8}).constFirst());
    QVERIFY(readAhead.update(a, a.photos.at(8), groups));
    QCOMPARE(nextThumbnail(), thumbs("wa", {7}).constFirst());
    QVERIFY(readAhead.update(b, b.photos.at(0), groups));
    QCOMPARE(nextThumbnail(), thumbs("wb", {1}).constFirst());
    QVERIFY(readAhead.update(a, a.photos.at(39), groups));
    QCOMPARE(nextThumbnail(), thumbs("wa", {38}).constFirst());
}

void TestReviewReadAhead::filmstripCellsAreReadFromTheHelpersThumbnails_data()
{
    // Photo 4 of group "fa" (8 photos) is on screen: its window is photos 1-7,
    // followed by the first photos of groups "fb" and "fc".
    // The cells with a thumbnail are read from it at the strip's size; the others are cut from
    // the photos' first pictures, read after those of the photos along the way of travel (the
    // current one, six ahead and on into the next groups, one behind).
    QTest::addColumn<QStringList>("withThumbnail"); // photo paths
    QTest::addColumn<QStringList>("strip");
    QTest::addColumn<QStringList>("firstPictures");
    QTest::newRow("every photo in the strip has one")
        << paths("fa", {1, 2, 3, 4, 5, 6, 7}) + paths("fb", {0}) + paths("fc", {0})
        << thumbs("fa", {1, 2, 3, 4, 5, 6, 7}) + thumbs("fb", {0}) + thumbs("fc", {0})
        << paths("fb", {1}); // along the way, not in the strip
    QTest::newRow("some have one")
        << paths("fa", {2, 4}) + paths("fc", {0})
        << thumbs("fa", {2}) + thumbs("fa", {4}) + thumbs("fc", {0})
        << paths("fa", {5, 6, 7}) + paths("fb", {0, 1}) + paths("fa", {3, 1});
    QTest::newRow("none has one") << QStringList() << QStringList()
                                  << paths("fa", {4, 5, 6, 7}) + paths("fb", {0, 1}) +
                                         paths("fc", {0}) + paths("fa", {3, 1, 2});
}

// The filmstrip's thumbnails are read ahead from the files its cells read: the
// helper's small thumbnails where it made them, not the photos' own files
// (tens of megapixels each); the preview's own sizes still read the photos.
void TestReviewReadAhead::filmstripCellsAreReadFromTheHelpersThumbnails()
{
    QFETCH(QStringList, withThumbnail);
    QFETCH(QStringList, strip);
    QFETCH(QStringList, firstPictures);
    const QList<AnalysisGroup> groups{numberedGroup(QStringLiteral("fa"), 8),
                                      numberedGroup(QStringLiteral("fb"), 2),
                                      numberedGroup(QStringLiteral("fc"), 2)};
    // A thumbnail naming the photo's own file is none: this clears those of the row before.
    QHash<QString, QString> thumbnails;
    for (const AnalysisGroup &group : groups) {
        for (const AnalysisPhoto &photo : group.photos)
            thumbnails.insert(photo.path, withThumbnail.contains(photo.path)
                                              ? QStringLiteral("/thumbs") + photo.path
                                              : photo.path);
    }
    HelperThumbnails::remember(thumbnails);

    const QList<ReviewReadAheadRequest> requests =
        ReviewReadAhead::requests(groups.at(0), groups.at(0).photos.at(4), groups);
    QCOMPARE(requests.size(), 5);
    QCOMPARE(requests.at(4).targetPixelSize, QSize(220, 160));
    QCOMPARE(requests.at(4).paths, strip);
    QCOMPARE(requests.at(1).targetPixelSize, QSize(600, 600));
    QCOMPARE(requests.at(1).paths, firstPictures);
    QCOMPARE(requests.at(2).targetPixelSize, QSize(900, 700));
    QCOMPARE(requests.at(2).paths,
             paths("fa", {1, 2, 3, 4, 5, 6, 7}) + paths("fb", {0}) + paths("fc", {0}));
}

QTEST_GUILESS_MAIN(TestReviewReadAhead)
#include "tst_reviewreadahead.moc"
