/*
 * Checks ReviewSelectionController, which tracks the selected group id, photo id and end-of-review
 * notice while moving through a list of analysis groups. The helpers below build group lists from
 * a compact text layout and build expected controllers, so each table row can state a whole
 * starting and ending state in a few strings. Most tests apply one operation and compare the whole
 * controller with an expected one. Others keep a selection while the list changes under it, to
 * show that moves start from where the selected ids now stand. Still others look up against one
 * list while moving through another.
 */
#include "workspace/ReviewSelectionController.h"

#include <QtTest>

namespace {

// "A:a1,a2;B:;C:c1": groups A, B (empty) and C; a photo's path is its name.
QList<AnalysisGroup> groupsFrom(const QString &layout)
{
    QList<AnalysisGroup> groups;
    // An empty layout has to return here, because splitting an empty string still gives one empty
    // part, and that part has no colon for at(1) to read.
    if (layout.isEmpty())
        return groups;
    for (const QString &part : layout.split(QLatin1Char(';'))) {
        // Index 0 is the group id and index 1 its comma-separated photos; every part must contain
        // a colon, since at(1) is read without a check.
        const QStringList idAndPhotos = part.split(QLatin1Char(':'));
        AnalysisGroup group;
        group.id = idAndPhotos.at(0);
        // SkipEmptyParts makes "B:" a group with no photos rather than one photo with an empty
        // path.
        for (const QString &path : idAndPhotos.at(1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            AnalysisPhoto photo;
            // Path and filename both take the bare name, so assertions can compare either one with
            // the name written in the layout.
            photo.path = path;
            photo.filename = path;
            group.photos.append(photo);
        }
        // Groups keep layout order, and a repeated id yields two separate groups, which the
        // duplicate-id rows depend on.
        groups.append(group);
    }
    return groups;
}

// "-" stands for none.
std::optional<QString> id(const QString &text)
{
    // Any other text, the empty string included, becomes a present id; the restore rows use "-"
    // for either half of "group/photo".
    return text == QLatin1String("-") ? std::nullopt : std::optional<QString>(text);
}

ReviewSelectionController selection(const QString &group, const QString &photo, bool notice)
{
    // Fields not set below keep the controller's defaults, so an expected value built here with
    // notice false also expects no notice.
    ReviewSelectionController result;
    result.selectedGroupID = id(group);
    result.selectedPhotoID = id(photo);
    // The end-of-review notice is the only notice these tests use; an expected state either has it
    // or has none.
    if (notice)
        result.navigationNotice = ReviewNavigationNotice::endOfReview();
    return result;
}

} // namespace

// Each slot that has a _data partner runs once per row added there and reads that row's columns by
// name with QFETCH.
class TestReviewSelectionController : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void lookups_data();
    void lookups();
    void operations_data();
    void operations();
    void endOfReviewNoticeComesAndGoes();
    void movesFollowTheGroupAsItChanges_data();
    void movesFollowTheGroupAsItChanges();
    void groupMovesFollowTheListAsItChanges_data();
    void groupMovesFollowTheListAsItChanges();
    void movesThroughAShorterListWithTheSameTail();
    void leavingPhotoFallback_data();
    void leavingPhotoFallback();
    void stepOffLeavingPhoto_data();
    void stepOffLeavingPhoto();
    void photoMovesNeverLeaveACollection_data();
    void photoMovesNeverLeaveACollection();
};

// Each row gives a selection and the group and photo that currentGroup and currentPhoto should
// resolve to, with "-" for none.
void TestReviewSelectionController::lookups_data()
{
    QTest::addColumn<QString>("groups");
    QTest::addColumn<QString>("selectedGroup");
    QTest::addColumn<QString>("selectedPhoto");
    QTest::addColumn<QString>("currentGroup");
    QTest::addColumn<QString>("currentPhoto");

    // C is empty, so selecting it shows a case where the group resolves but no photo does.
    const QString list = QStringLiteral("A:a1,a2;B:b1,b2;C:");
    QTest::newRow("nothing selected") << list << "-"
                                      << "-"
                                      << "A"
                                      << "a1";
    QTest::newRow("selected") << list << "B"
                              << "b2"
                              << "B"
                              << "b2";
    // The selected group wins over the photo: a2 is not in B, so the photo falls back to B's first
    // photo, b1.
    QTest::newRow("photo of another group") << list << "B"
                                            << "a2"
                                            << "B"
                                            << "b1";
    // With no group id the group is found from the photo, so a2 resolves to A and a2.
    QTest::newRow("photo without group id") << list << "-"
                                            << "a2"
                                            << "A"
                                            << "a2";
    // A group id that is not in the list resolves neither group nor photo, even though a1 exists
    // in A.
    QTest::newRow("unknown group") << list << "Z"
                                   << "a1"
                                   << "-"
                                   << "-";
    QTest::newRow("empty group") << list << "C"
                                 << "a1"
                                 << "C"
                                 << "-";
    // With no groups at all, even the first-group default has nothing to return.
    QTest::newRow("empty list") << ""
                                << "-"
                                << "-"
                                << "-"
                                << "-";
    // The lookup stops at the first group with the id; a2 is only in the second A, so the photo
    // falls back to the first A's a1.
    QTest::newRow("duplicate id: first wins") << "A:a1;A:a2"
                                              << "A"
                                              << "a2"
                                              << "A"
                                              << "a1";
}

void TestReviewSelectionController::lookups()
{
    QFETCH(QString, groups);
    QFETCH(QString, selectedGroup);
    QFETCH(QString, selectedPhoto);
    QFETCH(QString, currentGroup);
    QFETCH(QString, currentPhoto);

    const QList<AnalysisGroup> list = groupsFrom(groups);
    const ReviewSelectionController value = selection(selectedGroup, selectedPhoto, false);
    const AnalysisGroup *group = value.currentGroup(list);
    const AnalysisPhoto *photo = value.currentPhoto(list);
    // Null results are mapped to "-" so they compare against the same marker the rows use.
    QCOMPARE(group ? group->id : QStringLiteral("-"), currentGroup);
    QCOMPARE(photo ? photo->path : QStringLiteral("-"), currentPhoto);
}

// Each row gives a start state, one operation and the whole controller expected afterwards; result
// differs from true only for selectPhoto.
void TestReviewSelectionController::operations_data()
{
    QTest::addColumn<QString>("groups");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("argument"); // "group/photo" for restore
    QTest::addColumn<QString>("startGroup");
    QTest::addColumn<QString>("startPhoto");
    QTest::addColumn<bool>("startNotice");
    QTest::addColumn<QString>("endGroup");
    QTest::addColumn<QString>("endPhoto");
    QTest::addColumn<bool>("endNotice");
    QTest::addColumn<bool>("result"); // of selectPhoto; true for the others

    // abc has no empty groups, while gap puts an empty B between single-photo groups to test moves
    // that land in or start from an empty group.
    const QString abc = QStringLiteral("A:a1,a2,a3;B:b1,b2");
    const QString gap = QStringLiteral("A:a1;B:;C:c1");

    // Next photo.
    QTest::newRow("next inside group") << abc << "nextPhoto"
                                       << ""
                                       << "A"
                                       << "a1" << true << "A"
                                       << "a2" << false << true;
    // Crossing a group boundary lands on the next group's first photo with no notice.
    QTest::newRow("next crosses into next group") << abc << "nextPhoto"
                                                  << ""
                                                  << "A"
                                                  << "a3" << false << "B"
                                                  << "b1" << false << true;
    // A has one photo, so next enters the empty B and selects it with no photo; that counts as a
    // move, so no notice is set.
    QTest::newRow("next into empty group") << gap << "nextPhoto"
                                           << ""
                                           << "A"
                                           << "a1" << false << "B"
                                           << "-" << false << true;
    // Even with C:c1 after it, next from an empty group leaves everything as it was, including the
    // notice.
    QTest::newRow("next in empty group does nothing") << gap << "nextPhoto"
                                                      << ""
                                                      << "B"
                                                      << "-" << true << "B"
                                                      << "-" << true << true;
    // At the last photo of the last group the selection stays on b2 and the end-of-review notice
    // is set.
    QTest::newRow("next at very end: notice") << abc << "nextPhoto"
                                              << ""
                                              << "B"
                                              << "b2" << false << "B"
                                              << "b2" << true << true;
    // A photo id missing from the group reads as its first photo, so the move goes from a1 to a2.
    QTest::newRow("next from foreign photo id") << abc << "nextPhoto"
                                                << ""
                                                << "A"
                                                << "zz" << false << "A"
                                                << "a2" << false << true;
    // As in the nothing-selected lookup, the current photo resolves to A's a1 and next selects a2,
    // but the group id stays unset.
    QTest::newRow("next with no group id") << abc << "nextPhoto"
                                           << ""
                                           << "-"
                                           << "-" << false << "-"
                                           << "a2" << false << true;
    // An unknown group resolves no photo, so nothing moves.
    QTest::newRow("next with unknown group") << abc << "nextPhoto"
                                             << ""
                                             << "Z"
                                             << "a1" << false << "Z"
                                             << "a1" << false << true;
    QTest::newRow("next on empty list") << ""
                                        << "nextPhoto"
                                        << ""
                                        << "-"
                                        << "-" << false << "-"
                                        << "-" << false << true;

    // Previous photo.
    QTest::newRow("previous inside group") << abc << "previousPhoto"
                                           << ""
                                           << "A"
                                           << "a2" << false << "A"
                                           << "a1" << false << true;
    // Stepping back out of a group lands on the previous group's last photo, a3, not its first,
    // and clears the notice.
    QTest::newRow("previous goes to last photo of previous group") << abc << "previousPhoto"
                                                                   << ""
                                                                   << "B"
                                                                   << "b1" << true << "A"
                                                                   << "a3" << false << true;
    // Unlike next at the end, previous at the start sets no notice and clears one that was already
    // there.
    QTest::newRow("previous at very start stays, no notice") << abc << "previousPhoto"
                                                             << ""
                                                             << "A"
                                                             << "a1" << true << "A"
                                                             << "a1" << false << true;
    // The foreign id zz reads as A's first photo, which is already the start.
    QTest::newRow("previous at start with foreign id") << abc << "previousPhoto"
                                                       << ""
                                                       << "A"
                                                       << "zz" << false << "A"
                                                       << "a1" << false << true;
    // c1 is the first photo of C, so previous steps back into the empty B and selects it with no
    // photo.
    QTest::newRow("previous into empty group") << gap << "previousPhoto"
                                               << ""
                                               << "C"
                                               << "c1" << false << "B"
                                               << "-" << false << true;
    QTest::newRow("previous in empty group does nothing") << gap << "previousPhoto"
                                                          << ""
                                                          << "B"
                                                          << "-" << true << "B"
                                                          << "-" << true << true;

    // Group moves.
    QTest::newRow("next group") << abc << "nextGroup"
                                << ""
                                << "A"
                                << "a2" << true << "B"
                                << "b1" << false << true;
    // At the last group, next group still moves to that group's first photo, b1, but keeps the
    // notice instead of clearing it.
    QTest::newRow("next group at end: first photo, notice stays") << abc << "nextGroup"
                                                                  << ""
                                                                  << "B"
                                                                  << "b2" << true << "B"
                                                                  << "b1" << true << true;
    QTest::newRow("next group into empty group") << gap << "nextGroup"
                                                 << ""
                                                 << "A"
                                                 << "a1" << false << "B"
                                                 << "-" << false << true;
    // From an unknown group, next group lands on B, the list's second group, and clears the
    // notice.
    QTest::newRow("next group from unknown group") << abc << "nextGroup"
                                                   << ""
                                                   << "Z"
                                                   << "zz" << true << "B"
                                                   << "b1" << false << true;
    // Previous group lands on the first photo of A, whereas previous photo across groups lands on
    // the last one.
    QTest::newRow("previous group lands on first photo") << abc << "previousGroup"
                                                         << ""
                                                         << "B"
                                                         << "b2" << true << "A"
                                                         << "a1" << false << true;
    // At the first group, previous group rewinds to a1 and keeps the notice.
    QTest::newRow("previous group at start") << abc << "previousGroup"
                                             << ""
                                             << "A"
                                             << "a3" << true << "A"
                                             << "a1" << true << true;
    // On an empty list, group moves leave unknown ids and the notice untouched.
    QTest::newRow("group move on empty list") << ""
                                              << "nextGroup"
                                              << ""
                                              << "X"
                                              << "x" << true << "X"
                                              << "x" << true << true;

    // Choosing a group.
    QTest::newRow("select group keeps photo it holds") << "A:a1;B:b1,a1"
                                                       << "selectGroup"
                                                       << "B"
                                                       << "A"
                                                       << "a1" << true << "B"
                                                       << "a1" << false << true;
    // When the chosen group does not hold the current photo, its first photo is taken; the row
    // before shows that a photo held by both groups is kept.
    QTest::newRow("select group takes its first photo") << abc << "selectGroup"
                                                        << "B"
                                                        << "A"
                                                        << "a1" << false << "B"
                                                        << "b1" << false << true;
    // An unknown group id is stored as given, with no photo, rather than rejected.
    QTest::newRow("select unknown group stores the id") << abc << "selectGroup"
                                                        << "Z"
                                                        << "A"
                                                        << "a1" << false << "Z"
                                                        << "-" << false << true;
    QTest::newRow("select empty group") << gap << "selectGroup"
                                        << "B"
                                        << "A"
                                        << "a1" << false << "B"
                                        << "-" << false << true;
    // Choosing no group keeps the photo only when the first group holds it: a2 is in A, so a2
    // stays and the notice clears.
    QTest::newRow("select no group") << abc << "selectGroup"
                                     << "-"
                                     << "B"
                                     << "a2" << true << "-"
                                     << "a2" << false << true;
    // b2 is not in A, so the photo becomes A's first photo, a1, while the group id stays unset.
    QTest::newRow("select no group, photo elsewhere") << abc << "selectGroup"
                                                      << "-"
                                                      << "B"
                                                      << "b2" << false << "-"
                                                      << "a1" << false << true;

    // Choosing a photo.
    QTest::newRow("select photo finds first holder") << "A:a1;B:b1;C:b1"
                                                     << "selectPhoto"
                                                     << "b1"
                                                     << "A"
                                                     << "a1" << true << "B"
                                                     << "b1" << false << true;
    // As the row before shows, a photo held by several groups selects the first of them; a photo
    // in no group makes selectPhoto return false and change nothing, notice included.
    QTest::newRow("select unknown photo changes nothing") << abc << "selectPhoto"
                                                          << "zz"
                                                          << "A"
                                                          << "a1" << true << "A"
                                                          << "a1" << true << false;

    // Restoring.
    QTest::newRow("restore group and photo") << abc << "restore"
                                             << "B/b2"
                                             << "A"
                                             << "a1" << true << "B"
                                             << "b2" << false << true;
    // restore keeps the group, and when the photo is gone from it or not given, it takes that
    // group's first photo.
    QTest::newRow("restore photo gone") << abc << "restore"
                                        << "B/a1"
                                        << "A"
                                        << "a1" << false << "B"
                                        << "b1" << false << true;
    QTest::newRow("restore without photo") << abc << "restore"
                                           << "B/-"
                                           << "A"
                                           << "a1" << false << "B"
                                           << "b1" << false << true;
    // A group id missing from the list makes restore change nothing, not even the notice.
    QTest::newRow("restore group gone") << abc << "restore"
                                        << "Z/a1"
                                        << "A"
                                        << "a2" << true << "A"
                                        << "a2" << true << true;
    QTest::newRow("restore without group") << abc << "restore"
                                           << "-/a1"
                                           << "A"
                                           << "a2" << true << "A"
                                           << "a2" << true << true;
    // Restoring an empty group selects it with no photo.
    QTest::newRow("restore empty group") << gap << "restore"
                                         << "B/a1"
                                         << "A"
                                         << "a1" << false << "B"
                                         << "-" << false << true;

    // Resetting.
    QTest::newRow("reset") << abc << "reset"
                           << ""
                           << "B"
                           << "b2" << true << "A"
                           << "a1" << false << true;
    // Reset always goes to the first group, here an empty one, so no photo is selected.
    QTest::newRow("reset to empty first group") << "A:;B:b1"
                                                << "reset"
                                                << ""
                                                << "B"
                                                << "b1" << false << "A"
                                                << "-" << false << true;
    // On an empty list, reset clears both ids and the notice.
    QTest::newRow("reset on empty list") << ""
                                         << "reset"
                                         << ""
                                         << "B"
                                         << "b2" << true << "-"
                                         << "-" << false << true;
}

void TestReviewSelectionController::operations()
{
    QFETCH(QString, groups);
    QFETCH(QString, operation);
    QFETCH(QString, argument);
    QFETCH(QString, startGroup);
    QFETCH(QString, startPhoto);
    QFETCH(bool, startNotice);
    QFETCH(QString, endGroup);
    QFETCH(QString, endPhoto);
    QFETCH(bool, endNotice);
    QFETCH(bool, result);

    const QList<AnalysisGroup> list = groupsFrom(groups);
    ReviewSelectionController value = selection(startGroup, startPhoto, startNotice);
    // answer stays true for every operation except selectPhoto, the only one whose return value is
    // checked.
    bool answer = true;
    // Operations are dispatched by name; an unknown name fails the row rather than comparing an
    // untouched controller.
    if (operation == QLatin1String("nextPhoto"))
        value.selectNextPhoto(list);
    else if (operation == QLatin1String("previousPhoto"))
        value.selectPreviousPhoto(list);
    else if (operation == QLatin1String("nextGroup"))
        value.selectNextGroup(list);
    else if (operation == QLatin1String("previousGroup"))
        value.selectPreviousGroup(list);
    else if (operation == QLatin1String("selectGroup"))
        value.selectGroup(id(argument), list);
    else if (operation == QLatin1String("selectPhoto"))
        answer = value.selectPhoto(argument, list);
    else if (operation == QLatin1String("restore"))
        value.restore(id(argument.section(QLatin1Char('/'), 0, 0)),
                      id(argument.section(QLatin1Char('/'), 1, 1)), list);
    else if (operation == QLatin1String("reset"))
        value.reset(list);
    else
        QFAIL("unknown operation");

    // The whole controller is compared through its equality operator, so the row fails if the
    // group id, photo id or notice differs.
    QCOMPARE(value, selection(endGroup, endPhoto, endNotice));
    QCOMPARE(answer, result);
}

void TestReviewSelectionController::endOfReviewNoticeComesAndGoes()
{
    // There are three photos in all, so five next moves from a1 reach b2 after two moves and spend
    // the other three at the end.
    const QList<AnalysisGroup> list = groupsFrom(QStringLiteral("A:a1;B:b1,b2"));
    ReviewSelectionController value;
    value.reset(list);
    for (int step = 0; step < 5; ++step)
        value.selectNextPhoto(list);
    // Moves three to five found nothing after b2; the notice set by the first of them stays
    // through the repeats.
    QCOMPARE(value.selectedPhotoID, QStringLiteral("b2"));
    QCOMPARE(value.navigationNotice, ReviewNavigationNotice::endOfReview());
    QCOMPARE(value.navigationNotice->title, QStringLiteral("End of Review"));

    // The next move that moves clears it.
    value.selectPreviousPhoto(list);
    QCOMPARE(value.selectedPhotoID, QStringLiteral("b1"));
    QCOMPARE(value.navigationNotice, std::nullopt);
}

void TestReviewSelectionController::movesFollowTheGroupAsItChanges_data()
{
    // The selection stands on a2 after a move through "A:a1,a2,a3"; the group then reads
    // `after` when the next move comes.
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("endPhoto");
    // The base case: with the group unchanged, next from a2 reaches a3.
    QTest::newRow("unchanged") << "A:a1,a2,a3"
                               << "nextPhoto"
                               << "a2"
                               << "a3";
    // Two photos inserted ahead move a2 to index 3, yet next still gives a3, so the move follows
    // the id rather than an index kept from before.
    QTest::newRow("photos came before it") << "A:x,y,a1,a2,a3"
                                           << "nextPhoto"
                                           << "a2"
                                           << "a3";
    QTest::newRow("photos came before it, back") << "A:x,y,a1,a2"
                                                 << "previousPhoto"
                                                 << "a2"
                                                 << "a1";
    // a1 has left, so a2 is now the first photo and previous stays on it.
    QTest::newRow("the photo before it left") << "A:a2,a3"
                                              << "previousPhoto"
                                              << "a2"
                                              << "a2";
    // x now stands where a2 was; a2 is last, so next finds nothing after it and the selection
    // stays on a2.
    QTest::newRow("another photo took its place") << "A:a1,x,a3,a2"
                                                  << "nextPhoto"
                                                  << "a2"
                                                  << "a2";
    // With a2 gone the current photo reads as the group's first, a1, and next moves on to a3.
    QTest::newRow("it left: from the first photo") << "A:a1,a3"
                                                   << "nextPhoto"
                                                   << "a1"
                                                   << "a3";
}

void TestReviewSelectionController::movesFollowTheGroupAsItChanges()
{
    QFETCH(QString, after);
    QFETCH(QString, operation);
    QFETCH(QString, current);
    QFETCH(QString, endPhoto);
    ReviewSelectionController value;
    const QList<AnalysisGroup> before = groupsFrom(QStringLiteral("A:a1,a2,a3"));
    value.reset(before);
    value.selectNextPhoto(before);
    // Confirms the starting point: reset followed by one next move stands on a2.
    QCOMPARE(value.currentPhoto(before)->path, QStringLiteral("a2"));

    const QList<AnalysisGroup> list = groupsFrom(after);
    // The current photo is resolved against the changed group before the move, and must match the
    // current column.
    QCOMPARE(value.currentPhoto(list)->path, current);
    if (operation == QLatin1String("nextPhoto"))
        value.selectNextPhoto(list);
    else
        value.selectPreviousPhoto(list);
    QCOMPARE(value.selectedPhotoID, endPhoto);
}

void TestReviewSelectionController::groupMovesFollowTheListAsItChanges_data()
{
    // The selection stands on B after a move through "A:a1;B:b1;C:c1"; the list then
    // reads `after` when the next group move comes.
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("endGroup");
    // The base case: with the list unchanged, next group from B reaches C.
    QTest::newRow("unchanged") << "A:a1;B:b1;C:c1"
                               << "b1"
                               << "C";
    QTest::newRow("groups came before it") << "X:x1;Y:y1;A:a1;B:b1;C:c1"
                                           << "b1"
                                           << "C";
    QTest::newRow("the group before it left") << "B:b1;C:c1"
                                              << "b1"
                                              << "C";
    QTest::newRow("groups came after it") << "A:a1;B:b1;C:c1;D:d1"
                                          << "b1"
                                          << "C";
    QTest::newRow("groups came before and after it") << "X:x1;A:a1;B:b1;C:c1;D:d1"
                                                     << "b1"
                                                     << "C";
    // B is now first, so the group after it is X, even though C followed it before; the move
    // follows B's new position.
    QTest::newRow("neither where it was nor as far from the end") << "B:b1;X:x1;A:a1;C:c1"
                                                                  << "b1"
                                                                  << "X";
    // B is now last, so next group stays on B.
    QTest::newRow("another group took its place") << "A:a1;X:x1;C:c1;B:b1"
                                                  << "b1"
                                                  << "B";
    // With B gone no photo resolves, and next group lands on C, the list's second group, just as
    // from an unknown group in the operations rows.
    QTest::newRow("it left") << "A:a1;C:c1"
                             << "-"
                             << "C";
}

void TestReviewSelectionController::groupMovesFollowTheListAsItChanges()
{
    QFETCH(QString, after);
    QFETCH(QString, current);
    QFETCH(QString, endGroup);
    ReviewSelectionController value;
    const QList<AnalysisGroup> before = groupsFrom(QStringLiteral("A:a1;B:b1;C:c1"));
    value.reset(before);
    // One group move from A puts the selection on B with its first photo, b1.
    value.selectNextGroup(before);
    QCOMPARE(value.currentPhoto(before)->path, QStringLiteral("b1"));

    const QList<AnalysisGroup> list = groupsFrom(after);
    const AnalysisPhoto *photo = value.currentPhoto(list);
    QCOMPARE(photo ? photo->path : QStringLiteral("-"), current);
    value.selectNextGroup(list);
    QCOMPARE(value.selectedGroupID, endGroup);
}

void TestReviewSelectionController::movesThroughAShorterListWithTheSameTail()
{
    // The store looks the group up in its review list (the smart collections, then the
    // sidebar's groups) and moves photos through the sidebar's groups alone.
    const QList<AnalysisGroup> sidebar = groupsFrom(QStringLiteral("A:a1,a2;B:b1,b2;C:c1"));
    // review puts S and T ahead of the sidebar's groups; S also holds b2 and c1, so only the
    // selected group id keeps lookups on B and C.
    const QList<AnalysisGroup> review = groupsFrom(QStringLiteral("S:b2,c1;T:a1")) + sidebar;
    ReviewSelectionController value;
    value.reset(sidebar);
    QStringList visited;
    for (int move = 0; move < 5; ++move) {
        // Lookups use the longer review list while moves go through sidebar alone.
        const AnalysisGroup *group = value.currentGroup(review);
        const AnalysisPhoto *photo = value.currentPhoto(review);
        QVERIFY(group && photo);
        visited << group->id + u':' + photo->path;
        value.selectNextPhoto(sidebar);
    }
    // Four moves reach c1; the fifth finds nothing after it and sets the notice.
    QCOMPARE(visited, QStringList({"A:a1", "A:a2", "B:b1", "B:b2", "C:c1"}));
    QCOMPARE(value.navigationNotice, ReviewNavigationNotice::endOfReview());
    // Three moves back from c1 pass b2 and b1 and stop on a2.
    for (int move = 0; move < 3; ++move)
        value.selectPreviousPhoto(sidebar);
    QCOMPARE(value.currentGroup(review)->id, QStringLiteral("A"));
    QCOMPARE(value.currentPhoto(review)->path, QStringLiteral("a2"));
}

// Each row gives the photo leaving a single group, the move direction and the photo expected to
// take its place.
void TestReviewSelectionController::leavingPhotoFallback_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("leaving");
    QTest::addColumn<bool>("next");
    QTest::addColumn<QString>("fallback");

    QTest::newRow("next from the middle") << "P:a,b,c"
                                          << "b" << true << "c";
    // The last photo has nothing after it, so next falls back to the photo before it.
    QTest::newRow("next from the last goes back") << "P:a,b,c"
                                                  << "c" << true << "b";
    QTest::newRow("previous from the middle") << "P:a,b,c"
                                              << "b" << false << "a";
    // The mirror case: previous from the first photo falls forward to b.
    QTest::newRow("previous from the first goes on") << "P:a,b,c"
                                                     << "a" << false << "b";
    // A lone photo has no neighbour, so there is no fallback in either direction.
    QTest::newRow("alone, next") << "P:a"
                                 << "a" << true << "-";
    QTest::newRow("alone, previous") << "P:a"
                                     << "a" << false << "-";
    // A photo that is not in the group gives no fallback.
    QTest::newRow("not in the group") << "P:a,b"
                                      << "x" << true << "-";
}

void TestReviewSelectionController::leavingPhotoFallback()
{
    QFETCH(QString, layout);
    QFETCH(QString, leaving);
    QFETCH(bool, next);
    QFETCH(QString, fallback);

    // Only the first group of the layout is passed in.
    const AnalysisGroup group = groupsFrom(layout).first();
    QCOMPARE(ReviewSelectionController::fallbackPhotoID(
                 leaving, group, next ? ReviewMoveDirection::next : ReviewMoveDirection::previous),
             id(fallback));
}

void TestReviewSelectionController::stepOffLeavingPhoto_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("photo");

    // Each row gives the layout after the photo left, the fallback offered and the photo expected
    // to be selected in P.
    QTest::newRow("the fallback wins") << "A:a1;P:p2,p3"
                                       << "p3"
                                       << "p3";
    QTest::newRow("else the group's first photo") << "A:a1;P:p2,p3"
                                                  << "-"
                                                  << "p2";
    // With two groups named P and no fallback, the first one's first photo, p1, is taken.
    QTest::newRow("the first group of that id") << "P:p1;P:p9"
                                                << "-"
                                                << "p1";
    // Whether P is emptied or removed, the group id stays P and no photo is selected.
    QTest::newRow("an emptied group leaves no photo") << "A:a1;P:"
                                                      << "-"
                                                      << "-";
    QTest::newRow("a vanished group leaves no photo") << "A:a1"
                                                      << "-"
                                                      << "-";
}

void TestReviewSelectionController::stepOffLeavingPhoto()
{
    QFETCH(QString, layout);
    QFETCH(QString, fallback);
    QFETCH(QString, photo);

    // Starts on P/p1 with the notice set; every row expects the group to stay P and the notice to
    // be cleared.
    ReviewSelectionController value = selection(QStringLiteral("P"), QStringLiteral("p1"), true);
    value.stepOffLeavingPhoto(id(fallback), QStringLiteral("P"), groupsFrom(layout));
    QCOMPARE(value, selection(QStringLiteral("P"), photo, false));
}

void TestReviewSelectionController::photoMovesNeverLeaveACollection_data()
{
    // Each row gives the group on screen, the direction, the photo moved from, and the expected
    // group, photo and notice.
    QTest::addColumn<QString>("onScreen");
    QTest::addColumn<bool>("next");
    QTest::addColumn<QString>("fromPhoto");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("photo");
    QTest::addColumn<bool>("notice");

    // The sidebar lists A and B; Picked holds a2 and b1.
    QTest::newRow("next inside Picked") << "picked" << true << "a2"
                                        << "review_collection_picked"
                                        << "b1" << false;
    // b1 is Picked's last photo, so next stays on it inside the collection and sets the notice
    // instead of going on into the sidebar.
    QTest::newRow("next at the end of Picked") << "picked" << true << "b1"
                                               << "review_collection_picked"
                                               << "b1" << true;
    // At Picked's start, previous stays on a2 without a notice.
    QTest::newRow("previous at the start of Picked") << "picked" << false << "a2"
                                                     << "review_collection_picked"
                                                     << "a2" << false;
    // For a sidebar group, moves cross into the neighbouring sidebar group.
    QTest::newRow("next across the sidebar's groups") << "A" << true << "a2"
                                                      << "B"
                                                      << "b1" << false;
    QTest::newRow("previous across the sidebar's groups") << "B" << false << "b1"
                                                          << "A"
                                                          << "a2" << false;
}

void TestReviewSelectionController::photoMovesNeverLeaveACollection()
{
    QFETCH(QString, onScreen);
    QFETCH(bool, next);
    QFETCH(QString, fromPhoto);
    QFETCH(QString, group);
    QFETCH(QString, photo);
    QFETCH(bool, notice);
    const QList<AnalysisGroup> sidebar = groupsFrom(QStringLiteral("A:a1,a2;B:b1,b2"));
    const QList<AnalysisGroup> picked =
        groupsFrom(QStringLiteral("review_collection_picked:a2,b1"));
    // shown refers into picked or sidebar, both of which live until the test returns, so the
    // pointer passed to movePhoto stays valid.
    const AnalysisGroup &shown = onScreen == "picked" ? picked.first()
                                 : onScreen == "A"    ? sidebar.at(0)
                                                      : sidebar.at(1);

    ReviewSelectionController value = selection(shown.id, fromPhoto, false);
    // mark records the selection before the move so changedSince can tell afterwards whether it
    // moved.
    const ReviewSelectionController::Mark before = value.mark();
    value.movePhoto(next ? ReviewMoveDirection::next : ReviewMoveDirection::previous, &shown,
                    sidebar);

    QCOMPARE(value, selection(group, photo, notice));
    // changedSince is expected to be true only when the group or photo id changed; a notice on its
    // own does not count, as the end-of-Picked row shows.
    QCOMPARE(value.changedSince(before), group != shown.id || photo != fromPhoto);
}

// QTEST_GUILESS_MAIN builds a main function without a GUI application; the moc include is needed
// because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestReviewSelectionController)
#include "tst_reviewselectioncontroller.moc"
