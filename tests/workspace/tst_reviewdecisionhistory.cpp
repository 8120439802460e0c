/*
 * Tests ReviewDecisionHistory, an undo and redo record of rating and pick changes to photos.
 * record pushes a change onto the undo stack unless its before and after decisions are equal,
 * empties the redo stack, and drops the oldest entry past the capacity, 500 unless given;
 * commitUndo and commitRedo move the newest entry from one stack to the other and do nothing when
 * that stack is empty. The undo and redo titles name the kind of the newest entry and follow the
 * appLanguage setting, so each test function gets its own settings file set to English.
 */
#include "platform/SettingsStore.h"
#include "support/ReviewBuilders.h"
#include "workspace/ReviewDecisionHistory.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// A change whose two decisions differ only in rating, from before to after.
ReviewDecisionChange ratingChange(const QString &photo, std::optional<qint64> from,
                                  std::optional<qint64> to)
{
    return {photo, decision(from), decision(to), ReviewDecisionChangeKind::rating};
}

// A change that flips the pick flag, from the given value to its opposite, with no rating.
ReviewDecisionChange pickChange(const QString &photo, bool from)
{
    return {photo, decision(std::nullopt, from), decision(std::nullopt, !from),
            ReviewDecisionChangeKind::pick};
}

} // namespace

class TestReviewDecisionHistory : public QObject
{
    Q_OBJECT

private:
    // Holds the settings file for the whole test object; every test function reuses it.
    QTemporaryDir m_dir;
    // While held, SettingsStore uses the file in m_dir; it is dropped after each test function.
    std::unique_ptr<SettingsStore::ScopedOverride> m_settings;

private Q_SLOTS:
    // English titles whatever the machine's language.
    void init()
    {
        // Removing the file first means each test function starts with only the language written
        // below.
        QFile::remove(m_dir.filePath(QStringLiteral("settings.ini")));
        m_settings =
            std::make_unique<SettingsStore::ScopedOverride>(m_dir.filePath("settings.ini"));
        SettingsStore::open()->setValue(QStringLiteral("appLanguage"), QStringLiteral("english"));
    }
    void cleanup() { m_settings.reset(); }

    void kindRawValues();
    void titles_data();
    void titles();
    void unchangedDecisionIsNotRecorded();
    void capacityDropsOldestEntries();
    void recordingAfterUndoForgetsRedo();
    void undoThenRedoRestoresTheSameHistory();
    void commitsOnEmptyStacksChangeNothing();
    void titlesFollowTheLanguageSetting();
};

// Raw values are case-sensitive: "Rating" and "Pick" parse, while "pick" and an empty string give
// no kind.
void TestReviewDecisionHistory::kindRawValues()
{
    QCOMPARE(ReviewDecisionChangeKinds::fromRawValue(QStringLiteral("Rating")),
             ReviewDecisionChangeKind::rating);
    QCOMPARE(ReviewDecisionChangeKinds::fromRawValue(QStringLiteral("Pick")),
             ReviewDecisionChangeKind::pick);
    QCOMPARE(ReviewDecisionChangeKinds::fromRawValue(QStringLiteral("pick")), std::nullopt);
    QCOMPARE(ReviewDecisionChangeKinds::fromRawValue(QString()), std::nullopt);
}

// Each script step: "r" records a rating change, "p" a pick change, "u" undoes, "R" redoes.
void TestReviewDecisionHistory::titles_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("undoTitle");
    QTest::addColumn<QString>("redoTitle");
    QTest::newRow("empty") << ""
                           << "Undo"
                           << "Redo";
    QTest::newRow("rating") << "r"
                            << "Undo Rating"
                            << "Redo";
    QTest::newRow("rating then pick") << "rp"
                                      << "Undo Pick"
                                      << "Redo";
    QTest::newRow("rating, pick, undo") << "rpu"
                                        << "Undo Rating"
                                        << "Redo Pick";
    QTest::newRow("everything undone") << "rpuu"
                                       << "Undo"
                                       << "Redo Rating";
    // After two undos the redo stack holds pick over rating; one redo brings rating back, leaving
    // pick to redo.
    QTest::newRow("undo, redo") << "rpuuR"
                                << "Undo Rating"
                                << "Redo Pick";
    // Recording after the undo empties the redo stack, so only the plain title is left.
    QTest::newRow("record after undo") << "rpur"
                                       << "Undo Rating"
                                       << "Redo";
}

void TestReviewDecisionHistory::titles()
{
    QFETCH(QString, script);
    QFETCH(QString, undoTitle);
    QFETCH(QString, redoTitle);

    ReviewDecisionHistory history;
    // Raised after each 'r' step, so consecutive rating changes always differ and are all
    // recorded.
    qint64 rating = 0;
    for (QChar step : script) {
        switch (step.toLatin1()) {
        case 'r':
            history.record(ratingChange(QStringLiteral("/p/a.jpg"), rating, rating + 1));
            ++rating;
            break;
        case 'p':
            history.record(pickChange(QStringLiteral("/p/b.jpg"), false));
            break;
        case 'u':
            history.commitUndo();
            break;
        case 'R':
            history.commitRedo();
            break;
        }
    }
    QCOMPARE(history.undoTitle(), undoTitle);
    QCOMPARE(history.redoTitle(), redoTitle);
}

void TestReviewDecisionHistory::unchangedDecisionIsNotRecorded()
{
    ReviewDecisionHistory history;
    history.record(ratingChange(QStringLiteral("/p/a.jpg"), std::nullopt, 3));
    history.record(pickChange(QStringLiteral("/p/a.jpg"), false));
    // This leaves the rating change to undo and the pick change to redo.
    history.commitUndo();
    const ReviewDecisionHistory before = history;

    // An unchanged decision is dropped before anything else, so the redo stack is not emptied
    // either.
    history.record(ratingChange(QStringLiteral("/p/a.jpg"), 4, 4));
    // Both absent counts as equal too.
    history.record(ratingChange(QStringLiteral("/p/b.jpg"), std::nullopt, std::nullopt));

    // The whole history, both stacks and capacity, is compared through its equality operator.
    QCOMPARE(history, before);
    QCOMPARE(history.redoStack().size(), std::size_t(1));
    QCOMPARE(history.undoTitle(), QStringLiteral("Undo Rating"));

    // A change of the reject flag alone is a real change.
    ReviewDecision rejected = decision(4);
    rejected.reject = true;
    // The two decisions share rating 4 and differ only in reject, yet the change is recorded and
    // the redo stack emptied.
    history.record(
        {QStringLiteral("/p/c.jpg"), rejected, decision(4), ReviewDecisionChangeKind::rating});
    QCOMPARE(history.undoStack().size(), std::size_t(2));
    QVERIFY(history.redoStack().empty());
}

void TestReviewDecisionHistory::capacityDropsOldestEntries()
{
    ReviewDecisionHistory history;
    QCOMPARE(history.capacity(), qint64(500));
    // 501 records into a capacity of 500 drop /p/0.jpg, the oldest, which sits at the front of the
    // undo stack.
    for (int index = 0; index < 501; ++index)
        history.record(ratingChange(QStringLiteral("/p/%1.jpg").arg(index), std::nullopt, 1));

    QCOMPARE(history.undoStack().size(), std::size_t(500));
    QCOMPARE(history.undoStack().front().photoID, QStringLiteral("/p/1.jpg"));
    QCOMPARE(history.lastUndo()->photoID, QStringLiteral("/p/500.jpg"));

    for (int index = 0; index < 500; ++index) {
        QVERIFY(history.canUndo());
        history.commitUndo();
    }
    QVERIFY(!history.canUndo());
    // With nothing left to undo, lastUndo gives a null pointer.
    QCOMPARE(history.lastUndo(), nullptr);
    QCOMPARE(history.undoTitle(), QStringLiteral("Undo"));
    QCOMPARE(history.redoStack().size(), std::size_t(500));
    // The most recently undone is the oldest kept change.
    QCOMPARE(history.lastRedo()->photoID, QStringLiteral("/p/1.jpg"));

    // A capacity given to the constructor: 3 records into 2 keep /p/1.jpg and /p/2.jpg.
    ReviewDecisionHistory small(2);
    for (int index = 0; index < 3; ++index)
        small.record(ratingChange(QStringLiteral("/p/%1.jpg").arg(index), index, index + 1));
    QCOMPARE(small.undoStack().size(), std::size_t(2));
    QCOMPARE(small.undoStack().front().photoID, QStringLiteral("/p/1.jpg"));
}

void TestReviewDecisionHistory::recordingAfterUndoForgetsRedo()
{
    ReviewDecisionHistory history;
    history.record(ratingChange(QStringLiteral("/p/a.jpg"), std::nullopt, 2));
    history.record(ratingChange(QStringLiteral("/p/a.jpg"), 2, 5));
    history.commitUndo();
    history.commitUndo();
    QCOMPARE(history.redoStack().size(), std::size_t(2));

    // Recording anything after undos forgets every redo entry.
    history.record(pickChange(QStringLiteral("/p/b.jpg"), true));
    QVERIFY(history.redoStack().empty());
    QVERIFY(!history.canRedo());
    QCOMPARE(history.redoTitle(), QStringLiteral("Redo"));
    QCOMPARE(history.undoStack().size(), std::size_t(1));
}

void TestReviewDecisionHistory::undoThenRedoRestoresTheSameHistory()
{
    ReviewDecisionHistory history;
    const ReviewDecisionChange first = ratingChange(QStringLiteral("/p/a.jpg"), std::nullopt, 2);
    const ReviewDecisionChange second = pickChange(QStringLiteral("/p/b.jpg"), false);
    history.record(first);
    history.record(second);
    const ReviewDecisionHistory recorded = history;

    // Undo moves the newest change to the redo stack, leaving the older one to undo next.
    history.commitUndo();
    QCOMPARE(*history.lastRedo(), second);
    QCOMPARE(*history.lastUndo(), first);
    history.commitUndo();
    QCOMPARE(*history.lastRedo(), first);
    // Two redos bring the history back to exactly what was recorded.
    history.commitRedo();
    history.commitRedo();
    QCOMPARE(history, recorded);

    // clear empties both stacks but keeps the capacity.
    history.clear();
    QVERIFY(!history.canUndo());
    QVERIFY(!history.canRedo());
    QCOMPARE(history.capacity(), qint64(500));
}

void TestReviewDecisionHistory::commitsOnEmptyStacksChangeNothing()
{
    ReviewDecisionHistory history;
    // Commits on empty stacks leave a new history unchanged.
    history.commitUndo();
    history.commitRedo();
    QCOMPARE(history, ReviewDecisionHistory());

    history.record(ratingChange(QStringLiteral("/p/a.jpg"), std::nullopt, 1));
    const ReviewDecisionHistory recorded = history;
    // An empty redo stack also leaves the undo stack alone.
    history.commitRedo();
    QCOMPARE(history, recorded);
}

void TestReviewDecisionHistory::titlesFollowTheLanguageSetting()
{
    ReviewDecisionHistory history;
    history.record(ratingChange(QStringLiteral("/p/a.jpg"), std::nullopt, 2));
    history.record(pickChange(QStringLiteral("/p/a.jpg"), false));
    history.commitUndo();

    // The titles are worked out from the setting each time they are asked for, so a history
    // recorded under English changes its titles once the language changes.
    SettingsStore::open()->setValue(QStringLiteral("appLanguage"),
                                    QStringLiteral("simplifiedChinese"));
    QCOMPARE(history.undoTitle(), QStringLiteral("撤销评分"));
    QCOMPARE(history.redoTitle(), QStringLiteral("重做选中"));
    QCOMPARE(ReviewDecisionHistory().undoTitle(), QStringLiteral("撤销"));
    QCOMPARE(ReviewDecisionHistory().redoTitle(), QStringLiteral("重做"));

    // Setting English again restores the English titles of the same history.
    SettingsStore::open()->setValue(QStringLiteral("appLanguage"), QStringLiteral("english"));
    QCOMPARE(history.undoTitle(), QStringLiteral("Undo Rating"));
    QCOMPARE(history.redoTitle(), QStringLiteral("Redo Pick"));
}

QTEST_GUILESS_MAIN(TestReviewDecisionHistory)
#include "tst_reviewdecisionhistory.moc"
