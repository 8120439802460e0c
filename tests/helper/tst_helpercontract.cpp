/*
 * Runs the helper on scratch photo folders and checks what it writes against the application code
 * that reads it: the change detector, the filmstrip and preview-stage marking of the recommended
 * photo, and the inventory and progress lines a run emits. Each test builds a HelperTestFolder,
 * fills it with the three-photo shoot from writeShoot and odd entries from addExtra, and runs the
 * helper once or twice. It then loads analysis.json through loadAnalysis or picks the run's event
 * lines by type. The two tests that may add entries Qt cannot name remove the photo folder
 * themselves with removeTree, through a scope guard, so cleanup also happens when a check returns
 * early.
 */
#include "HelperTestFolder.h"
#include "ImagingFixtures.h"

#include "analysis/AnalysisDocumentLoader.h"
#include "analysis/AnalysisModels.h"
#include "analysis/WorkspaceState.h"
#include "imaging/ImageCache.h"
#include "review/FilmstripModel.h"
#include "review/PreviewStagePresentation.h"
#include "storage/SourceFolderChangeDetector.h"
#include "support/TestFiles.h"
#include "support/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <cstdio>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A fixed UTC start, so capture times, and with them the capture order the tests expect, do not
// depend on the machine's clock or time zone.
const QDateTime shootStart(QDate(2024, 6, 1), QTime(9, 0, 0), Qt::UTC);

// What the application makes of the analysis the helper wrote last.
std::optional<AnalysisDocument> loadAnalysis(const HelperTestFolder &folder)
{
    // Goes through the application's own loader, so a document the application would reject yields
    // nullopt here and fails the caller's QVERIFY.
    Result<AnalysisDocument> loaded =
        AnalysisDocumentLoader::load(folder.output() + QStringLiteral("/analysis.json"));
    if (!loaded)
        return std::nullopt;
    return loaded.takeValue();
}

// Flattens the document into one list: grouped photos group by group in document order, then the
// ungrouped photos last.
QList<AnalysisPhoto> allPhotos(const AnalysisDocument &document)
{
    QList<AnalysisPhoto> photos;
    for (const AnalysisGroup &group : document.groups)
        photos += group.photos;
    return photos + document.ungrouped;
}

// The paths of the photos of every inventory line, in the order they first appear.
QStringList listedPaths(const HelperRun &run)
{
    QStringList paths;
    for (const QJsonObject &line : run.eventsOfType(QStringLiteral("inventory"))) {
        for (const QJsonValue &photo : line.value(QStringLiteral("photos")).toArray()) {
            const QString path = photo.toObject().value(QStringLiteral("path")).toString();
            // A path announced in several inventory lines is kept once, at its first position, so
            // the result follows the order in which the helper first listed each photo.
            if (!paths.contains(path))
                paths.append(path);
        }
    }
    return paths;
}

// Used as the failure text when a folder should be current, so a mismatch shows the status kind as
// its integer value along with the three counts.
QString describe(const ExistingAnalysisStatus &status)
{
    const SourceFolderChangeSummary &s = status.summary();
    return QStringLiteral("kind %1, added %2, removed %3, modified %4")
        .arg(int(status.kind()))
        .arg(s.addedCount)
        .arg(s.removedCount)
        .arg(s.modifiedCount);
}

// Calls POSIX symlink directly, and the target is stored as given, so it need not exist, as the
// dangling link requires; any failure, such as an existing link path, gives false.
bool makeLink(const QString &target, const QString &link)
{
    return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(link).constData()) ==
           0;
}

bool makeFifo(const QString &path)
{
    // Mode 0600; the FIFO is only created, never opened, so making it does not block.
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// A name made of raw bytes that are not UTF-8.
bool writeRawName(const QString &folder, const QByteArray &name, const QByteArray &bytes)
{
    // Builds the path from bytes rather than from a QString, so a name that is not UTF-8 reaches
    // the filesystem unchanged.
    const QByteArray path = QFile::encodeName(folder) + '/' + name;
    // Everything before the last slash: for a name with a folder part, as in the folder-not-UTF-8
    // case, this is that folder; otherwise it is the given folder itself.
    const QByteArray parent = path.left(path.lastIndexOf('/'));
    ::mkdir(parent.constData(), 0700);
    // The mkdir result above is ignored, so a parent that already exists is fine; a parent that
    // could not be made shows up as fopen failing here.
    FILE *file = std::fopen(path.constData(), "wb");
    if (!file)
        return false;
    const bool written =
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file) == size_t(bytes.size());
    // Closes the file even after a short write, and reports success only if both the write and the
    // close succeeded.
    return std::fclose(file) == 0 && written;
}

// Qt cannot name what is not UTF-8, so the scratch folder's own removal would
// leave such files behind.
void removeTree(const QString &folder)
{
    ::nftw(
        QFile::encodeName(folder).constData(),
        [](const char *path, const struct stat *, int, struct FTW *) { return std::remove(path); },
        16, FTW_DEPTH | FTW_PHYS);
}

// The resource fork that macOS leaves beside a photo on a card or a shared disk.
QByteArray appleDouble()
{
    // An eight-byte header followed by 4000 zero bytes, written under a ._ name beside a real
    // photo.
    return QByteArray("\x00\x05\x16\x07\x00\x02\x00\x00", 8) + QByteArray(4000, '\0');
}

QByteArray truncatedJpeg()
{
    // A complete 640×480 JPEG dated a day after the shoot, cut to its first half, so it begins
    // like a JPEG but lacks the rest of its data.
    const QByteArray whole = jpegTakenAt(shootStart.addDays(1), 640, 480, 9);
    return whole.first(whole.size() / 2);
}

// The kinds of entry that can sit beside the shoot. The order matters:
// changesAfterTheAnalysisAreStillSeen adds every value from sidecar through dngWithoutData by its
// integer, which leaves dngWithoutPreview out.
enum class Extra
{
    sidecar,
    readme,
    gif,
    linkToPhoto,
    danglingLink,
    fifo,
    appleDouble,
    hiddenPhoto,
    hiddenFolder,
    nameNotUtf8,
    otherNameNotUtf8,
    folderNotUtf8,
    emptyPhoto,
    truncatedJpeg,
    dngWithoutData,
    dngWithoutPreview,
};

// Makes one extra entry in the photo folder and returns whether it was made. The folder's write
// helpers take paths relative to the photo folder, while links, the FIFO and raw names are built
// from the absolute root.
bool addExtra(const HelperTestFolder &folder, Extra extra)
{
    const QString root = folder.photos();
    switch (extra) {
    case Extra::sidecar:
        return folder.write(QStringLiteral("IMG_0001.xmp"), "<x:xmpmeta/>");
    case Extra::readme:
        return folder.write(QStringLiteral("README"), "shot on the first of June");
    case Extra::gif:
        return folder.write(QStringLiteral("anim.gif"),
                            QByteArray("GIF89a", 6) + QByteArray(64, 0));
    case Extra::linkToPhoto:
        // The link sits beside its target, so one photo can be reached under two names.
        return makeLink(root + QStringLiteral("/IMG_0001.jpg"), root + QStringLiteral("/link.jpg"));
    case Extra::danglingLink:
        // An absolute target that does not exist, so following the link fails.
        return makeLink(QStringLiteral("/nowhere/gone.jpg"), root + QStringLiteral("/gone.jpg"));
    case Extra::fifo:
        // Named .jpg, so only its file type tells it apart from a photo.
        return makeFifo(root + QStringLiteral("/pipe.jpg"));
    case Extra::appleDouble:
        return folder.write(QStringLiteral("._IMG_0001.jpg"), appleDouble());
    case Extra::hiddenPhoto:
        return folder.write(QStringLiteral(".IMG_0009.jpg"),
                            jpegTakenAt(shootStart.addDays(2), 320, 240, 7));
    case Extra::hiddenFolder:
        return folder.write(QStringLiteral(".previews/IMG_0010.jpg"),
                            jpegTakenAt(shootStart.addDays(3), 320, 240, 8));
    case Extra::nameNotUtf8:
        // The names in these three cases carry a byte that is not a valid UTF-8 sequence on its
        // own.
        return writeRawName(root, "caf\xE9.jpg", jpegTakenAt(shootStart.addDays(4)));
    case Extra::otherNameNotUtf8:
        return writeRawName(root, "notes\xE9.txt", "notes");
    case Extra::folderNotUtf8:
        // Here the raw byte is in the folder's name; writeRawName makes that folder before writing
        // the photo inside it.
        return writeRawName(root, "f\xE9te/IMG_0011.jpg", jpegTakenAt(shootStart.addDays(5)));
    case Extra::emptyPhoto:
        return folder.write(QStringLiteral("empty.jpg"), QByteArray());
    case Extra::truncatedJpeg:
        return folder.write(QStringLiteral("cut.jpg"), truncatedJpeg());
    case Extra::dngWithoutData:
        return folder.copyTestData(QStringLiteral("raw/IMG_1361.dng"));
    case Extra::dngWithoutPreview: // sensor data only
        return folder.write(QStringLiteral("IMG_0100.dng"), dngWithPreview(QSize(64, 48), {}, 1));
    }
    // Reached only for an integer outside the enum's values.
    return false;
}

// Three photos of a shoot, hours apart.
bool writeShoot(const HelperTestFolder &folder)
{
    // Names IMG_0001 to IMG_0003, zero-padded to four digits; photo i is taken i×3 hours after
    // 9:00, so at 12:00, 15:00 and 18:00. Returns false at the first failed write.
    for (int i = 1; i <= 3; ++i) {
        if (!folder.write(QStringLiteral("IMG_%1.jpg").arg(i, 4, 10, QLatin1Char('0')),
                          jpegTakenAt(shootStart.addSecs(i * 3 * 3600), 320, 240, i)))
            return false;
    }
    return true;
}

} // namespace

// The helper against what the application reads from it: the change detector,
// the views that mark the recommended photo, the provisional inventory and
// the progress bar.
class HelperContractTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void folderIsCurrentRightAfterItsAnalysis_data();
    void folderIsCurrentRightAfterItsAnalysis();
    void changesAfterTheAnalysisAreStillSeen_data();
    void changesAfterTheAnalysisAreStillSeen();
    void viewsMarkOnePhotoPerGroup_data();
    void viewsMarkOnePhotoPerGroup();
    void onlyPhotosThatWillBeAnalysedAreListed();
    void photosKeepTheirPlaceWhileListed();
    void aListedPhotoThatCannotBeReadIsWithdrawnWithItsReason();
    void progressNeverGoesBackwards();
    void aFolderWithoutPhotosBeginsNoLaterStage();
};

// Each row puts one extra beside the shoot; dngWithoutPreview is the one Extra value without a row
// here.
void HelperContractTest::folderIsCurrentRightAfterItsAnalysis_data()
{
    QTest::addColumn<int>("extra");
    QTest::newRow("XMP sidecar") << int(Extra::sidecar);
    QTest::newRow("README") << int(Extra::readme);
    QTest::newRow("GIF") << int(Extra::gif);
    QTest::newRow("link to a photo") << int(Extra::linkToPhoto);
    QTest::newRow("link to nothing") << int(Extra::danglingLink);
    QTest::newRow("FIFO named like a photo") << int(Extra::fifo);
    QTest::newRow("AppleDouble file") << int(Extra::appleDouble);
    QTest::newRow("hidden photo") << int(Extra::hiddenPhoto);
    QTest::newRow("photo in a hidden folder") << int(Extra::hiddenFolder);
    QTest::newRow("photo name not UTF-8") << int(Extra::nameNotUtf8);
    QTest::newRow("other name not UTF-8") << int(Extra::otherNameNotUtf8);
    QTest::newRow("folder name not UTF-8") << int(Extra::folderNotUtf8);
    QTest::newRow("empty photo file") << int(Extra::emptyPhoto);
    QTest::newRow("truncated JPEG") << int(Extra::truncatedJpeg);
    QTest::newRow("DNG whose data lies outside it") << int(Extra::dngWithoutData);
}

// Passes only if the detector, comparing the folder as the helper left it with the analysis the
// helper wrote, reports it current. So whatever the helper skipped or read, the detector must
// treat the extra entry the same way.
void HelperContractTest::folderIsCurrentRightAfterItsAnalysis()
{
    QFETCH(int, extra);
    HelperTestFolder folder;
    QVERIFY(folder.isValid());
    // Registered before any file is made, so raw-named files are removed even when a later check
    // returns early.
    const auto cleanup = qScopeGuard([&] { removeTree(folder.photos()); });
    QVERIFY(writeShoot(folder));
    QVERIFY(addExtra(folder, Extra(extra)));

    const HelperRun run = folder.run();
    QCOMPARE(run.exitCode, 0);
    const std::optional<AnalysisDocument> document = loadAnalysis(folder);
    QVERIFY(document);
    const Result<ExistingAnalysisStatus> status =
        SourceFolderChangeDetector().status(*document, folder.photos());
    QVERIFY(status);
    QVERIFY2(status.value() == ExistingAnalysisStatus::current(),
             qPrintable(describe(status.value())));
}

// Each change should show up as exactly one count of one kind, with the other two counts at zero.
void HelperContractTest::changesAfterTheAnalysisAreStillSeen_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<qint64>("added");
    QTest::addColumn<qint64>("removed");
    QTest::addColumn<qint64>("modified");
    QTest::newRow("photo added") << "add" << qint64(1) << qint64(0) << qint64(0);
    QTest::newRow("photo removed") << "remove" << qint64(0) << qint64(1) << qint64(0);
    QTest::newRow("photo modified") << "modify" << qint64(0) << qint64(0) << qint64(1);
}

void HelperContractTest::changesAfterTheAnalysisAreStillSeen()
{
    QFETCH(QString, change);
    QFETCH(qint64, added);
    QFETCH(qint64, removed);
    QFETCH(qint64, modified);
    // Every kind of extra entry at once: none of them may hide a change.
    HelperTestFolder folder;
    QVERIFY(folder.isValid());
    const auto cleanup = qScopeGuard([&] { removeTree(folder.photos()); });
    QVERIFY(writeShoot(folder));
    // Adds every extra from sidecar to dngWithoutData by integer value; the message of a failing
    // add is that integer.
    for (int extra = int(Extra::sidecar); extra <= int(Extra::dngWithoutData); ++extra)
        QVERIFY2(addExtra(folder, Extra(extra)), qPrintable(QString::number(extra)));
    QCOMPARE(folder.run().exitCode, 0);
    const std::optional<AnalysisDocument> document = loadAnalysis(folder);
    QVERIFY(document);

    // The removal case deletes IMG_0002, the middle photo of the shoot.
    const QString photo = folder.photos() + QStringLiteral("/IMG_0002.jpg");
    // The add case writes a fourth photo dated at the shoot's start; the modify case rewrites
    // IMG_0002 under the same name with a different size and content.
    if (change == QLatin1String("add"))
        QVERIFY(folder.write(QStringLiteral("IMG_0004.jpg"), jpegTakenAt(shootStart, 320, 240, 4)));
    else if (change == QLatin1String("remove"))
        QVERIFY(QFile::remove(photo));
    else
        QVERIFY(folder.write(QStringLiteral("IMG_0002.jpg"), jpegTakenAt(shootStart, 640, 480, 5)));

    const Result<ExistingAnalysisStatus> status =
        SourceFolderChangeDetector().status(*document, folder.photos());
    QVERIFY(status);
    // The whole status must equal a changed status with exactly these counts, so a stray count
    // caused by any extra entry fails the comparison.
    QCOMPARE(status.value(), ExistingAnalysisStatus::changed({added, removed, modified}));
}

void HelperContractTest::viewsMarkOnePhotoPerGroup_data()
{
    // With withPath false, representative_path is stripped from every group before the document is
    // loaded.
    QTest::addColumn<bool>("withPath");
    QTest::newRow("as the helper writes it") << true;
    // Analyses written before the recommended photo carried its path.
    QTest::newRow("recommended by file name only") << false;
}

// Checks that the filmstrip and the preview stage agree on one recommended photo in a group whose
// two photos share a file name in different folders, so only the folder tells them apart.
void HelperContractTest::viewsMarkOnePhotoPerGroup()
{
    QFETCH(bool, withPath);
    HelperTestFolder folder;
    QVERIFY(folder.isValid());
    // Two card folders of one burst, both starting at IMG_0001.
    QVERIFY(folder.write(QStringLiteral("DCIM/100CANON/IMG_0001.JPG"),
                         jpegTakenAt(shootStart, 320, 240, 1)));
    // Two seconds after the first photo; the checks below need the helper to put both photos into
    // one group.
    QVERIFY(folder.write(QStringLiteral("DCIM/101CANON/IMG_0001.JPG"),
                         jpegTakenAt(shootStart.addSecs(2), 320, 240, 2)));
    QCOMPARE(folder.run().exitCode, 0);
    // Rewrites analysis.json in place, without representative_path in any group, and then loads it
    // like any other document.
    if (!withPath) {
        const QString path = folder.output() + QStringLiteral("/analysis.json");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonObject analysis = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        QJsonArray groups = analysis.value(QStringLiteral("groups")).toArray();
        // toObject gives a copy, so each object is edited and then assigned back through the
        // QJsonValueRef, which writes into the array.
        for (QJsonValueRef group : groups) {
            QJsonObject object = group.toObject();
            object.remove(QStringLiteral("representative_path"));
            group = object;
        }
        // The groups array is itself a copy, so it must be put back into the analysis before
        // writing.
        analysis.insert(QStringLiteral("groups"), groups);
        QVERIFY(writeTestFile(path, QJsonDocument(analysis).toJson()));
    }
    const std::optional<AnalysisDocument> document = loadAnalysis(folder);
    QVERIFY(document);
    QCOMPARE(document->groups.size(), 1);
    const AnalysisGroup &group = document->groups.first();
    QCOMPARE(group.photos.size(), 2);

    ImageCache cache;
    FilmstripModel strip(&cache);
    strip.setValues(FilmstripValues::forGroup(group, std::nullopt));
    QStringList marked;
    QStringList pills;
    // Marked photos are recorded by PhotoIDRole and pills by path, with strip row n paired with
    // group.photos[n]. The comparison below therefore holds only when the strip keeps the group's
    // order and uses the path as the ID.
    for (int row = 0; row < strip.rowCount(); ++row) {
        const QModelIndex index = strip.index(row);
        if (index.data(FilmstripModel::RecommendedRole).toBool())
            marked << index.data(FilmstripModel::PhotoIDRole).toString();
        if (PreviewStagePresentation::showsRecommendedPill(group, group.photos.at(row)))
            pills << group.photos.at(row).path;
    }
    // Exactly one row is marked, and the preview shows its pill on that same photo and no other.
    QCOMPARE(marked.size(), 1);
    QCOMPARE(pills, marked);
    // Only a document that carries the path can be checked against representativePath; without it,
    // the scores below are not checked either.
    if (withPath)
        QCOMPARE(std::optional<QString>(marked.first()), group.representativePath);
    if (!withPath)
        return;
    // The scores shown rank the marked photo first: it is scored 1, as the
    // frame its siblings' scores are shares of.
    for (const AnalysisPhoto &photo : group.photos) {
        // Every photo must carry a quality; the marked one scores exactly 1.0, and no sibling
        // scores above it.
        QVERIFY(photo.quality);
        if (photo.path == marked.first())
            QCOMPARE(photo.quality->score, 1.0);
        else
            QVERIFY(photo.quality->score <= 1.0);
    }
}

// Mixes readable photos with files the helper cannot analyse, then checks that the paths announced
// during the run match the finished document's photos. Both lists are sorted, since only
// membership is compared.
void HelperContractTest::onlyPhotosThatWillBeAnalysedAreListed()
{
    HelperTestFolder folder;
    QVERIFY(folder.isValid());
    QVERIFY(writeShoot(folder));
    QVERIFY(addExtra(folder, Extra::truncatedJpeg));
    QVERIFY(addExtra(folder, Extra::dngWithoutData));
    QVERIFY(addExtra(folder, Extra::dngWithoutPreview));
    QVERIFY(addExtra(folder, Extra::appleDouble));
    const HelperRun run = folder.run();
    QCOMPARE(run.exitCode, 0);
    const std::optional<AnalysisDocument> document = loadAnalysis(folder);
    QVERIFY(document);

    // Every photo offered for review during the run is a photo of the analysis.
    QStringList analysed;
    for (const AnalysisPhoto &photo : allPhotos(*document))
        analysed << photo.path;
    QStringList listed = listedPaths(run);
    listed.sort();
    analysed.sort();
    QCOMPARE(listed, analysed);

    // The DNGs the helper cannot read (one whose data lies outside it, one
    // without a preview) are offered as RAW previews while the run goes on,
    // as after it.
    QStringList rawPreviews;
    // Samples are gathered from every inventory line, so a DNG repeated across lines would appear
    // twice and fail the comparison with the two expected paths.
    for (const QJsonObject &line : run.eventsOfType(QStringLiteral("inventory"))) {
        for (const QJsonValue &sample : line.value(QStringLiteral("rawPreviewSamples")).toArray())
            rawPreviews << sample.toObject().value(QStringLiteral("path")).toString();
    }
    rawPreviews.sort();
    const QStringList dngs{folder.photos() + QStringLiteral("/IMG_0100.dng"),
                           folder.photos() + QStringLiteral("/IMG_1361.dng")};
    QCOMPARE(rawPreviews, dngs);
    // After the run, the same two paths must be in the document's scan diagnostics.
    QVERIFY(document->scanDiagnostics);
    QStringList afterwards;
    for (const auto &sample : document->scanDiagnostics->rawPreviewSamples)
        afterwards << sample.path;
    afterwards.sort();
    QCOMPARE(afterwards, dngs);
}

// Runs the helper twice on six photos and checks two orders. The listing is identical across runs
// and puts the subfolder's photo last, and the analysis follows capture time.
void HelperContractTest::photosKeepTheirPlaceWhileListed()
{
    HelperTestFolder folder;
    QVERIFY(folder.isValid());
    // Written in neither the order of their names nor of their capture times.
    const struct
    {
        const char *name;
        int hours;
    } photos[] = {{"d.jpg", 1}, {"a.jpg", 5}, {"f.jpg", 3},
                  {"c.jpg", 0}, {"e.jpg", 4}, {"sub/b.jpg", 2}};
    // Capture hours after the start are c 0, d 1, sub/b 2, f 3, e 4 and a 5, which is the order
    // expected of the analysis below.
    for (const auto &photo : photos)
        QVERIFY(folder.write(
            QString::fromLatin1(photo.name),
            jpegTakenAt(shootStart.addSecs(photo.hours * 3600), 320, 240, photo.hours)));

    QStringList firstListing;
    for (int run = 0; run < 2; ++run) { // the second run takes the photos from its cache
        const HelperRun result = folder.run();
        QCOMPARE(result.exitCode, 0);
        // The photos are listed as the folder is walked, a folder's own before
        // its subfolders', in the same order in every run of the same folder.
        const QStringList listed = listedPaths(result);
        QCOMPARE(listed.size(), 6);
        // sub/b.jpg is the only photo in a subfolder, so it must be listed after all five
        // top-level photos.
        QCOMPARE(listed.last(), folder.photos() + QStringLiteral("/sub/b.jpg"));
        if (run == 0)
            firstListing = listed;
        // On the first run this compares the list with itself; the second run must match it
        // exactly.
        QCOMPARE(listed, firstListing);
        // The analysis has them in capture order.
        const std::optional<AnalysisDocument> document = loadAnalysis(folder);
        QVERIFY(document);
        // The checks expect no groups, so all six photos are read from ungrouped.
        QCOMPARE(document->groups.size(), 0);
        QStringList analysed;
        for (const AnalysisPhoto &photo : document->ungrouped)
            analysed << QFileInfo(photo.path).fileName();
        QCOMPARE(analysed, QStringList({"c.jpg", "d.jpg", "b.jpg", "f.jpg", "e.jpg", "a.jpg"}));
    }
}

void HelperContractTest::aListedPhotoThatCannotBeReadIsWithdrawnWithItsReason()
{
    // A HEIC cut short after its headers looks like a photo until it is
    // decoded: it is listed, then left out of the analysis, and the scan
    // diagnostics say why.
    HelperTestFolder folder;
    QVERIFY(folder.isValid());
    QVERIFY(writeShoot(folder));
    QFile heic(testDataPath(QStringLiteral("heic/heic.heic")));
    QVERIFY(heic.open(QIODevice::ReadOnly));
    const QByteArray whole = heic.readAll();
    // Keeps the first third of the test HEIC.
    QVERIFY(folder.write(QStringLiteral("damaged.heic"), whole.first(whole.size() / 3)));
    const HelperRun run = folder.run();
    QCOMPARE(run.exitCode, 0);
    const QString damaged = folder.photos() + QStringLiteral("/damaged.heic");
    // The damaged file must have been announced in an inventory line before being left out.
    QVERIFY(listedPaths(run).contains(damaged));

    const std::optional<AnalysisDocument> document = loadAnalysis(folder);
    QVERIFY(document);
    for (const AnalysisPhoto &photo : allPhotos(*document))
        QVERIFY(photo.path != damaged);
    // The reason is read from the raw JSON. If no skipped sample has the damaged path, withdrawn
    // stays empty and the reason comparison fails.
    QFile analysis(folder.output() + QStringLiteral("/analysis.json"));
    QVERIFY(analysis.open(QIODevice::ReadOnly));
    QJsonObject withdrawn;
    for (const QJsonValue &sample :
         QJsonDocument::fromJson(analysis.readAll())
             .object()[QStringLiteral("scanDiagnostics")][QStringLiteral("skippedSamples")]
             .toArray()) {
        if (sample[QStringLiteral("path")].toString() == damaged)
            withdrawn = sample.toObject();
    }
    QCOMPARE(withdrawn[QStringLiteral("reason")].toString(), QStringLiteral("heic_unreadable"));
    QVERIFY(!withdrawn[QStringLiteral("detail")].toString().isEmpty());
}

// Reads the progress lines as the window would. The stage must never move to an earlier pipeline
// stage, and the bar fraction current/total must never fall, even across a change of stage.
void HelperContractTest::progressNeverGoesBackwards()
{
    HelperTestFolder folder;
    QVERIFY(folder.isValid());
    QVERIFY(writeShoot(folder));
    QVERIFY(folder.write(QStringLiteral("IMG_0004.jpg"), jpegTakenAt(shootStart, 320, 240, 4)));
    // A HEIC and a CR3 join the four JPEGs, so the run includes file types other than JPEG.
    QVERIFY(folder.copyTestData(QStringLiteral("heic/heic.heic")));
    QVERIFY(folder.copyTestData(QStringLiteral("raw/Canon-R6-pruned.CR3")));
    const HelperRun run = folder.run();
    QCOMPARE(run.exitCode, 0);

    // As the window shows it: the stage of each line and its bar.
    double lastFraction = 0;
    // Starts at -1, so the first stage passes whatever its index.
    int lastStage = -1;
    QStringList stages;
    for (const QJsonObject &line : run.eventsOfType(QStringLiteral("progress"))) {
        const QString name = line.value(QStringLiteral("stage")).toString();
        stages << name;
        // A stage name the application does not know fails the test with that name as the message.
        const std::optional<AnalysisStage> stage = AnalysisStages::pipelineStage(name);
        QVERIFY2(stage, qPrintable(name));
        QVERIFY2(int(*stage) >= lastStage, qPrintable(stages.join(u',')));
        lastStage = int(*stage);
        // A line without both counts updates the stage but leaves the bar where it was.
        if (!line.contains(QStringLiteral("current")) || !line.contains(QStringLiteral("total")))
            continue;
        // For example, 3 of 6 gives 0.5, and a later 2 of 6 (0.33) would fail. Because
        // lastFraction carries over, a new stage may not start below where the previous one left
        // the bar.
        const double fraction = line.value(QStringLiteral("current")).toDouble() /
                                line.value(QStringLiteral("total")).toDouble();
        QVERIFY2(fraction >= lastFraction, qPrintable(QStringLiteral("%1 after %2 at %3")
                                                          .arg(fraction)
                                                          .arg(lastFraction)
                                                          .arg(stages.join(u','))));
        lastFraction = fraction;
    }
    // The last counted line must have current equal to total.
    QCOMPARE(lastFraction, 1.0);
    // Each stage that ran was named, in the order it ran; whether the
    // conversions were still running at the first report depends on the machine.
    stages.removeDuplicates();
    // After removeDuplicates keeps each name at its first appearance, dropping convert leaves the
    // order in which the other stages began.
    stages.removeOne(QStringLiteral("convert"));
    QCOMPARE(stages, QStringList({"scan", "embed", "cluster", "report", "done"}));
}

// A folder holding only a README must exit with code 3 and emit one error line, with scan the only
// stage reported.
void HelperContractTest::aFolderWithoutPhotosBeginsNoLaterStage()
{
    HelperTestFolder folder;
    QVERIFY(folder.isValid());
    QVERIFY(addExtra(folder, Extra::readme));
    const HelperRun run = folder.run();
    QCOMPARE(run.exitCode, 3);
    QStringList stages;
    for (const QJsonObject &line : run.eventsOfType(QStringLiteral("progress")))
        stages << line.value(QStringLiteral("stage")).toString();
    QCOMPARE(stages, QStringList{"scan"});
    QCOMPARE(run.eventsOfType(QStringLiteral("error")).size(), 1);
}

QTEST_MAIN(HelperContractTest)
#include "tst_helpercontract.moc"
