/*
 * Tests PhotoMetadataFormatter's display strings and PhotoMetadataReader's parsing and file
 * reading, mostly as QTest data tables of input against expected output. EXIF cases write chosen
 * tags with exiv2 into small generated JPEGs in a temporary folder shared by the test object, then
 * read them back through PhotoMetadataReader::read. Other cases read real camera files, hostile
 * files and session folders from the test data. A fingerprint names both the file to read and the
 * photo's own file, and the reader falls back to the latter's extension for the format.
 */
#include "ImagingFixtures.h"
#include "support/TestPaths.h"

#include "imaging/PhotoMetadataFormatter.h"
#include "imaging/PhotoMetadataReader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <exiv2/exiv2.hpp>

#include <clocale>
#include <memory>

using Tags = QList<QPair<QString, QString>>;
// These types are used as QTest data columns, which requires registered metatypes.
Q_DECLARE_METATYPE(Tags)
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::optional<qint64>)
Q_DECLARE_METATYPE(std::optional<QString>)
Q_DECLARE_METATYPE(std::optional<bool>)

namespace {

// Writes `tags` into the EXIF block of the JPEG at `path`. A value of the form
// "text:..." is stored as an ASCII text whatever the tag's usual type, the way a
// crafted file could hold it; "ratio:n/d", "sratio:n/d" and "shorts:a b" store
// rationals and a list of shorts.
bool writeExif(const QString &path, const Tags &tags)
{
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    Exiv2::ExifData exif;
    for (const auto &[key, raw] : tags) {
        // Only the first colon splits kind from value, so "text:2024:05:01 10:20:30" keeps its
        // whole date.
        const QString kind = raw.section(u':', 0, 0);
        const std::string text = raw.section(u':', 1).toStdString();
        // An unknown kind makes the whole write fail, and jpegWithExif then returns an empty path.
        Exiv2::TypeId type = Exiv2::invalidTypeId;
        if (kind == u"text")
            type = Exiv2::asciiString;
        else if (kind == u"ratio")
            type = Exiv2::unsignedRational;
        else if (kind == u"sratio")
            type = Exiv2::signedRational;
        else if (kind == u"shorts")
            type = Exiv2::unsignedShort;
        else
            return false;
        auto value = Exiv2::Value::create(type);
        // A nonzero result means exiv2 could not parse the text into the chosen type, such as
        // "28/10" as a rational.
        if (value->read(text) != 0)
            return false;
        exif.add(Exiv2::ExifKey(key.toStdString()), value.get());
    }
    // The new block replaces the file's EXIF, so the JPEG holds just these tags; with none it
    // holds an empty block.
    image->setExifData(exif);
    image->writeMetadata();
    return true;
}

// The same path serves as the file to read and as the photo's own file.
PhotoAssetFingerprint fingerprintOf(const QString &path)
{
    return PhotoAssetFingerprint{path, path, std::nullopt, std::nullopt};
}

// Only the path, name, size and capture time are set, which is all the formatter cases below use.
AnalysisPhoto photoWith(std::optional<qint64> width, std::optional<qint64> height,
                        std::optional<QString> captureTime)
{
    AnalysisPhoto photo;
    photo.path = QStringLiteral("/p/a.jpg");
    photo.filename = QStringLiteral("a.jpg");
    photo.width = width;
    photo.height = height;
    photo.captureTime = std::move(captureTime);
    return photo;
}

} // namespace

class PhotoMetadataTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // Gives an empty string if either write fails, so callers can QVERIFY the path. The 64 by 48
    // image is what readsExif expects as pixel size.
    QString jpegWithExif(const QString &name, const Tags &tags)
    {
        const QString path = dir.filePath(name);
        if (!writeFile(path, encodedImage(cornerMarkedImage(QSize(64, 48)), "jpeg")) ||
            !writeExif(path, tags))
            return {};
        return path;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(dir.isValid()); }

    void exposureTime_data()
    {
        QTest::addColumn<std::optional<double>>("seconds");
        QTest::addColumn<QString>("expected");
        // Below one second the time shows as 1 over the rounded inverse: 0.004 gives 250, and 0.8
        // gives 1.25, which rounds to "1/1 s". From one second up it shows as is, such as "2.5 s".
        // Non-positive, absent or non-finite values give "-".
        QTest::newRow("1/250") << std::optional(0.004) << "1/250 s";
        QTest::newRow("1/8000") << std::optional(0.000125) << "1/8000 s";
        QTest::newRow("half") << std::optional(0.5) << "1/2 s";
        QTest::newRow("0.8 rounds to 1/1") << std::optional(0.8) << "1/1 s";
        QTest::newRow("one second") << std::optional(1.0) << "1 s";
        QTest::newRow("30") << std::optional(30.0) << "30 s";
        QTest::newRow("2.5") << std::optional(2.5) << "2.5 s";
        QTest::newRow("zero") << std::optional(0.0) << "-";
        QTest::newRow("negative") << std::optional(-0.01) << "-";
        QTest::newRow("absent") << std::optional<double>() << "-";
        // Crafted values that would overflow once inverted or rounded.
        QTest::newRow("tiny") << std::optional(1e-300) << "-";
        QTest::newRow("huge") << std::optional(1e300) << "-";
        QTest::newRow("infinite") << std::optional(qInf()) << "-";
        QTest::newRow("nan") << std::optional(qQNaN()) << "-";
    }
    void exposureTime()
    {
        QFETCH(std::optional<double>, seconds);
        QFETCH(QString, expected);
        QCOMPARE(PhotoMetadataFormatter::exposureTime(seconds), expected);
    }

    void exposureBiasAndCompactNumber_data()
    {
        QTest::addColumn<std::optional<double>>("bias");
        QTest::addColumn<QString>("expectedBias");
        QTest::addColumn<QString>("expectedNumber");
        // Biases are rounded to one decimal, and positive results get a plus sign: 0.04 rounds to
        // 0 with no sign, 2.04 to "+2 EV", -0.6667 to "-0.7 EV". 1e300 gives "-" in both forms.
        QTest::newRow("small positive") << std::optional(0.04) << "0 EV"
                                        << "0";
        QTest::newRow("small negative") << std::optional(-0.04) << "0 EV"
                                        << "0";
        QTest::newRow("one") << std::optional(1.0) << "+1 EV"
                             << "1";
        QTest::newRow("minus two thirds") << std::optional(-0.6667) << "-0.7 EV"
                                          << "-0.7";
        QTest::newRow("a third") << std::optional(0.3333) << "+0.3 EV"
                                 << "0.3";
        QTest::newRow("2.04") << std::optional(2.04) << "+2 EV"
                              << "2";
        QTest::newRow("5.6") << std::optional(5.6) << "+5.6 EV"
                             << "5.6";
        QTest::newRow("7.1") << std::optional(7.1) << "+7.1 EV"
                             << "7.1";
        QTest::newRow("1e300") << std::optional(1e300) << "-"
                               << "-";
        QTest::newRow("absent") << std::optional<double>() << "-"
                                << "-";
    }
    void exposureBiasAndCompactNumber()
    {
        QFETCH(std::optional<double>, bias);
        QFETCH(QString, expectedBias);
        QFETCH(QString, expectedNumber);
        QCOMPARE(PhotoMetadataFormatter::exposureBias(bias), expectedBias);
        if (bias)
            QCOMPARE(PhotoMetadataFormatter::compactNumber(*bias), expectedNumber);
    }

    void camera_data()
    {
        QTest::addColumn<std::optional<QString>>("make");
        QTest::addColumn<std::optional<QString>>("model");
        QTest::addColumn<QString>("expected");
        // A model that already starts with the make, ignoring case ("ACME X100" against "Acme"),
        // is shown alone; otherwise the make is put before it. Blanks and newlines are trimmed,
        // and two blank fields give "-".
        QTest::newRow("model names maker")
            << std::optional<QString>("Acme") << std::optional<QString>("ACME X100") << "ACME X100";
        QTest::newRow("model alone")
            << std::optional<QString>("Acme") << std::optional<QString>("Z7") << "Acme Z7";
        QTest::newRow("no make") << std::optional<QString>() << std::optional<QString>("Z7")
                                 << "Z7";
        QTest::newRow("make only")
            << std::optional<QString>(" Acme\n") << std::optional<QString>() << "Acme";
        QTest::newRow("both blank")
            << std::optional<QString>("  ") << std::optional<QString>("\n") << "-";
    }
    void camera()
    {
        QFETCH(std::optional<QString>, make);
        QFETCH(std::optional<QString>, model);
        QFETCH(QString, expected);
        QCOMPARE(PhotoMetadataFormatter::camera(make, model), expected);
    }

    void dimensionsAndCaptureTime()
    {
        PhotoMetadata metadata;
        metadata.pixelWidth = 1;
        metadata.pixelHeight = 4000;
        metadata.captureTime = QStringLiteral(" 2024:05:01 10:20:30 ");
        const AnalysisPhoto photo = photoWith(6000, std::nullopt, QStringLiteral("2020:01:01 1"));
        // The analysis photo's width 6000 is preferred over the metadata's 1, and its missing
        // height is taken from the metadata's 4000. Without metadata the missing height gives "-",
        // although the width is known.
        QCOMPARE(PhotoMetadataFormatter::dimensions(photo, metadata), u"6000 × 4000"_qs);
        QCOMPARE(PhotoMetadataFormatter::dimensions(photo, std::nullopt), u"-"_qs);
        // The metadata's capture time wins over the photo's, trimmed, with the date's colons shown
        // as slashes. " 2024:05:01T10 " has no space after the date and comes back only trimmed.
        QCOMPARE(PhotoMetadataFormatter::captureTime(photo, metadata), u"2024/05/01 10:20:30"_qs);
        QCOMPARE(PhotoMetadataFormatter::captureTime(photo, std::nullopt), u"2020/01/01 1"_qs);
        QCOMPARE(PhotoMetadataFormatter::captureTime(
                     photoWith(std::nullopt, std::nullopt, QStringLiteral(" 2024:05:01T10 ")),
                     std::nullopt),
                 u"2024:05:01T10"_qs);
        QCOMPARE(PhotoMetadataFormatter::captureTime(std::nullopt, std::nullopt), u"-"_qs);
    }

    void fileSize_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("expected");
        // Sizes use steps of 1000 and never show bytes: 1 byte is "1 KB", 999,600 bytes are 999.6
        // KB and round up to "1 MB", 24,340,000 are "24.3 MB".
        QTest::newRow("zero") << qint64(0) << "Zero KB";
        QTest::newRow("one byte") << qint64(1) << "1 KB";
        QTest::newRow("kilobytes") << qint64(824'400) << "824 KB";
        QTest::newRow("rounds up into megabytes") << qint64(999'600) << "1 MB";
        QTest::newRow("megabytes") << qint64(24'340'000) << "24.3 MB";
        QTest::newRow("gigabytes") << qint64(1'254'000'000) << "1.25 GB";
    }
    void fileSize()
    {
        QFETCH(qint64, bytes);
        QFETCH(QString, expected);
        QCOMPARE(PhotoMetadataFormatter::fileSize(bytes), expected);
    }

    void formatName_data()
    {
        QTest::addColumn<std::optional<QString>>("type");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        // The path's extension wins over the type: "IMG.jpeg" with type image/png is "JPEG". jpeg,
        // heif and tif map to JPEG, HEIC and TIFF, and other extensions are upper-cased. Without
        // an extension the type's subtype is used, image/webp giving "WEBP"; without either the
        // result is "-".
        QTest::newRow("raw") << std::optional<QString>() << "/p/IMG_1.cr3"
                             << "CR3";
        QTest::newRow("jpeg") << std::optional<QString>("image/png") << "/p/IMG.jpeg"
                              << "JPEG";
        QTest::newRow("heif") << std::optional<QString>() << "/p/a.heif"
                              << "HEIC";
        QTest::newRow("tif") << std::optional<QString>() << "/p/a.TIF"
                             << "TIFF";
        QTest::newRow("png") << std::optional<QString>() << "/p/a.png"
                             << "PNG";
        QTest::newRow("type's extension")
            << std::optional<QString>("image/webp") << "/p/noextension"
            << "WEBP";
        QTest::newRow("own extension") << std::optional<QString>() << "/p/a.xyz"
                                       << "XYZ";
        QTest::newRow("nothing known") << std::optional<QString>() << "/p/noextension"
                                       << "-";
    }
    void formatName()
    {
        QFETCH(std::optional<QString>, type);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(PhotoMetadataReader::formatName(type, path), expected);
    }

    // Texts read from a file are parsed whole, in the same way in every locale,
    // and only finite values count.
    void numberFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<std::optional<double>>("expected");
        // Only the whole text counts: a leading blank, trailing units or a decimal comma give
        // nothing, as do nan, inf and 1e400, which overflows a double.
        QTest::newRow("plain") << "2.8" << std::optional(2.8);
        QTest::newRow("plus sign") << "+1.5" << std::optional(1.5);
        QTest::newRow("exponent") << "1e-3" << std::optional(0.001);
        QTest::newRow("comma decimal") << "2,8" << std::optional<double>();
        QTest::newRow("leading blank") << " 2.8" << std::optional<double>();
        QTest::newRow("trailing text") << "2.8 mm" << std::optional<double>();
        QTest::newRow("nan") << "nan" << std::optional<double>();
        QTest::newRow("inf") << "inf" << std::optional<double>();
        QTest::newRow("overflow") << "1e400" << std::optional<double>();
        QTest::newRow("empty") << "" << std::optional<double>();
    }
    void numberFromText()
    {
        QFETCH(QString, text);
        QFETCH(std::optional<double>, expected);
        // A process locale with a decimal comma must not change what a file says.
        const char *previous = std::setlocale(LC_ALL, nullptr);
        const std::string saved = previous ? previous : "C";
        std::setlocale(LC_ALL, "de_DE.UTF-8");
        QLocale::setDefault(QLocale(QLocale::German));
        const std::optional<double> parsed = PhotoMetadataReader::number(text);
        // Both locales are restored before QCOMPARE, since a failing compare returns at once and
        // would leave the German locale in place for later tests.
        std::setlocale(LC_ALL, saved.c_str());
        QLocale::setDefault(QLocale::c());
        QCOMPARE(parsed, expected);
    }

    void flashFired_data()
    {
        QTest::addColumn<std::optional<double>>("value");
        QTest::addColumn<std::optional<bool>>("expected");
        // The value is rounded and its lowest bit, the EXIF "flash fired" bit, decides: 16 is even
        // and did not fire, 25 is odd, and 0.6 rounds to 1. Negative or out-of-range values give
        // no answer.
        QTest::newRow("16 did not fire") << std::optional(16.0) << std::optional(false);
        QTest::newRow("25 fired") << std::optional(25.0) << std::optional(true);
        QTest::newRow("0.6 rounds to fired") << std::optional(0.6) << std::optional(true);
        QTest::newRow("negative") << std::optional(-1.0) << std::optional<bool>();
        QTest::newRow("huge") << std::optional(1e300) << std::optional<bool>();
    }
    void flashFired()
    {
        QFETCH(std::optional<double>, value);
        QFETCH(std::optional<bool>, expected);
        QCOMPARE(PhotoMetadataReader::flashFired(value), expected);
    }

    // EXIF blocks written with exiv2 into a small JPEG, read back field by field.
    void readsExif_data()
    {
        QTest::addColumn<Tags>("tags");
        QTest::addColumn<std::optional<double>>("exposureTime");
        QTest::addColumn<std::optional<double>>("aperture");
        QTest::addColumn<std::optional<qint64>>("iso");
        QTest::addColumn<std::optional<double>>("focalLength");
        QTest::addColumn<std::optional<QString>>("model");
        QTest::addColumn<std::optional<QString>>("captureTime");

        // The ratios are divided out (28/10 gives 2.8), and the model's trailing blanks are
        // trimmed.
        QTest::newRow("every tag set")
            << Tags{{"Exif.Photo.ExposureTime", "ratio:1/250"},
                    {"Exif.Photo.FNumber", "ratio:28/10"},
                    {"Exif.Photo.ISOSpeedRatings", "shorts:400"},
                    {"Exif.Photo.FocalLength", "ratio:35/1"},
                    {"Exif.Image.Model", "text:ACME X100  "},
                    {"Exif.Photo.DateTimeOriginal", "text:2024:05:01 10:20:30"}}
            << std::optional(0.004) << std::optional(2.8) << std::optional<qint64>(400)
            << std::optional(35.0) << std::optional<QString>("ACME X100")
            << std::optional<QString>("2024:05:01 10:20:30");
        QTest::newRow("nothing set") << Tags{} << std::optional<double>() << std::optional<double>()
                                     << std::optional<qint64>() << std::optional<double>()
                                     << std::optional<QString>() << std::optional<QString>();
        // A zero denominator gives no value instead of an infinite or undefined one, signed or
        // not.
        QTest::newRow("zero denominators")
            << Tags{{"Exif.Photo.ExposureTime", "ratio:1/0"},
                    {"Exif.Photo.FNumber", "ratio:0/0"},
                    {"Exif.Photo.FocalLength", "sratio:-5/0"}}
            << std::optional<double>() << std::optional<double>() << std::optional<qint64>()
            << std::optional<double>() << std::optional<QString>() << std::optional<QString>();
        // Numeric tags stored as text are parsed like numberFromText: "35" gives 35.0, while nan,
        // inf and 1e400 give nothing.
        QTest::newRow("texts that are no sound number")
            << Tags{{"Exif.Photo.ExposureTime", "text:nan"},
                    {"Exif.Photo.FNumber", "text:inf"},
                    {"Exif.Photo.ISOSpeed", "text:1e400"},
                    {"Exif.Photo.FocalLength", "text:35"}}
            << std::optional<double>() << std::optional<double>() << std::optional<qint64>()
            << std::optional(35.0) << std::optional<QString>() << std::optional<QString>();
        // Exif.Image.DateTime stands in as capture time when DateTimeOriginal is absent.
        QTest::newRow("ISO list takes its first element")
            << Tags{{"Exif.Photo.ISOSpeedRatings", "shorts:200 800"},
                    {"Exif.Image.DateTime", "text:2023:01:02 03:04:05"}}
            << std::optional<double>() << std::optional<double>() << std::optional<qint64>(200)
            << std::optional<double>() << std::optional<QString>()
            << std::optional<QString>("2023:01:02 03:04:05");
        // A first element of 0 leaves ISO empty, and ISOSpeed is then not consulted, although it
        // holds 800.
        QTest::newRow("ISO list starting at 0 hides the other ISO tag")
            << Tags{{"Exif.Photo.ISOSpeedRatings", "shorts:0 400"},
                    {"Exif.Photo.ISOSpeed", "text:800"}}
            << std::optional<double>() << std::optional<double>() << std::optional<qint64>()
            << std::optional<double>() << std::optional<QString>() << std::optional<QString>();
        // 9e18 fits a qint64 but is rejected as an ISO.
        QTest::newRow("ISO beyond a 32-bit count")
            << Tags{{"Exif.Photo.ISOSpeed", "text:9e18"}} << std::optional<double>()
            << std::optional<double>() << std::optional<qint64>() << std::optional<double>()
            << std::optional<QString>() << std::optional<QString>();
    }
    void readsExif()
    {
        QFETCH(Tags, tags);
        // Each row writes its own file, named after its data tag with blanks replaced, into the
        // shared folder.
        const QString path = jpegWithExif(
            QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_').append(u".jpg"), tags);
        QVERIFY(!path.isEmpty());
        const PhotoMetadata metadata = PhotoMetadataReader::read(fingerprintOf(path));
        QTEST(metadata.exposureTime, "exposureTime");
        QTEST(metadata.aperture, "aperture");
        QTEST(metadata.iso, "iso");
        QTEST(metadata.focalLength, "focalLength");
        QTEST(metadata.cameraModel, "model");
        QTEST(metadata.captureTime, "captureTime");
        // Format, type and pixel size come from the generated JPEG itself, whatever tags it holds.
        QCOMPARE(metadata.formatName, u"JPEG"_qs);
        QCOMPARE(metadata.typeIdentifier, std::optional<QString>(u"image/jpeg"_qs));
        QCOMPARE(metadata.pixelWidth, std::optional<qint64>(64));
        QCOMPARE(metadata.pixelHeight, std::optional<qint64>(48));
    }

    // A text of any length, from the photo's EXIF or from the analysis, reaches the inspector
    // bounded, with its start and its end.
    void longTextsAreBounded_data()
    {
        QTest::addColumn<QString>("source"); // "exif" or "analysis"
        QTest::addColumn<qsizetype>("length");
        QTest::newRow("camera model of 60,000 in EXIF") << u"exif"_qs << qsizetype(60'000);
        QTest::newRow("capture time of 100,000 in the analysis")
            << u"analysis"_qs << qsizetype(100'000);
        QTest::newRow("capture time of one megabyte in the analysis")
            << u"analysis"_qs << qsizetype(1 << 20);
        QTest::newRow("just within the bound")
            << u"analysis"_qs << qsizetype(PhotoMetadataFormatter::longestText);
    }
    void longTextsAreBounded()
    {
        QFETCH(QString, source);
        QFETCH(qsizetype, length);
        // The text is exactly `length` long: "2024:" (5) plus length-11 nines plus ":END" (4) plus
        // two CJK characters. The ending checks that shortening keeps whole characters at the
        // tail.
        const QString text = u"2024:"_qs + QString(length - 11, u'9') + u":END"_qs + u"照片"_qs;
        QString shown;
        if (source == u"exif") {
            const QString path =
                jpegWithExif(u"long-model.jpg"_qs, Tags{{"Exif.Image.Model", u"text:"_qs + text}});
            QVERIFY(!path.isEmpty());
            const PhotoMetadata metadata = PhotoMetadataReader::read(fingerprintOf(path));
            QVERIFY(metadata.cameraModel);
            shown = PhotoMetadataFormatter::camera(std::nullopt, metadata.cameraModel);
        } else {
            shown = PhotoMetadataFormatter::captureTime(photoWith(1, 1, text), std::nullopt);
        }
        // Shortened text stays within longestText, keeps its start and its end, and gains an
        // ellipsis only when it was too long. The last data row is exactly longestText long and
        // must pass unchanged.
        QVERIFY(shown.size() <= PhotoMetadataFormatter::longestText);
        QVERIFY(shown.startsWith(u"2024"));
        QVERIFY(shown.endsWith(u":END照片"));
        QCOMPARE(shown.contains(u'…'), text.size() > PhotoMetadataFormatter::longestText);
    }

    // A missing render file gives the format of the photo's own file and nothing else.
    void missingFileGivesFormatOnly()
    {
        // The file to read does not exist, so the record must equal an empty one except for the
        // format, taken from the own file's ".CR3".
        const PhotoMetadata metadata = PhotoMetadataReader::read(PhotoAssetFingerprint{
            dir.filePath(QStringLiteral("gone.jpg")), QStringLiteral("/p/IMG_1.CR3"), 1, 2.0});
        PhotoMetadata expected;
        expected.formatName = QStringLiteral("CR3");
        QCOMPARE(metadata, expected);
    }

    // Real camera files: the EXIF of a JPEG, and of a CR3 and a HEIC, whose EXIF
    // lives in BMFF boxes; the pixel size is the stored one, before any turn
    // by the orientation (the Nikon JPEG is stored turned).
    void readsRealCameraFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("hasExif");
        QTest::addColumn<QSize>("pixelSize");
        // Expected sizes are the stored ones; the Nikon JPEG is not swapped despite its
        // orientation tag.
        QTest::newRow("camera JPEG") << "camera/exiv2-canon-eos-20d.jpg"
                                     << "JPEG" << true << QSize(150, 91);
        QTest::newRow("JPEG with orientation 6") << "camera/exiv2-nikon-d70.jpg"
                                                 << "JPEG" << true << QSize(150, 91);
        QTest::newRow("CR3") << "raw/Canon-R6-pruned.CR3"
                             << "CR3" << true << QSize(3408, 2272);
        QTest::newRow("DNG") << "raw/IMG_1361.dng"
                             << "DNG" << true << QSize(4032, 3024);
        QTest::newRow("HEIC") << "heic/Stonehenge.heic"
                              << "HEIC" << true << QSize(6000, 4000);
        QTest::newRow("HEIC without EXIF") << "heic/heic.heic"
                                           << "HEIC" << false << QSize(1280, 854);
        QTest::newRow("TIFF") << "camera/Reagan.tiff"
                              << "TIFF" << true << QSize(200, 130);
        QTest::newRow("WebP") << "camera/exiv2-bug1199.webp"
                              << "WEBP" << true << QSize(1200, 800);
    }
    void readsRealCameraFiles()
    {
        QFETCH(QString, file);
        QFETCH(QString, format);
        QFETCH(bool, hasExif);
        QFETCH(QSize, pixelSize);
        const PhotoMetadata metadata = PhotoMetadataReader::read(fingerprintOf(testDataPath(file)));
        QCOMPARE(metadata.formatName, format);
        QCOMPARE(metadata.cameraModel.has_value(), hasExif);
        QCOMPARE(metadata.exposureTime.has_value(), hasExif);
        QCOMPARE(metadata.pixelWidth, std::optional<qint64>(pixelSize.width()));
        QCOMPARE(metadata.pixelHeight, std::optional<qint64>(pixelSize.height()));
    }

    // Files written here, most with an orientation that turns them: the size is
    // the stored one, before the turn (libheif stores the pixels already turned
    // back, so the HEIC holds 64 x 128). The type comes from the file name, and
    // from the content when the name has no extension.
    void sizeAndTypeOfWrittenFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QSize>("pixelSize");
        QTest::addColumn<QString>("type");
        const QImage picture = cornerMarkedImage(QSize(128, 64));
        QTest::newRow("JPEG") << "turned.jpg" << jpegWithOrientation(picture, 6) << QSize(128, 64)
                              << "image/jpeg";
        QTest::newRow("HEIC") << "turned.heic" << heicOf(picture, 6) << QSize(64, 128)
                              << "image/heif";
        QTest::newRow("DNG") << "turned.dng"
                             << dngWithPreview(QSize(128, 64), encodedImage(picture, "jpeg"), 6)
                             << QSize(128, 64) << "image/x-adobe-dng";
        QTest::newRow("JPEG without extension")
            << "photo" << encodedImage(picture, "jpeg") << QSize(128, 64) << "image/jpeg";
    }
    void sizeAndTypeOfWrittenFiles()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QSize, pixelSize);
        // heicOf gives empty bytes when no HEVC encoder is available, so that row is skipped, not
        // failed.
        if (bytes.isEmpty())
            QSKIP("libheif has no HEVC encoder here");
        const QString path = dir.filePath(name);
        QVERIFY(writeFile(path, bytes));
        const PhotoMetadata metadata = PhotoMetadataReader::read(fingerprintOf(path));
        QCOMPARE(metadata.pixelWidth, std::optional<qint64>(pixelSize.width()));
        QCOMPARE(metadata.pixelHeight, std::optional<qint64>(pixelSize.height()));
        // value_or lets an absent type fail the comparison against the expected string.
        QTEST(metadata.typeIdentifier.value_or(QString()), "type");
    }

    // Files made to break parsers give a record, never a crash or an escaping exception.
    void hostileFilesNeverCrash()
    {
        const QDir hostile(testDataPath(QStringLiteral("hostile")));
        const QStringList files = hostile.entryList(QDir::Files);
        // An empty folder would make the loop pass without testing anything.
        QVERIFY(!files.isEmpty());
        for (const QString &name : files) {
            const PhotoMetadata metadata =
                PhotoMetadataReader::read(fingerprintOf(hostile.filePath(name)));
            // The file name is printed with a failure so the offending input can be found.
            QVERIFY2(!metadata.formatName.isEmpty(), qPrintable(name));
        }
    }

    // The inspector reads a helper's file of the session as the one checked
    // when the session was opened, never what a link put in its place leads
    // to; an unusable one gives way to the photo's own file.
    void sessionFilesAreReadWhereTheyWereChecked_data()
    {
        QTest::addColumn<QString>("change");
        // A width of 30 means the checked thumbnail was read; 60 means reading fell back to
        // photos/a.jpg.
        QTest::addColumn<qint64>("width"); // the thumbnail's 30, the photo's 60
        QTest::newRow("left as the helper wrote it") << "none" << qint64(30);
        QTest::newRow("replaced by a link to a private picture") << "link" << qint64(60);
        // Replacing the folder by a link still reads the thumbnail checked at opening, giving 30.
        QTest::newRow("its folder replaced by a link") << "folder link" << qint64(30);
        QTest::newRow("damaged") << "damaged" << qint64(60);
        QTest::newRow("removed") << "removed" << qint64(60);
    }

    void sessionFilesAreReadWhereTheyWereChecked()
    {
        QFETCH(QString, change);
        QFETCH(qint64, width);
        QTemporaryDir root;
        const QString drawn =
            sessionWithChangedThumbnail(root.path(), change, {60, 40}, {30, 20}, {90, 70});
        QVERIFY(!drawn.isEmpty());
        // The session's drawn file is the one to read, and photos/a.jpg is the photo's own file to
        // fall back on.
        const PhotoMetadata metadata = PhotoMetadataReader::read(
            {drawn, root.filePath(QStringLiteral("photos/a.jpg")), std::nullopt, std::nullopt});
        QCOMPARE(metadata.pixelWidth, std::optional<qint64>(width));
    }
};

// No widgets are created here, so a core application suffices.
QTEST_GUILESS_MAIN(PhotoMetadataTest)
#include "tst_photometadata.moc"
