/*
 * Runs the helper once over a folder of real camera files, hostile files and a synthetic burst. It
 * then checks what the helper wrote, reading it back through the application's document loader and
 * render-source resolver. initTestCase builds the folder, runs the helper and keeps the run's
 * events, the analysis path and the loaded document in members that every later slot reads. The
 * two functions in the anonymous namespace flatten a document into one photo list and look up a
 * skipped sample by file name.
 */
#include "HelperTestFolder.h"

#include "analysis/AnalysisDocumentLoader.h"
#include "analysis/AnalysisRenderSourceResolver.h"
#include "support/TestPaths.h"

#include <QFileInfo>
#include <QImageReader>
#include <QJsonArray>
#include <QtTest>

namespace {

// Ungrouped photos come first, then each group's photos in group order. Callers either sort the
// result or search it, so this order never decides a test.
QList<AnalysisPhoto> allPhotos(const AnalysisDocument &document)
{
    QList<AnalysisPhoto> photos = document.ungrouped;
    for (const AnalysisGroup &group : document.groups)
        photos += group.photos;
    return photos;
}

// Matches on the file name only, so the first of two samples with the same name in different
// folders wins; returns nullptr when nothing matches. The pointer points into the caller's list
// and is valid only while that list lives.
const SkippedImageSample *sampleFor(const QList<SkippedImageSample> &samples, const QString &name)
{
    for (const SkippedImageSample &sample : samples) {
        if (QFileInfo(sample.path).fileName() == name)
            return &sample;
    }
    return nullptr;
}

} // namespace

// What the application's own loader and render-source resolver make of what
// the helper writes for a folder of real camera files, hostile files and a
// few photos with known capture times.
class HelperOutputTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void everyPhotoIsThereOnce();
    void convertedPhotosDrawTheirDerivatives_data();
    void convertedPhotosDrawTheirDerivatives();
    void countsAndSamplesMatchTheFolder();
    void photosTakenCloseTogetherFormOneGroup();

private:
    // Holds the photos and the helper's output folder for the whole test case.
    HelperTestFolder m_folder;
    // The single helper run; later slots read its events and raw analysis again.
    HelperRun m_run;
    // Set at the end of initTestCase; QtTest runs no other slot when initTestCase fails, so the
    // slots dereference it without checking.
    std::optional<AnalysisDocument> m_document;
    QString m_analysisPath;
};

void HelperOutputTest::initTestCase()
{
    QVERIFY(m_folder.isValid());
    // Each failed copy names its file in the failure message.
    for (const char *file :
         {"camera/DSC_3079.jpg", "camera/exiv2-canon-eos-20d.jpg", "camera/exiv2-nikon-d70.jpg",
          "camera/Reagan.tiff", "camera/exiv2-bug1199.webp", "heic/heic.heic",
          "heic/Stonehenge.heic", "raw/Canon-R6-pruned.CR3", "raw/IMG_1361.dng"})
        QVERIFY2(m_folder.copyTestData(QString::fromLatin1(file), QStringLiteral("camera")), file);
    // Every file in the hostile test data is copied, so adding one there changes the counts
    // checked in countsAndSamplesMatchTheFolder.
    for (const QString &file : QDir(testDataPath(QStringLiteral("hostile"))).entryList(QDir::Files))
        QVERIFY(
            m_folder.copyTestData(QStringLiteral("hostile/") + file, QStringLiteral("hostile")));
    // A burst of three, and one photo an hour later.
    const QDateTime start(QDate(2024, 6, 1), QTime(14, 0, 0), Qt::UTC);
    // b1 is at 14:00:00, b2 two seconds later, and b3 five seconds later at 240x320; later.jpg
    // comes 3600 s after the start, far enough to stay ungrouped.
    QVERIFY(m_folder.write(QStringLiteral("burst/b1.jpg"), jpegTakenAt(start, 320, 240, 1)));
    QVERIFY(
        m_folder.write(QStringLiteral("burst/b2.jpg"), jpegTakenAt(start.addSecs(2), 320, 240, 2)));
    QVERIFY(
        m_folder.write(QStringLiteral("burst/b3.jpg"), jpegTakenAt(start.addSecs(5), 240, 320, 3)));
    QVERIFY(m_folder.write(QStringLiteral("burst/later.jpg"), jpegTakenAt(start.addSecs(3600))));

    m_run = m_folder.run();
    QCOMPARE(m_run.exitCode, 0);
    const QList<QJsonObject> results = m_run.eventsOfType(QStringLiteral("result"));
    // Exactly one result event, and the path it reports must be analysis.json in the output
    // folder.
    QCOMPARE(results.size(), 1);
    m_analysisPath = results.first().value(QStringLiteral("analysisPath")).toString();
    QCOMPARE(m_analysisPath, m_folder.output() + QStringLiteral("/analysis.json"));
    Result<AnalysisDocument> loaded = AnalysisDocumentLoader::load(m_analysisPath);
    // The message is built only when loading failed, because error() is only read then.
    QVERIFY2(loaded, loaded ? "" : qPrintable(loaded.error()->localizedDescription()));
    m_document = loaded.takeValue();
}

void HelperOutputTest::everyPhotoIsThereOnce()
{
    const QList<AnalysisPhoto> photos = allPhotos(*m_document);
    QStringList names;
    for (const AnalysisPhoto &photo : photos)
        names << photo.filename;
    // Sorted, as is the expected list, so group order cannot affect the comparison; QStringList
    // sorts case-sensitively, so uppercase names come first.
    names.sort();
    const QStringList expected{"Canon-R6-pruned.CR3",
                               "DSC_3079.jpg",
                               "Reagan.tiff",
                               "Stonehenge.heic",
                               "b1.jpg",
                               "b2.jpg",
                               "b3.jpg",
                               "exiv2-bug1199.webp",
                               "exiv2-canon-eos-20d.jpg",
                               "exiv2-nikon-d70.jpg",
                               "heic.heic",
                               "later.jpg"};
    // issue_828_poc.png is a PNG that Qt reads despite its damaged chunk.
    QStringList withHostileReadable = expected;
    withHostileReadable << QStringLiteral("issue_828_poc.png");
    withHostileReadable.sort();
    // IMG_1361.dng and every hostile file except issue_828_poc.png are absent here; they appear as
    // skipped samples instead.
    QCOMPARE(names, withHostileReadable);
    // The total must equal the flattened list, and grouped plus ungrouped must add up to it, so no
    // photo is counted twice.
    QCOMPARE(m_document->summary.totalPhotos, qint64(photos.size()));
    QCOMPARE(m_document->summary.groupedCount + m_document->summary.ungroupedCount,
             qint64(photos.size()));
    QCOMPARE(m_document->sourceRoot, m_folder.photos());
    QCOMPARE(m_document->reviewStatePath, m_folder.output() + QStringLiteral("/review-state.json"));
    for (const AnalysisPhoto &photo : photos) {
        // Both dimensions must be set, but only the width's sign is checked.
        QVERIFY2(photo.width && photo.height && *photo.width > 0, qPrintable(photo.filename));
        QVERIFY2(photo.quality && photo.quality->score >= 0 && photo.quality->score <= 1,
                 qPrintable(photo.filename));
        // The recorded size must equal the file's current size on disk.
        QCOMPARE(photo.fileSize, QFileInfo(photo.path).size());
    }
    // Every photo was listed while scanning; what was listed and then could
    // not be read is a skipped sample.
    QSet<QString> listed;
    // Inventory events may arrive in several batches; all their file names are gathered into one
    // set.
    for (const QJsonObject &batch : m_run.eventsOfType(QStringLiteral("inventory"))) {
        for (const QJsonValue &photo : batch.value(QStringLiteral("photos")).toArray())
            listed.insert(photo.toObject().value(QStringLiteral("filename")).toString());
    }
    for (const QString &name : std::as_const(names))
        QVERIFY2(listed.contains(name), qPrintable(name));
    // Each listed name must be either a photo in the document or a skipped sample, so nothing
    // listed disappears silently.
    for (const QString &name : std::as_const(listed)) {
        QVERIFY2(names.contains(name) ||
                     sampleFor(m_document->scanDiagnostics->skippedSamples, name),
                 qPrintable(name));
    }
}

// Each row gives the expected render kind and the upright size of the derivative; original rows
// carry an empty size that is never read.
void HelperOutputTest::convertedPhotosDrawTheirDerivatives_data()
{
    QTest::addColumn<QString>("filename");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QSize>("size");
    QTest::newRow("HEIC") << "heic.heic" << int(PhotoRenderSource::Kind::derivative)
                          << QSize(1280, 854);
    QTest::newRow("CR3 preview") << "Canon-R6-pruned.CR3"
                                 << int(PhotoRenderSource::Kind::derivative) << QSize(1620, 1080);
    QTest::newRow("JPEG") << "DSC_3079.jpg" << int(PhotoRenderSource::Kind::original) << QSize();
    QTest::newRow("TIFF") << "Reagan.tiff" << int(PhotoRenderSource::Kind::original) << QSize();
}

void HelperOutputTest::convertedPhotosDrawTheirDerivatives()
{
    QFETCH(QString, filename);
    QFETCH(int, kind);
    QFETCH(QSize, size);
    const QList<AnalysisPhoto> photos = allPhotos(*m_document);
    const auto photo = std::find_if(photos.begin(), photos.end(),
                                    [&](const AnalysisPhoto &p) { return p.filename == filename; });
    QVERIFY(photo != photos.end());
    // Kinds are compared as int because the data column is an int.
    QCOMPARE(int(photo->renderSource.kind()), kind);
    // An original renders from its own file, so there is nothing further to check.
    if (photo->renderSource.kind() == PhotoRenderSource::Kind::original) {
        QCOMPARE(photo->renderPath(), photo->path);
        return;
    }
    const QString drawn = photo->renderSource.derivativePath();
    QVERIFY(drawn.startsWith(m_folder.output() + QStringLiteral("/derivatives/")));
    QImageReader reader(drawn);
    // Auto-transform applies the stored orientation, so the compared size is the upright one.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    QVERIFY2(!image.isNull(), qPrintable(reader.errorString()));
    QCOMPARE(image.size(), size);
    // The resolver agrees with what the loader applied.
    QCOMPARE(AnalysisRenderSourceResolver().renderSources(m_analysisPath).value(photo->path),
             photo->renderSource);
}

void HelperOutputTest::countsAndSamplesMatchTheFolder()
{
    QVERIFY(m_document->scanDiagnostics);
    const ScanDiagnostics &d = *m_document->scanDiagnostics;
    QCOMPARE(d.supportedCount, 13);
    QCOMPARE(d.convertedHeicCount, 2);
    QCOMPARE(d.convertedRawCount, 1);
    QCOMPARE(d.skippedHeicCount, 2);
    QCOMPARE(d.skippedRawCount, 4);     // the pruned DNG, three hostile RAW files
    QCOMPARE(d.skippedCorruptCount, 4); // three hostile JPEGs and a WebP
    QCOMPARE(d.skippedUnsupportedCount, 0);
    // The total is the sum of the four per-kind counts, 2 + 4 + 4 + 0 = 10, and there is one
    // sample per skipped file.
    QCOMPARE(d.skippedTotalCount, 10);
    QCOMPARE(d.skippedSamples.size(), 10);
    const struct
    {
        const char *name;
        const char *reason; // the code the application reads
        const char *detail; // the text for a person beside it
    } expected[] = {
        {"IMG_1361.dng", "raw_preview_only", "its image data lies outside the file"},
        {"issue_1793_poc.heic", "heic_unreadable", "HEIC image could not be decoded"},
        // An ISO media file: it may be an image (HEIF, AVIF), so only the reader turns it down.
        {"issue_ghsa_hrw9_ggg3_3r4r_poc.jpg", "corrupt_image",
         "Not a JPEG file: starts with 0x00 0x00"},
        {"issue_857_poc.raf", "raw_unreadable", "not a readable camera RAW file"},
    };
    // Detail texts come from the raw analysis JSON of the run, keyed by file name.
    QHash<QString, QString> details;
    for (const QJsonValue &sample : m_run.analysis.value(QStringLiteral("scanDiagnostics"))
                                        .toObject()
                                        .value(QStringLiteral("skippedSamples"))
                                        .toArray()) {
        const QJsonObject object = sample.toObject();
        details.insert(QFileInfo(object.value(QStringLiteral("path")).toString()).fileName(),
                       object.value(QStringLiteral("detail")).toString());
    }
    // Each listed file must be a skipped sample that carries both the reason code and the detail
    // text.
    for (const auto &row : expected) {
        const SkippedImageSample *sample =
            sampleFor(d.skippedSamples, QString::fromLatin1(row.name));
        QVERIFY2(sample, row.name);
        QCOMPARE(sample->reason, QString::fromLatin1(row.reason));
        QCOMPARE(details.value(QString::fromLatin1(row.name)), QString::fromLatin1(row.detail));
    }
    // A RAW file without a preview is listed for the RAW preview group too.
    QVERIFY(sampleFor(d.rawPreviewSamples, QStringLiteral("IMG_1361.dng")));
    // The CR3 is drawn from its converted preview, as in the render-source rows, so it must not be
    // listed with the RAW preview samples.
    QVERIFY(!sampleFor(d.rawPreviewSamples, QStringLiteral("Canon-R6-pruned.CR3")));
}

void HelperOutputTest::photosTakenCloseTogetherFormOneGroup()
{
    // Finds the group whose first photo is b1.jpg; calling first() assumes no group is empty.
    const auto burst = std::find_if(
        m_document->groups.begin(), m_document->groups.end(), [](const AnalysisGroup &group) {
            return group.photos.first().filename == QLatin1String("b1.jpg");
        });
    QVERIFY(burst != m_document->groups.end());
    QStringList names;
    for (const AnalysisPhoto &photo : burst->photos)
        names << photo.filename;
    // Exactly the three burst frames, in this order; later.jpg is not among them.
    QCOMPARE(names, QStringList({"b1.jpg", "b2.jpg", "b3.jpg"}));
    // Capture time is stored as text with colons in the date, matching the UTC start time of the
    // burst.
    QCOMPARE(burst->photos[0].captureTime, QStringLiteral("2024:06:01 14:00:00"));
    QVERIFY(burst->id.startsWith(QLatin1String("group_")));
    // Grouped photos are at least alike enough to join: 0.5, up to 1 for identical frames.
    QVERIFY(burst->confidence && *burst->confidence >= 0.5 && *burst->confidence <= 1.0);
    QVERIFY(burst->representativeFilename);
    // The representative must be one of the group's own photos.
    QVERIFY(names.contains(*burst->representativeFilename));
    // The portrait frame is reported upright.
    QCOMPARE(burst->photos[2].width, 240);
    QCOMPARE(burst->photos[2].height, 320);
    // The photo an hour later stands alone.
    const auto later = std::find_if(
        m_document->ungrouped.begin(), m_document->ungrouped.end(),
        [](const AnalysisPhoto &p) { return p.filename == QLatin1String("later.jpg"); });
    // later.jpg must be found among the ungrouped photos.
    QVERIFY(later != m_document->ungrouped.end());
}

QTEST_GUILESS_MAIN(HelperOutputTest)
#include "tst_helperoutput.moc"
