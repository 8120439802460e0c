#include "ImagingFixtures.h"

#include "imaging/ExposureWarningOverlay.h"
#include "imaging/ExposureWarningProvider.h"
#include "imaging/InspectorBlocks.h"
#include "imaging/InspectorGeometry.h"
#include "imaging/InspectorPanelModel.h"
#include "imaging/InspectorUpdatePacer.h"
#include "imaging/InspectorView.h"
#include "imaging/MonospacedDigits.h"
#include "imaging/PhotoHistogramProvider.h"
#include "imaging/PhotoMetadataRepository.h"
#include "imaging/RGBHistogramView.h"
#include "support/ThreadTimes.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QLabel>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QtTest>

Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(std::optional<qint64>)

namespace {

AnalysisPhoto photoAt(const QString &path)
{
    AnalysisPhoto photo;
    photo.path = path;
    photo.filename = path.section(u'/', -1);
    photo.fileSize = 2'400'000;
    photo.modifiedAt = 10.0;
    return photo;
}

PhotoMetadata metadataFor(const PhotoAssetFingerprint &fingerprint)
{
    PhotoMetadata metadata;
    metadata.formatName = QStringLiteral("JPEG");
    metadata.cameraModel = fingerprint.path;
    metadata.aperture = 2.8;
    return metadata;
}

// One sample in the red bin of the path's length, so photos whose paths differ
// in length have different histograms.
PhotoHistogram histogramOf(const QString &path)
{
    PhotoHistogram histogram;
    histogram.red[size_t(path.size()) % 256] = 1;
    histogram.sampleCount = 1;
    return histogram;
}

// The object name of the content the histogram area shows, empty when it shows none or more.
QString shownHistogramContent(const QWidget &view)
{
    const auto *area = view.findChild<QWidget *>(u"brinvale.inspector-histogram"_qs);
    QStringList shown;
    for (const QWidget *content : area->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (content->isVisible())
            shown << content->objectName();
    }
    return shown.size() == 1 ? shown.first() : QString();
}

// Fake repositories whose reads run only when the test says so.
struct Repositories
{
    ManualExecutor pool;
    QStringList histogramReads;
    PhotoMetadataRepository metadata{256,
                                     [](const PhotoAssetFingerprint &fingerprint) {
                                         return std::optional(metadataFor(fingerprint));
                                     },
                                     pool.executor()};
    PhotoHistogramRepository histograms{
        128,
        [this](const PhotoAssetFingerprint &fingerprint) -> std::optional<PhotoHistogram> {
            histogramReads.append(fingerprint.path);
            if (fingerprint.path.endsWith(u".bad"))
                return std::nullopt;
            return histogramOf(fingerprint.path);
        },
        pool.executor()};
};

} // namespace

class InspectorViewTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A photo the analysis holds no record of, as a RAW file shown only as a
    // preview, shows the size of its own file, read with its metadata in the
    // background; the analysis's record wins where there is one.
    void fileSizeOfThePhotosOwnFile_data()
    {
        QTest::addColumn<QByteArray>("bytes"); // written as the photo; empty: no file
        QTest::addColumn<std::optional<qint64>>("recorded");
        QTest::addColumn<QString>("shown");
        const QByteArray raw = dngWithPreview(QSize(640, 480), {}, 1);
        QTest::newRow("RAW without a record") << raw << std::optional<qint64>() << "615 KB";
        QTest::newRow("the record wins") << raw << std::optional<qint64>(2'400'000) << "2.4 MB";
        QTest::newRow("no file, no record") << QByteArray() << std::optional<qint64>() << "-";
    }
    void fileSizeOfThePhotosOwnFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(std::optional<qint64>, recorded);
        QFETCH(QString, shown);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("IMG_0100.dng"));
        if (!bytes.isEmpty())
            QVERIFY(writeFile(path, bytes));
        ManualExecutor pool;
        PhotoMetadataRepository metadata{256, PhotoMetadataRepository::defaultReader(),
                                         pool.executor()};
        Repositories fakes;
        InspectorPanelModel model(&metadata, &fakes.histograms);
        AnalysisPhoto photo = photoAt(path);
        photo.fileSize = recorded;
        model.setPhoto(photo);
        pool.runAll();
        QCOMPARE(model.fileSizeText(), shown);
    }

    // Stepping quickly through photos: the reads of the photos stepped past
    // are withdrawn before they begin, so only the photo on screen is read,
    // and its histogram, metadata and mask arrive as soon as its reads are done.
    void steppingReadsOnlyThePhotoOnScreen()
    {
        Repositories repositories;
        QStringList metadataReads, maskReads;
        PhotoMetadataRepository metadata{256,
                                         [&](const PhotoAssetFingerprint &fingerprint) {
                                             metadataReads << fingerprint.path;
                                             return std::optional(metadataFor(fingerprint));
                                         },
                                         repositories.pool.executor()};
        ExposureWarningRepository masks{32,
                                        [&](const ExposureWarningRequest &request) {
                                            maskReads << request.fingerprint.path;
                                            QImage mask(4, 4, QImage::Format_Mono);
                                            mask.fill(1);
                                            return std::optional(ExposureWarningMask{mask, 1});
                                        },
                                        repositories.pool.executor()};
        InspectorPanelModel model(&metadata, &repositories.histograms);
        ExposureWarningOverlay overlay(&masks);
        overlay.setMode(ExposureWarningMode::highlights);
        QStringList paths;
        for (int i = 0; i < 10; ++i) {
            paths << QStringLiteral("/shoot/IMG_%1.jpg").arg(i);
            model.setPhoto(photoAt(paths.last()));
            overlay.setPhoto(photoAt(paths.last()));
        }
        repositories.pool.runAll();
        QCOMPARE(metadataReads, QStringList{paths.last()});
        QCOMPARE(repositories.histogramReads, QStringList{paths.last()});
        QCOMPARE(maskReads, QStringList{paths.last()});
        QCOMPARE(model.loadState().metadata->cameraModel, paths.last());
        QVERIFY(model.histogramLoadState().histogram);
        QVERIFY(overlay.loadState().mask);

        // Going back to a photo stepped past reads it then.
        model.setPhoto(photoAt(paths.first()));
        repositories.pool.runAll();
        QCOMPARE(repositories.histogramReads, (QStringList{paths.last(), paths.first()}));
        QVERIFY(model.histogramLoadState().histogram);
    }

    // Photo A then photo B before A's metadata arrives: A's values never show under B.
    void staleResultsNeverShowUnderTheNextPhoto()
    {
        Repositories fakes;
        InspectorPanelModel model(&fakes.metadata, &fakes.histograms);
        model.setPhoto(photoAt(QStringLiteral("/p/a.jpg")));
        model.setPhoto(photoAt(QStringLiteral("/p/b.jpg")));
        // Only A's reads finish so far.
        QCOMPARE(fakes.pool.queued.size(), size_t(4));
        fakes.pool.queued[0]();
        fakes.pool.queued[1]();
        fakes.pool.queued.erase(fakes.pool.queued.begin(), fakes.pool.queued.begin() + 2);
        QCoreApplication::processEvents();
        QCOMPARE(model.cameraText(), u"-"_qs);
        QCOMPARE(model.histogramArea(), InspectorPanelModel::HistogramArea::loading);
        QCOMPARE(model.filenameText(), u"b.jpg"_qs);
        fakes.pool.runAll();
        QCOMPARE(model.cameraText(), u"/p/b.jpg"_qs);
        QCOMPARE(model.histogramArea(), InspectorPanelModel::HistogramArea::histogram);
    }

    // The histogram is read only while its section is open; reopening asks the cache again.
    void histogramFollowsItsSection()
    {
        Repositories fakes;
        InspectorPanelModel model(&fakes.metadata, &fakes.histograms);
        model.setHistogramExpanded(false);
        model.setPhoto(photoAt(QStringLiteral("/p/a.jpg")));
        fakes.pool.runAll();
        QVERIFY(fakes.histogramReads.isEmpty());
        model.setHistogramExpanded(true);
        // Closed again before the read began: the read is dropped with the wait.
        model.setHistogramExpanded(false);
        fakes.pool.runAll();
        QVERIFY(!model.histogramLoadState().histogram);
        QVERIFY(fakes.histogramReads.isEmpty());
        // Closed while the read runs: the wait is dropped, the read still fills the cache.
        model.setHistogramExpanded(true);
        fakes.pool.queued.front()();
        fakes.pool.queued.pop_front();
        model.setHistogramExpanded(false);
        fakes.pool.runAll();
        QVERIFY(!model.histogramLoadState().histogram);
        model.setHistogramExpanded(true);
        QVERIFY(model.histogramLoadState().histogram);
        QCOMPARE(fakes.histogramReads, QStringList{u"/p/a.jpg"_qs});
        // A new value of the same photo (a rating, say) reads nothing again.
        AnalysisPhoto rated = photoAt(QStringLiteral("/p/a.jpg"));
        rated.decision = ReviewDecision{};
        model.setPhoto(rated);
        QVERIFY(fakes.pool.queued.empty());
        QVERIFY(model.histogramLoadState().histogram);
    }

    // Stepping from photo to photo switches the histogram area between contents it
    // made once and redraws the drawing in place: no widget is built or deleted for
    // each photo, and only the content of the current state shows.
    void histogramAreaIsUpdatedInPlace()
    {
        Repositories fakes;
        InspectorView view({}, InspectorSectionState{},
                           new InspectorPanelModel(&fakes.metadata, &fakes.histograms));
        view.resize(292, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(shownHistogramContent(view), u"brinvale.inspector-histogram-no-photo"_qs);

        view.setPhoto(photoAt(QStringLiteral("/p/a.jpg")));
        QCOMPARE(shownHistogramContent(view), u"brinvale.inspector-histogram-loading"_qs);
        const QPointer<QWidget> loading =
            view.findChild<QWidget *>(u"brinvale.inspector-histogram-loading"_qs);
        fakes.pool.runAll();
        QCOMPARE(shownHistogramContent(view), u"brinvale.inspector-histogram-view"_qs);
        const QPointer<RGBHistogramView> drawing =
            view.findChild<RGBHistogramView *>(u"brinvale.inspector-histogram-view"_qs);
        QCOMPARE(drawing->histogram(), histogramOf(u"/p/a.jpg"_qs));
        QCoreApplication::processEvents();

        struct PaintCounter : QObject
        {
            int paints = 0;
            bool eventFilter(QObject *, QEvent *event) override
            {
                paints += event->type() == QEvent::Paint;
                return false;
            }
        } counter;
        drawing->installEventFilter(&counter);
        view.setPhoto(photoAt(QStringLiteral("/p/bb.jpg")));
        QCOMPARE(shownHistogramContent(view), u"brinvale.inspector-histogram-loading"_qs);
        fakes.pool.runAll();
        QCOMPARE(shownHistogramContent(view), u"brinvale.inspector-histogram-view"_qs);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(loading);
        QVERIFY(drawing);
        QCOMPARE(view.findChild<QWidget *>(u"brinvale.inspector-histogram-loading"_qs),
                 loading.data());
        QCOMPARE(view.findChild<RGBHistogramView *>(u"brinvale.inspector-histogram-view"_qs),
                 drawing.data());
        QCOMPARE(drawing->histogram(), histogramOf(u"/p/bb.jpg"_qs));
        QTRY_VERIFY(counter.paints > 0);

        view.setPhoto(std::nullopt);
        QCOMPARE(shownHistogramContent(view), u"brinvale.inspector-histogram-no-photo"_qs);
    }

    // Keys faster than photos are drawn: the inspector reads nothing for the
    // photos stepped over and keeps what it showed; once the keys stop it shows
    // the photo on screen a frame after that photo is drawn, having read that
    // photo alone, and a photo area that draws nothing does not hold it for ever.
    void followsThePhotoOnScreenOnceItIsDrawn()
    {
        Repositories fakes;
        InspectorView view({}, InspectorSectionState{},
                           new InspectorPanelModel(&fakes.metadata, &fakes.histograms));
        InspectorUpdatePacer pacer(
            [&view](const std::optional<AnalysisPhoto> &photo) { view.setPhoto(photo); });
        std::vector<std::function<void()>> frames; // the scheduled calls, each a frame later
        pacer.setScheduler(
            [&](std::chrono::milliseconds delay, QObject *, std::function<void()> call) {
                QCOMPARE(delay, InspectorUpdatePacer::frame);
                frames.push_back(std::move(call));
            });
        const auto nextFrame = [&frames] {
            for (const std::function<void()> &call : std::exchange(frames, {}))
                call();
        };
        QSet<QString> drawn;
        pacer.setIsDrawn([&drawn](const std::optional<AnalysisPhoto> &photo) {
            return photo && drawn.contains(photo->path);
        });
        const auto shownName = [&view] {
            return view.findChild<InspectorValueRow *>(u"brinvale.inspector-filename"_qs)->value();
        };
        const auto metadataReads = [&fakes] {
            return fakes.pool.queued.size();
        };

        view.setPhoto(photoAt(u"/p/0.jpg"_qs));
        pacer.setApplied(photoAt(u"/p/0.jpg"_qs));
        fakes.pool.runAll();
        fakes.histogramReads.clear();
        view.findChild<QAbstractButton *>(u"brinvale.inspector-section-header-file"_qs)->click();
        QCOMPARE(shownName(), u"0.jpg"_qs);

        for (int key = 1; key <= 8; ++key) {
            pacer.setPhoto(photoAt(u"/p/%1.jpg"_qs.arg(key)));
            // Every other key a frame passes while the photo reached is still loading.
            if (key % 2)
                nextFrame();
        }
        QCOMPARE(metadataReads(), size_t(0));
        QCOMPARE(shownName(), u"0.jpg"_qs);
        nextFrame();
        QCOMPARE(shownName(), u"0.jpg"_qs);
        drawn.insert(u"/p/8.jpg"_qs);
        nextFrame();
        QCOMPARE(shownName(), u"8.jpg"_qs);
        fakes.pool.runAll();
        QCOMPARE(fakes.histogramReads, QStringList{u"/p/8.jpg"_qs});
        QCOMPARE(view.findChild<InspectorMetric *>(u"brinvale.inspector-aperture"_qs)->value(),
                 u"f/2.8"_qs);

        // A new value of the photo shown (a decision, say) goes through at once.
        AnalysisPhoto decided = photoAt(u"/p/8.jpg"_qs);
        decided.decision = ReviewDecision{};
        pacer.setPhoto(decided);
        QVERIFY(view.model()->photo()->decision);

        // A photo that never comes on screen is shown after the longest wait.
        pacer.setPhoto(photoAt(u"/p/9.jpg"_qs));
        int waited = 0;
        while (shownName() != u"9.jpg"_qs && waited < 100) {
            nextFrame();
            ++waited;
        }
        QCOMPARE(waited, int(InspectorUpdatePacer::longestWait / InspectorUpdatePacer::frame));
    }

    // Keys that together take far longer than the longest wait, each before
    // it: every key starts the wait afresh, and a wait it replaced counts for
    // nothing, so no photo only passed over is read.
    void stepsTogetherLongerThanTheLongestWaitReadNothing_data()
    {
        QTest::addColumn<int>("keys");
        QTest::addColumn<int>("framesBetween");
        const int longest = int(InspectorUpdatePacer::longestWait / InspectorUpdatePacer::frame);
        QTest::newRow("a frame between keys") << 2 * longest << 1;
        QTest::newRow("just under the longest wait between keys") << 3 << longest - 1;
    }
    void stepsTogetherLongerThanTheLongestWaitReadNothing()
    {
        QFETCH(int, keys);
        QFETCH(int, framesBetween);
        QStringList applied;
        InspectorUpdatePacer pacer([&applied](const std::optional<AnalysisPhoto> &photo) {
            applied << (photo ? photo->path : QString());
        });
        std::vector<std::function<void()>> frames;
        pacer.setScheduler([&](std::chrono::milliseconds, QObject *, std::function<void()> call) {
            frames.push_back(std::move(call));
        });
        const auto nextFrame = [&frames] {
            for (const std::function<void()> &call : std::exchange(frames, {}))
                call();
        };
        // The photo area draws none of them while the keys come.
        pacer.setIsDrawn([](const std::optional<AnalysisPhoto> &) { return false; });
        pacer.setApplied(photoAt(u"/p/0.jpg"_qs));

        for (int key = 1; key <= keys; ++key) {
            pacer.setPhoto(photoAt(u"/p/%1.jpg"_qs.arg(key)));
            for (int frame = 0; frame < framesBetween; ++frame)
                nextFrame();
        }
        QCOMPARE(applied, QStringList());
        // The photo the keys stopped on is shown the longest wait after its key.
        int waited = framesBetween;
        while (applied.isEmpty() && waited < 100) {
            nextFrame();
            ++waited;
        }
        QCOMPARE(applied, QStringList{u"/p/%1.jpg"_qs.arg(keys)});
        QCOMPARE(waited, int(InspectorUpdatePacer::longestWait / InspectorUpdatePacer::frame));
    }

    // Without a photo everything shows "-"; a photo with nothing to draw shows that its
    // histogram is unavailable instead of waiting for ever; a failed read says so too.
    void histogramAreaAndMissingValues()
    {
        Repositories fakes;
        InspectorPanelModel model(&fakes.metadata, &fakes.histograms);
        model.setPhoto(std::nullopt);
        QCOMPARE(model.histogramArea(), InspectorPanelModel::HistogramArea::noPhoto);
        for (const QString &shown :
             {model.shutterText(), model.apertureText(), model.isoText(), model.focalLengthText(),
              model.exposureBiasText(), model.capturedText(), model.cameraText(), model.lensText(),
              model.filenameText(), model.formatText(), model.dimensionsText(),
              model.fileSizeText(), model.colorProfileText(), model.pathText()})
            QCOMPARE(shown, u"-"_qs);
        AnalysisPhoto nothingToDraw = photoAt(QStringLiteral("/p/c.cr3"));
        nothingToDraw.renderSource = PhotoRenderSource::unavailable();
        model.setPhoto(nothingToDraw);
        QVERIFY(fakes.pool.queued.empty());
        QCOMPARE(model.histogramArea(), InspectorPanelModel::HistogramArea::unavailable);
        QCOMPARE(model.formatText(), u"CR3"_qs);
        QCOMPARE(model.fileSizeText(), u"2.4 MB"_qs);
        model.setPhoto(photoAt(QStringLiteral("/p/d.bad")));
        fakes.pool.runAll();
        QCOMPARE(model.histogramArea(), InspectorPanelModel::HistogramArea::unavailable);
    }

    void metricTexts_data()
    {
        QTest::addColumn<std::optional<double>>("aperture");
        QTest::addColumn<std::optional<qint64>>("iso");
        QTest::addColumn<std::optional<double>>("focalLength");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("set") << std::optional(2.8) << std::optional<qint64>(400)
                             << std::optional(35.0) << QStringList{"f/2.8", "ISO 400", "35 mm"};
        QTest::newRow("zeros") << std::optional(0.0) << std::optional<qint64>(0)
                               << std::optional(0.0) << QStringList{"-", "-", "-"};
        QTest::newRow("absent") << std::optional<double>() << std::optional<qint64>()
                                << std::optional<double>() << QStringList{"-", "-", "-"};
    }
    void metricTexts()
    {
        QFETCH(std::optional<double>, aperture);
        QFETCH(std::optional<qint64>, iso);
        QFETCH(std::optional<double>, focalLength);
        QFETCH(QStringList, expected);
        ManualExecutor pool;
        PhotoMetadataRepository repository(
            256,
            [&](const PhotoAssetFingerprint &) {
                PhotoMetadata metadata;
                metadata.aperture = aperture;
                metadata.iso = iso;
                metadata.focalLength = focalLength;
                return std::optional(metadata);
            },
            pool.executor());
        Repositories fakes;
        InspectorPanelModel model(&repository, &fakes.histograms);
        model.setPhoto(photoAt(QStringLiteral("/p/a.jpg")));
        pool.runAll();
        QCOMPARE((QStringList{model.apertureText(), model.isoText(), model.focalLengthText()}),
                 expected);
    }

    // Sections report their state to the window and build their content only while open;
    // the picker writes the mode; the location buttons need a photo.
    void panelSectionsAndControls()
    {
        Repositories fakes;
        QList<InspectorSectionState> reported;
        QList<ExposureWarningMode> modes;
        InspectorView::Actions actions;
        actions.sectionsChanged = [&](const InspectorSectionState &state) {
            reported.append(state);
        };
        actions.setExposureWarningMode = [&](ExposureWarningMode mode) {
            modes.append(mode);
        };
        InspectorView view(actions, InspectorSectionState{},
                           new InspectorPanelModel(&fakes.metadata, &fakes.histograms));
        view.resize(292, 700);
        view.show();
        QVERIFY(!view.findChild<QWidget *>(u"brinvale.inspector-filename"_qs));
        QVERIFY(view.findChild<QWidget *>(u"brinvale.inspector-histogram-no-photo"_qs));
        view.findChild<QAbstractButton *>(u"brinvale.inspector-section-header-location"_qs)
            ->click();
        QCOMPARE(reported.size(), 1);
        QVERIFY(reported.back().location);
        auto *reveal = view.findChild<QAbstractButton *>(u"brinvale.inspector-reveal"_qs);
        QVERIFY(reveal);
        QVERIFY(!reveal->isEnabled());
        auto *shadows =
            view.findChild<QAbstractButton *>(u"brinvale.inspector-exposure-shadows"_qs);
        shadows->click();
        QCOMPARE(modes, QList<ExposureWarningMode>{ExposureWarningMode::shadows});
        // The chosen segment is filled with the accent, the others are not.
        const auto filled = [&](QAbstractButton *segment) {
            const QImage drawn = segment->grab().toImage();
            return drawn.pixelColor(4, drawn.height() / 2) ==
                   view.palette().color(QPalette::Highlight);
        };
        QVERIFY(filled(shadows));
        QVERIFY(!filled(view.findChild<QAbstractButton *>(u"brinvale.inspector-exposure-off"_qs)));

        view.setPhoto(photoAt(QStringLiteral("/p/a.jpg")));
        QVERIFY(reveal->isEnabled());
        QVERIFY(view.findChild<QWidget *>(u"brinvale.inspector-histogram-loading"_qs));
        fakes.pool.runAll();
        QVERIFY(view.findChild<QWidget *>(u"brinvale.inspector-histogram-view"_qs));
        QCOMPARE(view.findChild<InspectorMetric *>(u"brinvale.inspector-aperture"_qs)->value(),
                 u"f/2.8"_qs);
        view.findChild<QAbstractButton *>(u"brinvale.inspector-section-header-histogram"_qs)
            ->click();
        QVERIFY(!reported.back().histogram);
        QVERIFY(!view.model()->isHistogramExpanded());
    }

    // The Location path is fitted to the width its label has on screen, with the
    // ellipsis of a cut, whether the section was open from the start or closed and
    // opened again (the new label has no width of its own yet when it is filled).
    void locationPathFitsItsLabel()
    {
        Repositories fakes;
        InspectorSectionState sections;
        sections.location = true;
        InspectorView view({}, sections,
                           new InspectorPanelModel(&fakes.metadata, &fakes.histograms));
        view.resize(292, 900);
        const QString path =
            QStringLiteral("/home/photographer/Pictures/") +
            QStringLiteral("A very long folder name of the wedding shoot/").repeated(8) +
            QStringLiteral("IMG_0001.jpg");
        view.setPhoto(photoAt(path));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        auto *header =
            view.findChild<QAbstractButton *>(u"brinvale.inspector-section-header-location"_qs);
        QVERIFY(header);
        for (const char *when : {"open from the start", "closed and opened again"}) {
            if (qstrcmp(when, "closed and opened again") == 0) {
                header->click();
                QTRY_VERIFY(!view.findChild<QLabel *>(u"brinvale.inspector-path"_qs));
                header->click();
            }
            QLabel *label = nullptr;
            QTRY_VERIFY((label = view.findChild<QLabel *>(u"brinvale.inspector-path"_qs)) &&
                        label->isVisible());
            QCoreApplication::processEvents();
            const FittedText expected =
                InspectorValueRow::fit(path, label->fontMetrics(), label->width(), 5);
            QVERIFY(expected.isCut());
            QVERIFY2(label->text() == expected.shown,
                     qPrintable(QStringLiteral("%1: shown \"%2\" at %3 px")
                                    .arg(QString::fromLatin1(when), label->text())
                                    .arg(label->width())));
            QVERIFY(label->text().contains(QChar(0x2026)));
        }
    }

    // The overlay asks for nothing while off, drops the old mask at once when the photo or
    // the mode changes, and never shows a mask made for what it no longer shows.
    void overlayShowsOnlyTheCurrentMask()
    {
        ManualExecutor pool;
        QList<ExposureWarningRequest> rendered;
        ExposureWarningRepository repository(
            32,
            [&](const ExposureWarningRequest &request) {
                rendered.append(request);
                RGBPixelBuffer pixels;
                pixels.width = 2;
                pixels.height = 1;
                pixels.bytes = {255, 255, 255, 255, 0, 0, 0, 255};
                return ExposureWarningMaskRenderer::render(pixels, request.mode);
            },
            pool.executor());
        ExposureWarningOverlay overlay(&repository);
        overlay.setPhoto(photoAt(QStringLiteral("/p/a.jpg")));
        QVERIFY(pool.queued.empty());
        QVERIFY(!overlay.loadState().request);

        overlay.setMode(ExposureWarningMode::highlights);
        // The render for a begins; the photo changes before its mask arrives.
        pool.queued.front()();
        pool.queued.pop_front();
        overlay.setPhoto(photoAt(QStringLiteral("/p/b.jpg")));
        pool.runAll();
        QCOMPARE(rendered.size(), 2);
        QCOMPARE(overlay.loadState().request->fingerprint.path, u"/p/b.jpg"_qs);
        QCOMPARE(overlay.maskImage().size(), QSize(2, 1));
        QCOMPARE(overlay.maskImage().pixelColor(0, 0), QColor(255, 52, 52, 190));

        overlay.setMode(ExposureWarningMode::shadows);
        QVERIFY(overlay.maskImage().isNull());
        pool.runAll();
        QCOMPARE(overlay.maskImage().pixelColor(1, 0), QColor(36, 142, 255, 190));

        AnalysisPhoto nothingToDraw = photoAt(QStringLiteral("/p/c.cr3"));
        nothingToDraw.renderSource = PhotoRenderSource::unavailable();
        overlay.setPhoto(nothingToDraw);
        QVERIFY(overlay.maskImage().isNull());
        QVERIFY(pool.queued.empty());
    }

    void histogramPath()
    {
        PhotoHistogram::Channel bins{};
        bins[0] = 4;
        bins[128] = 1;
        const QPainterPath path = InspectorGeometry::histogramChannelPath(bins, 4, QSizeF(255, 96));
        // Bottom-left, one point per bin, bottom-right: the maximum at the top, a quarter
        // of it at half the height, an empty bin on the bottom edge.
        QVERIFY(path.elementAt(0).isMoveTo());
        QCOMPARE(QPointF(path.elementAt(0)), QPointF(0, 96));
        QCOMPARE(QPointF(path.elementAt(1)), QPointF(0, 0));
        QCOMPARE(QPointF(path.elementAt(1 + 128)), QPointF(128, 48));
        QCOMPARE(QPointF(path.elementAt(1 + 255)), QPointF(255, 96));
        QVERIFY(InspectorGeometry::histogramChannelPath(bins, 0, QSizeF(10, 10)).isEmpty());
    }

    void resizeWidth_data()
    {
        QTest::addColumn<double>("start");
        QTest::addColumn<double>("translation");
        QTest::addColumn<double>("expected");
        QTest::newRow("right narrows to the minimum") << 300.0 << 100.0 << 260.0;
        QTest::newRow("left widens to the maximum") << 300.0 << -100.0 << 380.0;
        QTest::newRow("left widens") << 292.0 << -30.0 << 322.0;
    }
    void resizeWidth()
    {
        QFETCH(double, start);
        QFETCH(double, translation);
        QFETCH(double, expected);
        QCOMPARE(InspectorGeometry::draggedInspectorWidth(start, translation), expected);
    }

    // A long path keeps its start and its end on two lines at most.
    void longValuesAreCutInTheMiddle()
    {
        const QFontMetrics metrics(QFont{});
        const QString path = QStringLiteral("/Volumes/Card/DCIM/") + QString(200, u'x') +
                             QStringLiteral("/IMG_0001.CR3");
        const QString shown = InspectorValueRow::fittedText(path, metrics, 150, 2);
        const QStringList lines = shown.split(u'\n');
        QCOMPARE(lines.size(), 2);
        QVERIFY(shown.startsWith(u"/Volumes"));
        QVERIFY(shown.endsWith(u"IMG_0001.CR3"));
        for (const QString &line : lines)
            QVERIFY(metrics.horizontalAdvance(line) <= 150);
    }

    // However long a value read from a file is, the row fits it in about the time a short one
    // takes: two lines of its start and its end around "…", a tip of bounded length, and a
    // copy of the whole value.
    void valuesOfAnyLengthFitQuickly_data()
    {
        QTest::addColumn<QString>("value");
        // The same text a tenth as long; none for a value too short to be cut before it is fitted.
        QTest::addColumn<QString>("reference");
        const auto filled = [](qsizetype length, const QString &unit) -> QString {
            QString text = QStringLiteral("BEGIN ");
            while (text.size() < length - 4)
                text += unit;
            text.truncate(length - 4);
            return text + QStringLiteral(" END");
        };
        const auto row = [&](const char *name, qsizetype length, const QString &unit) {
            QTest::newRow(name) << filled(length, unit) << filled(length / 10, unit);
        };
        QTest::newRow("one thousand") << filled(1000, u"NIKON "_qs) << QString();
        row("camera model of 60,000", 60'000, u"x"_qs);
        row("capture time of 100,000", 100'000, u"2024:05:01 10:20:30 "_qs);
        row("one megabyte of words", 1 << 20, u"word "_qs);
        row("one megabyte of Chinese", 1 << 20, u"婚礼照片"_qs);
        row("one megabyte of paths", 1 << 20, u"DCIM/"_qs);
    }
    void valuesOfAnyLengthFitQuickly()
    {
        QFETCH(QString, value);
        QFETCH(QString, reference);
        // Fitting costs the same at any length. Its cost is compared with that of
        // the same text a tenth as long, in this thread's processor time and the
        // least of a few tries, so a busy machine slows both alike: a cost that
        // grows with the length (linearly ten times the reference, quadratically a
        // hundred; seconds at 60,000 characters) fails, and a slow machine does not.
        constexpr int tries = 3;
        const auto cpuMsOf = [](const std::function<void()> &work) {
            const double start = threadCpuMs();
            work();
            return threadCpuMs() - start;
        };
        const auto withinReference = [&](double valueMs, double referenceMs) {
            return reference.isEmpty() || valueMs <= 3 * referenceMs + 5;
        };
        const auto costs = [](double valueMs, double referenceMs) {
            return QStringLiteral("%1 ms, a tenth as long %2 ms")
                .arg(valueMs, 0, 'f', 1)
                .arg(referenceMs, 0, 'f', 1);
        };
        const QFontMetrics metrics(QFont{});
        // Untimed: the first fitting loads the fonts the text needs.
        FittedText fitted = InspectorValueRow::fit(value, metrics, 180, 2);
        double valueMs = qInf(), referenceMs = qInf();
        for (int i = 0; i < tries; ++i) {
            referenceMs = std::min(referenceMs, cpuMsOf([&] {
                                       (void)InspectorValueRow::fit(reference, metrics, 180, 2);
                                   }));
            valueMs = std::min(
                valueMs, cpuMsOf([&] { fitted = InspectorValueRow::fit(value, metrics, 180, 2); }));
        }
        QVERIFY2(withinReference(valueMs, referenceMs), qPrintable(costs(valueMs, referenceMs)));
        const QStringList lines = fitted.shown.split(u'\n');
        QVERIFY(lines.size() <= 2);
        for (const QString &line : lines)
            QVERIFY2(metrics.horizontalAdvance(line.trimmed()) <= 180, qPrintable(line));
        QVERIFY(fitted.isCut());
        QVERIFY(fitted.shown.startsWith(u"BEGIN"));
        QVERIFY(fitted.shown.endsWith(u"END"));
        QCOMPARE(fitted.shown.count(u'…'), 1);
        QCOMPARE(fitted.originalOf(0, fitted.shown.size()), value);

        InspectorValueRow row(QStringLiteral("Camera"), QString());
        row.resize(260, 60);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        auto *label = row.findChild<SelectableTextLabel *>();
        QVERIFY(label);
        const auto show = [&](const QString &text) {
            return cpuMsOf([&] {
                row.setValue(text);
                (void)label->sizeHint();
            });
        };
        (void)show(value);
        valueMs = qInf();
        referenceMs = qInf();
        for (int i = 0; i < tries; ++i) {
            referenceMs = std::min(referenceMs, show(reference));
            valueMs = std::min(valueMs, show(value));
        }
        QVERIFY2(withinReference(valueMs, referenceMs), qPrintable(costs(valueMs, referenceMs)));
        QVERIFY(label->text().size() < 200);
        QVERIFY(label->toolTip().size() < 2000);
        QVERIFY(label->toolTip().startsWith(u"BEGIN"));
        QVERIFY(label->toolTip().endsWith(u"END"));
        QCOMPARE(row.value(), value);
    }

    void selectableTextMeasuresAsALabel_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("pointSize");
        QTest::newRow("one line") << QStringLiteral("Canon EOS R5") << 11.0;
        QTest::newRow("two lines")
            << QStringLiteral("/Volumes/Card/DCIM/\n100CANON/IMG_0001.CR3") << 9.5;
        QTest::newRow("five lines") << QStringLiteral("a\nbb\nccc\ndd\ne") << 10.56;
        QTest::newRow("wide script") << QStringLiteral("婚礼照片\n第一组 IMG_0001") << 9.5;
        QTest::newRow("right to left") << QStringLiteral("صورة الزفاف.jpg") << 12.0;
        QTest::newRow("trailing line break") << QStringLiteral("IMG_0001.jpg\n") << 8.0;
        QTest::newRow("empty") << QString() << 11.0;
    }

    // The selectable value takes exactly the room a selectable QLabel takes, so the inspector
    // lays out as before.
    void selectableTextMeasuresAsALabel()
    {
        QFETCH(QString, text);
        QFETCH(double, pointSize);
        QFont font;
        font.setPointSizeF(pointSize);
        QLabel reference;
        reference.setTextFormat(Qt::PlainText);
        reference.setTextInteractionFlags(Qt::TextSelectableByMouse);
        reference.setAlignment(Qt::AlignRight | Qt::AlignTop);
        reference.setFont(font);
        reference.setText(text);
        SelectableTextLabel label;
        label.setAlignment(Qt::AlignRight | Qt::AlignTop);
        label.setFont(font);
        label.setText(text);
        QCOMPARE(label.sizeHint(), reference.sizeHint());
        QCOMPARE(label.minimumSizeHint(), reference.minimumSizeHint());
        // A new text is measured again.
        label.setText(text + QStringLiteral("WWW"));
        reference.setText(text + QStringLiteral("WWW"));
        QCOMPARE(label.sizeHint(), reference.sizeHint());
    }

    void selectableTextPaintsAsALabel_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<int>("width");
        const int rightTop = int(Qt::AlignRight | Qt::AlignTop);
        QTest::newRow("one line") << QStringLiteral("Canon EOS R5") << rightTop << 160;
        QTest::newRow("two lines")
            << QStringLiteral("/Volumes/Card/DCIM/\n100CANON/IMG_0001.CR3") << rightTop << 170;
        QTest::newRow("wide script")
            << QStringLiteral("婚礼照片\n第一组 IMG_0001") << rightTop << 150;
        QTest::newRow("right to left") << QStringLiteral("صورة الزفاف.jpg") << rightTop << 160;
        QTest::newRow("mixed directions")
            << QStringLiteral("IMG_0001.jpg\nصورة الزفاف.jpg") << rightTop << 160;
        QTest::newRow("trailing line break") << QStringLiteral("IMG_0001.jpg\n") << rightTop << 120;
        QTest::newRow("wider than the label")
            << QStringLiteral("2026-06-14 16:42:07 +02:00") << rightTop << 60;
        QTest::newRow("right to left, wider than the label")
            << QStringLiteral("صورة الزفاف في الكنيسة.jpg") << rightTop << 50;
        QTest::newRow("right to left, on the left")
            << QStringLiteral("صورة الزفاف.jpg") << int(Qt::AlignLeft | Qt::AlignBottom) << 160;
        QTest::newRow("left, centred")
            << QStringLiteral("ISO 400\nf/2.8") << int(Qt::AlignLeft | Qt::AlignVCenter) << 120;
        QTest::newRow("centred") << QStringLiteral("1/250 s") << int(Qt::AlignCenter) << 120;
    }

    // Drawn from its own laid-out lines, the value has the pixels of a selectable QLabel.
    void selectableTextPaintsAsALabel()
    {
        QFETCH(QString, text);
        QFETCH(int, alignment);
        QFETCH(int, width);
        QFont font;
        font.setPointSizeF(9.5);
        QLabel reference;
        reference.setTextFormat(Qt::PlainText);
        reference.setTextInteractionFlags(Qt::TextSelectableByMouse);
        SelectableTextLabel label;
        for (QLabel *each : {&reference, static_cast<QLabel *>(&label)}) {
            each->setAlignment(Qt::Alignment(alignment));
            each->setFont(font);
            QPalette colours = each->palette();
            colours.setColor(QPalette::WindowText, QColor(200, 120, 40));
            each->setPalette(colours);
            each->setText(text);
            each->resize(width, each->sizeHint().height() + 6);
        }
        const auto rendered = [](QWidget &widget) {
            QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            widget.render(&image, {}, {}, QWidget::DrawChildren);
            return image;
        };
        const QImage expected = rendered(reference);
        QCOMPARE(rendered(label), expected);
        // The next text replaces the lines drawn before.
        reference.setText(text + QStringLiteral(" 2"));
        label.setText(text + QStringLiteral(" 2"));
        QCOMPARE(rendered(label), rendered(reference));
        // With part of it selected, the selection shows as a label shows it.
        reference.setSelection(0, 3);
        label.setSelection(0, 3);
        QCOMPARE(rendered(label), rendered(reference));
        // Disabled, it takes the label's disabled look.
        reference.setSelection(0, 0);
        label.setSelection(0, 0);
        reference.setEnabled(false);
        label.setEnabled(false);
        QCOMPARE(rendered(label), rendered(reference));
    }

    // A file name that looks like markup is shown as it is.
    void valuesAreNeverReadAsMarkup()
    {
        const QString name = QStringLiteral("<b>IMG</b>_0001.jpg");
        InspectorValueRow row(QStringLiteral("Name"), name);
        row.resize(400, 40);
        const auto *value = row.findChild<SelectableTextLabel *>();
        QVERIFY(value);
        QCOMPARE(value->text(), name);
        // Read as markup, the tags would vanish and the text would take far less room.
        QVERIFY(value->sizeHint().width() >=
                QFontMetrics(value->font()).horizontalAdvance(name) - 1);
    }

    void valuesBreakBetweenWordsWhereTheLineIsFull_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        // A width of 0: as wide as this start of the text, one character short of its next word.
        QTest::addColumn<QString>("widthOf");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("short value on one line") << QStringLiteral("Canon EOS R5") << 150
                                                 << QString() << QStringList{u"Canon EOS R5"_qs};
        QTest::newRow("camera name at a space")
            << QStringLiteral("NIKON CORPORATION NIKON D5300") << 0
            << QStringLiteral("NIKON CORPORATION NIKON D53")
            << QStringList{u"NIKON CORPORATION NIKON "_qs, u"D5300"_qs};
        QTest::newRow("path at a separator")
            << QStringLiteral("/Volumes/Card/DCIM/100CANON/Canon-R6-pruned.CR3") << 0
            << QStringLiteral("/Volumes/Card/DCIM/100CANON/Cano")
            << QStringList{u"/Volumes/Card/DCIM/100CANON/"_qs, u"Canon-R6-pruned.CR3"_qs};
        QTest::newRow("path over two lines")
            << QStringLiteral("/Volumes/Card/DCIM/100CANON/IMG_0001.CR3") << 120 << QString()
            << QStringList{};
        QTest::newRow("narrow, mixed widths")
            << QStringLiteral("WiWiWiWi iiii MMMM llll") << 40 << QString() << QStringList{};
        QTest::newRow("wide script") << QStringLiteral("婚礼照片第一组新娘和新郎在教堂门口") << 90
                                     << QString() << QStringList{};
        QTest::newRow("narrower than one character")
            << QStringLiteral("MW") << 2 << QString() << QStringList{u"M"_qs, u"W"_qs};
    }

    // Lines end at a space or after a path separator; a word is broken only when it alone is
    // wider than the row, and then where the line is full. No line is wider than the row
    // unless it holds a single character, the next word never fits on the line before it,
    // and nothing is lost or repeated.
    void valuesBreakBetweenWordsWhereTheLineIsFull()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QString, widthOf);
        QFETCH(QStringList, expected);
        const QFontMetrics metrics(QFont{});
        if (width == 0)
            width = metrics.horizontalAdvance(widthOf);
        const QStringList lines =
            InspectorValueRow::fittedText(text, metrics, width, 100).split(u'\n');
        if (!expected.isEmpty())
            QCOMPARE(lines, expected);
        QCOMPARE(lines.join(QString()), text);
        const auto isBreak = [](QChar c) {
            return c == u' ' || c == u'/';
        };
        for (qsizetype i = 0; i < lines.size(); ++i) {
            const QString &line = lines[i];
            QVERIFY(!line.isEmpty());
            QString visible = line;
            while (visible.size() > 1 && visible.back() == u' ')
                visible.chop(1);
            if (visible.size() > 1)
                QVERIFY2(metrics.horizontalAdvance(visible) <= width, qPrintable(line));
            if (i + 1 == lines.size())
                continue;
            if (!isBreak(line.back())) {
                // Cut inside a word: the word started the line and fills it.
                QVERIFY2(std::none_of(line.cbegin(), line.cend(), isBreak), qPrintable(line));
                QVERIFY2(metrics.horizontalAdvance(line + lines[i + 1].front()) > width,
                         qPrintable(line));
            } else {
                // The next word, up to its own break, did not fit.
                const QString &next = lines[i + 1];
                qsizetype word = 0;
                while (word < next.size() && !isBreak(next.at(word)))
                    ++word;
                QVERIFY2(
                    metrics.horizontalAdvance(visible + next.left(std::max<qsizetype>(1, word))) >
                            width ||
                        std::all_of(line.cbegin(), line.cend(), [](QChar c) { return c == u' '; }),
                    qPrintable(line));
            }
        }
    }

    // Numbers keep their width from value to value: every digit takes the widest digit's room.
    void digitsAreMonospaced_data()
    {
        QTest::addColumn<QString>("family");
        QTest::newRow("sans") << u"Sans Serif"_qs;
        QTest::newRow("serif") << u"Serif"_qs;
        QTest::newRow("chinese") << u"Noto Sans CJK SC"_qs;
    }
    void digitsAreMonospaced()
    {
        QFETCH(QString, family);
        const QFontMetricsF metrics(QFont(family, 11));
        const qreal ones = MonospacedDigits::width(metrics, u"ISO 1111"_qs);
        QCOMPARE(MonospacedDigits::width(metrics, u"ISO 8088"_qs), ones);
        QCOMPARE(MonospacedDigits::width(metrics, u"ISO 4096"_qs), ones);
        QVERIFY(ones >= metrics.horizontalAdvance(u"ISO 1111"_qs));
        // The metric tile lays its value out at that width.
        InspectorMetric tile(u"ISO 1111"_qs, u"ISO"_qs);
        const int before = tile.findChild<ShrinkingLabel *>()->sizeHint().width();
        tile.setValue(u"ISO 8088"_qs);
        QCOMPARE(tile.findChild<ShrinkingLabel *>()->sizeHint().width(), before);
    }

    // A selected value copies as the original text, without the breaks of its lines.
    void copyingAValueGivesTheOriginalText_data()
    {
        QTest::addColumn<QString>("selected"); // empty: all of it
        QTest::addColumn<QString>("copied");
        QTest::newRow("all of a wrapped value") << QString() << u"NIKON CORPORATION NIKON D5300"_qs;
        QTest::newRow("across the break") << u"NIKON D5300"_qs << u"NIKON D5300"_qs;
    }
    void copyingAValueGivesTheOriginalText()
    {
        QFETCH(QString, selected);
        QFETCH(QString, copied);
        const QString value = QStringLiteral("NIKON CORPORATION NIKON D5300");
        InspectorValueRow row(QStringLiteral("Camera"), value);
        auto *label = row.findChild<SelectableTextLabel *>();
        // The value's column holds all but the last two digits, as at the inspector's width.
        const int column =
            label->fontMetrics().horizontalAdvance(u"NIKON CORPORATION NIKON D53"_qs);
        row.resize(68 + 10 + column, 60);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QVERIFY(label->text().contains(u'\n'));
        const QString shown = label->text();
        int start = 0;
        int end = int(shown.size());
        if (!selected.isEmpty()) {
            start = int(shown.lastIndexOf(selected.left(5)));
            end = int(shown.indexOf(selected.right(5))) + 5;
        }
        label->setSelection(start, end - start);
        QVERIFY(label->hasSelectedText());
        QGuiApplication::clipboard()->clear();
        QTest::keySequence(label, QKeySequence::Copy);
        QCOMPARE(QGuiApplication::clipboard()->text(), copied);
    }

    // The label and its value stand on one baseline, also when the label is in Chinese and
    // its font rises higher than the value's.
    void labelAndValueShareTheirFirstBaseline_data()
    {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("value");
        QTest::newRow("latin") << u"Captured"_qs << u"2024/05/01 10:20:30"_qs;
        QTest::newRow("chinese label") << u"拍摄时间"_qs << u"2024/05/01 10:20:30"_qs;
        QTest::newRow("chinese value") << u"Lens"_qs << u"广角镜头 24mm"_qs;
    }
    void labelAndValueShareTheirFirstBaseline()
    {
        QFETCH(QString, label);
        QFETCH(QString, value);
        InspectorValueRow row(label, value);
        row.resize(260, 40);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        // The first line's baseline, as the text is laid out for drawing.
        const auto baseline = [&](const QLabel *widget) {
            QTextLayout layout(widget->text().section(u'\n', 0, 0), widget->font());
            layout.beginLayout();
            QTextLine line = layout.createLine();
            line.setLineWidth(1e6);
            layout.endLayout();
            return widget->mapTo(&row, widget->contentsRect().topLeft()).y() + line.ascent();
        };
        const QLabel *shownValue = row.findChild<SelectableTextLabel *>();
        const QLabel *shownLabel = nullptr;
        for (const QLabel *child : row.findChildren<QLabel *>()) {
            if (child != shownValue)
                shownLabel = child;
        }
        QVERIFY(shownLabel && shownValue);
        QVERIFY2(qAbs(baseline(shownLabel) - baseline(shownValue)) <= 0.5,
                 qPrintable(QStringLiteral("%1 against %2")
                                .arg(baseline(shownLabel))
                                .arg(baseline(shownValue))));
    }
};

QTEST_MAIN(InspectorViewTest)
#include "tst_inspectorview.moc"
