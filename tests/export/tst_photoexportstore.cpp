/*
 * Exercises PhotoExportStore through Qt Test: how the export rule is read from and written to
 * settings, how configure, present, dismiss and reset move the destination, the sheet, the result
 * banner and the error messages, and how copies, AirDrop sends, revealing and clipboard copying
 * behave. Each test gets its own settings file through init and cleanup. Copies run on real files
 * written into per-test subfolders of one temporary folder. The tests wait for copies with QTRY
 * macros because a copy is still running when copy returns. Fakes answer the folder picker and the
 * sender, and RecordingObservability collects the started, completed and failed events.
 */
#include "export/PhotoAirDropSending.h"
#include "export/PhotoCopyExporter.h"
#include "export/PhotoExportDestinationChoosing.h"
#include "export/PhotoExportStore.h"
#include "platform/SettingsStore.h"
#include "support/RecordingObservability.h"
#include "support/ReviewBuilders.h"
#include "support/TestFiles.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// A single photo whose file is never written. It is used only where the photo list must not be
// empty and no copy reads the file.
QList<AnalysisPhoto> onePhoto()
{
    return {photo(QStringLiteral("/p/Shoot/a.jpg"))};
}

// Lets a QString data column express an absent optional: "-" becomes nullopt and any other text,
// including "", stays a value. That keeps an empty path distinct from no path in the
// defaultDestination rows.
std::optional<QString> optionalText(const QString &text)
{
    return text == QLatin1String("-") ? std::nullopt : std::optional<QString>(text);
}

// Answers the folder question with a fixed folder and remembers where it began.
class FakeChooser final : public PhotoExportDestinationChoosing
{
public:
    // Records each start folder in call order before answering. An empty answer stands for a
    // picker closed without a choice.
    std::optional<QString> chooseDestination(const std::optional<QString> &initialURL) override
    {
        asked.append(initialURL);
        return answer;
    }
    std::optional<QString> answer;
    QList<std::optional<QString>> asked;
};

// Answers every send at once with a set outcome.
class FakeSender final : public PhotoAirDropSending
{
public:
    // Calls done before returning, so the store sees the outcome synchronously. Each call appends
    // its photo count to sent, and the folder argument is ignored.
    void send(const QList<AnalysisPhoto> &photos, const QString &, Completion done) override
    {
        sent.append(photos.size());
        done(outcome);
    }
    // Defaults to a successful send; sendViaAirDrop swaps in cancelled or an unavailable error per
    // row.
    Result<Outcome> outcome = Outcome::sent;
    QList<qsizetype> sent;
};

// Photos a.jpg, b.jpg, c.jpg in `root`; `missing` names one left out on disk.
QList<AnalysisPhoto> photosIn(const QString &root, const QString &missing = {})
{
    QList<AnalysisPhoto> photos;
    // Each file's content is its own name, so the three copies differ on disk.
    for (const QString name : {"a.jpg", "b.jpg", "c.jpg"}) {
        AnalysisPhoto photo;
        photo.path = root + u'/' + name;
        photo.filename = name;
        // The missing photo still gets a path and stays in the list, so a copy reaches it in
        // order, after a.jpg, and fails there.
        if (name != missing)
            writeTestFile(photo.path, name.toUtf8());
        photos.append(photo);
    }
    return photos;
}

} // namespace

class TestPhotoExportStore : public QObject
{
    Q_OBJECT

private:
    // One temporary folder for the whole run. Tests that write photos each use their own subfolder
    // name so their files and destinations never collide.
    QTemporaryDir m_dir;
    std::unique_ptr<SettingsStore::ScopedOverride> m_store;

private Q_SLOTS:
    void init()
    {
        // Deletes the previous test's settings before the override opens the file, so a rule
        // stored by one test cannot change the default seen by the next.
        QFile::remove(m_dir.filePath("settings.ini"));
        m_store = std::make_unique<SettingsStore::ScopedOverride>(m_dir.filePath("settings.ini"));
    }
    // Ends the override after each test; init makes a new one for the next.
    void cleanup() { m_store.reset(); }

    void rememberedRule_data();
    void rememberedRule();
    void settingTheRuleAlwaysStoresIt();
    void defaultDestination_data();
    void defaultDestination();
    void configureStartsAFreshExport();
    void configurePreservesAnActiveExport_data();
    void configurePreservesAnActiveExport();
    void resetKeepsOnlyTheRule();
    void pickerStartFolder_data();
    void pickerStartFolder();
    void presentKeepsAChosenFolderAndTheResult();
    void copySucceeds();
    void copyFailingAtTheSecondPhoto();
    void copyIgnored_data();
    void copyIgnored();
    void staleCopyStillSaysHowItEnded_data();
    void staleCopyStillSaysHowItEnded();
    void copyFailureShowsInTheOpenSheet_data();
    void copyFailureShowsInTheOpenSheet();
    void nothingIsExportedWithoutTheSessionsOwnFolder_data();
    void nothingIsExportedWithoutTheSessionsOwnFolder();
    void sendViaAirDrop_data();
    void sendViaAirDrop();
    void revealAndCopyPathFollowTheLastCopy();
};

// Only exact rule names are accepted: an absent, empty, unknown or differently cased value all
// fall back to picks.
void TestPhotoExportStore::rememberedRule_data()
{
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<PhotoExportRule>("rule");
    QTest::newRow("absent") << QVariant() << PhotoExportRule::picks;
    QTest::newRow("empty") << QVariant(QString()) << PhotoExportRule::picks;
    QTest::newRow("unknown word") << QVariant(QStringLiteral("best")) << PhotoExportRule::picks;
    QTest::newRow("other letter case")
        << QVariant(QStringLiteral("RatingFourPlus")) << PhotoExportRule::picks;
    QTest::newRow("picks + 4 stars") << QVariant(QStringLiteral("picksAndRatingFourPlus"))
                                     << PhotoExportRule::picksAndRatingFourPlus;
    QTest::newRow("3 stars") << QVariant(QStringLiteral("ratingThreePlus"))
                             << PhotoExportRule::ratingThreePlus;
}

void TestPhotoExportStore::rememberedRule()
{
    QFETCH(QVariant, stored);
    QFETCH(PhotoExportRule, rule);
    // An invalid QVariant is the "absent" row, so nothing is written and the store sees no key at
    // all.
    if (stored.isValid())
        SettingsStore::open()->setValue(QStringLiteral("photoExportRule"), stored);

    PhotoExportStore store;
    QCOMPARE(store.selectedRule(), rule);
    // Reading the setting never writes it.
    QCOMPARE(SettingsStore::open()->value(QStringLiteral("photoExportRule")), stored);
}

// Storing the rule the store already reports writes the setting anyway but emits no change signal;
// storing a new rule emits once and persists.
void TestPhotoExportStore::settingTheRuleAlwaysStoresIt()
{
    PhotoExportStore store;
    QSignalSpy changed(&store, &PhotoExportStore::selectedRuleChanged);

    store.setSelectedRule(PhotoExportRule::picks);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(SettingsStore::open()->value(QStringLiteral("photoExportRule")).toString(),
             QStringLiteral("picks"));

    store.setSelectedRule(PhotoExportRule::ratingFourPlus);
    QCOMPARE(changed.count(), 1);
    // A second store constructed here reads the rule back from settings, proving it was persisted
    // rather than held in the first store.
    QCOMPARE(PhotoExportStore().selectedRule(), PhotoExportRule::ratingFourPlus);
}

void TestPhotoExportStore::defaultDestination_data()
{
    QTest::addColumn<QString>("sourceRoot"); // "-" for none
    QTest::addColumn<QString>("reviewState");
    QTest::addColumn<QString>("expected");

    QTest::newRow("beside the photo folder") << "/p/Shoot"
                                             << "/x/out/review-state.json"
                                             << "/p/Shoot_bv_selected";
    QTest::newRow("trailing separator") << "/p/Shoot/"
                                        << "-"
                                        << "/p/Shoot_bv_selected";
    QTest::newRow("beside the output folder") << "-"
                                              << "/x/out/review-state.json"
                                              << "/x/out_bv_selected";
    QTest::newRow("empty photo folder path") << ""
                                             << "/x/out/review-state.json"
                                             << "/x/out_bv_selected";
    // With neither a photo folder nor a review-state file, no destination can be derived and the
    // result is absent.
    QTest::newRow("neither") << "-"
                             << "-"
                             << "-";
    // An empty photo folder path counts as none, so with no review-state file there is still no
    // destination.
    QTest::newRow("empty photo folder only") << ""
                                             << "-"
                                             << "-";
    QTest::newRow("file system root") << "/"
                                      << "-"
                                      << "/Photos_bv_selected";
    QTest::newRow("relative") << "Shoot"
                              << "-" << QDir::current().absoluteFilePath("Shoot_bv_selected");
}

void TestPhotoExportStore::defaultDestination()
{
    QFETCH(QString, sourceRoot);
    QFETCH(QString, reviewState);
    QFETCH(QString, expected);
    QCOMPARE(PhotoCopyExporter::defaultDestinationURL(optionalText(sourceRoot),
                                                      optionalText(reviewState)),
             optionalText(expected));
}

// With false as the third argument, configure drops the sheet, the banner, the AirDrop error, the
// progress and the last export folder, and recomputes the destination from the new photo folder.
// The remembered rule survives, and only values that really changed emit signals.
void TestPhotoExportStore::configureStartsAFreshExport()
{
    PhotoExportStore store;
    store.setSelectedRule(PhotoExportRule::ratingThreePlus);
    store.configure(QStringLiteral("/p/Old"), std::nullopt, false);
    store.setPresented(true);
    store.setAirDropErrorMessage(QStringLiteral("No device"));
    store.setCompletion(PhotoCopyExportResult{QStringLiteral("/p/Old_bv_selected"), 3, 1, 0});

    QSignalSpy destination(&store, &PhotoExportStore::destinationURLChanged);
    QSignalSpy presented(&store, &PhotoExportStore::isPresentedChanged);
    QSignalSpy completion(&store, &PhotoExportStore::completionChanged);
    QSignalSpy exporting(&store, &PhotoExportStore::isExportingChanged);
    QSignalSpy rule(&store, &PhotoExportStore::selectedRuleChanged);

    store.configure(QStringLiteral("/p/New"), QStringLiteral("/s/out/review-state.json"), false);
    QCOMPARE(store.destinationURL(), QStringLiteral("/p/New_bv_selected"));
    QVERIFY(!store.isPresented());
    QCOMPARE(store.completion(), std::nullopt);
    QCOMPARE(store.airDropErrorMessage(), std::nullopt);
    QCOMPARE(store.progress(), std::nullopt);
    QCOMPARE(store.lastExportURL(), std::nullopt);
    QCOMPARE(store.selectedRule(), PhotoExportRule::ratingThreePlus);
    QCOMPARE(destination.count(), 1);
    QCOMPARE(presented.count(), 1);
    QCOMPARE(completion.count(), 1);
    // Unchanged values notify nobody.
    QCOMPARE(exporting.count(), 0);
    QCOMPARE(rule.count(), 0);

    // The same photo folder yields the same destination even without a review-state file, so no
    // second destinationURLChanged fires.
    store.configure(QStringLiteral("/p/New"), std::nullopt, false);
    QCOMPARE(destination.count(), 1);
}

// With true as the third argument, configure keeps the current export while the sheet is open or a
// banner is shown. An open sheet without a destination gets one from the new photo folder. With
// nothing active it behaves like a fresh export.
void TestPhotoExportStore::configurePreservesAnActiveExport_data()
{
    QTest::addColumn<bool>("presented");
    QTest::addColumn<bool>("completed");
    QTest::addColumn<bool>("hadDestination");
    QTest::addColumn<QString>("destination");
    QTest::addColumn<bool>("preserved");

    QTest::newRow("sheet open keeps its folder")
        << true << false << true << "/p/Old_bv_selected" << true;
    QTest::newRow("sheet open fills a missing folder")
        << true << false << false << "/p/Run_bv_selected" << true;
    QTest::newRow("banner shown") << false << true << true << "/p/Old_bv_selected" << true;
    QTest::newRow("nothing active: fresh export")
        << false << false << true << "/p/Run_bv_selected" << false;
}

void TestPhotoExportStore::configurePreservesAnActiveExport()
{
    QFETCH(bool, presented);
    QFETCH(bool, completed);
    QFETCH(bool, hadDestination);
    QFETCH(QString, destination);
    QFETCH(bool, preserved);

    PhotoExportStore store;
    // Without this first configure the store has no destination, which is what the "fills a
    // missing folder" row needs.
    if (hadDestination)
        store.configure(QStringLiteral("/p/Old"), std::nullopt, false);
    store.setPresented(presented);
    const PhotoCopyExportResult result{QStringLiteral("/done"), 2, 0, 0};
    if (completed)
        store.setCompletion(result);
    store.setSelectedRule(PhotoExportRule::ratingFourPlus);

    // A photo folder is given, so a fresh destination comes from /p/Run and the review-state path
    // plays no part.
    store.configure(QStringLiteral("/p/Run"), QStringLiteral("/s/review-state.json"), true);
    QCOMPARE(store.destinationURL(), destination);
    // The sheet and the banner survive only in preserved rows, and only if they were set before.
    QCOMPARE(store.isPresented(), preserved && presented);
    QCOMPARE(store.completion(), preserved && completed ? std::optional(result) : std::nullopt);
    QCOMPARE(store.selectedRule(), PhotoExportRule::ratingFourPlus);
}

// reset clears the destination, the sheet, the export flag and the banner, but the selected rule,
// which is also kept in settings, remains.
void TestPhotoExportStore::resetKeepsOnlyTheRule()
{
    PhotoExportStore store;
    store.setSelectedRule(PhotoExportRule::picksAndRatingThreePlus);
    store.configure(QStringLiteral("/p/Shoot"), std::nullopt, false);
    store.setPresented(true);
    store.setCompletion(PhotoCopyExportResult{QStringLiteral("/done"), 1, 0, 0});

    store.reset();
    QCOMPARE(store.destinationURL(), std::nullopt);
    QVERIFY(!store.isPresented());
    QVERIFY(!store.isExporting());
    QCOMPARE(store.completion(), std::nullopt);
    QCOMPARE(store.selectedRule(), PhotoExportRule::picksAndRatingThreePlus);
}

// initialDirectory returns an existing folder as it is. For a folder not yet made or for a file it
// returns the parent. For a path whose parent does not exist it only drops the last component
// without checking the disk.
void TestPhotoExportStore::pickerStartFolder_data()
{
    QTest::addColumn<QString>("initial"); // "-": none; "DIR" is a folder that exists
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << "-"
                          << "-";
    QTest::newRow("default destination not made yet") << "DIR/Shoot_bv_selected"
                                                      << "DIR";
    QTest::newRow("existing folder") << "DIR"
                                     << "DIR";
    QTest::newRow("a file") << "DIR/settings.ini"
                            << "DIR";
    QTest::newRow("missing parent, unchecked") << "/nowhere/at/all"
                                               << "/nowhere/at";
}

void TestPhotoExportStore::pickerStartFolder()
{
    QFETCH(QString, initial);
    QFETCH(QString, expected);
    const QString dir = m_dir.path();
    // Writes a real file so the "a file" row names something that exists and is not a folder. DIR
    // is then replaced by the temporary path in both columns.
    writeTestFile(m_dir.filePath("settings.ini"));
    QCOMPARE(PhotoExportDestinationChoosing::initialDirectory(
                 optionalText(QString(initial).replace("DIR", dir))),
             optionalText(QString(expected).replace("DIR", dir)));
}

// Presenting with no photos does nothing. After a choice and a dismiss, a second present keeps the
// chosen folder instead of recomputing the default, and the earlier banner stays.
void TestPhotoExportStore::presentKeepsAChosenFolderAndTheResult()
{
    auto chooser = std::make_shared<FakeChooser>();
    chooser->answer = QStringLiteral("/chosen");
    PhotoExportStore store(chooser);
    QSignalSpy presented(&store, &PhotoExportStore::isPresentedChanged);

    // An empty photo list neither opens the sheet nor derives a destination.
    store.present({}, QStringLiteral("/p/Shoot"), std::nullopt);
    QCOMPARE(presented.count(), 0);
    QCOMPARE(store.destinationURL(), std::nullopt);

    const PhotoCopyExportResult result{QStringLiteral("/earlier"), 2, 0, 0};
    store.setCompletion(result);
    store.present(onePhoto(), QStringLiteral("/p/Shoot"), std::nullopt);
    QVERIFY(store.isPresented());
    QCOMPARE(store.destinationURL(), QStringLiteral("/p/Shoot_bv_selected"));

    // The picker starts from the current destination, and its answer /chosen becomes the
    // destination, as the second present shows.
    store.chooseDestination();
    QCOMPARE(chooser->asked, (QList<std::optional<QString>>{"/p/Shoot_bv_selected"}));
    store.setAirDropErrorMessage(QStringLiteral("no device"));
    // Dismissing also clears the AirDrop error, so a reopened sheet starts without it.
    store.dismiss();
    QVERIFY(!store.isPresented());
    QCOMPARE(store.airDropErrorMessage(), std::nullopt);

    store.present(onePhoto(), QStringLiteral("/p/Shoot"), std::nullopt);
    QCOMPARE(store.destinationURL(), QStringLiteral("/chosen"));
    // The banner's result stays until the next copy starts.
    QCOMPARE(store.completion(), result);

    // With no answer the picker counts as closed, and the destination stays /chosen.
    chooser->answer.reset();
    store.chooseDestination();
    QCOMPARE(store.destinationURL(), QStringLiteral("/chosen"));
}

void TestPhotoExportStore::copySucceeds()
{
    const QString root = m_dir.filePath("copySucceeds/Shoot");
    const QList<AnalysisPhoto> photos = photosIn(root);
    RecordingObservability observability;
    // No chooser and no sender are needed for copying; only the event recorder is injected.
    PhotoExportStore store(nullptr, nullptr, &observability);
    store.configure(root, std::nullopt, false);
    store.setCompletion(PhotoCopyExportResult{QStringLiteral("/earlier"), 1, 0, 0});
    store.present(photos, root, std::nullopt);
    QSignalSpy progress(&store, &PhotoExportStore::progressChanged);
    int failures = 0;

    // Starting a copy clears the earlier banner at once and marks the store as exporting before
    // any file is copied.
    store.copy(photos, [&](ErrorPtr) { ++failures; });
    QVERIFY(store.isExporting());
    QCOMPARE(store.completion(), std::nullopt);
    // Progress starts at nothing done, with 3 matching the three photos to copy.
    QCOMPARE(store.progress(), (PhotoCopyExportProgress{0, 0, 0, 3, std::nullopt}));
    // Dismissing while a copy runs is ignored: the sheet stays open until the copy ends.
    store.dismiss();
    QVERIFY(store.isPresented());

    // isCopyRunning, not isExporting, tells whether the background copy has finished; the QTRY
    // loop runs events until it has.
    QTRY_VERIFY(!store.isCopyRunning());
    const QString destination = root + QStringLiteral("_bv_selected");
    QCOMPARE(store.completion(), (PhotoCopyExportResult{destination, 3, 0, 0}));
    QCOMPARE(store.lastExportURL(), destination);
    QVERIFY(!store.isExporting());
    QVERIFY(!store.isPresented());
    QCOMPARE(store.progress(), std::nullopt);
    QCOMPARE(failures, 0);
    // 0 of 3, one per photo, then cleared.
    QCOMPARE(progress.count(), 5);
    QCOMPARE(observability.eventNames(), QStringList({"export.started", "export.completed"}));
    // The photos really land in the sibling folder derived from the photo folder.
    QVERIFY(QFileInfo::exists(destination + "/c.jpg"));
}

void TestPhotoExportStore::copyFailingAtTheSecondPhoto()
{
    const QString root = m_dir.filePath("copyFailing/Shoot");
    // b.jpg is not on disk, so the copy fails at the second photo after a.jpg was copied.
    const QList<AnalysisPhoto> photos = photosIn(root, QStringLiteral("b.jpg"));
    RecordingObservability observability;
    PhotoExportStore store(nullptr, nullptr, &observability);
    store.configure(root, std::nullopt, false);
    store.present(photos, root, std::nullopt);
    QList<ErrorPtr> failures;

    store.copy(photos, [&](ErrorPtr error) { failures.append(error); });
    QTRY_COMPARE(failures.size(), 1);
    QCOMPARE(failures.first()->localizedDescription(),
             "Source photo does not exist: " + root + "/b.jpg");
    // After a failure the sheet stays open and no banner or last export folder is set, unlike a
    // success.
    QVERIFY(store.isPresented());
    QVERIFY(!store.isExporting());
    QVERIFY(!store.isCopyRunning());
    QCOMPARE(store.progress(), std::nullopt);
    QCOMPARE(store.completion(), std::nullopt);
    QCOMPARE(store.lastExportURL(), std::nullopt);
    QCOMPARE(observability.eventNames(), QStringList({"export.started", "export.failed"}));
    // a.jpg copied before the failure stays in the destination; the failure does not remove it.
    QVERIFY(QFileInfo::exists(root + "_bv_selected/a.jpg"));
}

void TestPhotoExportStore::copyIgnored_data()
{
    QTest::addColumn<QString>("why");
    QTest::newRow("no destination") << "no destination";
    QTest::newRow("no photos") << "no photos";
    QTest::newRow("a copy runs") << "running";
}

// A copy is ignored when there is no destination, when the list is empty, or while another copy
// runs. It records no events and emits no progress.
void TestPhotoExportStore::copyIgnored()
{
    QFETCH(QString, why);
    const QString root = m_dir.filePath("copyIgnored-" + why + "/Shoot");
    const QList<AnalysisPhoto> photos = photosIn(root);
    RecordingObservability observability;
    PhotoExportStore store(nullptr, nullptr, &observability);
    if (why != "no destination")
        store.configure(root, std::nullopt, false);
    // The first copy in the "running" row already records its start, which is why the event count
    // is taken only after it.
    if (why == "running")
        store.copy(photos, {});
    const qsizetype eventsBefore = observability.events.size();
    QSignalSpy progress(&store, &PhotoExportStore::progressChanged);

    store.copy(why == "no photos" ? QList<AnalysisPhoto>() : photos, {});
    QCOMPARE(observability.events.size(), eventsBefore);
    QCOMPARE(progress.count(), 0);
    // Only the "running" row is still exporting, from its first copy, not the ignored second one.
    QCOMPARE(store.isExporting(), why == "running");
    // In the running row this waits for the first copy to end; in the others no copy was started
    // and it holds at once.
    QTRY_VERIFY(!store.isCopyRunning());
}

void TestPhotoExportStore::staleCopyStillSaysHowItEnded_data()
{
    QTest::addColumn<bool>("fails");
    QTest::addColumn<bool>("byReset"); // else by configure without preservation
    QTest::newRow("success, then reset") << false << true;
    QTest::newRow("failure, then reset") << true << true;
    QTest::newRow("success, then a new review-state file") << false << false;
    QTest::newRow("failure, then a new review-state file") << true << false;
}

// A copy that outlived its session ends as any copy does, with its banner or
// its failure, and leaves the new session's sheet alone.
void TestPhotoExportStore::staleCopyStillSaysHowItEnded()
{
    QFETCH(bool, fails);
    QFETCH(bool, byReset);
    const QString root =
        m_dir.filePath(QStringLiteral("stale-%1-%2/Shoot").arg(fails).arg(byReset));
    const QList<AnalysisPhoto> photos = photosIn(root, fails ? "b.jpg" : QString());
    RecordingObservability observability;
    PhotoExportStore store(nullptr, nullptr, &observability);
    store.configure(root, std::nullopt, false);
    store.present(photos, root, std::nullopt);
    int failures = 0;
    store.copy(photos, [&](ErrorPtr) { ++failures; });

    // Either path ends the session that started the copy: reset followed by configure, or
    // configure alone with a different review-state file and no preservation.
    if (byReset)
        store.reset();
    store.configure(root, root + "/.tessaro/new/review-state.json", false);
    // The new session is not exporting, yet the old copy still runs, and the copy started below
    // must be ignored: only one start is recorded.
    QVERIFY(!store.isExporting());
    // The earlier session's copy still runs: no second copy may start beside it.
    QVERIFY(store.isCopyRunning());
    store.present(photos, root, std::nullopt);
    store.copy(photos, [&](ErrorPtr) { ++failures; });
    QCOMPARE(observability.eventNames(), QStringList({"export.started"}));

    QTRY_VERIFY(!store.isCopyRunning());
    const QString destination = root + "_bv_selected";
    // The old copy still reports its outcome: one failure, or a banner and last export folder on
    // success.
    QCOMPARE(failures, fails ? 1 : 0);
    QCOMPARE(store.completion().has_value(), !fails);
    QCOMPARE(store.lastExportURL(), fails ? std::nullopt : std::optional<QString>(destination));
    QCOMPARE(store.progress(), std::nullopt);
    // The new session's sheet stays open because it did not start the finished copy, and for the
    // same reason it shows no copy error.
    QVERIFY(store.isPresented());
    QVERIFY(!store.isExporting());
    // The new session's sheet did not start that copy.
    QCOMPARE(store.copyErrorMessage(), std::nullopt);

    // Once it has ended, the new session copies as usual.
    store.copy(photos.mid(0, 1), [&](ErrorPtr) { ++failures; });
    // With the old copy finished, a copy from the new session starts normally.
    QVERIFY(store.isExporting());
    QTRY_VERIFY(!store.isCopyRunning());
    // In every row a.jpg was already copied by the earlier copy, and the result counts that one
    // photo as skipped.
    QCOMPARE(store.completion()->skippedCount, 1);
    QVERIFY(!store.isPresented());
}

// Only a completed send closes the sheet. A cancelled device choice shows nothing and records
// nothing. An unavailable sender, or no sender at all, shows the same message and records a start
// and a failure. An analysis that names another folder is refused before the sender is called.
void TestPhotoExportStore::sendViaAirDrop_data()
{
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<QString>("message"); // "-": none
    QTest::addColumn<QStringList>("events");
    QTest::newRow("sent") << "sent" << true << "-"
                          << QStringList({"export.started", "export.completed"});
    // Nothing started, so nothing is recorded: no start without an end.
    QTest::newRow("device choice closed") << "cancelled" << false << "-" << QStringList();
    QTest::newRow("unavailable") << "unavailable" << false
                                 << "KDE Connect is not available on this computer right now."
                                 << QStringList({"export.started", "export.failed"});
    QTest::newRow("no sender") << "none" << false
                               << "KDE Connect is not available on this computer right now."
                               << QStringList({"export.started", "export.failed"});
    QTest::newRow("the analysis names another folder")
        << "refused" << false
        << "This analysis names /p as its photo folder, but it belongs to another folder, so "
           "nothing was exported."
        << QStringList();
}

void TestPhotoExportStore::sendViaAirDrop()
{
    QFETCH(QString, outcome);
    QFETCH(bool, closes);
    QFETCH(QString, message);
    QFETCH(QStringList, events);
    auto sender = std::make_shared<FakeSender>();
    if (outcome == "cancelled")
        sender->outcome = PhotoAirDropSending::Outcome::cancelled;
    else if (outcome == "unavailable")
        sender->outcome = PhotoAirDropSenderError::unavailable();
    RecordingObservability observability;
    // The "none" row hands the store no sender, so the store itself must report that sending is
    // unavailable.
    PhotoExportStore store(nullptr, outcome == "none" ? nullptr : sender, &observability);
    // In the refused row the analysis names /p, which is not the session's own folder /p/Shoot, so
    // the send is refused.
    store.configure(QStringLiteral("/p/Shoot"), std::nullopt, false,
                    outcome == "refused" ? std::optional<QString>("/p") : std::nullopt);
    store.present(onePhoto(), QStringLiteral("/p/Shoot"), std::nullopt);
    // A message left from before must be replaced: the sent and cancelled rows expect none
    // afterwards.
    store.setAirDropErrorMessage(QStringLiteral("earlier"));

    // An empty list is ignored before anything is recorded.
    store.sendViaAirDrop({});
    QVERIFY(observability.events.isEmpty());

    store.sendViaAirDrop(onePhoto());
    QCOMPARE(store.isPresented(), !closes);
    QCOMPARE(store.airDropErrorMessage(), optionalText(message));
    QCOMPARE(observability.eventNames(), events);
    // The fake counts a call only when the store was given it and did not refuse the send.
    QCOMPARE(sender->sent.size(), outcome == "refused" || outcome == "none" ? 0 : 1);
}

// Shown where the user looks: in the sheet while it is open, and always in
// the window's bar, which the sheet covers until it closes.
void TestPhotoExportStore::copyFailureShowsInTheOpenSheet_data()
{
    QTest::addColumn<bool>("sheetOpen");
    QTest::newRow("sheet open") << true;
    QTest::newRow("sheet closed by the window") << false;
}

// The failure callback always fires, but copyErrorMessage is set only when the sheet is still open
// as the failure arrives. Dismissing clears it.
void TestPhotoExportStore::copyFailureShowsInTheOpenSheet()
{
    QFETCH(bool, sheetOpen);
    const QString root = m_dir.filePath(QStringLiteral("failureShown-%1/Shoot").arg(sheetOpen));
    const QList<AnalysisPhoto> photos = photosIn(root, "b.jpg");
    PhotoExportStore store;
    store.configure(root, std::nullopt, false);
    store.present(photos, root, std::nullopt);
    QStringList failures;
    store.copy(photos, [&](ErrorPtr error) { failures.append(error->localizedDescription()); });
    // The sheet closes after the copy started but before its failure arrives.
    if (!sheetOpen)
        store.setPresented(false);
    QTRY_COMPARE(failures.size(), 1);
    const QString message = "Source photo does not exist: " + root + "/b.jpg";
    QCOMPARE(failures.first(), message);
    QCOMPARE(store.copyErrorMessage(), sheetOpen ? std::optional<QString>(message) : std::nullopt);
    store.dismiss();
    QCOMPARE(store.copyErrorMessage(), std::nullopt);
}

// What may be exported comes from the session, never from the document: a
// session whose analysis names another folder, or none that can be told,
// copies nothing, starts nothing and says why.
void TestPhotoExportStore::nothingIsExportedWithoutTheSessionsOwnFolder_data()
{
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QString>("message");
    QTest::newRow("the analysis names a wider folder")
        << true
        << "This analysis names <root> as its photo folder, but it belongs to another folder, so "
           "nothing was exported.";
    QTest::newRow("no folder can be told")
        << false
        << "Brinvale cannot tell which photo folder this analysis belongs to, so nothing was "
           "exported.";
}

void TestPhotoExportStore::nothingIsExportedWithoutTheSessionsOwnFolder()
{
    QFETCH(bool, refused);
    QFETCH(QString, message);
    const QString base = m_dir.filePath(QStringLiteral("refused-%1").arg(refused));
    const QList<AnalysisPhoto> photos = photosIn(base + "/Shoot");
    RecordingObservability observability;
    PhotoExportStore store(nullptr, nullptr, &observability);
    const QString state = base + "/Shoot/.tessaro/review-state.json";
    // The refused row names the parent of Shoot as the analysis folder. The other gives none, so
    // the store cannot tell which folder the session belongs to.
    if (refused)
        store.configure(std::nullopt, state, false, base);
    else
        store.configure(std::nullopt, state, false);
    // The window hands over the root the document names; it widens nothing.
    store.present(photos, base, std::nullopt);
    QStringList failures;
    // The refusal is checked without waiting, so the callback and copyErrorMessage are set before
    // copy returns and no copy ever starts.
    store.copy(photos, [&](ErrorPtr error) { failures.append(error->localizedDescription()); });
    message.replace("<root>", base);
    QCOMPARE(failures, QStringList{message});
    QCOMPARE(store.copyErrorMessage(), message);
    QVERIFY(!store.isExporting());
    QVERIFY(!store.isCopyRunning());
    QVERIFY(observability.events.isEmpty());
    // The destination was derived from the review-state file's folder, so it has a value; it must
    // not have been created.
    QVERIFY(!QFileInfo::exists(*store.destinationURL()));
}

// Revealing and copying the path follow the last finished copy, not the banner, and do nothing
// before a copy or after reset.
void TestPhotoExportStore::revealAndCopyPathFollowTheLastCopy()
{
    const QString root = m_dir.filePath("reveal/Shoot");
    const QList<AnalysisPhoto> photos = photosIn(root);
    PhotoExportStore store;
    QStringList opened;
    // Records the folders the store asks to open, so the test can check them.
    store.setFolderOpener([&](const QString &folder) { opened.append(folder); });
    store.revealExportDestination();
    QVERIFY(opened.isEmpty());

    store.configure(root, std::nullopt, false);
    store.copy(photos, {});
    QTRY_VERIFY(store.completion().has_value());
    // Clearing the banner shows that reveal and path copying use the last export folder, not the
    // completion.
    store.setCompletion(std::nullopt);
    store.revealExportDestination();
    QCOMPARE(opened, QStringList({root + "_bv_selected"}));
    store.copyExportDestinationPath();
    QCOMPARE(QGuiApplication::clipboard()->text(), root + "_bv_selected");

    store.reset();
    // The clipboard is seeded so that an untouched value proves copyExportDestinationPath wrote
    // nothing after reset.
    QGuiApplication::clipboard()->setText(QStringLiteral("untouched"));
    store.copyExportDestinationPath();
    store.revealExportDestination();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("untouched"));
    QCOMPARE(opened.size(), 1);
}

QTEST_MAIN(TestPhotoExportStore)
#include "tst_photoexportstore.moc"
