#include "GroupDescription.h"
#include "JudgementFixtures.h"

#include "helper/judgement/LuminancePlane.h"
#include "helper/judgement/PhotoFeatures.h"
#include "helper/judgement/PhotoGrouper.h"
#include "helper/judgement/PhotoJudge.h"
#include "helper/judgement/PhotoSimilarity.h"
#include "helper/judgement/SceneBand.h"

#include <QtTest>

#include <limits>

namespace {

// Measured without the face models: the descriptors are what these tests judge.
const PhotoJudge &judge()
{
    static const PhotoJudge instance([] {
        FaceEyeOptions options;
        options.landmarkModelPath = QStringLiteral("/nonexistent/landmarks.dat");
        options.warn = [](const QString &) {
        };
        return options;
    }());
    return instance;
}

PhotoFeatures measured(const QImage &image)
{
    return judge().measure(image);
}

constexpr qint64 second = 1000;
constexpr qint64 minute = 60 * second;

} // namespace

class PhotoJudgementGroupingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // What the photographer sees as one moment (a reframing, an exposure step, a
    // blurred frame) stays under the join distance; another scene, also the other
    // half of the same photograph, stays over it.
    void distance_data()
    {
        QTest::addColumn<QImage>("first");
        QTest::addColumn<QImage>("second");
        QTest::addColumn<bool>("oneMoment");
        const QImage scene = generatedScene(1);
        const QImage wide = generatedScene(2, {960, 320});
        QTest::newRow("same frame") << scene << scene << true;
        QTest::newRow("reframed 5 % to the right")
            << scene << reframed(scene, 0.95, 0.025, 0) << true;
        QTest::newRow("reframed 8 %, shifted down")
            << scene << reframed(scene, 0.92, 0, 0.04) << true;
        QTest::newRow("one stop brighter") << scene << exposed(scene, 1.0) << true;
        QTest::newRow("one and a half stops darker") << scene << exposed(scene, -1.5) << true;
        QTest::newRow("focus blur") << scene << focusBlurred(scene, 2.0) << true;
        QTest::newRow("motion blur") << scene << motionBlurred(scene, 9) << true;
        QTest::newRow("reframed, darker and blurred")
            << scene << focusBlurred(exposed(reframed(scene, 0.95, 0.02, 0.02), -1.0), 1.5) << true;
        QTest::newRow("another scene") << scene << generatedScene(3) << false;
        QTest::newRow("another scene, darker") << scene << exposed(generatedScene(4), -1) << false;
        QTest::newRow("two halves of one photograph")
            << wide.copy(0, 0, 480, 320) << wide.copy(480, 0, 480, 320) << false;
        // A cast over the whole frame is a white balance gone wrong, not another
        // scene; colour grain is no colour of the scene's; but a black-and-white
        // or toned print beside the colour scene is another photograph.
        const QImage grey = greyed(scene);
        QTest::newRow("a strong cast over a colour scene")
            << scene << withCast(scene, 1.25, 1.0, 0.75) << true;
        QTest::newRow("a grey scene, and again under a warm cast")
            << grey << withCast(grey, 1.2, 1.0, 0.8) << true;
        QTest::newRow("a grey scene, and again under a green cast")
            << grey << withCast(grey, 0.9, 1.2, 0.9) << true;
        QTest::newRow("a grey scene, and again with colour grain")
            << grey << withColourGrain(grey, 6.0, 1) << true;
        // Heavier grain, and blotches of colour two pixels wide, which the
        // patches the colourfulness is read on average away less.
        QTest::newRow("a grey scene, and again with heavy colour grain")
            << grey << withColourGrain(grey, 12.0, 1) << true;
        QTest::newRow("a grey scene, and again with colour blotches")
            << grey << withColourGrain(grey, 8.0, 1, 2) << true;
        // A pale grey scene whose whites clip: under a cast the white cannot rise
        // in the raised channel, and must not tip the balance read on the rest.
        const QImage pale = greyed(exposed(
            QImage(QStringLiteral(BRINVALE_TESTS_DIR "/helper/judgement/astronaut.jpg")), 1.5));
        QTest::newRow("a pale grey scene, and again under a warm cast")
            << pale << withCast(pale, 1.2, 1.0, 0.8) << true;
        QTest::newRow("a pale grey scene, and again under a magenta cast")
            << pale << withCast(pale, 1.1, 0.8, 1.1) << true;
        QTest::newRow("the scene in black and white") << scene << grey << false;
        QTest::newRow("the scene as a sepia print")
            << scene << withCast(grey, 1.15, 1.0, 0.8) << false;
    }
    void distance()
    {
        QFETCH(QImage, first);
        QFETCH(QImage, second);
        QFETCH(bool, oneMoment);
        const PhotoDistance d = PhotoDistance::between(measured(first), measured(second));
        const double join = PhotoGroupingOptions().joinDistance;
        if (oneMoment)
            QVERIFY2(d.combined < join * 0.85, qPrintable(QString::number(d.combined)));
        else
            QVERIFY2(d.combined > join * 1.15, qPrintable(QString::number(d.combined)));
        QVERIFY(d.luminance >= 0 && d.luminance <= 1);
        QVERIFY(d.colour >= 0 && d.colour <= 1);
        QVERIFY(d.structure >= 0 && d.structure <= 1);
    }

    // Each row: per photo, the scene it shows (-1: not measurable) and its capture
    // time; the expected groups as indexes into the input, in capture order.
    void grouping_data()
    {
        QTest::addColumn<QList<int>>("scenes");
        QTest::addColumn<QList<qint64>>("times");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a burst, then another scene a minute later")
            << QList<int>{1, 1, 1, 2} << QList<qint64>{0, second, 2 * second, minute + 2 * second}
            << "0 1 2|3";
        QTest::newRow("one scene both sides of the time gap")
            << QList<int>{1, 1, 1} << QList<qint64>{0, second, 12 * minute} << "0 1|2";
        QTest::newRow("one odd frame inside a burst")
            << QList<int>{1, 2, 1, 1} << QList<qint64>{0, second, 2 * second, 3 * second}
            << "0 2 3|1";
        QTest::newRow("given out of capture order")
            << QList<int>{2, 1, 2, 1} << QList<qint64>{9 * second, 0, 8 * second, second}
            << "1 3|2 0";
        QTest::newRow("taken in the same instant: by name")
            << QList<int>{1, 1} << QList<qint64>{0, 0} << "0 1";
        QTest::newRow("a photo that could not be measured stays alone")
            << QList<int>{1, -1, 1} << QList<qint64>{0, second, 2 * second} << "0 2|1";
        QTest::newRow("nothing") << QList<int>{} << QList<qint64>{} << "";
    }
    void grouping()
    {
        QFETCH(QList<int>, scenes);
        QFETCH(QList<qint64>, times);
        QFETCH(QString, expected);
        std::vector<PhotoFeatures> features(scenes.size());
        std::vector<GroupingPhoto> photos;
        for (int i = 0; i < scenes.size(); ++i) {
            // Every frame of a scene is reframed a little differently.
            if (scenes[i] >= 0)
                features[i] = measured(
                    reframed(generatedScene(scenes[i]), 0.95, 0.01 * (i % 3 - 1), 0.01 * (i % 2)));
            photos.push_back({times[i], QStringLiteral("IMG_%1.JPG").arg(i),
                              scenes[i] >= 0 ? &features[i] : nullptr});
        }
        QCOMPARE(describe(PhotoGrouper().group(photos)), expected);
    }

    void confidenceSaysHowAlikeTheGroupIs()
    {
        const QImage scene = generatedScene(5);
        const PhotoFeatures same = measured(scene);
        const PhotoFeatures shifted = measured(reframed(scene, 0.92, 0.03, 0.02));
        const PhotoFeatures darker = measured(exposed(scene, -1.5));
        const PhotoFeatures other = measured(generatedScene(6));
        const auto groups = [](std::vector<const PhotoFeatures *> list) {
            std::vector<GroupingPhoto> photos;
            for (std::size_t i = 0; i < list.size(); ++i)
                photos.push_back({qint64(i) * second, QString::number(i), list[i]});
            return PhotoGrouper().group(photos);
        };
        QCOMPARE(groups({&same, &same})[0].confidence, 1.0);
        const double varied = groups({&same, &shifted, &darker})[0].confidence;
        QVERIFY2(varied > 0.5 && varied < 1.0, qPrintable(QString::number(varied)));
        const auto alone = groups({&same, &other});
        QCOMPARE(alone.size(), std::size_t(2));
        QCOMPARE(alone[0].confidence, 1.0);
    }

    void theRepresentativeIsTheBestScore()
    {
        const QImage scene = generatedScene(7);
        std::vector<JudgedPhoto> photos;
        const QList<QImage> frames{focusBlurred(scene, 2.5), exposed(scene, 2.0), scene,
                                   motionBlurred(scene, 11)};
        for (int i = 0; i < frames.size(); ++i)
            photos.push_back({i * second, QStringLiteral("%1.jpg").arg(i), measured(frames[i])});
        photos.push_back({10 * second, QStringLiteral("broken.jpg"), std::nullopt});
        const Judgement judgement = judge().judge(photos, std::chrono::minutes(10));
        QCOMPARE(judgement.groups.size(), std::size_t(2));
        QCOMPARE(judgement.groups[0].photos, (std::vector<int>{0, 1, 2, 3}));
        QCOMPARE(judgement.groups[0].representative, 2);
        QCOMPARE(judgement.groups[1].photos, std::vector<int>{4});
        QCOMPARE(judgement.groups[1].representative, 4);
        QVERIFY(!judgement.qualities[4]);
        for (int i = 0; i < 4; ++i)
            QVERIFY(judgement.qualities[2]->score > judgement.qualities[i]->score || i == 2);
    }

    // The cache keeps the record as bytes: what comes back is what went in, and
    // bytes of another version or cut short are refused, so the photo is
    // measured again.
    void bytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("accepted");
        PhotoFeatures features = measured(generatedScene(8));
        features.faceCount = 2;
        features.closedEyeFaces = 1;
        features.eyesTested = true;
        features.faceRecords = 2;
        features.faces[0] = {120, 90, 60, 0.28f, 0.3f, 0.15f};
        features.faces[1] = {30, 200, 20, 0.12f, 0.05f, 0.02f};
        const QByteArray good = features.toBytes();
        PhotoFeatures tooManyFaces = features;
        tooManyFaces.faceRecords = PhotoFeatures::maxFaceRecords + 1;
        QByteArray otherVersion = good;
        otherVersion[5] = char(otherVersion[5] + 1); // the version follows the 4-byte tag
        QTest::newRow("as written") << good << true;
        QTest::newRow("another version") << otherVersion << false;
        QTest::newRow("cut short") << good.left(good.size() - 1) << false;
        QTest::newRow("with bytes after it") << good + QByteArray(1, '\0') << false;
        QTest::newRow("more faces than a record holds") << tooManyFaces.toBytes() << false;
        // The band's size says how many bits follow: a plane wider than the
        // quarter size or a deviation that is no number is no record of ours.
        PhotoFeatures tooWideBand = features;
        tooWideBand.sceneBandWidth = SceneBand::longEdge + 2;
        PhotoFeatures bandWithoutDeviation = features;
        bandWithoutDeviation.sceneBandDeviations[1] = std::numeric_limits<float>::quiet_NaN();
        QVERIFY(!features.sceneBand.empty());
        QTest::newRow("a band wider than the quarter size") << tooWideBand.toBytes() << false;
        QTest::newRow("a band without a deviation") << bandWithoutDeviation.toBytes() << false;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("another kind of record") << QByteArray("{\"size\": 12}") << false;
    }
    void bytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, accepted);
        const std::optional<PhotoFeatures> read = PhotoFeatures::fromBytes(bytes);
        QCOMPARE(read.has_value(), accepted);
        if (accepted)
            QCOMPARE(read->toBytes(), bytes);
    }

    void measuresWhateverSizeTheDecoderGave()
    {
        const QImage scene = generatedScene(9, {1200, 800});
        const PhotoFeatures large = measured(scene);
        const PhotoFeatures small =
            measured(scene.scaled(600, 400, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        QVERIFY(PhotoDistance::between(large, small).combined < 0.1);
        const PhotoFeatures empty = measured(QImage());
        QCOMPARE(empty.sharpness, 0.0f);
        QCOMPARE(LuminancePlane::fromImage(QImage(), 512).isEmpty(), true);
    }
};

QTEST_GUILESS_MAIN(PhotoJudgementGroupingTest)
#include "tst_photojudgementgrouping.moc"
