/*
 * Tests PhotoSourceFormat's sorting of paths by file extension into camera RAW files and candidate
 * photos.
 */
#include "analysis/PhotoSourceFormat.h"

#include <QtTest>

class TestPhotoSourceFormat : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void classifies_data();
    void classifies();
    void setSizes();
};

void TestPhotoSourceFormat::classifies_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("raw");
    QTest::addColumn<bool>("candidate");
    // Extensions match regardless of case.
    QTest::newRow("upper-case raw") << "/shoot/IMG_0001.CR3" << true << true;
    QTest::newRow("mixed-case jpeg") << "/shoot/a.JpEg" << false << true;
    QTest::newRow("heif") << "b.heif" << false << true;
    QTest::newRow("no extension") << "/shoot/README" << false << false;
    // Only the last path component counts, so a dot in a folder name gives no extension.
    QTest::newRow("dot in folder only") << "/shoot.jpg/file" << false << false;
    // A trailing dot leaves an empty extension, which matches nothing.
    QTest::newRow("trailing dot") << "/shoot/file." << false << false;
    QTest::newRow("sidecar") << "/shoot/IMG_0001.xmp" << false << false;
    // Only the final extension decides.
    QTest::newRow("double extension") << "x.jpg.dng" << true << true;
}

void TestPhotoSourceFormat::classifies()
{
    QFETCH(QString, path);
    QFETCH(bool, raw);
    QFETCH(bool, candidate);
    QCOMPARE(PhotoSourceFormat::isCameraRaw(path), raw);
    QCOMPARE(PhotoSourceFormat::isCandidatePhoto(path), candidate);
}

void TestPhotoSourceFormat::setSizes()
{
    // Pins the list sizes, so adding or removing a format means updating these counts.
    QCOMPARE(PhotoSourceFormat::cameraRawExtensions().size(), 12);
    QCOMPARE(PhotoSourceFormat::candidateExtensions().size(), 21);
}

QTEST_GUILESS_MAIN(TestPhotoSourceFormat)
#include "tst_photosourceformat.moc"
