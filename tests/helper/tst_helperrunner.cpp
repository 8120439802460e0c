/*
 * Tests the application's AnalysisRunner driving the built helper end to end on a scratch photo
 * folder. init() gives each test a fresh HelperTestFolder and runner. A test starts a run through
 * startRun, whose callbacks fill a shared Recorder, then polls with QTRY macros until the
 * completion callback stores an outcome. The checks then read what the run left in the portable
 * output folder: analysis.json, review-state.json, thumbnails and derivatives. The cases cover
 * inventory arriving before the result, prompt cancellation, and a second run that reuses the
 * cache and keeps the user's decisions.
 */
#include "HelperTestFolder.h"

#include "analysis/AnalysisDocumentLoader.h"
#include "analysis/AnalysisRunner.h"
#include "analysis/AnalysisStorage.h"
#include "support/TestFiles.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QtTest>

#include <unistd.h>

namespace {

// A guard against a hang, not a bound on speed: beside busy loops at normal
// priority a whole run of the helper takes many times its usual time.
constexpr int helperRunLimitMs = 120000;

// Everything the runner's callbacks report for one run. Each callback captures the shared_ptr by
// value, so the recorder stays alive for as long as the callbacks are held.
struct Recorder
{
    QList<AnalysisHelperProgress> progress;
    QList<AnalysisHelperInventoryBatch> inventory;
    std::optional<Result<AnalysisRunResult>> outcome;
    // Stays -1 until completion; afterwards it holds how many inventory batches had arrived by
    // then.
    qsizetype inventoryAtCompletion = -1;
    // Kept so a test can cancel the run it started.
    std::shared_ptr<AnalysisRunTask> task;
};

// Starts a portable-storage run of `source` and returns at once; the caller must poll `outcome` to
// learn when the run has ended.
std::shared_ptr<Recorder> startRun(AnalysisRunner &runner, const QString &source)
{
    auto recorder = std::make_shared<Recorder>();
    recorder->task = runner.run(
        source, AnalysisStorageMode::portable,
        [recorder](const AnalysisHelperProgress &progress) { recorder->progress.append(progress); },
        [recorder](const AnalysisHelperInventoryBatch &batch) {
            recorder->inventory.append(batch);
        },
        [recorder](const Result<AnalysisRunResult> &outcome) {
            recorder->outcome = outcome;
            // Snapshot taken inside the completion callback: a value above zero proves inventory
            // came before the result, which a later count could not show.
            recorder->inventoryAtCompletion = recorder->inventory.size();
        });
    return recorder;
}

QString outputOf(const QString &photos)
{
    // Resolves the output folder with the same mode the runner uses, so the expected paths match
    // what the run wrote.
    return AnalysisStorageResolver()
        .locations(photos, AnalysisStorageMode::portable)
        .outputDirectory;
}

// Maps each .jpg name in `folder` to its modification time; a missing folder gives an empty hash.
QHash<QString, QDateTime> modificationTimes(const QString &folder)
{
    QHash<QString, QDateTime> times;
    for (const QFileInfo &file : QDir(folder).entryInfoList({QStringLiteral("*.jpg")}, QDir::Files))
        times.insert(file.fileName(), file.lastModified());
    return times;
}

} // namespace

// The application's runner starting the helper this build made, as the window does.
class HelperRunnerTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void inventoryArrivesBeforeTheResult();
    void cancelStopsTheHelperWithinASecond();
    void secondRunKeepsDecisionsAndDecodesNothing();

private:
    std::unique_ptr<HelperTestFolder> m_folder;
    std::unique_ptr<AnalysisRunner> m_runner;
};

// QtTest calls this before every test slot, so no test sees another's files, locks or runner.
void HelperRunnerTest::init()
{
    m_folder = std::make_unique<HelperTestFolder>();
    QVERIFY(m_folder->isValid());
    m_runner =
        std::make_unique<AnalysisRunner>(m_folder->scratch(QStringLiteral("project")),
                                         m_folder->bundleLocation(), AnalysisStorageResolver());
    m_runner->setRunLockFolder(m_folder->scratch(QStringLiteral("locks")));
    QCOMPARE(m_runner->helperExecutableURL(),
             m_folder->bundleLocation() + QStringLiteral("/libexec/brinvale/tessaro/tessaro"));
}

void HelperRunnerTest::inventoryArrivesBeforeTheResult()
{
    const QDateTime start(QDate(2024, 7, 1), QTime(8, 0), Qt::UTC);
    // Four 320x240 JPEGs taken one second apart, close enough to form the single group checked at
    // the end.
    for (int i = 0; i < 4; ++i)
        QVERIFY(m_folder->write(QStringLiteral("p%1.jpg").arg(i),
                                jpegTakenAt(start.addSecs(i), 320, 240, i)));
    const auto run = startRun(*m_runner, m_folder->photos());
    QTRY_VERIFY_WITH_TIMEOUT(run->outcome.has_value(), helperRunLimitMs);
    // error() is only read when the outcome failed; on success the message is empty.
    QVERIFY2(*run->outcome,
             run->outcome->ok() ? "" : qPrintable(run->outcome->error()->localizedDescription()));
    const QString output = outputOf(m_folder->photos());
    QCOMPARE(run->outcome->value().analysisURL, output + QStringLiteral("/analysis.json"));
    QVERIFY(run->inventoryAtCompletion > 0);
    // A set, because a photo may be named in more than one batch.
    QSet<QString> listed;
    for (const AnalysisHelperInventoryBatch &batch : std::as_const(run->inventory)) {
        QCOMPARE(batch.sourceRoot, m_folder->photos());
        QCOMPARE(batch.stateURL, output + QStringLiteral("/review-state.json"));
        for (const AnalysisPhoto &photo : batch.photos)
            listed.insert(photo.filename);
    }
    QCOMPARE(listed.size(), 4);
    QVERIFY(run->inventory.last().isComplete);
    QCOMPARE(run->inventory.last().total, 4);
    Result<AnalysisDocument> document =
        AnalysisDocumentLoader::load(run->outcome->value().analysisURL);
    QVERIFY(document);
    QCOMPARE(document.value().summary.totalPhotos, 4);
    QCOMPARE(document.value().groups.size(), 1);
}

void HelperRunnerTest::cancelStopsTheHelperWithinASecond()
{
    // 3,000 names of one large photo make a run long enough for the cancel to land in the middle
    // of it.
    QVERIFY(m_folder->fillWithNamesOfOneLargePhoto(3000));
    const auto run = startRun(*m_runner, m_folder->photos());
    // The first batch shows the helper is really working before it is cancelled; the outcome must
    // still be empty.
    QTRY_VERIFY_WITH_TIMEOUT(!run->inventory.isEmpty(), 20000);
    QVERIFY(!run->outcome);
    QElapsedTimer clock;
    clock.start();
    run->task->cancel();
    QTRY_VERIFY_WITH_TIMEOUT(run->outcome.has_value(), 5000);
    // A second, or on a busy machine twice what it adds to the helper's own start and end more:
    // a run that goes on decoding its 3,000 photos takes seconds.
    const qint64 cancelledMs = clock.elapsed();
    // The idle reference is measured only when needed: 800 ms passes against 1000 ms, while 1500
    // ms with a 400 ms idle start and end passes against 1800 ms.
    const qint64 reference = cancelledMs < 1000 ? 0 : HelperTestFolder::idleStartAndEndMs();
    QVERIFY2(cancelledMs < 1000 + 2 * reference,
             qPrintable(QStringLiteral("%1 ms, started and ended idle in %2 ms")
                            .arg(cancelledMs)
                            .arg(reference)));
    QVERIFY(!run->outcome->ok());
    // A cancelled run must report a CancellationError, not some other failure.
    QVERIFY(errorAs<CancellationError>(run->outcome->error()));
    const QString output = outputOf(m_folder->photos());
    QVERIFY(!QFileInfo::exists(output + QStringLiteral("/analysis.json")));
    // Nothing half-written is left where the next run would see it.
    const QStringList hidden = QDir(output + QStringLiteral("/thumbnails"))
                                   .entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
    QVERIFY2(hidden.isEmpty(), qPrintable(hidden.join(u',')));
}

void HelperRunnerTest::secondRunKeepsDecisionsAndDecodesNothing()
{
    const QDateTime start(QDate(2024, 7, 1), QTime(8, 0), Qt::UTC);
    // Five 640x480 JPEGs 30 s apart, plus a HEIC, a CR3 and broken.jpg: eight files, seven of them
    // decodable.
    for (int i = 0; i < 5; ++i)
        QVERIFY(m_folder->write(QStringLiteral("p%1.jpg").arg(i),
                                jpegTakenAt(start.addSecs(i * 30), 640, 480, i)));
    QVERIFY(m_folder->copyTestData(QStringLiteral("heic/heic.heic")));
    QVERIFY(m_folder->copyTestData(QStringLiteral("raw/Canon-R6-pruned.CR3")));
    QVERIFY(m_folder->write(QStringLiteral("broken.jpg"), "broken"));
    const auto first = startRun(*m_runner, m_folder->photos());
    QTRY_VERIFY_WITH_TIMEOUT(first->outcome.has_value(), helperRunLimitMs);
    QVERIFY(first->outcome->ok());
    // broken.jpg is not a JPEG at all: its header keeps it from being read.
    QVERIFY(first->progress.last().message.contains(QLatin1String(" 7 decoded, 0 from the cache")));

    const QString output = outputOf(m_folder->photos());
    const QString statePath = output + QStringLiteral("/review-state.json");
    const QString p2 = m_folder->photos() + QStringLiteral("/p2.jpg");
    // A hand-written state that rates p2 at 4 and picks it, with an extra key; the second run must
    // leave these bytes and the file's time untouched.
    const QByteArray state =
        QStringLiteral(
            R"({"photos": {"%1": {"decision": {"rating": 4, "picked": true}}}, "mine": 1})")
            .arg(p2)
            .toUtf8();
    QVERIFY(writeTestFile(statePath, state));
    const QDateTime stateTime = QFileInfo(statePath).lastModified();
    const auto thumbnails = modificationTimes(output + QStringLiteral("/thumbnails"));
    const auto derivatives = modificationTimes(output + QStringLiteral("/derivatives"));
    // The count of derivatives is fixed here so the later comparison cannot pass on two empty
    // hashes.
    QCOMPARE(derivatives.size(), 2);
    QTest::qWait(20); // a rewritten file would show a later time

    const auto second = startRun(*m_runner, m_folder->photos());
    QTRY_VERIFY_WITH_TIMEOUT(second->outcome.has_value(), helperRunLimitMs);
    QVERIFY(second->outcome->ok());
    // Every decodable photo now comes from the cache, none is decoded again.
    QVERIFY2(
        second->progress.last().message.contains(QLatin1String(" 0 decoded, 7 from the cache")),
        qPrintable(second->progress.last().message));
    QFile file(statePath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), state);
    QCOMPARE(QFileInfo(statePath).lastModified(), stateTime);
    // Equal names and times show that no thumbnail or derivative was rewritten or added.
    QCOMPARE(modificationTimes(output + QStringLiteral("/thumbnails")), thumbnails);
    QCOMPARE(modificationTimes(output + QStringLiteral("/derivatives")), derivatives);
    // The second run lists the cached facts of every photo without reading it.
    QSet<QString> withSize;
    for (const AnalysisHelperInventoryBatch &batch : std::as_const(second->inventory)) {
        for (const AnalysisPhoto &photo : batch.photos) {
            if (photo.width)
                withSize.insert(photo.filename);
        }
    }
    QCOMPARE(withSize.size(), 7);

    Result<AnalysisDocument> document =
        AnalysisDocumentLoader::load(second->outcome->value().analysisURL);
    QVERIFY(document);
    bool found = false;
    for (const AnalysisGroup &group : document.value().groups) {
        for (const AnalysisPhoto &photo : group.photos) {
            if (photo.path == p2) {
                found = true;
                // The decision read from review-state.json reaches the analysis document as rating
                // 4 and pick set.
                QVERIFY(photo.decision && photo.decision->rating == 4 && photo.decision->pick);
            }
        }
    }
    QVERIFY(found);
}

// A GUI-less application: the QTRY macros process events while they wait, and the runner's
// callbacks arrive during those waits.
QTEST_GUILESS_MAIN(HelperRunnerTest)
#include "tst_helperrunner.moc"
