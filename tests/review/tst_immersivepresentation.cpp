/*
 * Checks the immersive review's presentation logic without a real window or real timers. The
 * handshake tests drive ImmersivePresentationController through scripted steps against FakeWindow.
 * FakeWindow records every state the controller presents and plays a window manager that obeys,
 * refuses or answers a full-screen request later. ManualScheduler holds the controller's delayed
 * tasks until a step runs them. The remaining tests are data-driven checks of
 * ImmersiveReviewPresentation's pure functions: the status text and title, the badges, and the
 * size a photo is fitted to.
 */
#include "review/ImmersivePresentationController.h"
#include "review/ImmersiveReviewPresentation.h"
#include "support/ReviewBuilders.h"

#include "platform/SettingsStore.h"

#include <QTemporaryDir>
#include <QtTest>

#include <deque>

using State = ImmersivePresentationState;
// Each type passed through a QTest data column or QFETCH must be registered with the meta-type
// system, hence these declarations.
Q_DECLARE_METATYPE(State)
Q_DECLARE_METATYPE(std::optional<AnalysisGroup>)
Q_DECLARE_METATYPE(std::optional<AnalysisPhoto>)
Q_DECLARE_METATYPE(ImmersiveReviewPresentation::Badges)
Q_DECLARE_METATYPE(PhotoPreviewLoadState)

namespace {

// Delayed tasks wait here until the test runs them.
struct ManualScheduler
{
    // Pairs of requested delay and task, kept in the order scheduled; the delay is only recorded
    // so tests can check it, and is never waited for.
    std::deque<std::pair<std::chrono::milliseconds, std::function<void()>>> tasks;

    // Hands the controller a scheduler that queues instead of running; the lambda captures this,
    // so the ManualScheduler must outlive the controller it was given to.
    ImmersivePresentationController::Scheduler scheduler()
    {
        return [this](std::chrono::milliseconds delay, std::function<void()> task) {
            tasks.emplace_back(delay, std::move(task));
        };
    }
    // Runs the oldest queued task whatever its delay, popping it before the call so a task that
    // schedules another simply appends behind the rest.
    void runNext()
    {
        QVERIFY(!tasks.empty());
        auto task = std::move(tasks.front().second);
        tasks.pop_front();
        task();
    }
};

// A window whose manager obeys at once, refuses, answers later, or finds the
// window in full screen already. A leave with nothing to leave reports at once.
class FakeWindow : public ImmersiveWindowDriver
{
public:
    // How the fake manager treats a toggle: obeys switches fullScreen at once, refuses leaves it,
    // answersLater parks the request in pending until answer() is called.
    enum class Manager
    {
        obeys,
        refuses,
        answersLater
    };

    ImmersivePresentationController *controller = nullptr;
    Manager manager = Manager::obeys;
    bool fullScreen = false;
    bool chromeHidden = false;
    // The request waiting for answer(); while it is set, present() starts no further toggle and
    // reports no exit.
    std::optional<bool> pending;
    // Every state handed to present(), in order, for the checks on the sequence and on the last
    // one.
    QList<State> presented;
    // Counts toggles asked of the manager, including refused ones and ones still pending.
    int toggles = 0;

    // A request that differs from the current mode and is not behind a pending answer becomes one
    // toggle. Then a request to leave that finds the window out of full screen with nothing
    // pending is reported to the controller at once, and the controller may present again from
    // inside this call.
    void present(const State &state) override
    {
        presented << state;
        // The request first: see ImmersiveWindowDriver.
        if (state.nativeFullScreenRequest && *state.nativeFullScreenRequest != fullScreen &&
            !pending) {
            ++toggles;
            switch (manager) {
            case Manager::obeys:
                fullScreen = *state.nativeFullScreenRequest;
                break;
            case Manager::refuses:
                break;
            case Manager::answersLater:
                pending = state.nativeFullScreenRequest;
                break;
            }
        }
        // Covers the refused, obeyed and already-out cases alike: with a refusing manager, exit
        // presents {true, false}, the window is still not full screen, so the exit is reported
        // here and the review closes within this call.
        if (state.nativeFullScreenRequest == false && !fullScreen && !pending)
            controller->windowDidExitFullScreen();
        // Like the real window, the chrome of the state handed in is applied
        // after the request, and so after an exit answered during it.
        chromeHidden = state.showsContent;
    }
    // Delivers the parked answer. A completed leave is reported as an exit. A completed enter that
    // the controller no longer wants is presented again, so that the leave can now be toggled, as
    // the script etxaa relies on.
    void answer()
    {
        fullScreen = pending.value_or(fullScreen);
        pending.reset();
        if (!fullScreen)
            controller->windowDidExitFullScreen();
        else if (controller->state().nativeFullScreenRequest == false)
            present(controller->state());
    }
    // The manager's own control: the window leaves full screen without any request, and the
    // controller hears of it directly.
    void userLeaves()
    {
        fullScreen = false;
        controller->windowDidExitFullScreen();
    }
};

} // namespace

// Each slot is one QtTest case; a slot ending in _data fills the table that the slot of the same
// name reads through QFETCH.
class TestImmersivePresentation : public QObject
{
    Q_OBJECT

    QTemporaryDir m_settingsDir;
    // Declared after the directory, so it is destroyed before the temporary directory is removed.
    std::unique_ptr<SettingsStore::ScopedOverride> m_settings;
private Q_SLOTS:
    void initTestCase();
    void handshake_data();
    void handshake();
    void staleRequestIsDroppedAfterLeaveAndReenter();
    void windowEndsWithTheStateAnsweredDuringAPresentation();
    void statusText_data();
    void statusText();
    void badges_data();
    void badges();
    void fittedPhotoSize_data();
    void fittedPhotoSize();
};

void TestImmersivePresentation::initTestCase()
{
    // The texts compared below are the English ones, whatever the machine's language.
    m_settings = std::make_unique<SettingsStore::ScopedOverride>(
        m_settingsDir.filePath(QStringLiteral("settings.ini")));
    SettingsStore::open()->setValue(QStringLiteral("appLanguage"), QStringLiteral("english"));
}

// Each script is a string of steps: e enter, t the 50 ms task runs, x exit,
// a the window manager answers, u the user leaves full screen by the window
// manager's own control.
void TestImmersivePresentation::handshake_data()
{
    // manager travels as an int and is turned back into FakeWindow::Manager in handshake(); end is
    // the controller's final state, which the window must also have been handed last.
    QTest::addColumn<int>("manager");
    QTest::addColumn<bool>("startsFullScreen");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<State>("end");
    QTest::addColumn<bool>("endsFullScreen");
    QTest::addColumn<int>("toggles");

    const int obeys = int(FakeWindow::Manager::obeys);
    const int refuses = int(FakeWindow::Manager::refuses);
    const int later = int(FakeWindow::Manager::answersLater);
    // The default State, with content not shown and no full-screen request: the state of a closed
    // review.
    const State hidden{};
    // e presents {true, none} and queues the 50 ms task; t presents {true, true}, the obeying
    // manager switches, giving one toggle.
    QTest::newRow("enter shows at once, full screen after the wait")
        << obeys << false << "et" << State{true, true} << true << 1;
    QTest::newRow("enter, then leave: the review waits for the window, then closes")
        << obeys << false << "etx" << hidden << false << 2;
    // x runs before the queued task, so the review closes without asking the window; the later t
    // toggles nothing.
    QTest::newRow("exit before the wait: closes at once, never asks for full screen")
        << obeys << false << "ext" << hidden << false << 0;
    // t parks the enter in pending; x presents {true, false}, but with an answer due neither a
    // toggle nor an exit happens, so the review stays shown and waits.
    QTest::newRow("leave while the window is still entering")
        << later << false << "etx" << State{true, false} << false << 1;
    // The first a completes the enter, and since the controller wants out, answer() presents again
    // and the leave is toggled; the second a completes the leave and reports the exit.
    QTest::newRow("leave while entering, then the window enters and leaves")
        << later << false << "etxaa" << hidden << false << 2;
    QTest::newRow("the user leaves full screen with the window manager")
        << obeys << false << "etu" << hidden << false << 1;
    // The refused enter leaves the window out of full screen, so the leave finds nothing to leave
    // and is reported inside the same presentation.
    QTest::newRow("full screen refused: Escape still closes at once")
        << refuses << false << "etx" << hidden << false << 1;
    // The enter request matches the window's mode and costs no toggle; only the leave toggles.
    QTest::newRow("already in full screen: no toggle on enter, leave closes")
        << obeys << true << "etx" << hidden << false << 1;
    // After a the window is full screen; the first x toggles out and waits, the second closes the
    // review at once, leaving the window still full screen with its leave pending.
    QTest::newRow("toggle twice while leaving closes without waiting")
        << later << false << "etaxx" << hidden << true << 2;
}

// Replays one script, then checks the end state three ways (the controller, the window's last
// presentation, the chrome), plus the window's mode and the toggle count.
void TestImmersivePresentation::handshake()
{
    QFETCH(int, manager);
    QFETCH(bool, startsFullScreen);
    QFETCH(QString, steps);
    QFETCH(State, end);
    QFETCH(bool, endsFullScreen);
    QFETCH(int, toggles);

    ManualScheduler timers;
    ImmersivePresentationController controller(timers.scheduler());
    FakeWindow window;
    window.controller = &controller;
    window.manager = FakeWindow::Manager(manager);
    window.fullScreen = startsFullScreen;
    // Setting the driver already presents the current closed state, as the sequence checked in
    // windowEndsWithTheStateAnsweredDuringAPresentation shows, so the fake is fully set up first.
    controller.setDriver(&window);

    for (const QChar step : steps) {
        switch (step.unicode()) {
        case 'e':
            controller.enter();
            // Entering shows the content at once but asks nothing of the window until the queued
            // task runs.
            QCOMPARE(controller.state(), (State{true, std::nullopt}));
            QVERIFY(window.chromeHidden);
            // front() is this enter's task, because each script enters exactly once, before any
            // task has run.
            QCOMPARE(timers.tasks.front().first, std::chrono::milliseconds(50));
            break;
        case 't':
            timers.runNext();
            break;
        case 'x':
            controller.exit();
            break;
        case 'a':
            window.answer();
            break;
        case 'u':
            window.userLeaves();
            break;
        }
    }
    QCOMPARE(controller.state(), end);
    QCOMPARE(window.presented.last(), end);
    QCOMPARE(window.chromeHidden, end.showsContent);
    QCOMPARE(window.fullScreen, endsFullScreen);
    QCOMPARE(window.toggles, toggles);
}

void TestImmersivePresentation::staleRequestIsDroppedAfterLeaveAndReenter()
{
    ManualScheduler timers;
    ImmersivePresentationController controller(timers.scheduler());
    FakeWindow window;
    window.controller = &controller;
    window.manager = FakeWindow::Manager::answersLater;
    controller.setDriver(&window);

    // Enter, leave within the wait, enter again: two requests wait.
    controller.enter();
    controller.exit();
    controller.enter();
    QCOMPARE(timers.tasks.size(), size_t(2));
    timers.runNext(); // the first enter's request: stale, the review waits for its own
    QCOMPARE(controller.state(), (State{true, std::nullopt}));
    controller.exit(); // nothing was asked of the window: the review closes at once
    QCOMPARE(controller.state(), State{});
    timers.runNext(); // the second enter's request, after the leave
    QCOMPARE(controller.state(), State{});
    // Neither request reached the window manager, and the chrome is shown again after the close.
    QCOMPARE(window.toggles, 0);
    QVERIFY(!window.chromeHidden);
}

// The refusing manager makes the leave get answered inside its own present(), whose chrome
// assignment comes after the nested one. The test holds the controller to leaving both the window
// and its listener on the closed state regardless.
void TestImmersivePresentation::windowEndsWithTheStateAnsweredDuringAPresentation()
{
    ManualScheduler timers;
    ImmersivePresentationController controller(timers.scheduler());
    FakeWindow window;
    window.controller = &controller;
    window.manager = FakeWindow::Manager::refuses;
    controller.setDriver(&window);
    QList<State> heard;
    // Records the controller's state at each change notification.
    controller.setOnChanged([&] { heard << controller.state(); });

    controller.enter();
    timers.runNext();
    // The leave is answered during its own presentation: the window ends with
    // the chrome of the closed review, and the listener hears the end state.
    controller.exit();
    // The closed state presented when the driver is set, then enter, the 50 ms request, the leave,
    // and the close answered during the leave; further presentations may follow as long as the
    // last is closed.
    QCOMPARE(window.presented.mid(0, 5),
             (QList<State>{State{}, State{true, std::nullopt}, State{true, true},
                           State{true, false}, State{}}));
    QCOMPARE(window.presented.last(), State{});
    QVERIFY(!window.chromeHidden);
    QCOMPARE(heard.last(), State{});
}

void TestImmersivePresentation::statusText_data()
{
    QTest::addColumn<std::optional<AnalysisGroup>>("group");
    QTest::addColumn<std::optional<AnalysisPhoto>>("photo");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("title");

    AnalysisGroup group;
    group.id = QStringLiteral("group-1");
    // Twelve photos named from 40 + i padded to four digits, DSC_0041.JPG to DSC_0052.JPG, so
    // index 2 is DSC_0043.JPG.
    for (int i = 1; i <= 12; ++i)
        group.photos << photo(QStringLiteral("/s/DSC_%1.JPG").arg(40 + i, 4, 10, QChar(u'0')));
    const AnalysisPhoto third = group.photos.at(2);
    // The position is the one-based index in the group over the group's size, followed by the file
    // name.
    QTest::newRow("third of twelve") << std::optional(group) << std::optional(third)
                                     << "3 / 12 · DSC_0043.JPG" << group.displayName();
    // A photo absent from the group shows only its file name.
    QTest::newRow("not in its group")
        << std::optional(group) << std::optional(photo(QStringLiteral("/s/other.jpg")))
        << "other.jpg" << group.displayName();
    // Field-by-field equality: the same path with a new decision is another photo.
    QTest::newRow("same path, another decision")
        << std::optional(group) << std::optional(photo(third.path, decision(2))) << "DSC_0043.JPG"
        << group.displayName();
    // Without a group, the title falls back to the fixed word Review and the status to the file
    // name.
    QTest::newRow("no group") << std::optional<AnalysisGroup>() << std::optional(third)
                              << "DSC_0043.JPG"
                              << "Review";
    QTest::newRow("no photo") << std::optional(group) << std::optional<AnalysisPhoto>()
                              << "No photo selected" << group.displayName();
}

void TestImmersivePresentation::statusText()
{
    QFETCH(std::optional<AnalysisGroup>, group);
    QFETCH(std::optional<AnalysisPhoto>, photo);
    QFETCH(QString, status);
    QFETCH(QString, title);
    QCOMPARE(ImmersiveReviewPresentation::statusText(group, photo), status);
    QCOMPARE(ImmersiveReviewPresentation::title(group), title);
}

void TestImmersivePresentation::badges_data()
{
    using Badges = ImmersiveReviewPresentation::Badges;
    QTest::addColumn<QString>("groupID");
    QTest::addColumn<std::optional<AnalysisPhoto>>("photo");
    QTest::addColumn<Badges>("badges");

    const QString shot = QStringLiteral("/s/a.jpg");
    // As the row names show, Badges reads as {caption shown, star count, picked}, so three stars
    // and a pick give {false, 3, true}.
    QTest::newRow("three stars and picked")
        << "g" << std::optional(photo(shot, decision(3, true))) << Badges{false, 3, true};
    QTest::newRow("no decision") << "g" << std::optional(photo(shot)) << Badges{};
    QTest::newRow("decided, unrated and not picked")
        << "g" << std::optional(photo(shot, decision(std::nullopt, false))) << Badges{};
    // In a group whose id is raw_preview only the caption shows; stars and pick are dropped even
    // when set.
    QTest::newRow("RAW preview: only the caption, even when picked")
        << "raw_preview" << std::optional(photo(shot, decision(5, true))) << Badges{true, 0, false};
    QTest::newRow("RAW preview without a photo")
        << "raw_preview" << std::optional<AnalysisPhoto>() << Badges{true, 0, false};
    // A rating of 9 yields no stars, while the pick still shows.
    QTest::newRow("a rating out of range draws no stars")
        << "g" << std::optional(photo(shot, decision(9, true))) << Badges{false, 0, true};
}

void TestImmersivePresentation::badges()
{
    QFETCH(QString, groupID);
    QFETCH(std::optional<AnalysisPhoto>, photo);
    QFETCH(ImmersiveReviewPresentation::Badges, badges);
    AnalysisGroup group;
    // Only the group's id matters to badges() here; the group holds no photos.
    group.id = groupID;
    QCOMPARE(ImmersiveReviewPresentation::badges(group, photo), badges);
}

void TestImmersivePresentation::fittedPhotoSize_data()
{
    QTest::addColumn<QSizeF>("available");
    QTest::addColumn<PhotoPreviewLoadState>("loadState");
    QTest::addColumn<std::optional<AnalysisPhoto>>("photo");
    QTest::addColumn<QSizeF>("fitted");

    // The load state of a displayed image of the given size; its path differs from the photo
    // passed, so these rows show that the image on screen, not the photo's record, decides the
    // shape.
    const auto loaded = [](QSizeF size) {
        return PhotoPreviewLoadState{QStringLiteral("/s/old.jpg"), size};
    };
    // Recorded as 3000 x 4000, which is used when no image is loaded.
    AnalysisPhoto portrait = photo(QStringLiteral("/s/p.jpg"));
    portrait.width = 3000;
    portrait.height = 4000;
    // A photo with no recorded size.
    AnalysisPhoto unmeasured = photo(QStringLiteral("/s/u.jpg"));
    const QSizeF square(1000, 1000);

    // 6000 x 4000 in 1000 x 1000 scales by min(1000/6000, 1000/4000) = 1/6, giving 1000 x 666.67,
    // even though the photo's record is portrait.
    QTest::newRow("landscape image")
        << square << loaded({6000, 4000}) << std::optional(portrait) << QSizeF(1000, 2000.0 / 3);
    QTest::newRow("portrait image") << square << loaded({4000, 6000})
                                    << std::optional<AnalysisPhoto>() << QSizeF(2000.0 / 3, 1000);
    // With no image, the recorded 3000 x 4000 in 800 x 400 scales by min(800/3000, 400/4000) = 0.1
    // to 300 x 400.
    QTest::newRow("no image yet: the recorded size") << QSizeF(800, 400) << PhotoPreviewLoadState{}
                                                     << std::optional(portrait) << QSizeF(300, 400);
    QTest::newRow("nothing known: the whole space")
        << square << PhotoPreviewLoadState{} << std::optional(unmeasured) << square;
    // A space with no width, or with a negative height, comes back unchanged.
    QTest::newRow("no width") << QSizeF(0, 500) << loaded({6000, 4000}) << std::optional(portrait)
                              << QSizeF(0, 500);
    QTest::newRow("negative height")
        << QSizeF(500, -1) << loaded({6000, 4000}) << std::optional(portrait) << QSizeF(500, -1);
    // An image size with zero width is not used, and the result is the whole space rather than the
    // photo's recorded proportions.
    QTest::newRow("empty image size")
        << square << loaded({0, 4000}) << std::optional(portrait) << square;
}

void TestImmersivePresentation::fittedPhotoSize()
{
    QFETCH(QSizeF, available);
    QFETCH(PhotoPreviewLoadState, loadState);
    QFETCH(std::optional<AnalysisPhoto>, photo);
    QFETCH(QSizeF, fitted);
    const QSizeF result = ImmersiveReviewPresentation::fittedPhotoSize(available, loadState, photo);
    // Compared within a tolerance because the fits divide, as in 2000.0 / 3; on failure the actual
    // size is printed.
    QVERIFY2(qAbs(result.width() - fitted.width()) < 1e-9 &&
                 qAbs(result.height() - fitted.height()) < 1e-9,
             qPrintable(QStringLiteral("%1 x %2").arg(result.width()).arg(result.height())));
}

QTEST_GUILESS_MAIN(TestImmersivePresentation)
#include "tst_immersivepresentation.moc"
