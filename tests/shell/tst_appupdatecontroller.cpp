/*
 * Exercises AppUpdateController, the help-menu item built on it, and the feed-based updater. Most
 * tests use a fake updater that hands its state to the test through a shared FakeUpdaterState, so
 * the test can still read and change it after the controller owns the updater. The controller
 * should mirror the updater's can-check flag only for feed-managed builds, forward checks only
 * when that flag allows, and ignore reports that arrive after it is gone. The last tests run the
 * real FeedAppUpdater against FakeTransport, whose replies arrive on a later event-loop turn, so
 * they wait with QTRY macros.
 */
#include "platform/SettingsStore.h"
#include "platform/updates/FeedTransport.h"
#include "platform/updates/FeedUpdater.h"
#include "shell/AppUpdateCommandMenu.h"
#include "shell/AppUpdateController.h"
#include "shell/FeedAppUpdater.h"
#include "shell/FeedChannelDelegate.h"

#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// An updater whose can-check flag the test sets, reporting it like the framework does.
struct FakeUpdaterState
{
    // Returned by canCheckForUpdates. report() changes it before notifying, so a handler that asks
    // the updater sees the new value.
    bool canCheck = false;
    // Counts the checkForUpdates calls that reached the updater, so a test can tell whether the
    // controller forwarded a check or refused it.
    int checks = 0;
    // Installed by the controller through setAvailabilityHandler. Tests read it to confirm it was
    // installed and to call it directly.
    AppUpdating::AvailabilityHandler handler;
};

// Keeps its state behind a shared pointer, so the state outlives the updater: the test still
// reaches it after the controller takes the updater, and even after the controller is destroyed.
class FakeUpdater final : public AppUpdating
{
public:
    explicit FakeUpdater(std::shared_ptr<FakeUpdaterState> state,
                         AppUpdateChannel channel = AppUpdateChannel::beta)
        : m_state(std::move(state)), m_channel(channel)
    {}
    AppUpdateChannel channel() const override { return m_channel; }
    bool canCheckForUpdates() const override { return m_state->canCheck; }
    void setAvailabilityHandler(AvailabilityHandler handler) override
    {
        m_state->handler = std::move(handler);
    }
    void checkForUpdates() override { ++m_state->checks; }

private:
    std::shared_ptr<FakeUpdaterState> m_state;
    AppUpdateChannel m_channel;
};

// Sets the flag first and then calls the handler, the same order a real report uses. The handler
// must already be installed, because calling an empty std::function throws std::bad_function_call.
void report(FakeUpdaterState &state, bool canCheck)
{
    state.canCheck = canCheck;
    state.handler(canCheck);
}

// Answers each fetch from a table of bodies by address; records what was asked.
class FakeTransport final : public FeedTransport
{
public:
    // The request list is borrowed. It must outlive the transport and any reply still waiting on
    // the timer.
    explicit FakeTransport(QHash<QUrl, QByteArray> bodies, QList<QUrl> *requests)
        : m_bodies(std::move(bodies)), m_requests(requests)
    {}
    void get(const QUrl &url, qint64,
             std::function<void(const FeedTransportResult &)> done) override
    {
        m_requests->append(url);
        // An address that is not in the table yields an empty body, not an error.
        const QByteArray body = m_bodies.value(url);
        // The reply is posted with a zero-delay timer, so it arrives only on a later event-loop
        // turn. A test that starts a check must wait with QTRY instead of reading the result at
        // once.
        QTimer::singleShot(0, [done, body] { done(FeedTransportResult{body, std::nullopt, {}}); });
    }

private:
    QHash<QUrl, QByteArray> m_bodies;
    QList<QUrl> *m_requests;
};

// A configuration that live() turns into a feed-managed updater on the stable channel. The data
// rows copy it and change one key to reach the other outcomes.
QJsonObject directConfiguration()
{
    return QJsonObject{{"TessaroDistributionChannel", "developer-id-direct"},
                       {"TessaroFeedUpdatesEnabled", true},
                       {"TessaroUpdateChannel", "stable"},
                       {"SUFeedURL", "https://updates.example.com/appcast.xml"},
                       {"SUPublicEDKey", QString::fromLatin1(QByteArray(32, '\1').toBase64())},
                       {"SUEnableAutomaticChecks", false},
                       {"SUAutomaticallyUpdate", false},
                       {"SUEnableSystemProfiling", false}};
}

QMenu *helpMenu(const QMenuBar &bar)
{
    // findChild searches recursively, so the menu is found wherever the bar put it. nullptr means
    // no help menu was added.
    return bar.findChild<QMenu *>(QStringLiteral("brinvale.menu-help"));
}

QDialog *updateWindow()
{
    // Only a visible top-level widget with the update window's object name counts, so a hidden
    // leftover does not satisfy a check.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == u"brinvale.update-window" && widget->isVisible())
            return static_cast<QDialog *>(widget);
    }
    return nullptr;
}

} // namespace

class TestAppUpdateController : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void canCheckFollowsTheUpdater_data();
    void canCheckFollowsTheUpdater();
    void checksOnlyWhenAllowed_data();
    void checksOnlyWhenAllowed();
    void handlerOutlivingTheControllerDoesNothing();
    void liveBuildsTheUpdaterOfTheConfiguration_data();
    void liveBuildsTheUpdaterOfTheConfiguration();
    void menuItemOnlyForFeedManagedBuilds_data();
    void menuItemOnlyForFeedManagedBuilds();
    void menuItemFollowsCanCheck();
    void delegateAllowsBetaOnlyOnBeta();
    void feedUpdaterStartsWithoutChecking();
    void checkFromTheMenuReportsTheNewVersion();

private:
    QTemporaryDir m_home;
    std::unique_ptr<SettingsStore::ScopedOverride> m_settings;
};

void TestAppUpdateController::initTestCase()
{
    QVERIFY(m_home.isValid());
    // Points the settings store at a file in the temporary directory for the whole run, so the
    // language written below never touches real settings.
    m_settings = std::make_unique<SettingsStore::ScopedOverride>(m_home.filePath("settings.ini"));
    // The language is set only once for the whole class, so any test that switches language must
    // switch it back itself.
    SettingsStore::open()->setValue("appLanguage", "english");
}

void TestAppUpdateController::cleanup()
{
    // Deletes any update window a test left open, so the next test starts with none. Deleting
    // nullptr does nothing.
    delete updateWindow();
}

void TestAppUpdateController::canCheckFollowsTheUpdater_data()
{
    QTest::addColumn<AppUpdateAvailability>("availability");
    QTest::addColumn<bool>("follows");
    // Only a feed-managed build mirrors the updater's flag. The other two always answer false,
    // whatever the updater says.
    QTest::newRow("feed-managed") << AppUpdateAvailability::feedManaged << true;
    QTest::newRow("system-managed") << AppUpdateAvailability::systemManaged << false;
    QTest::newRow("unavailable") << AppUpdateAvailability::unavailable << false;
}

void TestAppUpdateController::canCheckFollowsTheUpdater()
{
    QFETCH(AppUpdateAvailability, availability);
    QFETCH(bool, follows);

    auto state = std::make_shared<FakeUpdaterState>();
    state->canCheck = true;
    AppUpdateController controller(std::make_unique<FakeUpdater>(state), availability);
    // Correct as soon as it is made, from the updater's current flag.
    QCOMPARE(controller.canCheckForUpdates(), follows);
    QCOMPARE(controller.channel(), AppUpdateChannel::beta);
    // The handler is installed for every availability, not only for feed-managed builds.
    QVERIFY(state->handler);

    // The flag starts true, so the four reports go true→false, false→false, false→true and
    // true→true. A feed-managed controller therefore changes twice and signals twice.
    QSignalSpy changes(&controller, &AppUpdateController::canCheckForUpdatesChanged);
    report(*state, false);
    report(*state, false);
    report(*state, true);
    report(*state, true);
    QCOMPARE(controller.canCheckForUpdates(), follows);
    // A value that changes nothing notifies nobody.
    QCOMPARE(changes.size(), follows ? 2 : 0);
}

void TestAppUpdateController::checksOnlyWhenAllowed_data()
{
    QTest::addColumn<AppUpdateAvailability>("availability");
    QTest::addColumn<bool>("updaterCanCheck");
    QTest::addColumn<int>("checks");
    // A check is forwarded only for a feed-managed build whose updater can check. The "check
    // running" row stands for an updater that has cleared its flag.
    QTest::newRow("feed-managed, can check") << AppUpdateAvailability::feedManaged << true << 1;
    QTest::newRow("feed-managed, check running")
        << AppUpdateAvailability::feedManaged << false << 0;
    QTest::newRow("system-managed") << AppUpdateAvailability::systemManaged << true << 0;
    QTest::newRow("unavailable") << AppUpdateAvailability::unavailable << true << 0;
}

void TestAppUpdateController::checksOnlyWhenAllowed()
{
    QFETCH(AppUpdateAvailability, availability);
    QFETCH(bool, updaterCanCheck);
    QFETCH(int, checks);

    auto state = std::make_shared<FakeUpdaterState>();
    state->canCheck = updaterCanCheck;
    AppUpdateController controller(std::make_unique<FakeUpdater>(state), availability);
    controller.checkForUpdates();
    QCOMPARE(state->checks, checks);
}

void TestAppUpdateController::handlerOutlivingTheControllerDoesNothing()
{
    // The shared state lives beyond the block, so the fake updater's handler slot stays readable
    // after the controller is destroyed.
    auto state = std::make_shared<FakeUpdaterState>();
    AppUpdating::AvailabilityHandler handler;
    {
        AppUpdateController controller(std::make_unique<FakeUpdater>(state),
                                       AppUpdateAvailability::feedManaged);
        // The handler is copied out before the controller is destroyed at the end of the block.
        // The test passes if the later call returns without touching the destroyed controller.
        handler = state->handler;
    }
    // A value still on its way when the controller went must not reach it.
    handler(true);
}

void TestAppUpdateController::liveBuildsTheUpdaterOfTheConfiguration_data()
{
    QTest::addColumn<QJsonObject>("info");
    QTest::addColumn<AppUpdateAvailability>("availability");
    QTest::addColumn<AppUpdateChannel>("channel");

    QJsonObject beta = directConfiguration();
    beta.insert("TessaroUpdateChannel", "beta");
    QJsonObject withPort = directConfiguration();
    // An explicit port makes the configuration invalid, even when it is the scheme's default, as
    // the last row expects.
    withPort.insert("SUFeedURL", "https://updates.example.com:443/appcast.xml");

    // With no keys at all, the build is unavailable and the channel falls back to stable.
    QTest::newRow("no keys") << QJsonObject{} << AppUpdateAvailability::unavailable
                             << AppUpdateChannel::stable;
    QTest::newRow("store") << QJsonObject{{"TessaroDistributionChannel", "mac-app-store"}}
                           << AppUpdateAvailability::systemManaged << AppUpdateChannel::stable;
    QTest::newRow("direct beta") << beta << AppUpdateAvailability::feedManaged
                                 << AppUpdateChannel::beta;
    QTest::newRow("invalid is unavailable")
        << withPort << AppUpdateAvailability::unavailable << AppUpdateChannel::stable;
}

void TestAppUpdateController::liveBuildsTheUpdaterOfTheConfiguration()
{
    QFETCH(QJsonObject, info);
    QFETCH(AppUpdateAvailability, availability);
    QFETCH(AppUpdateChannel, channel);

    // An invalid configuration leaves no trace: no warning and no window.
    QTest::failOnWarning(QRegularExpression(".*"));
    // failOnWarning, set just before this call, turns any warning for the rest of the test into a
    // failure, so every row must be built silently, including the invalid one.
    const std::unique_ptr<AppUpdateController> controller = AppUpdateController::live(info);
    QCOMPARE(controller->availability(), availability);
    QCOMPARE(controller->channel(), channel);
    // Only a feed-managed build gets the real FeedAppUpdater. In every other row, updater()
    // returns something that is not a FeedAppUpdater.
    QCOMPARE(dynamic_cast<FeedAppUpdater *>(&controller->updater()) != nullptr,
             availability == AppUpdateAvailability::feedManaged);
    QCOMPARE(updateWindow(), nullptr);
}

void TestAppUpdateController::menuItemOnlyForFeedManagedBuilds_data()
{
    QTest::addColumn<AppUpdateAvailability>("availability");
    QTest::newRow("feed-managed") << AppUpdateAvailability::feedManaged;
    QTest::newRow("system-managed") << AppUpdateAvailability::systemManaged;
    QTest::newRow("unavailable") << AppUpdateAvailability::unavailable;
}

void TestAppUpdateController::menuItemOnlyForFeedManagedBuilds()
{
    QFETCH(AppUpdateAvailability, availability);

    auto state = std::make_shared<FakeUpdaterState>();
    state->canCheck = true;
    AppUpdateController controller(std::make_unique<FakeUpdater>(state), availability);
    QMenuBar bar;
    AppUpdateCommandMenu menu(&controller);
    menu.addTo(&bar);

    // Builds that are not feed-managed get neither the action nor a help menu on the bar.
    if (availability != AppUpdateAvailability::feedManaged) {
        QCOMPARE(menu.checkForUpdatesAction(), nullptr);
        QCOMPARE(helpMenu(bar), nullptr);
        return;
    }
    QMenu *help = helpMenu(bar);
    QVERIFY(help);
    QCOMPARE(help->title(), "&Help");
    // The help menu holds exactly the one check action and nothing else.
    QCOMPARE(help->actions(), QList<QAction *>{menu.checkForUpdatesAction()});
    QCOMPARE(menu.checkForUpdatesAction()->text(), QStringLiteral("Check for Updates…"));
    QVERIFY(menu.checkForUpdatesAction()->shortcut().isEmpty());

    // retranslate reads the language from settings, so the setting changes first. It is restored
    // afterwards because initTestCase sets it only once.
    SettingsStore::open()->setValue("appLanguage", "simplifiedChinese");
    menu.retranslate();
    QCOMPARE(menu.checkForUpdatesAction()->text(), QStringLiteral("检查更新…"));
    SettingsStore::open()->setValue("appLanguage", "english");
}

void TestAppUpdateController::menuItemFollowsCanCheck()
{
    auto state = std::make_shared<FakeUpdaterState>();
    AppUpdateController controller(std::make_unique<FakeUpdater>(state),
                                   AppUpdateAvailability::feedManaged);
    AppUpdateCommandMenu menu(&controller);
    QAction *item = menu.checkForUpdatesAction();
    // The flag starts false and no report has come yet, so the item starts disabled.
    QVERIFY(!item->isEnabled());

    report(*state, true);
    QVERIFY(item->isEnabled());
    item->trigger();
    QCOMPARE(state->checks, 1);

    report(*state, false);
    QVERIFY(!item->isEnabled());
    // The action run anyway while it cannot check does nothing.
    item->setEnabled(true);
    // Enabling the action by hand bypasses the menu's state, so only the controller's own guard
    // keeps the count at one.
    item->trigger();
    QCOMPARE(state->checks, 1);
}

void TestAppUpdateController::delegateAllowsBetaOnlyOnBeta()
{
    // The updater is built from empty settings and null arguments, only to satisfy
    // allowedChannels' parameter.
    FeedUpdater updater({}, nullptr, nullptr, nullptr);
    // A beta build allows the "beta" channel, and a stable build allows no extra channel.
    QCOMPARE(FeedChannelDelegate(AppUpdateChannel::beta).allowedChannels(updater),
             QSet<QString>{"beta"});
    QCOMPARE(FeedChannelDelegate(AppUpdateChannel::stable).allowedChannels(updater),
             QSet<QString>{});
}

void TestAppUpdateController::feedUpdaterStartsWithoutChecking()
{
    QList<QUrl> requests;
    FeedUpdaterSettings settings;
    settings.feedURL = QUrl("https://updates.example.com/appcast.xml");
    settings.currentVersion = "1.0";
    // The transport's table is empty, so any fetch would be recorded in requests and would get an
    // empty body.
    FeedAppUpdater updater(AppUpdateChannel::beta, settings,
                           std::make_unique<FakeTransport>(QHash<QUrl, QByteArray>{}, &requests));
    QCOMPARE(updater.channel(), AppUpdateChannel::beta);
    QCOMPARE(updater.channelDelegate()->channel(), AppUpdateChannel::beta);
    // Started at once, so it can check; the application hears of it on a later turn.
    QVERIFY(updater.canCheckForUpdates());
    QList<bool> reported;
    // Installing the handler does not report synchronously. Reports come only on later event-loop
    // turns.
    updater.setAvailabilityHandler([&reported](bool canCheck) { reported.append(canCheck); });
    QVERIFY(reported.isEmpty());
    // Exactly two reports arrive, and the last one says the updater can check.
    QTRY_COMPARE(reported.size(), 2);
    QCOMPARE(reported.last(), true);
    // Starting issued no feed request: nothing is fetched until a check is asked for.
    QVERIFY(requests.isEmpty());
}

void TestAppUpdateController::checkFromTheMenuReportsTheNewVersion()
{
    const QUrl feedAddress("https://updates.example.com/appcast.xml");
    // The feed has a stable item 1.2 and a beta-channel item 1.3b1. Both are newer than the
    // current 1.0, so only the channel decides which one is offered.
    const QByteArray feed =
        "<rss xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel>"
        "<item><sparkle:version>1.2</sparkle:version>"
        "<sparkle:releaseNotesLink>https://example.com/1.2.html</sparkle:releaseNotesLink>"
        "<enclosure url=\"https://example.com/Brinvale-1.2.tar.gz\"/></item>"
        "<item><sparkle:version>1.3b1</sparkle:version><sparkle:channel>beta</sparkle:channel>"
        "<enclosure url=\"https://example.com/Brinvale-1.3b1.tar.gz\"/></item>"
        "</channel></rss>";
    QList<QUrl> requests;
    FeedUpdaterSettings settings;
    settings.feedURL = feedAddress;
    settings.currentVersion = "1.0";
    AppUpdateController controller(
        std::make_unique<FeedAppUpdater>(
            AppUpdateChannel::stable, settings,
            std::make_unique<FakeTransport>(QHash<QUrl, QByteArray>{{feedAddress, feed}},
                                            &requests)),
        AppUpdateAvailability::feedManaged);
    QMenuBar bar;
    AppUpdateCommandMenu menu(&controller);
    menu.addTo(&bar);
    QAction *item = menu.checkForUpdatesAction();
    // The item becomes enabled only after the updater's deferred first report.
    QTRY_VERIFY(item->isEnabled());
    QVERIFY(requests.isEmpty());

    item->trigger();
    // The fake transport records the request during trigger, while the reply still waits on its
    // timer.
    QCOMPARE(requests, QList<QUrl>{feedAddress});
    // The window appears once the queued reply has been handled. The item is then re-enabled when
    // the check ends.
    QTRY_VERIFY(updateWindow());
    QTRY_VERIFY(item->isEnabled());
    QDialog *window = updateWindow();
    // A stable build is offered the stable release, not the beta.
    QCOMPARE(window->findChild<QLabel *>("brinvale.update-headline")->text(),
             QStringLiteral("Version 1.2 is available."));
    // The offered stable item carries a release-notes link, and the window shows a button for it
    // next to the download button.
    QVERIFY(window->findChild<QPushButton *>("brinvale.update-download"));
    QVERIFY(window->findChild<QPushButton *>("brinvale.update-release-notes"));
}

QTEST_MAIN(TestAppUpdateController)
#include "tst_appupdatecontroller.moc"
