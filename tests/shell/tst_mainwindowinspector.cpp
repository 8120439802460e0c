/*
 * Checks the inspector column of a real MainWindow built over a FakeMainWindowWorkspace whose
 * current photo is an unrenderable IMG_0001.CR3. init only sets up a fresh settings file in
 * English, so a test can store settings before makeWindow builds the window that reads them.
 * Widgets are found by object name and clicked, and the tests then look at the settings store, the
 * controller, the clipboard and the fake's state. cleanup puts the appearance back to dark before
 * deleting the window, because the appearance-changing test leaves it changed for the whole
 * process.
 */
#include "FakeMainWindowWorkspace.h"
#include "common/TessaroTheme.h"
#include "imaging/ExposureWarningOverlay.h"
#include "imaging/InspectorBlocks.h"
#include "imaging/InspectorUpdatePacer.h"
#include "platform/SettingsStore.h"
#include "review/LocalPhotoPreview.h"
#include "shell/MainWindow.h"
#include "shell/MainWindowController.h"
#include "shell/SceneEnvironment.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// The inspector column as the window fills it: the current photo, the exposure
// check shared by all windows, the sections' state kept per window, and the
// location actions.
class MainWindowInspectorTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SettingsStore::ScopedOverride> m_settings;
    FakeMainWindowWorkspace *m_workspace = nullptr;
    MainWindow *m_window = nullptr;

    // Replaces m_workspace and m_window without deleting the previous window, so a test that calls
    // it twice must delete the first window itself.
    MainWindow *makeWindow()
    {
        auto workspace = std::make_unique<FakeMainWindowWorkspace>();
        m_workspace = workspace.get();
        AnalysisPhoto photo;
        photo.path = QStringLiteral("/photos/IMG_0001.CR3");
        photo.filename = QStringLiteral("IMG_0001.CR3");
        // With no render source the histogram cannot be drawn, so the inspector shows its
        // "unavailable" caption.
        photo.renderSource = PhotoRenderSource::unavailable();
        m_workspace->photo = photo;
        m_window = new MainWindow(std::move(workspace), QStringLiteral("english"));
        // sectionsKeepTheirStatePerWindow closes the window and then deletes it itself; closing
        // must not delete it as well.
        m_window->setAttribute(Qt::WA_DeleteOnClose, false);
        // A zero-length transition means collapsing and expanding the inspector do not wait out an
        // animation.
        m_window->setInspectorTransitionDuration(0);
        m_window->resize(1200, 760);
        m_window->show();
        return m_window;
    }

    // Defaults to QWidget and returns null when no child has that name, which is how tests check
    // that a row is absent.
    template <typename T = QWidget> T *find(const QString &name)
    {
        return m_window->findChild<T *>(name);
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_settings = std::make_unique<SettingsStore::ScopedOverride>(
            m_dir->filePath(QStringLiteral("settings.ini")));
        SettingsStore::open()->setValue(QStringLiteral("appLanguage"), QStringLiteral("english"));
    }
    void cleanup()
    {
        // The appearance is applied process-wide, so it is reset here to keep the next test from
        // starting in another theme.
        SceneEnvironment::applyAppearance(QStringLiteral("dark"));
        delete m_window;
        m_window = nullptr;
        m_settings.reset();
        m_dir.reset();
    }

    void showsTheCurrentPhotoAndWritesTheExposureCheck()
    {
        // A mode the controller does not know; it reads it as off and checks the off button.
        SettingsStore::open()->setValue(QStringLiteral("exposureWarningMode"),
                                        QStringLiteral("sideways"));
        makeWindow();
        QCOMPARE(m_window->controller()->exposureWarningMode(), ExposureWarningMode::off);
        auto *shadows =
            find<QAbstractButton>(QStringLiteral("brinvale.inspector-exposure-shadows"));
        QVERIFY(shadows);
        QVERIFY(
            find<QAbstractButton>(QStringLiteral("brinvale.inspector-exposure-off"))->isChecked());
        // An unknown stored mode stays as stored until the user picks one.
        QCOMPARE(SettingsStore::open()->value(QStringLiteral("exposureWarningMode")).toString(),
                 u"sideways"_qs);
        // Only a user's pick overwrites the stored value.
        shadows->click();
        QCOMPARE(SettingsStore::open()->value(QStringLiteral("exposureWarningMode")).toString(),
                 u"shadows"_qs);
        QVERIFY(find(QStringLiteral("brinvale.inspector-histogram-unavailable")));
    }

    // The check chosen in the inspector is drawn over the photo on the stage.
    void theExposureCheckReachesThePhotoOnTheStage()
    {
        makeWindow();
        AnalysisPhoto jpeg;
        jpeg.path = QStringLiteral("/photos/IMG_0002.JPG");
        jpeg.filename = QStringLiteral("IMG_0002.JPG");
        // A JPEG with no render source set, unlike the CR3 from makeWindow; it makes the overlay
        // appear on the stage.
        m_workspace->photo = jpeg;
        m_workspace->workspaceState = WorkspaceState::ready();
        Q_EMIT m_workspace->changed();
        QVERIFY(m_window->findChild<ExposureWarningOverlay *>());
        // The mode of the overlay's current request, or nullopt when there is no overlay or no
        // request. Choosing "off" leaves no request, so it reads as nullopt.
        const auto drawn = [this]() -> std::optional<ExposureWarningMode> {
            auto *overlay = m_window->findChild<ExposureWarningOverlay *>();
            if (!overlay || !overlay->loadState().request)
                return std::nullopt;
            return overlay->loadState().request->mode;
        };
        QCOMPARE(drawn(), std::nullopt);
        find<QAbstractButton>(QStringLiteral("brinvale.inspector-exposure-highlights"))->click();
        QCOMPARE(drawn(), std::optional(ExposureWarningMode::highlights));
        find<QAbstractButton>(QStringLiteral("brinvale.inspector-exposure-off"))->click();
        QCOMPARE(drawn(), std::nullopt);
    }

    void captionsTakeANewAppearanceAtOnce_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        // The scheme is carried as an int and cast back to ColorScheme when the expected colour is
        // taken.
        QTest::addColumn<int>("scheme");
        QTest::newRow("dark to light") << "dark"
                                       << "light" << int(ColorScheme::light);
        QTest::newRow("light to dark") << "light"
                                       << "dark" << int(ColorScheme::dark);
    }

    // The captions of the metrics and value rows, and the caption of a missing histogram, are
    // drawn in the new theme's secondary text as soon as the appearance changes.
    void captionsTakeANewAppearanceAtOnce()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, scheme);
        // Applied before the window exists, so the window is built in the old theme and only the
        // later change is checked.
        SceneEnvironment::applyAppearance(from);
        makeWindow();
        SceneEnvironment::applyAppearance(to);
        const QColor expected =
            TessaroTheme::palette(ColorScheme(scheme)).color(QPalette::PlaceholderText);
        // The first QLabel or ShrinkingLabel whose text is exactly the caption gives its
        // foreground colour. When none matches, an invalid QColor is returned, which never equals
        // the expected colour.
        const auto drawnIn = [this](const QString &caption) -> QColor {
            for (QWidget *widget : m_window->findChildren<QWidget *>()) {
                const auto *label = qobject_cast<QLabel *>(widget);
                const auto *shrinking = qobject_cast<ShrinkingLabel *>(widget);
                if ((label && label->text() == caption) ||
                    (shrinking && shrinking->text() == caption))
                    return widget->palette().color(widget->foregroundRole());
            }
            return {};
        };
        // Polled, so that queued events from the appearance change are handled before each
        // comparison.
        for (const QString &caption : {QStringLiteral("Shutter"), QStringLiteral("Camera"),
                                       QStringLiteral("Histogram unavailable")})
            QTRY_COMPARE(drawnIn(caption), expected);
    }

    // A step to another photo reaches the inspector only once the photo area has
    // drawn that photo, and then a frame later.
    void theInspectorFollowsThePhotoOnceItIsDrawn()
    {
        makeWindow();
        // The pacer's frames are held in this list instead of timers, so the test decides when
        // each one passes.
        std::vector<std::function<void()>> frames;
        m_window->inspectorPacer()->setScheduler(
            [&frames](std::chrono::milliseconds, QObject *, std::function<void()> call) {
                frames.push_back(std::move(call));
            });
        // Runs every call pending now. exchange empties the list first, so a call scheduled while
        // these run waits for the next frame.
        const auto nextFrame = [&frames] {
            for (const std::function<void()> &call : std::exchange(frames, {}))
                call();
        };
        // Opens the file section; until then the filename row does not exist.
        find<QAbstractButton>(QStringLiteral("brinvale.inspector-section-header-file"))->click();
        const auto shownName = [this] {
            return find<InspectorValueRow>(QStringLiteral("brinvale.inspector-filename"))->value();
        };
        QCOMPARE(shownName(), u"IMG_0001.CR3"_qs);

        AnalysisPhoto jpeg;
        jpeg.path =
            m_dir->filePath(QStringLiteral("IMG_0002.JPG")); // no such file: it fails to draw
        jpeg.filename = QStringLiteral("IMG_0002.JPG");
        m_workspace->photo = jpeg;
        m_workspace->workspaceState = WorkspaceState::ready();
        Q_EMIT m_workspace->changed();
        // changed() alone does not move the inspector: the photo has not been drawn yet.
        QCOMPARE(shownName(), u"IMG_0001.CR3"_qs);
        auto *preview = m_window->findChild<LocalPhotoPreview *>();
        QVERIFY(preview);
        // If the preview has not taken the new photo yet, one frame passes without change, and the
        // test waits for the preview. In either case a single frame after that brings the new
        // name.
        if (!preview->showsPhoto(jpeg)) {
            nextFrame();
            QCOMPARE(shownName(), u"IMG_0001.CR3"_qs);
            QTRY_VERIFY(preview->showsPhoto(jpeg));
        }
        nextFrame();
        QCOMPARE(shownName(), u"IMG_0002.JPG"_qs);
    }

    // Hiding and showing the inspector, and a new window, keep the sections as they were left.
    void sectionsKeepTheirStatePerWindow()
    {
        makeWindow();
        QVERIFY(!find(QStringLiteral("brinvale.inspector-filename")));
        find<QAbstractButton>(QStringLiteral("brinvale.inspector-section-header-file"))->click();
        QVERIFY(find(QStringLiteral("brinvale.inspector-filename")));
        // Collapsing removes the panel itself; the section's open state must outlive that.
        find<QAbstractButton>(QStringLiteral("brinvale.inspector-collapse"))->click();
        QTRY_VERIFY(!find(QStringLiteral("brinvale.inspector-panel")));
        m_window->controller()->setInspectorVisible(true);
        QVERIFY(find(QStringLiteral("brinvale.inspector-filename")));
        m_window->close();
        // The first window is deleted before makeWindow replaces the pointer, and cleanup deletes
        // the second.
        delete m_window;
        makeWindow();
        QVERIFY(find(QStringLiteral("brinvale.inspector-filename")));
        QVERIFY(find(QStringLiteral("brinvale.inspector-shutter")));
    }

    void locationActionsUseTheCurrentPhoto()
    {
        makeWindow();
        QStringList revealed;
        // Paths are recorded instead of being shown in a file manager.
        m_window->controller()->setFileRevealer(
            [&](const QString &path) { revealed.append(path); });
        find<QAbstractButton>(QStringLiteral("brinvale.inspector-section-header-location"))
            ->click();
        find<QAbstractButton>(QStringLiteral("brinvale.inspector-reveal"))->click();
        find<QAbstractButton>(QStringLiteral("brinvale.inspector-copy-path"))->click();
        // Both buttons used the current photo's path, once each.
        QCOMPARE(revealed, QStringList{u"/photos/IMG_0001.CR3"_qs});
        QCOMPARE(QGuiApplication::clipboard()->text(), u"/photos/IMG_0001.CR3"_qs);
        // Without a photo the buttons are off and the actions do nothing.
        m_workspace->photo.reset();
        Q_EMIT m_workspace->changed();
        QVERIFY(!find<QAbstractButton>(QStringLiteral("brinvale.inspector-reveal"))->isEnabled());
        // Called directly, so it is checked apart from the disabled button; the count stays at
        // one.
        m_window->controller()->revealCurrentPhoto();
        QCOMPARE(revealed.size(), 1);
    }

    // Dragging the handle's strip to the left widens the inspector, within its limits.
    void resizeHandleWidensTheInspector()
    {
        makeWindow();
        auto *handle = find(QStringLiteral("brinvale.inspector-resize-handle"));
        QVERIFY(handle && handle->isVisible());
        const QPoint start = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, start);
        // Built by hand so the move carries the held left button. The handle moves 30 px to the
        // left of where the press began.
        QMouseEvent move(QEvent::MouseMove, QPointF(start) - QPointF(30, 0),
                         handle->mapToGlobal(QPointF(start) - QPointF(30, 0)), Qt::NoButton,
                         Qt::LeftButton, {});
        QCoreApplication::sendEvent(handle, &move);
        QTest::mouseRelease(handle, Qt::LeftButton, {}, start - QPoint(30, 0));
        // Both the controller's stored width and the panel's laid-out width end up at 322 after
        // the drag.
        QCOMPARE(m_window->controller()->inspectorWidth().toDouble(), 322.0);
        QTRY_COMPARE(find(QStringLiteral("brinvale.inspector"))->width(), 322);
    }
};

QTEST_MAIN(MainWindowInspectorTest)
#include "tst_mainwindowinspector.moc"
