#include "analysis/ReviewStateReader.h"
#include "platform/DurableFileWriter.h"
#include "support/ReviewBuilders.h"
#include "workspace/ReviewDecisionRecorder.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <memory>

namespace {

QDateTime fixedClock()
{
    return QDateTime(QDate(2024, 5, 1), QTime(9, 30), Qt::UTC);
}

// File calls whose writes fail, as on a read-only or full disk.
class FailingWrites final : public FileSystemCalls
{
public:
    ssize_t writev(int, const struct iovec *, int) override
    {
        errno = EROFS;
        return -1;
    }
};

// A workspace that applies what the recorder reports the way the store does, and notes each
// step. A photo is adopted only when the file already holds its decision.
class RecordingWorkspace final : public ReviewDecisionRecorder::Workspace
{
public:
    QList<AnalysisPhoto> photos;
    std::optional<QString> stateURL;
    ReviewDecisionHistory history;
    QStringList steps;

    const QList<AnalysisPhoto> &reviewPhotos() const override { return photos; }
    const AnalysisPhoto *reviewPhoto(const QString &path) const override
    {
        for (const AnalysisPhoto &photo : photos) {
            if (photo.path == path)
                return &photo;
        }
        return nullptr;
    }
    const std::optional<QString> &reviewStateURL() const override { return stateURL; }
    const std::optional<QString> &sourceRoot() const override { return m_sourceRoot; }
    const ReviewDecisionHistory &decisionHistory() const override { return history; }

    void follow(ReviewDecisionRecorder &recorder)
    {
        const auto kind = [](ReviewCollectionKind collection) {
            return ReviewCollectionKinds::rawValue(collection);
        };
        QObject::connect(&recorder, &ReviewDecisionRecorder::collectionRemovalScheduled,
                         [=, this](const ReviewCollectionRemoval &removal) {
                             steps << "schedule " + kind(removal.key.collection);
                         });
        QObject::connect(&recorder, &ReviewDecisionRecorder::collectionRemovalCancelled,
                         [=, this](ReviewCollectionKind collection, const QString &) {
                             steps << "cancel " + kind(collection);
                         });
        QObject::connect(&recorder, &ReviewDecisionRecorder::collectionRemovalWithdrawn,
                         [=, this](const ReviewCollectionRemoval &removal) {
                             steps << "withdraw " + kind(removal.key.collection);
                         });
        QObject::connect(&recorder, &ReviewDecisionRecorder::decisionAdopted,
                         [this](const AnalysisPhoto &updated) { adopt(updated); });
        QObject::connect(&recorder, &ReviewDecisionRecorder::decisionWriteFailed,
                         [this](const ErrorPtr &error) {
                             QVERIFY(error);
                             steps << "fail";
                         });
        QObject::connect(&recorder, &ReviewDecisionRecorder::decisionRecorded,
                         [this](const ReviewDecisionChange &change) {
                             history.record(change);
                             steps << "record";
                         });
        QObject::connect(&recorder, &ReviewDecisionRecorder::decisionReplayed, [this](bool undo) {
            if (undo)
                history.commitUndo();
            else
                history.commitRedo();
            steps << (undo ? "undo" : "redo");
        });
        QObject::connect(&recorder, &ReviewDecisionRecorder::decisionHistoryLost, [this] {
            history.clear();
            steps << "lost";
        });
        QObject::connect(&recorder, &ReviewDecisionRecorder::pickChanged,
                         [this](bool picked) { steps << QStringLiteral("pick %1").arg(picked); });
    }

    // What the file holds for the path; none when it holds nothing.
    std::optional<ReviewDecision> saved(const QString &path) const
    {
        if (!stateURL || !QFile::exists(*stateURL))
            return std::nullopt;
        const auto decisions = ReviewStateReader::loadDecisions(*stateURL);
        if (!decisions || !decisions.value().contains(path))
            return std::nullopt;
        return decisions.value().value(path);
    }

private:
    void adopt(const AnalysisPhoto &updated)
    {
        const std::optional<ReviewDecision> onDisk = saved(updated.path);
        const bool written = onDisk && updated.decision &&
                             onDisk->rating == updated.decision->rating &&
                             onDisk->pick == updated.decision->pick;
        steps << (written ? "adopt" : "adopt before written");
        for (AnalysisPhoto &photo : photos) {
            if (photo.path == updated.path)
                photo = updated;
        }
    }

    std::optional<QString> m_sourceRoot;
};

std::optional<ReviewCollectionKind> collectionNamed(const QString &name)
{
    return ReviewCollectionKinds::fromRawValue(name);
}

} // namespace

class TestReviewDecisionRecorder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void commandsReportTheirStepsInOrder_data();
    void commandsReportTheirStepsInOrder();
    void undoAndRedoWriteTheFileBack();
    void commandsWaitForALargeSessionsRead();
};

void TestReviewDecisionRecorder::commandsReportTheirStepsInOrder_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<std::optional<qint64>>("rating");
    // The smart collection on screen; empty for an analysis group.
    QTest::addColumn<QString>("collection");
    QTest::addColumn<std::optional<ReviewDecision>>("before");
    QTest::addColumn<bool>("hasSession");
    QTest::addColumn<bool>("writesFail");
    QTest::addColumn<QStringList>("steps");

    const std::optional<ReviewDecision> undecided;
    const std::optional<ReviewDecision> rated3 = decision(3);
    const std::optional<ReviewDecision> picked = decision(std::nullopt, true);
    QTest::newRow("rating an undecided photo")
        << "rate" << std::optional<qint64>(4) << "" << undecided << true << false
        << QStringList{"cancel rated", "adopt", "record"};
    QTest::newRow("clearing a rating inside Rated")
        << "rate" << std::optional<qint64>() << "rated" << rated3 << true << false
        << QStringList{"schedule rated", "adopt", "record"};
    QTest::newRow("clearing a rating in a group")
        << "rate" << std::optional<qint64>(0) << "" << rated3 << true << false
        << QStringList{"adopt", "record"};
    QTest::newRow("the rating the photo has")
        << "rate" << std::optional<qint64>(3) << "rated" << rated3 << true << false
        << QStringList{"cancel rated"};
    QTest::newRow("unpicking inside Picked")
        << "pick" << std::optional<qint64>() << "picked" << picked << true << false
        << QStringList{"schedule picked", "adopt", "record", "pick 0"};
    QTest::newRow("picking") << "pick" << std::optional<qint64>() << "picked" << undecided << true
                             << false << QStringList{"cancel picked", "adopt", "record", "pick 1"};
    QTest::newRow("a refused write inside Rated")
        << "rate" << std::optional<qint64>() << "rated" << rated3 << true << true
        << QStringList{"schedule rated", "fail", "withdraw rated"};
    QTest::newRow("a refused unpick inside Picked")
        << "pick" << std::optional<qint64>() << "picked" << picked << true << true
        << QStringList{"schedule picked", "fail", "withdraw picked"};
    QTest::newRow("no review-state file") << "rate" << std::optional<qint64>(2) << "" << undecided
                                          << false << false << QStringList{"cancel rated"};
}

void TestReviewDecisionRecorder::commandsReportTheirStepsInOrder()
{
    QFETCH(QString, command);
    QFETCH(std::optional<qint64>, rating);
    QFETCH(QString, collection);
    QFETCH(std::optional<ReviewDecision>, before);
    QFETCH(bool, hasSession);
    QFETCH(bool, writesFail);
    QFETCH(QStringList, steps);
    QTemporaryDir folder;
    RecordingWorkspace workspace;
    workspace.photos = {photo("/p/a.jpg", before), photo("/p/b.jpg")};
    if (hasSession)
        workspace.stateURL = folder.filePath("review-state.json");
    ReviewDecisionRecorder recorder(workspace, &fixedClock,
                                    writesFail ? std::make_shared<FailingWrites>()
                                               : FileSystemCalls::system());
    workspace.follow(recorder);
    const AnalysisPhoto shown = workspace.photos.first();

    if (command == "rate")
        recorder.setRating(shown, collectionNamed(collection), rating);
    else
        recorder.togglePick(shown, collectionNamed(collection));

    QCOMPARE(workspace.steps, steps);
    const bool written = steps.contains("record");
    QCOMPARE(workspace.history.canUndo(), written);
    QCOMPARE(workspace.saved("/p/a.jpg").has_value(), written);
    QCOMPARE(workspace.photos.first() == shown, !written);
    // The other photo is never written, also when the file lacks it.
    QVERIFY(!workspace.saved("/p/b.jpg"));
}

void TestReviewDecisionRecorder::undoAndRedoWriteTheFileBack()
{
    QTemporaryDir folder;
    RecordingWorkspace workspace;
    workspace.photos = {photo("/p/a.jpg", decision(2)), photo("/p/b.jpg")};
    workspace.stateURL = folder.filePath("review-state.json");
    ReviewDecisionRecorder recorder(workspace, &fixedClock, FileSystemCalls::system());
    workspace.follow(recorder);
    recorder.setRating(workspace.photos.first(), std::nullopt, 5);
    QCOMPARE(workspace.saved("/p/a.jpg")->rating, std::optional<qint64>(5));
    workspace.steps.clear();

    recorder.undo();
    QCOMPARE(workspace.steps, (QStringList{"adopt", "undo"}));
    QCOMPARE(workspace.saved("/p/a.jpg")->rating, std::optional<qint64>(2));
    QCOMPARE(workspace.photos.first().decision->rating, std::optional<qint64>(2));
    QVERIFY(workspace.history.canRedo());

    recorder.redo();
    QCOMPARE(workspace.saved("/p/a.jpg")->rating, std::optional<qint64>(5));
    QCOMPARE(workspace.steps, (QStringList{"adopt", "undo", "adopt", "redo"}));

    // A change whose photo has gone cannot be replayed: the history goes, the file stays.
    workspace.photos.removeFirst();
    recorder.undo();
    QCOMPARE(workspace.steps.last(), "lost");
    QCOMPARE(workspace.saved("/p/a.jpg")->rating, std::optional<qint64>(5));
}

void TestReviewDecisionRecorder::commandsWaitForALargeSessionsRead()
{
    QTemporaryDir folder;
    const QString path = folder.filePath("review-state.json");
    // A file large enough to be read on a pool thread.
    QJsonObject earlier;
    const QString note(200, QLatin1Char('n'));
    for (int i = 0; earlier.size() * 300 < ReviewStateWriter::backgroundReadSize; ++i) {
        earlier.insert(QStringLiteral("/p/earlier/%1.jpg").arg(i),
                       QJsonObject{{"decision", QJsonObject{{"rating", 4}, {"note", note}}}});
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject{{"photos", earlier}}).toJson());
    file.close();

    RecordingWorkspace workspace;
    workspace.photos = {photo("/p/a.jpg"), photo("/p/b.jpg")};
    workspace.stateURL = path;
    ReviewDecisionRecorder recorder(workspace, &fixedClock, FileSystemCalls::system());
    workspace.follow(recorder);
    recorder.openSession(path);

    recorder.setRating(workspace.photos.at(0), std::nullopt, 3);
    recorder.togglePick(workspace.photos.at(1), std::nullopt);
    recorder.undo();
    QVERIFY(workspace.steps.isEmpty());
    // Meanwhile the first photo was picked elsewhere and the second one left the review.
    workspace.photos[0].decision = decision(std::nullopt, true);
    workspace.photos.removeLast();

    QTRY_VERIFY(!workspace.steps.isEmpty());
    // The rating ran on the photo as the workspace then had it, the pick on a photo gone did
    // not run, and the undo took the rating back afterwards.
    QCOMPARE(workspace.steps, (QStringList{"cancel rated", "adopt", "record", "adopt", "undo"}));
    const std::optional<ReviewDecision> savedA = workspace.saved("/p/a.jpg");
    QVERIFY(savedA);
    QCOMPARE(savedA->rating, std::optional<qint64>());
    QVERIFY(savedA->pick);
    QVERIFY(!workspace.saved("/p/b.jpg"));
    QVERIFY(workspace.saved("/p/earlier/0.jpg"));
}

QTEST_GUILESS_MAIN(TestReviewDecisionRecorder)
#include "tst_reviewdecisionrecorder.moc"
