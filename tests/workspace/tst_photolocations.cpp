/*
 * Checks that PhotoLocations::of records every place a path occurs, not only the first, across the
 * groups and the ungrouped photos. A place is a group index and a photo index within it, and the
 * expectations put ungrouped photos under group -1. A path that never occurs is neither contained
 * nor found.
 */
#include "support/ReviewBuilders.h"
#include "workspace/PhotoLocations.h"

#include <QtTest>

namespace {

// A group with one photo per path, in order.
AnalysisGroup group(const QStringList &paths)
{
    AnalysisGroup result;
    for (const QString &path : paths)
        result.photos.append(photo(path));
    return result;
}

// The places as "group:photo", sorted, so that their order does not matter.
QStringList places(const QList<PhotoLocations::Location> &locations)
{
    QStringList result;
    for (const PhotoLocations::Location location : locations)
        result << QStringLiteral("%1:%2").arg(location.group).arg(location.photo);
    result.sort();
    return result;
}

} // namespace

class TestPhotoLocations : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyPlaceOfAPath();
};

void TestPhotoLocations::everyPlaceOfAPath()
{
    // "a" sits in both groups and among the ungrouped photos; "b" once.
    const QList<AnalysisGroup> groups{group({"x", "a"}), group({"a", "b"})};
    QList<AnalysisPhoto> ungrouped{photo("y"), photo("a")};
    const PhotoLocations locations = PhotoLocations::of(groups, ungrouped);

    // "a" is photo 1 of group 0, photo 0 of group 1 and photo 1 of the ungrouped list; sorted as
    // strings, "-1:1" comes first.
    QCOMPARE(places(locations.find("a")), (QStringList{"-1:1", "0:1", "1:0"}));
    QCOMPARE(places(locations.find("b")), QStringList{"1:1"});
    QCOMPARE(places(locations.find("y")), QStringList{"-1:0"});
    QVERIFY(locations.contains("a"));
    QVERIFY(!locations.contains("z"));
    // An unknown path gives an empty list.
    QVERIFY(locations.find("z").isEmpty());
}

QTEST_GUILESS_MAIN(TestPhotoLocations)
#include "tst_photolocations.moc"
