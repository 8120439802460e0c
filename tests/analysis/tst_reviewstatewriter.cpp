#include "analysis/ReviewStateLocation.h"
#include "analysis/ReviewStateReader.h"
#include "analysis/ReviewStateWriter.h"
#include "analysis/SortedJsonWriter.h"
#include "support/ReviewBuilders.h"

#include "support/HostileJson.h"
#include "support/MemoryBound.h"
#include "support/OddFiles.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char childVariable[] = "BRINVALE_TEST_WRITE_UNTIL_KILLED";
// "<file>|<photo prefix>|<count>": write that many decisions, then exit.
constexpr char hammerVariable[] = "BRINVALE_TEST_WRITE_DECISIONS";
// A review-state file: start a save and stop for good just before its rename.
constexpr char stallVariable[] = "BRINVALE_TEST_STALL_BEFORE_RENAME";
constexpr int killedPhotoCount = 3000;

const QDateTime fixedNow = QDateTime(QDate(2024, 5, 1), QTime(9, 30, 15, 250), Qt::UTC);

QDateTime fixedClock()
{
    return fixedNow;
}

AnalysisPhoto photoOnDisk(const QString &path)
{
    AnalysisPhoto photo;
    photo.path = path;
    photo.filename = QFileInfo(path).fileName();
    photo.fileSize = 2048;
    photo.modifiedAt = 1700000000.5;
    photo.captureTime = QStringLiteral("2023:11:14 22:13:20");
    return photo;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

void writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

QJsonObject readObject(const QString &path)
{
    return QJsonDocument::fromJson(readAll(path)).object();
}

// The bytes the full algorithm gives for what the file now holds: parse it all
// and serialize it all again.
QByteArray fullySerialized(const QString &path)
{
    return SortedJsonWriter::document(readObject(path));
}

// Replaces files atomically but without flushing them to the device: what is
// checked here does not depend on the flushes, which cost milliseconds each.
class UnflushedCalls : public FileSystemCalls
{
public:
    int fsync(int) override { return 0; }
    int fsyncDirectory(int) override { return 0; }
};

const auto unflushed = std::make_shared<UnflushedCalls>();

// The members a reader and a writer hold, lowered so that a small file shows
// what one of millions of tiny members would.
constexpr qsizetype memberLimit = 20;

// Fails the rename of the next replacement only.
class FailingRenameOnce : public UnflushedCalls
{
public:
    bool armed = false;
    int rename(int folderFd, const char *from, const char *to) override
    {
        if (!armed)
            return FileSystemCalls::rename(folderFd, from, to);
        armed = false;
        errno = EIO;
        return -1;
    }
};

// Reports the moment before the rename on standard output, then never returns.
class StallingRename : public FileSystemCalls
{
public:
    int rename(int, const char *, const char *) override
    {
        [[maybe_unused]] const ssize_t written = ::write(STDOUT_FILENO, "+", 1);
        for (;;)
            ::pause();
    }
};

// Swaps the session folder with a link to another folder at one step of a
// save, as a second process that can write in the photo folder may
// (renameat2 with RENAME_EXCHANGE), and then lets the step go on.
class SwappingCalls : public UnflushedCalls
{
public:
    enum class Step
    {
        lock, // just after the folder was opened: the owner check comes before the lock
        temporaryFile,
        rename,
        folderFlush
    };

    SwappingCalls(Step step, const QString &session, const QString &link)
        : m_step(step), m_session(QFile::encodeName(session)), m_link(QFile::encodeName(link))
    {}

    bool armed = false;
    bool swapped = false;

    uid_t user() override
    {
        swapAt(Step::lock);
        return UnflushedCalls::user();
    }
    int makeTemporary(int folderFd, QByteArray &nameTemplate) override
    {
        swapAt(Step::temporaryFile);
        return UnflushedCalls::makeTemporary(folderFd, nameTemplate);
    }
    int rename(int folderFd, const char *from, const char *to) override
    {
        swapAt(Step::rename);
        return UnflushedCalls::rename(folderFd, from, to);
    }
    int fsyncDirectory(int folderFd) override
    {
        swapAt(Step::folderFlush);
        return UnflushedCalls::fsyncDirectory(folderFd);
    }

private:
    void swapAt(Step step)
    {
        if (!armed || step != m_step)
            return;
        armed = false;
        swapped = ::renameat2(AT_FDCWD, m_session.constData(), AT_FDCWD, m_link.constData(),
                              RENAME_EXCHANGE) == 0;
    }

    Step m_step;
    QByteArray m_session;
    QByteArray m_link;
};

// Says the folder's owner is someone else, as a folder on a shared drive may be.
class OtherUserCalls : public UnflushedCalls
{
public:
    uid_t user() override { return ::geteuid() + 1; }
};

QProcess *startChild(const char *variable, const QString &value, QObject *parent)
{
    auto *child = new QProcess(parent);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(variable), value);
    child->setProcessEnvironment(environment);
    child->start(QCoreApplication::applicationFilePath(), {});
    return child;
}

QStringList temporaryFiles(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral(".review-state.json.??????")},
                                  QDir::Files | QDir::Hidden);
}

} // namespace

class TestReviewStateWriter : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void firstWriteCreatesFolderAndFile();
    void entryUpdate_data();
    void entryUpdate();
    void unknownKeysAndPresentDefaultsAreKept();
    void nonObjectPhotosValueIsReplaced();
    void unreadablePayloadLeavesFileAlone_data();
    void unreadablePayloadLeavesFileAlone();
    void readerReadsWhatWriterWrote();
    void incrementalWritesMatchFullSerialization();
    void changesByOthersAreKept();
    void failedWriteForgetsTheUnsavedChange();
    void killedWriterLeavesAWholeFile();
    void leftoversOfAKilledWriterGoWhenTheSessionOpens();
    void aRunningSaveKeepsItsTemporaryFileWhenTheSessionOpens();
    void oddFileIsRefused_data();
    void oddFileIsRefused();
    void twoProcessesLoseNoDecision();
    void lostDecisionsAreWrittenAgain_data();
    void lostDecisionsAreWrittenAgain();
    void vanishedSessionFolderIsNotMadeAgain();
    void neverWritesWhatTheReaderRefuses_data();
    void neverWritesWhatTheReaderRefuses();
    void decisionRefusedForSizeStaysUnsaved();
    void sessionReadAheadStandsOnlyForItsFile_data();
    void sessionReadAheadStandsOnlyForItsFile();
    void sessionFolderThatIsALinkIsLeftAlone();
    void onlyTemporaryFilesOfOursAreRemoved();
    void swappedSessionFolderLeadsNoSaveElsewhere_data();
    void swappedSessionFolderLeadsNoSaveElsewhere();
    void linkedSessionFolderIsNeverRead();
    void sessionFolderSwappedAboveTheFileLeadsNowhere_data();
    void sessionFolderSwappedAboveTheFileLeadsNowhere();
    void folderOfAnotherUserThatAnyoneWritesIsRefused_data();
    void folderOfAnotherUserThatAnyoneWritesIsRefused();
    void hugeUnknownMemberCostsNoMoreThanItsText_data();
    void hugeUnknownMemberCostsNoMoreThanItsText();
    void photosBeyondAnySessionAreRefused();
    void largeUnknownMemberIsKeptCompactAndSaved_data();
    void largeUnknownMemberIsKeptCompactAndSaved();
    void fileInAnotherFormIsWrittenInTheWritersForm_data();
    void fileInAnotherFormIsWrittenInTheWritersForm();
    void decisionKeepsItsOtherMembers_data();
    void decisionKeepsItsOtherMembers();
    void numbersKeepTheirText_data();
    void numbersKeepTheirText();
    void keyGivenTwiceCountsLastForReaderAndWriter_data();
    void keyGivenTwiceCountsLastForReaderAndWriter();
    void shapesBeyondAnySessionAreRefusedSayingWhy_data();
    void shapesBeyondAnySessionAreRefusedSayingWhy();
    void readerRefusesWhatTheWriterCannotSave_data();
    void readerRefusesWhatTheWriterCannotSave();
    void sessionPathLongerThanTheSystemTakes();
};

void TestReviewStateWriter::firstWriteCreatesFolderAndFile()
{
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("a/b/review-state.json"));
    ReviewStateWriter writer(&fixedClock, unflushed);
    QVERIFY(writer
                .updateDecision(path, photoOnDisk(QStringLiteral("/p/x.jpg")), QStringLiteral("/p"),
                                decision(3, true))
                .ok());
    QCOMPARE(readAll(path), QByteArray(R"({
  "photos" : {
    "/p/x.jpg" : {
      "decision" : {
        "markedDelete" : false,
        "note" : "",
        "picked" : true,
        "rating" : 3,
        "rejected" : false,
        "updatedAt" : "2024-05-01T09:30:15Z"
      },
      "fileSize" : 2048,
      "modifiedAt" : 1700000000.5,
      "path" : "/p/x.jpg",
      "takenAt" : "2023:11:14 22:13:20"
    }
  },
  "product" : "Brinvale",
  "schemaVersion" : 1,
  "sourceRoot" : "/p"
}
)"));

    // Without a photo folder the source root is the empty text.
    const QString other = root.filePath(QStringLiteral("c/review-state.json"));
    QVERIFY(writer
                .updateDecision(other, photoOnDisk(QStringLiteral("/p/x.jpg")), std::nullopt,
                                decision(1))
                .ok());
    QCOMPARE(readObject(other).value(QLatin1String("sourceRoot")), QJsonValue(QString()));
}

void TestReviewStateWriter::entryUpdate_data()
{
    // The entry as found (empty: none), what the analysis knows of the photo,
    // the new decision, and the entry afterwards (without "decision", which is
    // checked on its own).
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<bool>("knowsSizeAndTime");
    QTest::addColumn<bool>("hasCaptureTime");
    QTest::addColumn<QByteArray>("after");

    QTest::newRow("new entry") << QByteArray() << true << true
                               << QByteArray(R"({"fileSize": 2048, "modifiedAt": 1700000000.5,
                                  "path": "/p/x.jpg", "takenAt": "2023:11:14 22:13:20"})");
    QTest::newRow("size and time unknown: earlier values stay")
        << QByteArray(R"({"fileSize": 7, "modifiedAt": 3.25, "takenAt": "old", "extra": [1]})")
        << false << false << QByteArray(R"({"fileSize": 7, "modifiedAt": 3.25, "path": "/p/x.jpg",
                          "takenAt": null, "extra": [1]})");
    QTest::newRow("known values replace earlier ones")
        << QByteArray(R"({"fileSize": 7, "modifiedAt": 3.25, "path": "/elsewhere"})") << true
        << false << QByteArray(R"({"fileSize": 2048, "modifiedAt": 1700000000.5, "path": "/p/x.jpg",
                          "takenAt": null})");
    QTest::newRow("entry that is not an object starts afresh")
        << QByteArray(R"("broken")") << false << true
        << QByteArray(R"({"path": "/p/x.jpg", "takenAt": "2023:11:14 22:13:20"})");
}

void TestReviewStateWriter::entryUpdate()
{
    QFETCH(QByteArray, before);
    QFETCH(bool, knowsSizeAndTime);
    QFETCH(bool, hasCaptureTime);
    QFETCH(QByteArray, after);

    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("review-state.json"));
    if (!before.isEmpty())
        writeAll(path, R"({"photos": {"/p/x.jpg": )" + before + "}}");

    AnalysisPhoto subject = photoOnDisk(QStringLiteral("/p/x.jpg"));
    if (!knowsSizeAndTime) {
        subject.fileSize.reset();
        subject.modifiedAt.reset();
    }
    if (!hasCaptureTime)
        subject.captureTime.reset();

    // A new decision object: a cleared rating is written as null, the note
    // as the empty text.
    ReviewStateWriter writer(&fixedClock, unflushed);
    QVERIFY(writer.updateDecision(path, subject, std::nullopt, decision(std::nullopt)).ok());
    QJsonObject entry =
        readObject(path).value(QLatin1String("photos")).toObject().value("/p/x.jpg").toObject();
    QCOMPARE(entry.take(QLatin1String("decision")).toObject(),
             QJsonDocument::fromJson(R"({"rating": null, "picked": false, "rejected": false,
                 "markedDelete": false, "note": "", "updatedAt": "2024-05-01T09:30:15Z"})")
                 .object());
    QCOMPARE(entry, QJsonDocument::fromJson(after).object());
}

void TestReviewStateWriter::unknownKeysAndPresentDefaultsAreKept()
{
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("review-state.json"));
    writeAll(path,
             R"({"schemaVersion": 2, "product": null, "sourceRoot": 5, "helper": {"v": [1, 2.5]},
        "photos": {"/p/x.jpg": {"custom": true,
                                "decision": {"pick": true, "note": "keep?", "stars": 2}},
                   "/p/other.jpg": {"anything": "else"}}})");
    ReviewStateWriter writer(&fixedClock, unflushed);
    QVERIFY(writer
                .updateDecision(path, photoOnDisk(QStringLiteral("/p/x.jpg")), QStringLiteral("/p"),
                                decision(5))
                .ok());

    const QJsonObject top = readObject(path);
    QCOMPARE(top.value(QLatin1String("schemaVersion")), QJsonValue(2));
    QCOMPARE(top.value(QLatin1String("product")), QJsonValue());
    QCOMPARE(top.value(QLatin1String("sourceRoot")), QJsonValue(5));
    QCOMPARE(top.value(QLatin1String("helper")).toObject(),
             QJsonDocument::fromJson(R"({"v": [1, 2.5]})").object());
    const QJsonObject photos = top.value(QLatin1String("photos")).toObject();
    QCOMPARE(photos.value("/p/other.jpg").toObject(),
             QJsonDocument::fromJson(R"({"anything": "else"})").object());
    const QJsonObject entry = photos.value("/p/x.jpg").toObject();
    QCOMPARE(entry.value(QLatin1String("custom")), QJsonValue(true));
    const QJsonObject decision = entry.value(QLatin1String("decision")).toObject();
    QCOMPARE(decision.value(QLatin1String("note")), QJsonValue(QStringLiteral("keep?")));
    QVERIFY(!decision.contains(QLatin1String("pick")));
    QCOMPARE(decision.value(QLatin1String("stars")), QJsonValue(2));
    QCOMPARE(decision.value(QLatin1String("rating")), QJsonValue(5));
}

void TestReviewStateWriter::nonObjectPhotosValueIsReplaced()
{
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("review-state.json"));
    writeAll(path, R"({"photos": [1, 2], "kept": 1})");
    ReviewStateWriter writer(&fixedClock, unflushed);
    QVERIFY(writer
                .updateDecision(path, photoOnDisk(QStringLiteral("/p/x.jpg")), std::nullopt,
                                decision(2))
                .ok());
    const QJsonObject top = readObject(path);
    QCOMPARE(top.value(QLatin1String("photos")).toObject().keys(), QStringList{"/p/x.jpg"});
    QCOMPARE(top.value(QLatin1String("kept")), QJsonValue(1));
}

void TestReviewStateWriter::unreadablePayloadLeavesFileAlone_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("error");
    QTest::newRow("array") << QByteArray("[1]")
                           << QStringLiteral("review-state.json must contain a JSON object");
    QTest::newRow("truncated") << QByteArray(R"x({"photos": {"/p/x.jpg")x")
                               << QStringLiteral("offset");
}

void TestReviewStateWriter::unreadablePayloadLeavesFileAlone()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, error);
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("review-state.json"));
    writeAll(path, contents);
    ReviewStateWriter writer(&fixedClock, unflushed);
    const auto result = writer.updateDecision(path, photoOnDisk(QStringLiteral("/p/x.jpg")),
                                              std::nullopt, decision(2));
    QVERIFY(!result.ok());
    QVERIFY2(result.error()->localizedDescription().contains(error),
             qPrintable(result.error()->localizedDescription()));
    QCOMPARE(readAll(path), contents);
    if (contents == "[1]") {
        const auto *invalid = errorAs<ReviewStateWriterError>(result.error());
        QVERIFY(invalid);
        QVERIFY(*invalid == ReviewStateWriterError(ReviewStateWriterError::Kind::invalidPayload));
    }
}

void TestReviewStateWriter::readerReadsWhatWriterWrote()
{
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("review-state.json"));
    writeAll(path, "{}"); // the reader refuses this until a write adds "photos"
    QVERIFY(!ReviewStateReader::loadDecisions(path).ok());

    ReviewStateWriter writer(&fixedClock, unflushed);
    QRandomGenerator random(11);
    QHash<QString, ReviewDecision> expected;
    for (int i = 0; i < 200; ++i) {
        const QString name = QStringLiteral("/p/\"odd\"\\ %1 é.jpg").arg(random.bounded(40));
        ReviewDecision decision;
        if (random.bounded(3) != 0)
            decision.rating = random.bounded(-1, 7);
        decision.pick = random.bounded(2);
        decision.reject = random.bounded(2);
        decision.markedDelete = random.bounded(2);
        QVERIFY(
            writer.updateDecision(path, photoOnDisk(name), QStringLiteral("/p"), decision).ok());
        expected.insert(name, decision);
    }
    const auto read = ReviewStateReader::loadDecisions(path);
    QVERIFY(read.ok());
    QCOMPARE(read.value(), expected);
}

void TestReviewStateWriter::incrementalWritesMatchFullSerialization()
{
    // One writer keeps its document between writes; the other starts afresh
    // for every write and so parses and serializes the whole file each time,
    // which is the reference. Both files must hold the same bytes after every
    // step, also when someone else changes the files in between.
    QTemporaryDir root;
    const QString kept = root.filePath(QStringLiteral("kept/review-state.json"));
    const QString fresh = root.filePath(QStringLiteral("fresh/review-state.json"));
    // Enough entries, and enough new ones landing among them, that the
    // writer's internal grouping of entries is cut and grown many times over,
    // at the front, in the middle and at the end.
    QJsonObject seedPhotos{
        {QStringLiteral("/p/seed.jpg"),
         QJsonObject{{QStringLiteral("path"), QStringLiteral("/p/seed.jpg")},
                     {QStringLiteral("mine"), QJsonObject{{QStringLiteral("k"), "v"}}}}}};
    for (int i = 0; i < 400; i += 4)
        seedPhotos.insert(QStringLiteral("/p/%1.jpg").arg(i),
                          QJsonObject{{QStringLiteral("path"), QStringLiteral("/p/%1.jpg").arg(i)},
                                      {QStringLiteral("mine"), i}});
    const QByteArray seed =
        QJsonDocument(
            QJsonObject{
                {QStringLiteral("zeta"), QJsonObject{{"b", QJsonArray{true, QJsonValue(), 0.1}}}},
                {QStringLiteral("alpha"), 1e30},
                {QStringLiteral("photos"), seedPhotos},
            })
            .toJson(QJsonDocument::Compact);
    QVERIFY(QDir().mkpath(QFileInfo(kept).path()) && QDir().mkpath(QFileInfo(fresh).path()));
    writeAll(kept, seed);
    writeAll(fresh, seed);

    ReviewStateWriter incremental(&fixedClock, unflushed);
    QRandomGenerator random(5);
    for (int step = 0; step < 400; ++step) {
        // Only late, so that the writer's document first lives long enough to grow.
        if (step >= 300 && random.bounded(25) == 0) {
            // Another program adds a key of its own to both files.
            for (const QString &path : {kept, fresh}) {
                QJsonObject top = readObject(path);
                top.insert(QStringLiteral("external%1").arg(step), step);
                writeAll(path, QJsonDocument(top).toJson(QJsonDocument::Compact));
            }
        }
        // A third of the photos sort after every seeded one.
        const QString name =
            random.bounded(3) == 0 ? QStringLiteral("/p/n%1.jpg") : QStringLiteral("/p/%1.jpg");
        AnalysisPhoto subject = photoOnDisk(name.arg(random.bounded(400)));
        if (random.bounded(4) == 0)
            subject.fileSize.reset();
        if (random.bounded(4) == 0)
            subject.captureTime.reset();
        subject.modifiedAt = random.generateDouble() * 2e9;
        const ReviewDecision chosen = decision(random.bounded(6), random.bounded(2));
        QVERIFY(incremental.updateDecision(kept, subject, QStringLiteral("/p"), chosen).ok());
        QVERIFY(ReviewStateWriter(&fixedClock, unflushed)
                    .updateDecision(fresh, subject, QStringLiteral("/p"), chosen)
                    .ok());
        const QByteArray bytes = readAll(kept);
        QCOMPARE(bytes, readAll(fresh));
        QCOMPARE(bytes, fullySerialized(kept));
    }
}

void TestReviewStateWriter::changesByOthersAreKept()
{
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("review-state.json"));
    ReviewStateWriter window1(&fixedClock, unflushed);
    ReviewStateWriter window2(&fixedClock, unflushed);
    QVERIFY(window1.updateDecision(path, photoOnDisk("/p/a.jpg"), std::nullopt, decision(1)).ok());
    QVERIFY(window2.updateDecision(path, photoOnDisk("/p/b.jpg"), std::nullopt, decision(2)).ok());
    QVERIFY(window1.updateDecision(path, photoOnDisk("/p/c.jpg"), std::nullopt, decision(3)).ok());
    QCOMPARE(readObject(path).value("photos").toObject().keys(),
             (QStringList{"/p/a.jpg", "/p/b.jpg", "/p/c.jpg"}));

    // Edited in place by another program, to the same size: the modification
    // time tells the writer that its copy is stale.
    QByteArray edited = readAll(path);
    edited.replace("\"Brinvale\"", "\"Brinvalf\"");
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.write(edited) == edited.size());
        file.close();
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-60),
                                 QFileDevice::FileModificationTime));
    }
    QVERIFY(window1.updateDecision(path, photoOnDisk("/p/d.jpg"), std::nullopt, decision(4)).ok());
    QCOMPARE(readObject(path).value("product"), QJsonValue(QStringLiteral("Brinvalf")));

    // Removed by someone else: the next write starts a new document.
    QVERIFY(QFile::remove(path));
    QVERIFY(window1.updateDecision(path, photoOnDisk("/p/e.jpg"), std::nullopt, decision(5)).ok());
    QCOMPARE(readObject(path).value("photos").toObject().keys(), QStringList{"/p/e.jpg"});
}

void TestReviewStateWriter::failedWriteForgetsTheUnsavedChange()
{
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("review-state.json"));
    auto calls = std::make_shared<FailingRenameOnce>();
    ReviewStateWriter writer(&fixedClock, calls);
    QVERIFY(writer.updateDecision(path, photoOnDisk("/p/a.jpg"), std::nullopt, decision(1)).ok());
    const QByteArray saved = readAll(path);

    calls->armed = true;
    const auto failed =
        writer.updateDecision(path, photoOnDisk("/p/b.jpg"), std::nullopt, decision(2));
    QVERIFY(!failed.ok());
    QVERIFY(failed.error()->localizedDescription().contains(QString::fromLocal8Bit(strerror(EIO))));
    QCOMPARE(readAll(path), saved);

    // The decision that was not saved must not reappear with the next one.
    QVERIFY(writer.updateDecision(path, photoOnDisk("/p/c.jpg"), std::nullopt, decision(3)).ok());
    QCOMPARE(readObject(path).value("photos").toObject().keys(),
             (QStringList{"/p/a.jpg", "/p/c.jpg"}));
}

void TestReviewStateWriter::killedWriterLeavesAWholeFile()
{
    // A child process rates photos as fast as it can and is killed at random
    // moments; whenever it dies, the file must hold a whole document with
    // every photo, as one of its writes left it.
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("review-state.json"));
    QJsonObject photos;
    for (int i = 0; i < killedPhotoCount; ++i) {
        const QString name = QStringLiteral("/p/%1.jpg").arg(i);
        photos.insert(name, QJsonObject{{QStringLiteral("path"), name}});
    }
    writeAll(path, SortedJsonWriter::document(QJsonObject{{QStringLiteral("photos"), photos}}));

    QRandomGenerator random(QRandomGenerator::global()->generate());
    for (int round = 0; round < 25; ++round) {
        // A fresh process of this program, which only writes (see main).
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QLatin1String(childVariable), path);
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForStarted());
        // Let it finish a few writes, then kill it somewhere inside a later one.
        const qint64 writes = random.bounded(1, 4);
        while (child.bytesAvailable() < writes)
            QVERIFY2(child.waitForReadyRead(30000), "the writing process makes no progress");
        ::usleep(random.bounded(20000));
        child.kill();
        QVERIFY(child.waitForFinished());
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        const QByteArray bytes = readAll(path);
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
        QCOMPARE(document.object().value("photos").toObject().size(), killedPhotoCount);
        QCOMPARE(SortedJsonWriter::document(document.object()), bytes);
    }
}

void TestReviewStateWriter::leftoversOfAKilledWriterGoWhenTheSessionOpens()
{
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("review-state.json"));
    ReviewStateWriter first(&fixedClock, unflushed);
    QVERIFY(first.updateDecision(path, photo("/p/a.jpg"), std::nullopt, decision(1)).ok());
    // Someone else's files that only look alike stay.
    writeAll(root.filePath(QStringLiteral(".review-state.json.notours")), "x");
    writeAll(root.filePath(QStringLiteral(".analysis.json.Ab12Cd")), "x");

    QProcess *child = startChild(stallVariable, path, this);
    QVERIFY(child->waitForStarted());
    QVERIFY2(child->waitForReadyRead(30000), "the writing process never reached its rename");
    child->kill();
    QVERIFY(child->waitForFinished());
    QCOMPARE(temporaryFiles(root.path()).size(), 1);

    ReviewStateWriter next(&fixedClock, unflushed);
    next.openSession(path);
    QVERIFY(temporaryFiles(root.path()).isEmpty());
    QVERIFY(QFileInfo::exists(root.filePath(QStringLiteral(".review-state.json.notours"))));
    QVERIFY(QFileInfo::exists(root.filePath(QStringLiteral(".analysis.json.Ab12Cd"))));
    QVERIFY(ReviewStateReader::loadDecisions(path).value().contains("/p/a.jpg"));
}

void TestReviewStateWriter::aRunningSaveKeepsItsTemporaryFileWhenTheSessionOpens()
{
    // Another window's save stands just before its rename, holding the lock:
    // its temporary file is no leftover. The session opening meanwhile waits
    // for the lock and cleans up only once that writer is gone.
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("review-state.json"));
    QProcess *child = startChild(stallVariable, path, this);
    QVERIFY(child->waitForStarted());
    QVERIFY2(child->waitForReadyRead(30000), "the writing process never reached its rename");
    QCOMPARE(temporaryFiles(root.path()).size(), 1);

    std::future<void> opened;
    // Declared after the future, so ended first: a failing check never waits
    // forever for a session that waits for the child's lock.
    const auto killChild = qScopeGuard([child] {
        child->kill();
        child->waitForFinished();
    });
    opened = std::async(std::launch::async, [&path] {
        ReviewStateWriter next(&fixedClock, unflushed);
        next.openSession(path);
    });
    QVERIFY2(opened.wait_for(std::chrono::milliseconds(300)) == std::future_status::timeout,
             "the session cleaned up while another save held the lock");
    QCOMPARE(temporaryFiles(root.path()).size(), 1);

    child->kill();
    QVERIFY(child->waitForFinished());
    QVERIFY(opened.wait_for(std::chrono::seconds(10)) == std::future_status::ready);
    QVERIFY(temporaryFiles(root.path()).isEmpty());
}

void TestReviewStateWriter::oddFileIsRefused_data()
{
    OddFiles::addRows();
}

void TestReviewStateWriter::oddFileIsRefused()
{
    QFETCH(QString, kind);
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("review-state.json"));
    const QString made = OddFiles::make(kind, path);
    if (!made.isEmpty())
        QSKIP(qPrintable(made));
    std::optional<Result<ReviewDecision>> saved;
    const bool finished = OddFiles::finishesWithin(path, [&] {
        ReviewStateWriter writer(&fixedClock, unflushed);
        saved = writer.updateDecision(path, photo("/p/a.jpg"), std::nullopt, decision(2));
    });
    QVERIFY2(finished, "the save hung on the file");
    // A link is refused too, also one that leads nowhere yet: nothing of the
    // session is reached through one.
    QVERIFY(!saved->ok());
}

void TestReviewStateWriter::twoProcessesLoseNoDecision()
{
    // Two instances rate their own photos of one session at the same time.
    constexpr int each = 200;
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("review-state.json"));
    QProcess *one =
        startChild(hammerVariable, QStringLiteral("%1|/one/|%2").arg(path).arg(each), this);
    QProcess *two =
        startChild(hammerVariable, QStringLiteral("%1|/two/|%2").arg(path).arg(each), this);
    for (QProcess *child : {one, two}) {
        QVERIFY(child->waitForFinished(60000));
        QCOMPARE(child->exitCode(), 0);
    }
    const auto decisions = ReviewStateReader::loadDecisions(path);
    QVERIFY(decisions.ok());
    QCOMPARE(decisions.value().size(), 2 * each);
}

void TestReviewStateWriter::lostDecisionsAreWrittenAgain_data()
{
    QTest::addColumn<std::optional<QByteArray>>("replacement"); // none: the file is deleted
    QTest::addColumn<std::optional<qint64>>("ratingOfA");
    QTest::newRow("file deleted") << std::optional<QByteArray>() << std::optional<qint64>(1);
    // Another program truncated it: as good as gone, not a damaged file that stops every save.
    QTest::newRow("truncated to nothing")
        << std::optional<QByteArray>(QByteArray()) << std::optional<qint64>(1);
    QTest::newRow("only white space")
        << std::optional<QByteArray>(QByteArray(" \n")) << std::optional<qint64>(1);
    QTest::newRow("replaced without our decisions")
        << std::optional<QByteArray>(R"({"photos":{},"other":true})") << std::optional<qint64>(1);
    // Another window's newer decision for a stands; only what is missing is written again.
    QTest::newRow("replaced with another decision for a")
        << std::optional<QByteArray>(R"({"photos":{"/p/a.jpg":{"decision":{"rating":5}}}})")
        << std::optional<qint64>(5);
}

void TestReviewStateWriter::lostDecisionsAreWrittenAgain()
{
    QFETCH(std::optional<QByteArray>, replacement);
    QFETCH(std::optional<qint64>, ratingOfA);
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("review-state.json"));
    ReviewStateWriter writer(&fixedClock, unflushed);
    writer.openSession(path);
    QVERIFY(writer.updateDecision(path, photo("/p/a.jpg"), std::nullopt, decision(1)).ok());
    QVERIFY(writer.updateDecision(path, photo("/p/b.jpg"), std::nullopt, decision(2)).ok());

    QFile::remove(path);
    if (replacement)
        writeAll(path, *replacement);
    // What the window shows: a, b and c (whose decision came with the analysis).
    const auto held = [] {
        QList<AnalysisPhoto> photos;
        for (const auto &[name, rating] :
             {std::pair{"/p/a.jpg", 1}, std::pair{"/p/b.jpg", 2}, std::pair{"/p/c.jpg", 3}}) {
            AnalysisPhoto shown = photo(QString::fromLatin1(name));
            shown.decision = decision(rating);
            photos.append(shown);
        }
        return photos;
    };
    QVERIFY(writer.updateDecision(path, photo("/p/d.jpg"), std::nullopt, decision(4), held).ok());

    const auto decisions = ReviewStateReader::loadDecisions(path).value();
    QCOMPARE(decisions.value("/p/a.jpg").rating, ratingOfA);
    QCOMPARE(decisions.value("/p/b.jpg").rating, std::optional<qint64>(2));
    QCOMPARE(decisions.value("/p/c.jpg").rating, std::optional<qint64>(3));
    QCOMPARE(decisions.value("/p/d.jpg").rating, std::optional<qint64>(4));
    if (replacement && replacement->contains("other"))
        QVERIFY(readObject(path).value("other").toBool());
}

void TestReviewStateWriter::vanishedSessionFolderIsNotMadeAgain()
{
    QTemporaryDir root;
    const QString session = root.filePath(QStringLiteral("session"));
    QVERIFY(QDir().mkpath(session));
    const QString path = session + QStringLiteral("/review-state.json");
    ReviewStateWriter writer(&fixedClock, unflushed);
    writer.openSession(path);
    QVERIFY(writer.updateDecision(path, photo("/p/a.jpg"), std::nullopt, decision(1)).ok());

    QVERIFY(QDir().rename(session, root.filePath(QStringLiteral("moved"))));
    QVERIFY(!writer.updateDecision(path, photo("/p/b.jpg"), std::nullopt, decision(2)).ok());
    QVERIFY(!QFileInfo::exists(session));

    // A folder that never existed is made by the first save, as before.
    const QString fresh = root.filePath(QStringLiteral("new/review-state.json"));
    writer.openSession(fresh);
    QVERIFY(writer.updateDecision(fresh, photo("/p/a.jpg"), std::nullopt, decision(1)).ok());
}

void TestReviewStateWriter::neverWritesWhatTheReaderRefuses_data()
{
    // A compact file that the writer's own layout makes larger, against a limit just above
    // the file (as a 261 MB file in a window that reads up to 256 MiB) or far above it.
    QTest::addColumn<qint64>("headroom");
    QTest::addColumn<bool>("written");
    QTest::newRow("the layout would outgrow the limit") << qint64(64) << false;
    QTest::newRow("room to spare") << qint64(1) << true;
}

void TestReviewStateWriter::neverWritesWhatTheReaderRefuses()
{
    QFETCH(qint64, headroom);
    QFETCH(bool, written);
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("review-state.json"));
    QJsonObject photos;
    for (int i = 0; i < 3000; ++i) {
        photos.insert(QStringLiteral("/p/earlier/%1.jpg").arg(i),
                      QJsonObject{{"decision", QJsonObject{{"rating", 4}, {"picked", true}}}});
    }
    const QByteArray compact =
        QJsonDocument(QJsonObject{{"photos", photos}}).toJson(QJsonDocument::Compact);
    writeAll(path, compact);
    // In whole mebibytes, as the limit is; a headroom of 1 is twice the file and more.
    const qint64 limit = written ? qint64(1) << 20 : compact.size() + headroom;
    QVERIFY(ReviewStateReader::loadDecisions(path, nullptr, limit).ok());

    ReviewStateWriter writer(&fixedClock, unflushed, limit);
    const auto saved = writer.updateDecision(path, photo("/p/a.jpg"), std::nullopt, decision(5));
    QCOMPARE(saved.ok(), written);
    // Whatever happened, the file is one the reader of the same limit opens.
    const auto decisions = ReviewStateReader::loadDecisions(path, nullptr, limit);
    QVERIFY(decisions.ok());
    QCOMPARE(decisions.value().contains("/p/a.jpg"), written);
    if (!written) {
        QCOMPARE(readAll(path), compact);
        const auto *platform = errorAs<PlatformError>(saved.error());
        QVERIFY(platform);
        QCOMPARE(platform->code(), EFBIG);
        QVERIFY(saved.error()->localizedDescription().contains("was not saved"));
        // Nothing of the refused change stays behind in the writer either.
        QVERIFY(!writer.updateDecision(path, photo("/p/b.jpg"), std::nullopt, decision(1)).ok());
        QCOMPARE(readAll(path), compact);
    }
}

void TestReviewStateWriter::decisionRefusedForSizeStaysUnsaved()
{
    // The user was told the decision was not saved: a later save that fits
    // must not write it after all.
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("review-state.json"));
    constexpr qint64 limit = 64 * 1024;
    ReviewStateWriter writer(&fixedClock, unflushed, limit);
    writer.openSession(path);
    QVERIFY(writer.updateDecision(path, photo("/p/a.jpg"), std::nullopt, decision(1)).ok());
    const QByteArray before = readAll(path);
    // Its path alone is longer than the limit.
    const QString refusedPath = QStringLiteral("/p/%1.jpg").arg(QString(limit, u'x'));
    const auto refused = writer.updateDecision(path, photo(refusedPath), std::nullopt, decision(5));
    QVERIFY(!refused.ok());
    const auto *platform = errorAs<PlatformError>(refused.error());
    QVERIFY(platform);
    QCOMPARE(platform->code(), EFBIG);
    QCOMPARE(readAll(path), before);

    QVERIFY(writer.updateDecision(path, photo("/p/b.jpg"), std::nullopt, decision(2)).ok());
    const auto decisions = ReviewStateReader::loadDecisions(path, nullptr, limit);
    QVERIFY(decisions.ok());
    QStringList saved = decisions.value().keys();
    saved.sort();
    QCOMPARE(saved, QStringList({"/p/a.jpg", "/p/b.jpg"}));
}

void TestReviewStateWriter::sessionFolderThatIsALinkIsLeftAlone()
{
    // A received photo folder whose ".tessaro" leads to the receiver's own
    // project: opening it and deciding must neither remove the project's
    // files that look like leftovers nor write anything there.
    QTemporaryDir root;
    const QString project = root.filePath(QStringLiteral("Documents/project"));
    QVERIFY(QDir().mkpath(project));
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("Shoot"))));
    QVERIFY(QFile::link(QStringLiteral("../Documents/project"),
                        root.filePath(QStringLiteral("Shoot/.tessaro"))));
    const QString decoy = project + QStringLiteral("/.review-state.json.Ab12Cd");
    writeAll(decoy, "the project's own");

    const QString path = root.filePath(QStringLiteral("Shoot/.tessaro/review-state.json"));
    ReviewStateWriter writer(&fixedClock, unflushed);
    writer.openSession(path);
    const auto saved = writer.updateDecision(path, photo("/p/a.jpg"), std::nullopt, decision(1));
    QVERIFY(!saved.ok());
    QVERIFY2(saved.error()->localizedDescription().contains(QStringLiteral("symbolic link")),
             qPrintable(saved.error()->localizedDescription()));
    QCOMPARE(readAll(decoy), QByteArray("the project's own"));
    QCOMPARE(QDir(project).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral(".review-state.json.Ab12Cd")});
}

void TestReviewStateWriter::onlyTemporaryFilesOfOursAreRemoved()
{
    // Names alike are not enough: a link, or a second name of a file kept
    // elsewhere, looks like a leftover but was never a save of this window.
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("review-state.json"));
    const QString kept = root.filePath(QStringLiteral("kept.txt"));
    writeAll(kept, "kept");
    QVERIFY(::link(QFile::encodeName(kept).constData(),
                   QFile::encodeName(root.filePath(QStringLiteral(".review-state.json.Hard01")))
                       .constData()) == 0);
    QVERIFY(QFile::link(kept, root.filePath(QStringLiteral(".review-state.json.Link01"))));
    writeAll(root.filePath(QStringLiteral(".review-state.json.Left01")), "leftover");

    ReviewStateWriter writer(&fixedClock, unflushed);
    writer.openSession(path);
    QCOMPARE(QDir(root.path())
                 .entryList({QStringLiteral(".review-state.json.*")},
                            QDir::AllEntries | QDir::Hidden | QDir::System),
             QStringList({QStringLiteral(".review-state.json.Hard01"),
                          QStringLiteral(".review-state.json.Link01"),
                          QStringLiteral(".review-state.json.lock")}));
}

void TestReviewStateWriter::swappedSessionFolderLeadsNoSaveElsewhere_data()
{
    QTest::addColumn<SwappingCalls::Step>("step");
    QTest::addColumn<bool>("readAhead"); // else the save reads the file itself
    QTest::newRow("before the lock") << SwappingCalls::Step::lock << true;
    QTest::newRow("before the lock, nothing read ahead") << SwappingCalls::Step::lock << false;
    QTest::newRow("before the temporary file") << SwappingCalls::Step::temporaryFile << true;
    QTest::newRow("before the rename") << SwappingCalls::Step::rename << true;
    QTest::newRow("before the folder's flush") << SwappingCalls::Step::folderFlush << true;
}

void TestReviewStateWriter::swappedSessionFolderLeadsNoSaveElsewhere()
{
    // Someone who can write in the photo folder swaps ".tessaro" with a link
    // to another folder while a save runs: the save stays in the folder it
    // opened, the other folder stays byte for byte as it was, and nothing of
    // its decisions comes into the session.
    QFETCH(SwappingCalls::Step, step);
    QFETCH(bool, readAhead);
    QTemporaryDir root;
    const QString shoot = root.filePath(QStringLiteral("Shoot"));
    const QString sessionFolder = shoot + QStringLiteral("/.tessaro");
    const QString swap = shoot + QStringLiteral("/swap");
    const QString decoy = root.filePath(QStringLiteral("Other"));
    const QString path = sessionFolder + QStringLiteral("/review-state.json");
    QVERIFY(QDir().mkpath(sessionFolder));
    QVERIFY(QDir().mkpath(decoy));
    {
        ReviewStateWriter setUp(&fixedClock, unflushed);
        QVERIFY(setUp.updateDecision(path, photo("/shoot/a.jpg"), std::nullopt, decision(1)).ok());
        QVERIFY(setUp
                    .updateDecision(decoy + QStringLiteral("/review-state.json"),
                                    photo("/other/secret.jpg"), std::nullopt, decision(5))
                    .ok());
    }
    writeAll(decoy + QStringLiteral("/notes.txt"), "the other folder's own");
    // Without a lock file of its own, a lock taken there would show.
    QVERIFY(QFile::remove(decoy + QStringLiteral("/.review-state.json.lock")));
    QVERIFY(QFile::link(QStringLiteral("../Other"), swap));
    const QMap<QString, QByteArray> decoyBefore = folderSnapshot(decoy);

    const auto calls = std::make_shared<SwappingCalls>(step, sessionFolder, swap);
    ReviewStateWriter writer(&fixedClock, calls);
    writer.openSession(path);
    if (readAhead)
        writer.readSession();
    calls->armed = true;
    const auto saved =
        writer.updateDecision(path, photo("/shoot/b.jpg"), std::nullopt, decision(4));
    QVERIFY(calls->swapped);
    QVERIFY2(saved.ok(), saved.ok() ? "" : qPrintable(saved.error()->localizedDescription()));
    QCOMPARE(folderSnapshot(decoy), decoyBefore);
    // The session's folder now lies where the link was, and holds the save.
    const QJsonObject photos = readObject(swap + QStringLiteral("/review-state.json"))
                                   .value(QLatin1String("photos"))
                                   .toObject();
    QCOMPARE(photos.keys(),
             QStringList({QStringLiteral("/shoot/a.jpg"), QStringLiteral("/shoot/b.jpg")}));

    // Later saves and readings find the link and refuse it.
    writer.openSession(path);
    writer.readSession();
    const auto later =
        writer.updateDecision(path, photo("/shoot/c.jpg"), std::nullopt, decision(2));
    QVERIFY(!later.ok());
    QVERIFY2(later.error()->localizedDescription().contains(QStringLiteral("symbolic link")),
             qPrintable(later.error()->localizedDescription()));
    QCOMPARE(folderSnapshot(decoy), decoyBefore);

    // Swapped back, the session goes on with its own decisions only.
    QCOMPARE(::renameat2(AT_FDCWD, QFile::encodeName(sessionFolder).constData(), AT_FDCWD,
                         QFile::encodeName(swap).constData(), RENAME_EXCHANGE),
             0);
    QVERIFY(writer.updateDecision(path, photo("/shoot/c.jpg"), std::nullopt, decision(2)).ok());
    QCOMPARE(readObject(path).value(QLatin1String("photos")).toObject().keys(),
             QStringList({QStringLiteral("/shoot/a.jpg"), QStringLiteral("/shoot/b.jpg"),
                          QStringLiteral("/shoot/c.jpg")}));
    QCOMPARE(folderSnapshot(decoy), decoyBefore);
}

void TestReviewStateWriter::linkedSessionFolderIsNeverRead()
{
    // A ".tessaro" that leads to another folder is refused by the window; its
    // read-ahead must not read the file there either, not even into memory.
    QTemporaryDir root;
    const QString project = root.filePath(QStringLiteral("project"));
    QVERIFY(QDir().mkpath(project));
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("Shoot"))));
    QVERIFY(
        QFile::link(QStringLiteral("../project"), root.filePath(QStringLiteral("Shoot/.tessaro"))));
    {
        ReviewStateWriter setUp(&fixedClock, unflushed);
        QVERIFY(setUp
                    .updateDecision(project + QStringLiteral("/review-state.json"),
                                    photo("/other/secret.jpg"), std::nullopt, decision(5))
                    .ok());
    }
    const QMap<QString, QByteArray> before = folderSnapshot(project);
    const QString path = root.filePath(QStringLiteral("Shoot/.tessaro/review-state.json"));

    ReviewStateWriter writer(&fixedClock, unflushed);
    QCOMPARE(entriesOpenedIn(project,
                             [&] {
                                 writer.openSession(path);
                                 writer.readSession();
                                 QVERIFY(!ReviewStateReader::loadDecisions(path).ok());
                             }),
             QStringList());
    QCOMPARE(folderSnapshot(project), before);
}

void TestReviewStateWriter::sessionFolderSwappedAboveTheFileLeadsNowhere_data()
{
    QTest::addColumn<QString>("use");
    QTest::newRow("save") << "save";
    QTest::newRow("reading") << "reading";
    QTest::newRow("read-ahead") << "read-ahead";
    QTest::newRow("clean-up of leftovers") << "clean-up";
}

void TestReviewStateWriter::sessionFolderSwappedAboveTheFileLeadsNowhere()
{
    // An analysis may keep its decisions in a folder of its session
    // ("reviewStatePath": "sub/review-state.json"). Once that location was
    // found free of links, ".tessaro" is swapped for a link to another folder
    // that holds a "sub/review-state.json" too: no save, reading or clean-up
    // of the session goes through it, and the session keeps its decisions.
    QFETCH(QString, use);
    QTemporaryDir root;
    const QString shoot = root.filePath(QStringLiteral("Shoot"));
    const QString sessionFolder = shoot + QStringLiteral("/.tessaro");
    const QString swap = shoot + QStringLiteral("/swap");
    const QString decoy = root.filePath(QStringLiteral("Other"));
    QVERIFY(QDir().mkpath(sessionFolder));
    QVERIFY(QDir().mkpath(decoy));
    const QString path = ReviewStateLocation::confined(
        QStringLiteral("sub/review-state.json"), sessionFolder + QStringLiteral("/analysis.json"));
    QCOMPARE(path, sessionFolder + QStringLiteral("/sub/review-state.json"));
    {
        ReviewStateWriter setUp(&fixedClock, unflushed);
        QVERIFY(setUp.updateDecision(path, photo("/shoot/a.jpg"), std::nullopt, decision(1)).ok());
        QVERIFY(setUp
                    .updateDecision(decoy + QStringLiteral("/sub/review-state.json"),
                                    photo("/other/secret.jpg"), std::nullopt, decision(5))
                    .ok());
    }
    writeAll(decoy + QStringLiteral("/sub/.review-state.json.Ab12Cd"), "the other folder's own");
    QVERIFY(QFile::link(QStringLiteral("../Other"), swap));
    ReviewStateWriter writer(&fixedClock, unflushed);
    if (use == QLatin1String("read-ahead"))
        writer.openSession(path);
    const QMap<QString, QByteArray> decoyBefore = folderSnapshot(decoy);
    QCOMPARE(::renameat2(AT_FDCWD, QFile::encodeName(sessionFolder).constData(), AT_FDCWD,
                         QFile::encodeName(swap).constData(), RENAME_EXCHANGE),
             0);

    const QStringList opened = entriesOpenedIn(decoy + QStringLiteral("/sub"), [&] {
        if (use == QLatin1String("save")) {
            const auto saved =
                writer.updateDecision(path, photo("/shoot/b.jpg"), std::nullopt, decision(4));
            QVERIFY(!saved.ok());
            QVERIFY2(saved.error()->localizedDescription().contains(
                         QDir::toNativeSeparators(sessionFolder) +
                         QStringLiteral(" is a symbolic link")),
                     qPrintable(saved.error()->localizedDescription()));
        } else if (use == QLatin1String("reading")) {
            QVERIFY(!ReviewStateReader::loadDecisions(path).ok());
        } else if (use == QLatin1String("read-ahead")) {
            writer.readSession();
        } else {
            writer.openSession(path);
        }
    });
    QCOMPARE(opened, QStringList());
    QCOMPARE(folderSnapshot(decoy), decoyBefore);

    // Swapped back, the session has its own decisions, and only them.
    QCOMPARE(::renameat2(AT_FDCWD, QFile::encodeName(sessionFolder).constData(), AT_FDCWD,
                         QFile::encodeName(swap).constData(), RENAME_EXCHANGE),
             0);
    QVERIFY(writer.updateDecision(path, photo("/shoot/c.jpg"), std::nullopt, decision(2)).ok());
    const auto decisions = ReviewStateReader::loadDecisions(path);
    QVERIFY(decisions.ok());
    QCOMPARE(QSet<QString>(decisions.value().keyBegin(), decisions.value().keyEnd()),
             QSet<QString>({QStringLiteral("/shoot/a.jpg"), QStringLiteral("/shoot/c.jpg")}));
    QCOMPARE(folderSnapshot(decoy), decoyBefore);
}

void TestReviewStateWriter::folderOfAnotherUserThatAnyoneWritesIsRefused_data()
{
    QTest::addColumn<bool>("otherOwner");
    QTest::addColumn<bool>("anyoneWrites");
    QTest::addColumn<bool>("refused");
    QTest::newRow("own, private") << false << false << false;
    QTest::newRow("own, anyone writes") << false << true << false;
    QTest::newRow("another user's, private") << true << false << false;
    QTest::newRow("another user's, anyone writes") << true << true << true;
}

void TestReviewStateWriter::folderOfAnotherUserThatAnyoneWritesIsRefused()
{
    // In a folder that belongs to someone else and that anyone may write in,
    // anyone could swap or read what is saved: the save fails and says so,
    // leaving the folder as it was.
    QFETCH(bool, otherOwner);
    QFETCH(bool, anyoneWrites);
    QFETCH(bool, refused);
    QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("shared"));
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(::chmod(QFile::encodeName(folder).constData(), anyoneWrites ? 0777 : 0755) == 0);
    const QString path = folder + QStringLiteral("/review-state.json");

    ReviewStateWriter writer(&fixedClock, otherOwner ? std::shared_ptr<FileSystemCalls>(
                                                           std::make_shared<OtherUserCalls>())
                                                     : unflushed);
    writer.openSession(path);
    const auto saved = writer.updateDecision(path, photo("/p/a.jpg"), std::nullopt, decision(3));
    QCOMPARE(saved.ok(), !refused);
    if (refused) {
        const QString message = saved.error()->localizedDescription();
        QVERIFY2(message.contains(QStringLiteral("belongs to another user and anyone can write in "
                                                 "it")) &&
                     message.contains(QDir::toNativeSeparators(folder)) &&
                     message.contains(QStringLiteral("Nothing was written")),
                 qPrintable(message));
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList());
    }
}

void TestReviewStateWriter::sessionReadAheadStandsOnlyForItsFile_data()
{
    QTest::addColumn<QString>("meanwhile");
    QTest::addColumn<bool>("earlierKept");
    QTest::addColumn<std::optional<qint64>>("ratingOfB"); // another window's
    QTest::addColumn<std::optional<qint64>>("ratingOfC"); // only shown in the window
    QTest::newRow("nothing") << "nothing" << true << std::optional<qint64>()
                             << std::optional<qint64>();
    // What was read no longer describes the file: the save reads it again.
    QTest::newRow("another window saved")
        << "another window saved" << true << std::optional<qint64>(2) << std::optional<qint64>();
    QTest::newRow("file deleted") << "file deleted" << false << std::optional<qint64>()
                                  << std::optional<qint64>(3);
}

void TestReviewStateWriter::sessionReadAheadStandsOnlyForItsFile()
{
    QFETCH(QString, meanwhile);
    QFETCH(bool, earlierKept);
    QFETCH(std::optional<qint64>, ratingOfB);
    QFETCH(std::optional<qint64>, ratingOfC);
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("review-state.json"));
    QJsonObject photos;
    const QString note(200, QLatin1Char('n'));
    for (int i = 0; i < 2000; ++i) {
        photos.insert(QStringLiteral("/p/earlier/%1.jpg").arg(i),
                      QJsonObject{{"decision", QJsonObject{{"rating", 4}, {"note", note}}}});
    }
    writeAll(path, SortedJsonWriter::document(QJsonObject{{"photos", photos}}));

    ReviewStateWriter writer(&fixedClock, unflushed);
    writer.openSession(path);
    writer.readSession();
    const auto held = [] {
        return QList<AnalysisPhoto>{photo("/p/c.jpg", decision(3))};
    };
    if (meanwhile == "another window saved") {
        ReviewStateWriter other(&fixedClock, unflushed);
        QVERIFY(other.updateDecision(path, photo("/p/b.jpg"), std::nullopt, decision(2)).ok());
    } else if (meanwhile == "file deleted") {
        QVERIFY(QFile::remove(path));
    }
    QVERIFY(writer.updateDecision(path, photo("/p/a.jpg"), std::nullopt, decision(1), held).ok());

    const auto decisions = ReviewStateReader::loadDecisions(path).value();
    QCOMPARE(decisions.value("/p/a.jpg").rating, std::optional<qint64>(1));
    QCOMPARE(decisions.contains("/p/earlier/0.jpg"), earlierKept);
    QCOMPARE(decisions.value("/p/b.jpg").rating, ratingOfB);
    QCOMPARE(decisions.value("/p/c.jpg").rating, ratingOfC);
    QCOMPARE(readAll(path), fullySerialized(path));
}

void TestReviewStateWriter::hugeUnknownMemberCostsNoMoreThanItsText_data()
{
    QTest::addColumn<QByteArray>("contents");
    // 8 MB of zeros: 28 MB in the written form, 64 MB and more as a tree.
    const QByteArray zeros = HostileJson::zeros(4'000'000);
    QTest::newRow("top level") << QByteArray(R"({"photos": {}, "bulk": )") + zeros + "}";
    QTest::newRow("in a photo entry")
        << QByteArray(R"({"photos": {"/p/b.jpg": {"bulk": )") + zeros + "}}}";
}

void TestReviewStateWriter::hugeUnknownMemberCostsNoMoreThanItsText()
{
    QFETCH(QByteArray, contents);
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("review-state.json"));
    writeAll(path, contents);
    // Every member is kept, so the file with the decision in it cannot be
    // written within the limit of its own size: the save says so, holding
    // little more than the text.
    const qint64 limit = contents.size();
    QVERIFY(MemoryBound::runsWithin(4 * contents.size(), [&] {
        ReviewStateWriter writer(&fixedClock, unflushed, limit);
        const auto saved =
            writer.updateDecision(path, photo("/p/a.jpg"), std::nullopt, decision(5));
        const auto *platform = saved.ok() ? nullptr : errorAs<PlatformError>(saved.error());
        return platform && platform->code() == EFBIG &&
               saved.error()->localizedDescription().contains("was not saved");
    }));
    QCOMPARE(readAll(path), contents);
}

void TestReviewStateWriter::photosBeyondAnySessionAreRefused()
{
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("review-state.json"));
    const QByteArray contents =
        "{\"photos\":" +
        HostileJson::joined(
            AnalysisDecoding::maximumEntries + 1,
            [](qsizetype i) -> QByteArray { return "\"/p/" + QByteArray::number(i) + ".jpg\":{}"; },
            '{', '}') +
        "}";
    writeAll(path, contents);
    ReviewStateWriter writer(&fixedClock, unflushed);
    const auto saved = writer.updateDecision(path, photo("/p/a.jpg"), std::nullopt, decision(5));
    QVERIFY(!saved.ok());
    QVERIFY2(saved.error()->localizedDescription().contains(
                 QStringLiteral("lists more than 250000 entries")),
             qPrintable(saved.error()->localizedDescription()));
    QCOMPARE(readAll(path), contents);
}

void TestReviewStateWriter::largeUnknownMemberIsKeptCompactAndSaved_data()
{
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QByteArray>("kept"); // the member as the written file holds it
    // 400 KB of zeros: 1.4 MB in the indented form.
    const QByteArray zeros = HostileJson::zeros(200'000);
    QTest::newRow("top level") << QByteArray(R"({"photos": {}, "bulk": )") + zeros + "}"
                               << QByteArray("\"bulk\" : ") + zeros;
    QTest::newRow("top level, after the photos")
        << QByteArray(R"({"photos": {}, "zulu": )") + zeros + "}"
        << QByteArray("\"zulu\" : ") + zeros + "\n}\n";
    QByteArray spaced = zeros;
    spaced.replace(",", " ,\n\t ");
    spaced.insert(1, "\"a , b\" , ");
    QTest::newRow("top level, spaced") << QByteArray(R"({"photos": {}, "bulk": )") + spaced + "}"
                                       << QByteArray("\"bulk\" : [\"a , b\",") + zeros.sliced(1);
    QTest::newRow("in a photo entry")
        << QByteArray(R"({"photos": {"/p/b.jpg": {"bulk": )") + zeros + "}}}"
        << QByteArray("\"bulk\" : ") + zeros;
}

void TestReviewStateWriter::largeUnknownMemberIsKeptCompactAndSaved()
{
    QFETCH(QByteArray, contents);
    QFETCH(QByteArray, kept);
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("review-state.json"));
    writeAll(path, contents);
    // Room for the decision, none for the member in the indented form.
    const qint64 limit = contents.size() + 4096;
    ReviewStateWriter writer(&fixedClock, unflushed, limit);
    const auto saved = writer.updateDecision(path, photo("/p/a.jpg"), std::nullopt, decision(5));
    QVERIFY2(saved.ok(), saved.ok() ? "" : qPrintable(saved.error()->localizedDescription()));
    QVERIFY(readAll(path).contains(kept));
    // What was written reads back, and saves again in the same form.
    const auto decisions = ReviewStateReader::loadDecisions(path, nullptr, limit);
    QVERIFY(decisions.ok());
    QCOMPARE(decisions.value().value("/p/a.jpg").rating, 5);
    QVERIFY(ReviewStateWriter(&fixedClock, unflushed, limit)
                .updateDecision(path, photo("/p/c.jpg"), std::nullopt, decision(2))
                .ok());
    QVERIFY(readAll(path).contains(kept));
    QCOMPARE(ReviewStateReader::loadDecisions(path, nullptr, limit).value().size(), 2);
}

void TestReviewStateWriter::fileInAnotherFormIsWrittenInTheWritersForm_data()
{
    // A file in the writer's form but for one detail: the entry or member
    // that holds it is written in the writer's form, not kept as it came.
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("to");
    QTest::newRow("escaped letter") << QByteArray("\xC3\xA9") << QByteArray("\\u00e9");
    QTest::newRow("escaped slash") << QByteArray("a/b") << QByteArray("a\\/b");
    QTest::newRow("tab spelt in hex") << QByteArray("\\t") << QByteArray("\\u0009");
    QTest::newRow("upper-case hex") << QByteArray("\\u001f") << QByteArray("\\u001F");
    QTest::newRow("keys out of order")
        << QByteArray("\"modifiedAt\" : 1.5,\n      \"path\" : \"/p/b.jpg\"")
        << QByteArray("\"path\" : \"/p/b.jpg\",\n      \"modifiedAt\" : 1.5");
    QTest::newRow("key given twice")
        << QByteArray("\"zero\" : 0") << QByteArray("\"zero\" : 7,\n      \"zero\" : 0");
    QTest::newRow("other spacing") << QByteArray("\"path\" : ") << QByteArray("\"path\":");
    QTest::newRow("in a top-level member")
        << QByteArray("\"extra\" : [") << QByteArray("\"extra\" : [ ");
    // Entries that come after others in order, then one that does not.
    QTest::newRow("photos out of order")
        << QByteArray("\"/p/c.jpg\" : ") << QByteArray("\"/p/z.jpg\" : ");
    QTest::newRow("photo given twice")
        << QByteArray("\"/p/c.jpg\" : ") << QByteArray("\"/p/b.jpg\" : ");
}

void TestReviewStateWriter::fileInAnotherFormIsWrittenInTheWritersForm()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    const QJsonObject entry{{"decision", QJsonObject{{"note", "x"}, {"rating", 3}}},
                            {"modifiedAt", 1.5},
                            {"path", "/p/b.jpg"},
                            {"tag", QString::fromUtf8("\xC3\xA9 a/b \t \x1f")},
                            {"zero", 0}};
    const QJsonObject other{{"n", 9}};
    QByteArray contents = SortedJsonWriter::document(QJsonObject{
        {"extra", QJsonArray{1, 2.5}},
        {"photos", QJsonObject{{"/p/b.jpg", entry}, {"/p/c.jpg", other}, {"/p/d.jpg", other}}}});
    QVERIFY(contents.count(from) == 1);
    contents.replace(from, to);
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("review-state.json"));
    writeAll(path, contents);
    ReviewStateWriter writer(&fixedClock, unflushed);
    QVERIFY(writer.updateDecision(path, photo("/p/a.jpg"), std::nullopt, decision(1)).ok());
    const QByteArray written = readAll(path);
    QCOMPARE(written, fullySerialized(path));
    const auto photoCount = [](const QByteArray &text) {
        return QJsonDocument::fromJson(text).object().value("photos").toObject().size();
    };
    QCOMPARE(photoCount(written), photoCount(contents) + 1);
}

void TestReviewStateWriter::decisionKeepsItsOtherMembers_data()
{
    // The decision object as the file holds it, in the forms a reader takes.
    QTest::addColumn<QByteArray>("decisionText");
    QTest::addColumn<int>("field");
    const QJsonObject object{{"colorLabel", "red"},
                             {"note", "keep?"},
                             {"pick", true},
                             {"rating", 2},
                             {"x", QJsonObject{{"deep", QJsonArray{1, "two"}}}}};
    QByteArray written;
    SortedJsonWriter::appendValue(written, object, 3);
    const QByteArray compact = QJsonDocument(object).toJson(QJsonDocument::Compact);
    QByteArray spaced = compact;
    spaced.replace(",", " ,\r\n\t");
    const QByteArray outOfOrder =
        R"({"x": {"deep": [1, "two"]}, "rating": 2, "pick": true, "note": "keep?",)"
        R"( "colorLabel": "red"})";
    const std::pair<const char *, QByteArray> forms[] = {{"written form", written},
                                                         {"compact", compact},
                                                         {"other spacing", spaced},
                                                         {"keys out of order", outOfOrder}};
    const std::pair<const char *, ReviewStateWriter::Field> fields[] = {
        {"whole", ReviewStateWriter::Field::whole},
        {"rating", ReviewStateWriter::Field::rating},
        {"pick", ReviewStateWriter::Field::pick}};
    for (const auto &[formName, text] : forms) {
        for (const auto &[fieldName, field] : fields)
            QTest::addRow("%s, %s", formName, fieldName) << text << int(field);
    }
}

void TestReviewStateWriter::decisionKeepsItsOtherMembers()
{
    QFETCH(QByteArray, decisionText);
    QFETCH(int, field);
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("review-state.json"));
    writeAll(path, R"({"photos": {"/p/x.jpg": {"decision": )" + decisionText + "}}}");
    // A save of the pick leaves the rating the file holds; a second save
    // keeps the other members too.
    ReviewStateWriter writer(&fixedClock, unflushed);
    const bool pickSaved = field == int(ReviewStateWriter::Field::pick);
    for (const ReviewDecision &given : {decision(5, false), decision(1, true)}) {
        QVERIFY(writer
                    .updateDecision(path, photoOnDisk(QStringLiteral("/p/x.jpg")), std::nullopt,
                                    given, {}, ReviewStateWriter::Field(field))
                    .ok());
        const QJsonObject written = readObject(path)
                                        .value(QLatin1String("photos"))
                                        .toObject()
                                        .value(QLatin1String("/p/x.jpg"))
                                        .toObject()
                                        .value(QLatin1String("decision"))
                                        .toObject();
        QCOMPARE(written.value(QLatin1String("note")), QJsonValue(QStringLiteral("keep?")));
        QCOMPARE(written.value(QLatin1String("colorLabel")), QJsonValue(QStringLiteral("red")));
        QCOMPARE(written.value(QLatin1String("x")).toObject(),
                 QJsonDocument::fromJson(R"({"deep": [1, "two"]})").object());
        // The old spelling of the pick would override the one written.
        QVERIFY(!written.contains(QLatin1String("pick")));
        const qint64 rating = pickSaved ? 2 : *given.rating;
        QCOMPARE(written.value(QLatin1String("rating")), QJsonValue(rating));
        QCOMPARE(written.value(QLatin1String("updatedAt")),
                 QJsonValue(QStringLiteral("2024-05-01T09:30:15Z")));
        const auto read = ReviewStateReader::loadDecisions(path);
        QVERIFY(read.ok());
        QCOMPARE(read.value().value(QStringLiteral("/p/x.jpg")).rating, std::optional(rating));
    }
}

void TestReviewStateWriter::numbersKeepTheirText_data()
{
    QTest::addColumn<QByteArray>("number");
    QTest::newRow("negative zero") << QByteArray("-0");
    QTest::newRow("beyond 64 bits") << QByteArray("9999999999999999999");
    QTest::newRow("30 digits") << QByteArray("123456789012345678901234567890");
    QTest::newRow("below the smallest real") << QByteArray("1e-400");
    QTest::newRow("upper-case exponent") << QByteArray("-1E+2");
    QTest::newRow("trailing zero") << QByteArray("1.50");
    QTest::newRow("whole number as a real") << QByteArray("3.0");
    QTest::newRow("exponent") << QByteArray("25e-1");
}

void TestReviewStateWriter::numbersKeepTheirText()
{
    // The number sits last in the top level, in an entry no save touches, in
    // the entry saved and in its decision object: everywhere it keeps its text.
    QFETCH(QByteArray, number);
    QByteArray contents = R"({"zz": N, "photos": {
        "/p/a.jpg": {"fileSize": 2048.0, "zz": N, "decision": {"rating": 1, "zz": N}},
        "/p/b.jpg": {"zz": N, "list": [N, N]}}})";
    contents.replace("N", number);
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("review-state.json"));
    writeAll(path, contents);
    ReviewStateWriter writer(&fixedClock, unflushed);
    QVERIFY(writer
                .updateDecision(path, photoOnDisk(QStringLiteral("/p/a.jpg")), std::nullopt,
                                decision(4))
                .ok());
    const QByteArray written = readAll(path);
    QCOMPARE(written.count(QByteArray("\"zz\" : " + number + "\n")), 4);
    QCOMPARE(written.count(QByteArray(" " + number + ",\n")), 1);
    // A value the save sets to what it holds already keeps its spelling too.
    QVERIFY2(written.contains("\"fileSize\" : 2048.0,"), written.constData());
    QVERIFY(ReviewStateReader::loadDecisions(path).ok());
}

void TestReviewStateWriter::keyGivenTwiceCountsLastForReaderAndWriter_data()
{
    // A file with a key given twice at one level; the decision of /p/b.jpg
    // both sides must read from it (the last key's), and which field a save of
    // that photo changes.
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<int>("field");
    QTest::addColumn<ReviewDecision>("before");
    QTest::addColumn<ReviewDecision>("after");
    QTest::newRow("photos") << QByteArray(R"({"photos": {"/p/b.jpg": {"decision": {"rating": 1}}},
            "photos": {"/p/b.jpg": {"decision": {"rating": 4, "picked": true}}}})")
                            << int(ReviewStateWriter::Field::rating) << decision(4, true)
                            << decision(2, true);
    QTest::newRow("photo entry")
        << QByteArray(R"({"photos": {"/p/b.jpg": {"decision": {"rating": 1, "picked": true}},
            "/p/b.jpg": {"decision": {"rating": 4}}}})")
        << int(ReviewStateWriter::Field::rating) << decision(4) << decision(2);
    QTest::newRow("decision") << QByteArray(R"({"photos": {"/p/b.jpg": {
            "decision": {"rating": 1}, "decision": {"rating": 4, "picked": true}}}})")
                              << int(ReviewStateWriter::Field::rating) << decision(4, true)
                              << decision(2, true);
    QTest::newRow("rating") << QByteArray(R"({"photos": {"/p/b.jpg": {
            "decision": {"rating": 1, "rating": 4}}}})")
                            << int(ReviewStateWriter::Field::pick) << decision(4)
                            << decision(4, true);
    QTest::newRow("pick") << QByteArray(R"({"photos": {"/p/b.jpg": {
            "decision": {"pick": false, "rating": 3, "pick": true}}}})")
                          << int(ReviewStateWriter::Field::rating) << decision(3, true)
                          << decision(2, true);
}

void TestReviewStateWriter::keyGivenTwiceCountsLastForReaderAndWriter()
{
    QFETCH(QByteArray, contents);
    QFETCH(int, field);
    QFETCH(ReviewDecision, before);
    QFETCH(ReviewDecision, after);
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("review-state.json"));
    writeAll(path, contents);
    const QString b = QStringLiteral("/p/b.jpg");
    QCOMPARE(ReviewStateReader::loadDecisions(path).value().value(b), before);

    // A save of another photo keeps what the reader read.
    ReviewStateWriter writer(&fixedClock, unflushed);
    QVERIFY(writer.updateDecision(path, photo("/p/a.jpg"), std::nullopt, decision(1)).ok());
    QCOMPARE(ReviewStateReader::loadDecisions(path).value().value(b), before);

    // A save of the photo changes one field of the decision read.
    writeAll(path, contents);
    ReviewDecision given = decision(2, true);
    const auto saved = ReviewStateWriter(&fixedClock, unflushed)
                           .updateDecision(path, photo(b), std::nullopt, given, {},
                                           ReviewStateWriter::Field(field));
    QVERIFY(saved.ok());
    QCOMPARE(saved.value(), after);
    QCOMPARE(ReviewStateReader::loadDecisions(path).value().value(b), after);
}

void TestReviewStateWriter::shapesBeyondAnySessionAreRefusedSayingWhy_data()
{
    // Files under the size and entry limits whose members would each cost the
    // writer far more than their text, or whose photo paths no file can have:
    // refused by the reader as by the writer, so no session opens on a file
    // its decisions could not be saved in.
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("reason");
    const qsizetype many = ReviewStateWriter::maximumMembers + 1;
    const auto tiny = [](qsizetype i) -> QByteArray {
        return "\"k" + QByteArray::number(i) + "\":0";
    };
    const QByteArray members = HostileJson::joined(many, tiny, '{', '}');
    QTest::newRow("tiny top-level members")
        << QByteArray(R"({"photos": {}, )" + members.sliced(1)) << QStringLiteral("members");
    QTest::newRow("tiny members of a photo entry")
        << QByteArray(R"({"photos": {"/p/b.jpg": )" + members + "}}") << QStringLiteral("members");
    QTest::newRow("tiny members of a decision")
        << QByteArray(R"({"photos": {"/p/b.jpg": {"decision": )" + members + "}}}")
        << QStringLiteral("members");
    QTest::newRow("tiny members of a known top-level member")
        << QByteArray(R"({"photos": {}, "sourceRoot": )" + members + "}")
        << QStringLiteral("members");
    QTest::newRow("path longer than PATH_MAX")
        << QByteArray(R"({"photos": {"/)" + QByteArray(PATH_MAX, 'a').replace(200, 1, "/") +
                      R"(": {}}})")
        << QStringLiteral("path");
    // Each path of a real length, but together more than any session's.
    QByteArray folders;
    for (int i = 0; i < 4; ++i)
        folders += '/' + QByteArray(240, char('a' + i));
    const qsizetype longPaths = ReviewStateReader::maximumPathBytes / folders.size() + 1;
    QTest::newRow("kilobyte-long paths")
        << QByteArray("{\"photos\": " +
                      HostileJson::joined(
                          longPaths,
                          [&](qsizetype i) -> QByteArray {
                              return "\"" + folders + '/' + QByteArray::number(i) +
                                     ".jpg\": {\"decision\": {\"rating\": 2}}";
                          },
                          '{', '}') +
                      "}")
        << QStringLiteral("paths");
    QTest::newRow("name longer than NAME_MAX")
        << QByteArray(R"({"photos": {"/p/)" + QByteArray(NAME_MAX + 1, 'a') + R"(.jpg": {}}})")
        << QStringLiteral("name");
}

void TestReviewStateWriter::shapesBeyondAnySessionAreRefusedSayingWhy()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, reason);
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("review-state.json"));
    writeAll(path, contents);
    const auto read = ReviewStateReader::loadDecisions(path);
    QVERIFY(!read.ok());
    QVERIFY2(read.error()->localizedDescription().contains(reason),
             qPrintable(read.error()->localizedDescription()));

    // A save cannot be done: it says why, and the file stays as it was.
    ReviewStateWriter writer(&fixedClock, unflushed);
    writer.openSession(path);
    writer.readSession();
    const auto saved = writer.updateDecision(path, photo("/p/a.jpg"), std::nullopt, decision(3));
    QVERIFY(!saved.ok());
    const QString message = saved.error()->localizedDescription();
    QVERIFY2(message.contains(QStringLiteral("not saved")) && message.contains(reason),
             qPrintable(message));
    QVERIFY(readAll(path) == contents);
}

void TestReviewStateWriter::readerRefusesWhatTheWriterCannotSave_data()
{
    // The members held, counted against a lowered limit: the top-level ones
    // under keys the writer does not write, and apart from them all those of
    // one top-level value or photo entry. A save of `saved` follows.
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("saved");
    QTest::addColumn<bool>("readerRefuses");
    QTest::addColumn<bool>("writerRefuses");
    const auto members = [](qsizetype count, const QByteArray &prefix) {
        return HostileJson::joined(
            count,
            [&](qsizetype i) -> QByteArray {
                return '"' + prefix + QByteArray::number(i) + "\":0";
            },
            '{', '}');
    };
    const auto topLevel = [&](qsizetype count) -> QByteArray {
        return members(count, "k").sliced(1).chopped(1);
    };
    const QString a = QStringLiteral("/p/a.jpg");
    const QString b = QStringLiteral("/p/b.jpg");
    const QByteArray photos = R"({"photos": {"/p/b.jpg": {"decision": {"rating": 2}}}, )";
    QTest::newRow("unknown top-level members at the limit")
        << QByteArray(photos + topLevel(memberLimit) + "}") << a << false << false;
    QTest::newRow("one unknown top-level member more")
        << QByteArray(photos + topLevel(memberLimit + 1) + "}") << a << true << true;
    QTest::newRow("a written top-level member given many times")
        << QByteArray(photos + HostileJson::joined(
                                   memberLimit * 3,
                                   [](qsizetype i) -> QByteArray {
                                       return "\"product\":\"" + QByteArray::number(i) + '"';
                                   },
                                   '{', '}')
                                   .sliced(1))
        << a << false << false;
    QTest::newRow("members of a photo entry")
        << QByteArray(R"({"photos": {"/p/b.jpg": )" + members(memberLimit + 1, "f") + "}}") << a
        << true << true;
    QTest::newRow("members of a decision at the limit")
        << QByteArray(R"({"photos": {"/p/b.jpg": {"decision": )" + members(memberLimit - 1, "f") +
                      "}}}")
        << a << false << false;
    QTest::newRow("members of a decision beyond the limit")
        << QByteArray(R"({"photos": {"/p/b.jpg": {"decision": )" + members(memberLimit, "f") +
                      "}}}")
        << a << true << true;
    // The save adds the decision's own members and the entry's: beyond the
    // limit, the file would not open again.
    QTest::newRow("a save would take a decision beyond the limit")
        << QByteArray(R"({"photos": {"/p/b.jpg": {"decision": )" + members(memberLimit - 3, "f") +
                      "}}}")
        << b << false << true;
    QTest::newRow("members of nested objects add up")
        << QByteArray(R"({"photos": {}, "sourceRoot": {"s": )" + members(memberLimit, "s") + "}}")
        << a << true << true;
    QTest::newRow("values are counted one at a time")
        << QByteArray(R"({"photos": {}, "a": )" + members(memberLimit, "a") + R"(, "b": )" +
                      members(memberLimit, "b") + "}")
        << a << false << false;
    // Another tool's large object is kept as it came, never taken apart.
    QTest::newRow("large unknown object")
        << QByteArray(R"({"photos": {}, "index": )" +
                      HostileJson::joined(
                          memberLimit * 4,
                          [](qsizetype i) -> QByteArray {
                              return "\"i" + QByteArray::number(i) + "\":\"" +
                                     QByteArray(1000, 'x') + '"';
                          },
                          '{', '}') +
                      "}")
        << a << false << false;
}

void TestReviewStateWriter::readerRefusesWhatTheWriterCannotSave()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, saved);
    QFETCH(bool, readerRefuses);
    QFETCH(bool, writerRefuses);
    QTemporaryDir root;
    const QString path = root.filePath(QStringLiteral("review-state.json"));
    writeAll(path, contents);
    const auto read = [&] {
        return ReviewStateReader::loadDecisions(path, nullptr, ReviewStateReader::maximumFileSize,
                                                memberLimit);
    };
    QCOMPARE(!read().ok(), readerRefuses);
    if (readerRefuses)
        QVERIFY2(read().error()->localizedDescription().contains(QStringLiteral("members")),
                 qPrintable(read().error()->localizedDescription()));

    ReviewStateWriter writer(&fixedClock, unflushed, ReviewStateWriter::maximumFileSize,
                             memberLimit);
    writer.openSession(path);
    writer.readSession();
    const auto written = writer.updateDecision(path, photo(saved), std::nullopt, decision(3));
    QCOMPARE(!written.ok(), writerRefuses);
    if (writerRefuses) {
        QVERIFY2(written.error()->localizedDescription().contains(QStringLiteral("members")),
                 qPrintable(written.error()->localizedDescription()));
        QVERIFY(readAll(path) == contents);
    } else {
        // What the writer saved opens again under the same limit.
        QCOMPARE(read().value().value(saved), decision(3));
    }
}

void TestReviewStateWriter::sessionPathLongerThanTheSystemTakes()
{
    // A session folder whose path is longer than PATH_MAX: made one folder at
    // a time, each relative to the one above.
    QTemporaryDir root;
    QString folder = root.path();
    int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    QVERIFY(fd >= 0);
    const QByteArray name(200, 'd');
    while (folder.size() <= PATH_MAX + 200) {
        QCOMPARE(::mkdirat(fd, name.constData(), 0700), 0);
        const int below = ::openat(fd, name.constData(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = below;
        QVERIFY(fd >= 0);
        folder += QLatin1Char('/') + QString::fromLatin1(name);
    }
    ::close(fd);
    const QString path = folder + QStringLiteral("/review-state.json");

    // The first save is refused, saying why in the user's words.
    ReviewStateWriter writer(&fixedClock, unflushed);
    writer.openSession(path);
    const auto first = writer.updateDecision(path, photo("/p/a.jpg"), std::nullopt, decision(3));
    QVERIFY(!first.ok());
    const QString message = first.error()->localizedDescription();
    QVERIFY2(message.contains(QStringLiteral("not saved")) &&
                 message.contains(QStringLiteral("shorter path")),
             qPrintable(message));
    QVERIFY(!ReviewStateReader::loadDecisions(path).ok());
}

// Started with this variable naming a review-state file, the program is the
// writing process of killedWriterLeavesAWholeFile: it rates photos in a loop
// and reports each finished write with one byte on its standard output.
int main(int argc, char *argv[])
{
    const QString childPath = qEnvironmentVariable(childVariable);
    if (!childPath.isEmpty()) {
        ReviewStateWriter writer(&fixedClock);
        for (int i = 0;; ++i) {
            if (!writer
                     .updateDecision(
                         childPath,
                         photoOnDisk(QStringLiteral("/p/%1.jpg").arg(i % killedPhotoCount)),
                         std::nullopt, decision(i % 5 + 1, true))
                     .ok())
                return 1;
            if (::write(STDOUT_FILENO, "+", 1) != 1)
                return 1;
        }
    }
    const QStringList hammer = qEnvironmentVariable(hammerVariable).split(QLatin1Char('|'));
    if (hammer.size() == 3) {
        ReviewStateWriter writer(&fixedClock);
        for (int i = 0; i < hammer[2].toInt(); ++i) {
            if (!writer
                     .updateDecision(hammer[0], photo(hammer[1] + QString::number(i)), std::nullopt,
                                     decision(i % 5 + 1))
                     .ok())
                return 1;
        }
        return 0;
    }
    const QString stallPath = qEnvironmentVariable(stallVariable);
    if (!stallPath.isEmpty()) {
        ReviewStateWriter writer(&fixedClock, std::make_shared<StallingRename>());
        writer.updateDecision(stallPath, photo(QStringLiteral("/p/b.jpg")), std::nullopt,
                              decision(2));
        return 1;
    }
    QCoreApplication app(argc, argv);
    TestReviewStateWriter test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_reviewstatewriter.moc"
