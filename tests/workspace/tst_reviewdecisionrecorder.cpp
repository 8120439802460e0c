#include "analysis/ReviewStateReader.h"
#include "platform/DurableFileWriter.h"
#include "support/ReviewBuilders.h"
#include "workspace/ReviewDecisionRecorder.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include <QRandomGenerator>
#include <QSemaphore>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>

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

// Replaces files atomically without flushing them to the device: the many rounds of the
// quit test depend on the order of the saves, not on the flushes.
class UnflushedCalls final : public FileSystemCalls
{
public:
    int fsync(int) override { return 0; }
    int fsyncDirectory(int) override { return 0; }
};

// A workspace that applies what the recorder reports the way the store does, and notes each
// step. A photo is adopted only when the file already holds its decision; it is shown at once.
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
        QObject::connect(&recorder, &ReviewDecisionRecorder::decisionShown,
                         [this](const AnalysisPhoto &shown) {
                             steps << "show";
                             replace(shown);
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
        QObject::connect(&recorder, &ReviewDecisionRecorder::decisionWithdrawn,
                         [this](const ReviewDecisionChange &change) {
                             history.withdraw(change);
                             steps << "unrecord";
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
        replace(updated);
    }
    void replace(const AnalysisPhoto &updated)
    {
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
    void commandsShowAtOnceWhileTheSessionIsRead();
    void decisionsDuringASlowReadSurviveOpeningAnotherSession();
    void quitWhileTheSessionIsReadKeepsEveryDecision();
    void twoWindowsKeepEachOthersFields();
    void pendingDecisionsAreWrittenInOneSave();
    void aSessionNoDecisionCanBeSavedInSaysSoWhenOpened();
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
        << QStringList{"cancel rated", "record", "show"};
    QTest::newRow("clearing a rating inside Rated")
        << "rate" << std::optional<qint64>() << "rated" << rated3 << true << false
        << QStringList{"schedule rated", "record", "show"};
    QTest::newRow("clearing a rating in a group")
        << "rate" << std::optional<qint64>(0) << "" << rated3 << true << false
        << QStringList{"record", "show"};
    QTest::newRow("the rating the photo has")
        << "rate" << std::optional<qint64>(3) << "rated" << rated3 << true << false
        << QStringList{"cancel rated"};
    QTest::newRow("unpicking inside Picked")
        << "pick" << std::optional<qint64>() << "picked" << picked << true << false
        << QStringList{"schedule picked", "record", "show", "pick 0"};
    QTest::newRow("picking") << "pick" << std::optional<qint64>() << "picked" << undecided << true
                             << false << QStringList{"cancel picked", "record", "show", "pick 1"};
    // Shown at once, then taken back with the history entry and the removal.
    QTest::newRow("a refused write inside Rated")
        << "rate" << std::optional<qint64>() << "rated" << rated3 << true << true
        << QStringList{"schedule rated", "record",   "show",          "show",
                       "fail",           "unrecord", "withdraw rated"};
    QTest::newRow("a refused pick of an undecided photo")
        << "pick" << std::optional<qint64>() << "" << undecided << true << true
        << QStringList{"cancel picked", "record", "show", "show", "fail", "unrecord"};
    QTest::newRow("a refused unpick inside Picked")
        << "pick" << std::optional<qint64>() << "picked" << picked << true << true
        << QStringList{"schedule picked", "record",         "show", "show", "fail",
                       "unrecord",        "withdraw picked"};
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
                                               : FileSystemCalls::system(),
                                    nullptr, ReviewDecisionWriteQueue::Thread::calling);
    workspace.follow(recorder);
    const AnalysisPhoto shown = workspace.photos.first();

    if (command == "rate")
        recorder.setRating(shown, collectionNamed(collection), rating);
    else
        recorder.togglePick(shown, collectionNamed(collection));

    QCOMPARE(workspace.steps, steps);
    const bool written = steps.contains("record") && !writesFail;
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
    ReviewDecisionRecorder recorder(workspace, &fixedClock, FileSystemCalls::system(), nullptr,
                                    ReviewDecisionWriteQueue::Thread::calling);
    workspace.follow(recorder);
    recorder.setRating(workspace.photos.first(), std::nullopt, 5);
    QCOMPARE(workspace.saved("/p/a.jpg")->rating, std::optional<qint64>(5));
    workspace.steps.clear();

    recorder.undo();
    QCOMPARE(workspace.steps, (QStringList{"undo", "show"}));
    QCOMPARE(workspace.saved("/p/a.jpg")->rating, std::optional<qint64>(2));
    QCOMPARE(workspace.photos.first().decision->rating, std::optional<qint64>(2));
    QVERIFY(workspace.history.canRedo());

    recorder.redo();
    QCOMPARE(workspace.saved("/p/a.jpg")->rating, std::optional<qint64>(5));
    QCOMPARE(workspace.steps, (QStringList{"undo", "show", "redo", "show"}));

    // A change whose photo has gone cannot be replayed: the history goes, the file stays.
    workspace.photos.removeFirst();
    recorder.undo();
    QCOMPARE(workspace.steps.last(), "lost");
    QCOMPARE(workspace.saved("/p/a.jpg")->rating, std::optional<qint64>(5));
}

namespace {

// Holds the recorder's first file job (the session's read) until released, as a slow disk
// or a file of hundreds of megabytes would.
class HeldRead
{
public:
    void install(ReviewDecisionRecorder &recorder)
    {
        recorder.setBeforeEachFileJob([this] {
            if (!m_first.exchange(false))
                return;
            m_entered.release();
            m_gate.acquire();
        });
    }
    // The read has started and waits.
    void waitUntilEntered() { m_entered.acquire(); }
    void release() { m_gate.release(); }

private:
    std::atomic_bool m_first{true};
    QSemaphore m_entered;
    QSemaphore m_gate;
};

// A session file of `count` earlier decisions.
void writeEarlierDecisions(const QString &path, int count)
{
    QJsonObject earlier;
    for (int i = 0; i < count; ++i) {
        earlier.insert(QStringLiteral("/p/earlier/%1.jpg").arg(i),
                       QJsonObject{{"decision", QJsonObject{{"rating", 4}}}});
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(QJsonObject{{"photos", earlier}}).toJson());
}

// Counts the replacements of files (the renames that end each save).
class CountingRenames final : public FileSystemCalls
{
public:
    std::atomic_int renames{0};
    int rename(int folderFd, const char *from, const char *to) override
    {
        ++renames;
        return FileSystemCalls::rename(folderFd, from, to);
    }
};

// A window on the photos at the path, whose session's file is being read, held until released.
struct WindowDuringARead
{
    RecordingWorkspace workspace;
    ReviewDecisionRecorder recorder;
    HeldRead read;

    WindowDuringARead(const QString &path, const QList<AnalysisPhoto> &photos,
                      std::shared_ptr<FileSystemCalls> calls = FileSystemCalls::system())
        : recorder(workspace, &fixedClock, std::move(calls))
    {
        workspace.photos = photos;
        workspace.stateURL = path;
        read.install(recorder);
        workspace.follow(recorder);
        recorder.openSession(path);
        read.waitUntilEntered();
    }
};

} // namespace

void TestReviewDecisionRecorder::commandsShowAtOnceWhileTheSessionIsRead()
{
    QTemporaryDir folder;
    const QString path = folder.filePath("review-state.json");
    writeEarlierDecisions(path, 200);

    WindowDuringARead window(path, {photo("/p/a.jpg"), photo("/p/b.jpg")});
    RecordingWorkspace &workspace = window.workspace;
    ReviewDecisionRecorder &recorder = window.recorder;

    // The commands return at once with their decisions shown; the undo waits for the saves it
    // would take back.
    recorder.setRating(workspace.photos.at(0), std::nullopt, 3);
    recorder.togglePick(workspace.photos.at(1), std::nullopt);
    recorder.undo();
    QVERIFY(recorder.isSaving());
    QCOMPARE(workspace.steps,
             (QStringList{"cancel rated", "record", "show", "cancel picked", "record", "show"}));
    QCOMPARE(workspace.photos.at(0).decision->rating, std::optional<qint64>(3));
    QVERIFY(workspace.photos.at(1).decision->pick);
    QVERIFY(!workspace.saved("/p/a.jpg"));
    window.read.release();

    QTRY_VERIFY(!recorder.isSaving());
    // The undo took the pick back once both were written.
    QCOMPARE(workspace.steps.mid(6).join(", "), QStringLiteral("pick 1, undo, show"));
    QCOMPARE(workspace.saved("/p/a.jpg")->rating, std::optional<qint64>(3));
    QVERIFY(!workspace.saved("/p/b.jpg")->pick);
    QVERIFY(!workspace.photos.at(1).decision->pick);
    QVERIFY(workspace.saved("/p/earlier/0.jpg"));
}

void TestReviewDecisionRecorder::decisionsDuringASlowReadSurviveOpeningAnotherSession()
{
    // Keys pressed while a large session's file is still read, then another session is
    // opened before the read ends: every decision goes to the session it was made in.
    QTemporaryDir folder;
    const QString first = folder.filePath("first/review-state.json");
    const QString second = folder.filePath("second/review-state.json");
    QVERIFY(QDir().mkpath(QFileInfo(first).path()));
    QVERIFY(QDir().mkpath(QFileInfo(second).path()));
    writeEarlierDecisions(first, 200);

    WindowDuringARead window(first, {photo("/p/a.jpg"), photo("/p/b.jpg")});
    RecordingWorkspace &workspace = window.workspace;
    ReviewDecisionRecorder &recorder = window.recorder;

    recorder.setRating(workspace.photos.at(0), std::nullopt, 2);
    recorder.togglePick(workspace.photos.at(1), std::nullopt);
    recorder.setRating(workspace.photos.at(1), std::nullopt, 5);

    workspace.photos = {photo("/q/c.jpg")};
    workspace.stateURL = second;
    recorder.openSession(second);
    recorder.setRating(workspace.photos.at(0), std::nullopt, 4);
    window.read.release();
    recorder.finishWrites();

    const auto kept = ReviewStateReader::loadDecisions(first);
    QVERIFY(kept);
    QCOMPARE(kept.value().value("/p/a.jpg").rating, std::optional<qint64>(2));
    QVERIFY(kept.value().value("/p/b.jpg").pick);
    QCOMPARE(kept.value().value("/p/b.jpg").rating, std::optional<qint64>(5));
    QVERIFY(kept.value().contains("/p/earlier/199.jpg"));
    QVERIFY(!kept.value().contains("/q/c.jpg"));
    QCOMPARE(workspace.saved("/q/c.jpg")->rating, std::optional<qint64>(4));
    // The photos of the session left were never shown in the new one.
    QCOMPARE(workspace.photos.size(), 1);
}

void TestReviewDecisionRecorder::quitWhileTheSessionIsReadKeepsEveryDecision()
{
    // Decisions given while the session's file is still being read, then the window goes at
    // a random moment: before the read ends, while it hands back, or while saves run.
    QTemporaryDir folder;
    QRandomGenerator random(60);
    for (int round = 0; round < 400; ++round) {
        const QString path = folder.filePath(QStringLiteral("s%1/review-state.json").arg(round));
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        writeEarlierDecisions(path, 20);
        RecordingWorkspace workspace;
        for (int i = 0; i < 4; ++i)
            workspace.photos.append(photo(QStringLiteral("/p/%1.jpg").arg(i)));
        workspace.stateURL = path;
        QHash<QString, qint64> last;
        {
            ReviewDecisionRecorder recorder(workspace, &fixedClock,
                                            std::make_shared<UnflushedCalls>());
            HeldRead read;
            read.install(recorder);
            workspace.follow(recorder);
            recorder.openSession(path);
            read.waitUntilEntered();
            const int commands = 1 + int(random.bounded(6));
            const int releaseAfter = int(random.bounded(commands + 2));
            std::thread releaser;
            for (int i = 0; i < commands; ++i) {
                if (i == releaseAfter)
                    read.release();
                const AnalysisPhoto shown =
                    *workspace.reviewPhoto(QStringLiteral("/p/%1.jpg").arg(random.bounded(4)));
                const qint64 rating = 1 + random.bounded(5);
                recorder.setRating(shown, std::nullopt, rating);
                last.insert(shown.path, rating);
                if (random.bounded(2))
                    QCoreApplication::processEvents();
            }
            if (releaseAfter >= commands) {
                // Released from elsewhere while the window is already going.
                // A random moment within two milliseconds, waited for without
                // yielding: on a loaded machine each yield can give the
                // processor away for a whole time slice.
                const auto until = std::chrono::steady_clock::now() +
                                   std::chrono::microseconds(random.bounded(2000));
                releaser = std::thread([&read, until] {
                    while (std::chrono::steady_clock::now() < until) {
                    }
                    read.release();
                });
            }
            // Leaving the scope is the window going away.
            struct Join
            {
                std::thread &thread;
                ~Join()
                {
                    if (thread.joinable())
                        thread.join();
                }
            } join{releaser};
        }
        const auto saved = ReviewStateReader::loadDecisions(path);
        QVERIFY(saved);
        for (auto it = last.cbegin(); it != last.cend(); ++it) {
            QVERIFY2(saved.value().contains(it.key()), qPrintable(QString::number(round)));
            QCOMPARE(saved.value().value(it.key()).rating, std::optional<qint64>(it.value()));
        }
        QVERIFY(saved.value().contains("/p/earlier/19.jpg"));
    }
}

void TestReviewDecisionRecorder::twoWindowsKeepEachOthersFields()
{
    // B rates a photo; A, which has not seen that, picks it: both stand, and each window
    // then shows what the file holds.
    QTemporaryDir folder;
    const QString path = folder.filePath("review-state.json");
    RecordingWorkspace windowA;
    RecordingWorkspace windowB;
    windowA.photos = {photo("/p/a.jpg")};
    windowB.photos = {photo("/p/a.jpg")};
    windowA.stateURL = path;
    windowB.stateURL = path;
    ReviewDecisionRecorder recorderA(windowA, &fixedClock, FileSystemCalls::system());
    ReviewDecisionRecorder recorderB(windowB, &fixedClock, FileSystemCalls::system());
    windowA.follow(recorderA);
    windowB.follow(recorderB);

    recorderB.setRating(windowB.photos.first(), std::nullopt, 4);
    QTRY_VERIFY(!recorderB.isSaving());
    recorderA.togglePick(windowA.photos.first(), std::nullopt);
    QTRY_VERIFY(!recorderA.isSaving());
    std::optional<ReviewDecision> saved = windowA.saved("/p/a.jpg");
    QVERIFY(saved);
    QCOMPARE(saved->rating, std::optional<qint64>(4));
    QVERIFY(saved->pick);
    // A shows what the file holds: B's rating with its own pick.
    QCOMPARE(windowA.photos.first().decision->rating, std::optional<qint64>(4));
    QVERIFY(windowA.photos.first().decision->pick);

    // B takes its rating back: A's pick stays.
    recorderB.undo();
    QTRY_VERIFY(!recorderB.isSaving());
    saved = windowA.saved("/p/a.jpg");
    QCOMPARE(saved->rating, std::optional<qint64>());
    QVERIFY(saved->pick);
}

void TestReviewDecisionRecorder::pendingDecisionsAreWrittenInOneSave()
{
    // Six keys while the session's file is still read (as on a file of hundreds of megabytes),
    // then the window goes: the file is replaced once for all six, not six times.
    QTemporaryDir folder;
    const QString path = folder.filePath("review-state.json");
    writeEarlierDecisions(path, 20);
    const auto calls = std::make_shared<CountingRenames>();
    QList<AnalysisPhoto> photos;
    for (int i = 0; i < 4; ++i)
        photos.append(photo(QStringLiteral("/p/%1.jpg").arg(i)));
    WindowDuringARead window(path, photos, calls);
    RecordingWorkspace &workspace = window.workspace;
    ReviewDecisionRecorder &recorder = window.recorder;

    for (int i = 0; i < 6; ++i)
        recorder.setRating(workspace.photos.at(i % 4), std::nullopt, 1 + i % 5);
    recorder.togglePick(workspace.photos.at(0), std::nullopt);
    window.read.release();
    recorder.finishWrites();

    QCOMPARE(calls->renames.load(), 1);
    // Each decision as the last key left it, the earlier ones of the file kept.
    const QList<qint64> expected{5, 1, 3, 4};
    for (int i = 0; i < 4; ++i) {
        const std::optional<ReviewDecision> saved = workspace.saved(photos.at(i).path);
        QVERIFY(saved);
        QCOMPARE(saved->rating, std::optional(expected.at(i)));
        QCOMPARE(workspace.photos.at(i).decision->rating, std::optional(expected.at(i)));
        QCOMPARE(saved->pick, i == 0);
    }
    QVERIFY(workspace.saved("/p/earlier/19.jpg"));
}

QTEST_GUILESS_MAIN(TestReviewDecisionRecorder)
void TestReviewDecisionRecorder::aSessionNoDecisionCanBeSavedInSaysSoWhenOpened()
{
    // Another program's compact file, which opens, but whose entries in the
    // writer's indented form would outgrow what the writer may write.
    QTemporaryDir folder;
    const QString path = folder.filePath("review-state.json");
    QByteArray contents = R"({"photos":{)";
    for (int i = 0; i < 40; ++i)
        contents += (i ? "," : "") + QByteArray(R"("/p/)") + QByteArray::number(i) +
                    R"(.jpg":{"decision":{"rating":1}})";
    contents += "}}";
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(contents);
    file.close();
    const qint64 limit = contents.size() + 100;
    QVERIFY(ReviewStateReader::loadDecisions(path, nullptr, limit).ok());

    RecordingWorkspace workspace;
    workspace.photos = {photo("/p/a.jpg")};
    workspace.stateURL = path;
    ReviewDecisionRecorder recorder(workspace, &fixedClock, FileSystemCalls::system(), nullptr,
                                    ReviewDecisionWriteQueue::Thread::calling, limit);
    ErrorPtr told;
    connect(&recorder, &ReviewDecisionRecorder::sessionNotWritable,
            [&](const ErrorPtr &error) { told = error; });
    // Said as the session opens, before any key is given.
    recorder.openSession(path);
    QTRY_VERIFY(told);
    const QString message = told->localizedDescription();
    QVERIFY2(message.contains(QStringLiteral("No decision can be saved")) &&
                 message.contains(QStringLiteral("would grow beyond")),
             qPrintable(message));
}

#include "tst_reviewdecisionrecorder.moc"
