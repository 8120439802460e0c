/*
 * Tests the launch-time wiring of remote observability. ObservabilityLaunchCoordinator is driven
 * through recording closures and, once, as the process-wide instance.
 * RemoteObservabilityConfiguration resolves each value from an environment variable or a build
 * dictionary. RemoteObservabilityBootstrap installs clients into an ObservabilityCenter at most
 * once. ControlledCrashProbe is armed from the environment and settings, and BuildInfo's embedded
 * dictionary is read. Fake analytics and crash clients append to one shared string list, so the
 * order of creation, enabling, sending and capturing across both clients can be compared as a
 * single log. Before every test, init points SettingsStore at a new file, so stored settings never
 * carry over.
 */
#include "diagnostics/ControlledCrashProbe.h"
#include "diagnostics/ObservabilityCenter.h"
#include "diagnostics/ObservabilityLaunchCoordinator.h"
#include "diagnostics/RemoteObservabilityBootstrap.h"
#include "platform/BuildInfo.h"
#include "platform/SettingsStore.h"

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Attributes = QMap<QString, QString>;

namespace {

// Settings key that marks the disclosure as completed; the crash probe and the shared coordinator
// both read it.
const QString disclosureKey = QStringLiteral("observabilityDisclosureCompleted");
// Environment variable that requests the crash probe; only the exact value "1" arms it.
const QString probeVariable = QStringLiteral("TESSARO_CONTROLLED_CRASH_AFTER_LAUNCH");

// Both clients write what happens to them into one shared log, so the order across them shows.
class FakeAnalytics final : public AnonymousAnalyticsSending
{
public:
    // Holds a reference to the log, so the list must outlive every fake that writes to it.
    FakeAnalytics(QStringList &log, QString name) : m_log(log), m_name(std::move(name)) {}
    void setEnabled(bool enabled) override { m_log.append(m_name + (enabled ? " on" : " off")); }
    void send(const QString &event, const Attributes &) override
    {
        m_log.append(m_name + " send " + event);
    }

private:
    QStringList &m_log;
    QString m_name;
};

class FakeCrashReporter final : public CrashReporting
{
public:
    FakeCrashReporter(QStringList &log, QString name) : m_log(log), m_name(std::move(name)) {}
    void setEnabled(bool enabled) override { m_log.append(m_name + (enabled ? " on" : " off")); }
    void capture(const QString &message, const Attributes &) override
    {
        m_log.append(m_name + " capture " + message);
    }

private:
    QStringList &m_log;
    QString m_name;
};

// A bootstrap whose factories hand out fakes writing into `log`.
RemoteObservabilityBootstrap recordingBootstrap(QStringList &log)
{
    return RemoteObservabilityBootstrap(
        [&log](const QString &appID) {
            log.append("make analytics " + appID);
            return std::make_shared<FakeAnalytics>(log, "analytics");
        },
        [&log](const QString &dsn, const QString &environment) {
            log.append("make crash " + dsn + " " + environment);
            return std::make_shared<FakeCrashReporter>(log, "crash");
        });
}

// Lets data rows use a null QVariant for "absent"; anything else becomes its string form.
std::optional<QString> optionalText(const QVariant &value)
{
    return value.isNull() ? std::nullopt : std::optional<QString>(value.toString());
}

// Lines that the diagnostics category writes while the sink lives.
class ObservabilityLog
{
public:
    // Same install-and-restore pattern as a plain message sink, but it keeps only lines of the
    // diagnostics category and drops all others unforwarded.
    ObservabilityLog()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler(&ObservabilityLog::handle);
    }
    ~ObservabilityLog() { qInstallMessageHandler(m_previous); }
    static const QStringList &lines() { return s_lines; }

private:
    static void handle(QtMsgType, const QMessageLogContext &context, const QString &text)
    {
        if (QLatin1String(context.category) == QLatin1String("org.brinvale.Brinvale.Observability"))
            s_lines.append(text);
    }

    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

} // namespace

class TestLaunchCoordination : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void coordinatorOrdering_data();
    void coordinatorOrdering();
    void reenteringClosuresRunOnce();
    void sharedCoordinatorRecordsDisclosureAndConfiguresOncePerProcess();

    void configurationValue_data();
    void configurationValue();
    void configurationLoad_data();
    void configurationLoad();

    void bootstrapInstallsConfiguredClients_data();
    void bootstrapInstallsConfiguredClients();
    void bootstrapConfiguresOnlyOnce();

    void crashProbe_data();
    void crashProbe();

    void buildInfoResourceHoldsOnlyConfiguredKeys();
    void readInfoDictionary_data();
    void readInfoDictionary();

private:
    static void setSetting(const QString &key, const QVariant &value);

    // Holds one settings file per test; the counter makes each file name new.
    QTemporaryDir m_home;
    int m_settingsFiles = 0;
    std::unique_ptr<SettingsStore::ScopedOverride> m_settings;
};

void TestLaunchCoordination::initTestCase()
{
    QVERIFY(m_home.isValid());
}

void TestLaunchCoordination::init()
{
    // A new file for every test: the store keeps handles open per path.
    m_settings.reset();
    m_settings = std::make_unique<SettingsStore::ScopedOverride>(
        m_home.filePath(QStringLiteral("settings-%1.ini").arg(++m_settingsFiles)));
}

// A null value leaves the key unwritten, modelling a setting that was never answered or changed.
void TestLaunchCoordination::setSetting(const QString &key, const QVariant &value)
{
    if (!value.isNull())
        SettingsStore::open()->setValue(key, value);
}

// Example for the first row: at "start" nothing is configured because the disclosure is not
// complete. "continue" marks it and configures. "finish" then reports. In the second row "finish"
// comes first, so the report waits until configuring happens at "continue". In the last row the
// second "finish" reports nothing new.
void TestLaunchCoordination::coordinatorOrdering_data()
{
    QTest::addColumn<bool>("completedAtStart");
    QTest::addColumn<QStringList>("moments");
    QTest::addColumn<QStringList>("expected");

    // "start" is the application object's creation, "continue" the disclosure's Continue,
    // "finish" the end of launching; each moment is logged before what it causes.
    QTest::newRow("disclosure accepted before launching finishes")
        << false << QStringList{"start", "continue", "finish"}
        << QStringList{"start", "continue", "mark", "configure", "finish", "report"};
    QTest::newRow("launching finishes before the disclosure is accepted")
        << false << QStringList{"start", "finish", "continue"}
        << QStringList{"start", "finish", "continue", "mark", "configure", "report"};
    QTest::newRow("disclosure accepted in an earlier run")
        << true << QStringList{"start", "finish"}
        << QStringList{"start", "configure", "finish", "report"};
    QTest::newRow("launching finishes twice")
        << true << QStringList{"start", "finish", "finish"}
        << QStringList{"start", "configure", "finish", "report", "finish"};
}

void TestLaunchCoordination::coordinatorOrdering()
{
    QFETCH(bool, completedAtStart);
    QFETCH(QStringList, moments);
    QFETCH(QStringList, expected);

    bool completed = completedAtStart;
    QStringList log;
    // The four closures answer whether the disclosure is complete, mark it complete, configure,
    // and report the launch, in that order.
    ObservabilityLaunchCoordinator coordinator([&] { return completed; },
                                               [&] {
                                                   log.append("mark");
                                                   completed = true;
                                               },
                                               [&] { log.append("configure"); },
                                               [&] { log.append("report"); });
    // A new coordinator starts with all three flags false.
    QVERIFY(!coordinator.didFinishLaunching());
    QVERIFY(!coordinator.hasConfiguredRemoteObservability());
    QVERIFY(!coordinator.hasReportedAppLaunch());

    for (const QString &moment : moments) {
        log.append(moment);
        if (moment == "start")
            coordinator.configureIfDisclosureCompleted();
        else if (moment == "continue")
            coordinator.completeDisclosure();
        else
            coordinator.applicationDidFinishLaunching();
    }

    QCOMPARE(log, expected);
    QVERIFY(completed);
    QVERIFY(coordinator.didFinishLaunching());
    QVERIFY(coordinator.hasConfiguredRemoteObservability());
    QVERIFY(coordinator.hasReportedAppLaunch());
}

void TestLaunchCoordination::reenteringClosuresRunOnce()
{
    bool completed = false;
    QStringList log;
    // Held through a pointer so the closures can refer to the coordinator before it exists.
    std::unique_ptr<ObservabilityLaunchCoordinator> coordinator;
    // Each closure calls back in on its first run only, so a flag set too late shows as a second
    // run in the log instead of endless recursion.
    const auto reenter = [&] {
        coordinator->configureIfDisclosureCompleted();
        coordinator->completeDisclosure();
        coordinator->applicationDidFinishLaunching();
    };
    coordinator = std::make_unique<ObservabilityLaunchCoordinator>(
        [&] { return completed; }, [&] { completed = true; },
        [&] {
            log.append("configure");
            if (log.count("configure") == 1)
                reenter();
        },
        [&] {
            log.append("report");
            if (log.count("report") == 1)
                reenter();
        });

    // Launching finishes while the disclosure is incomplete, so neither configure nor report may
    // run yet.
    coordinator->applicationDidFinishLaunching();
    QVERIFY(log.isEmpty());
    coordinator->completeDisclosure();

    // Both closures re-entered every public call on their first run, yet each appears once, so the
    // coordinator must set its flags before running a closure.
    QCOMPARE(log, (QStringList{"configure", "report"}));
}

void TestLaunchCoordination::sharedCoordinatorRecordsDisclosureAndConfiguresOncePerProcess()
{
    // The only test that drives the process-wide objects: their flags hold for the whole run.
    ObservabilityLog observabilityLog;
    // Process-wide instance; its flags persist for the rest of the run, so no other test may drive
    // it.
    ObservabilityLaunchCoordinator &coordinator = ObservabilityLaunchCoordinator::shared();

    coordinator.configureIfDisclosureCompleted();
    coordinator.applicationDidFinishLaunching();
    QVERIFY(!coordinator.hasConfiguredRemoteObservability());
    // Without the disclosure, neither configuring nor the launch event happens, even after
    // launching finishes.
    QVERIFY(!observabilityLog.lines().contains("Anonymous analytics event: app.launched"));

    coordinator.completeDisclosure();
    // Completing the disclosure writes true under the disclosure key in the per-test settings
    // file, configures, and logs the launch event exactly once.
    QVERIFY(ObservabilityLaunchCoordinator::isDisclosureCompletedInSettings());
    QCOMPARE(SettingsStore::open()->value(disclosureKey).toBool(), true);
    QVERIFY(coordinator.hasConfiguredRemoteObservability());
    QCOMPARE(observabilityLog.lines().count("Anonymous analytics event: app.launched"), 1);

    // The coordinator's configure used up the process's one installation: a later one, with
    // another center and a full configuration, neither replaces nor switches its clients.
    QStringList log;
    ObservabilityCenter center([] { return ObservabilityConsent{}; });
    center.setAnalytics(std::make_shared<FakeAnalytics>(log, "analytics"));
    center.setCrashReporter(std::make_shared<FakeCrashReporter>(log, "crash"));
    // The braced configuration lists crash endpoint, analytics app id and environment, in that
    // order.
    RemoteObservabilityBootstrap::configure(center, {QString("dsn"), QString("app"), "beta"});
    // An empty log means the fakes set directly on this center were neither enabled, disabled nor
    // replaced.
    QVERIFY(log.isEmpty());
    center.track(TessaroAnalyticsEvent::appLaunched());
    // The send reaches the fake analytics set by hand, proving configure left it installed.
    QCOMPARE(log, QStringList{"analytics send app.launched"});
}

void TestLaunchCoordination::configurationValue_data()
{
    QTest::addColumn<QVariant>("variable"); // null: not set
    QTest::addColumn<QVariant>("entry");    // null: not in the dictionary
    QTest::addColumn<bool>("hasDictionary");
    QTest::addColumn<QVariant>("expected"); // null: no value

    // The rows show the precedence rules. A set variable wins over the dictionary and is trimmed.
    // A blank or empty variable yields no value and does not fall back to the dictionary. A
    // dictionary entry counts only as a non-blank string, trimmed.
    const QVariant none;
    QTest::newRow("variable wins, trimmed")
        << QVariant(" env-id\n") << QVariant("plist-id") << true << QVariant("env-id");
    QTest::newRow("blank variable switches the value off")
        << QVariant("   ") << QVariant("plist-id") << true << none;
    QTest::newRow("empty variable switches the value off")
        << QVariant("") << QVariant("plist-id") << true << none;
    QTest::newRow("dictionary string, trimmed")
        << none << QVariant("\tplist-id ") << true << QVariant("plist-id");
    QTest::newRow("dictionary blank string") << none << QVariant(" \n") << true << none;
    QTest::newRow("dictionary number") << none << QVariant(42) << true << none;
    QTest::newRow("dictionary boolean") << none << QVariant(true) << true << none;
    QTest::newRow("key missing from dictionary") << none << none << true << none;
    QTest::newRow("no dictionary") << none << none << false << none;
}

void TestLaunchCoordination::configurationValue()
{
    QFETCH(QVariant, variable);
    QFETCH(QVariant, entry);
    QFETCH(bool, hasDictionary);
    QFETCH(QVariant, expected);

    // Built empty rather than from the system, so the host's real variables cannot affect the
    // result.
    QProcessEnvironment environment;
    if (!variable.isNull())
        environment.insert("TESSARO_ANALYTICS_APP_ID", variable.toString());
    std::optional<QJsonObject> dictionary;
    if (hasDictionary) {
        // The unrelated key keeps the dictionary present but without the wanted entry, distinct
        // from having no dictionary at all.
        dictionary = QJsonObject{{"Other", "x"}};
        if (!entry.isNull())
            dictionary->insert("TessaroAnalyticsAppID", QJsonValue::fromVariant(entry));
    }

    QCOMPARE(RemoteObservabilityConfiguration::value(
                 "TESSARO_ANALYTICS_APP_ID", "TessaroAnalyticsAppID", environment, dictionary),
             optionalText(expected));
}

void TestLaunchCoordination::configurationLoad_data()
{
    QTest::addColumn<QStringList>("variables"); // name=value pairs
    QTest::addColumn<QJsonObject>("dictionary");
    QTest::addColumn<QVariant>("dsn");
    QTest::addColumn<QVariant>("appID");
    QTest::addColumn<QString>("environmentName");

    const QVariant none;
    // With nothing set, both optional values are absent and the environment name falls back to
    // "private-alpha".
    QTest::newRow("nothing configured")
        << QStringList{} << QJsonObject{} << none << none << QString("private-alpha");
    QTest::newRow("each field from its own source")
        << QStringList{"TESSARO_CRASH_REPORT_DSN=env-dsn"}
        << QJsonObject{{"TessaroAnalyticsAppID", "plist-app"},
                       {"TessaroObservabilityEnvironment", "beta"}}
        << QVariant("env-dsn") << QVariant("plist-app") << QString("beta");
    QTest::newRow("blank environment variable falls back to the default")
        << QStringList{"TESSARO_OBSERVABILITY_ENVIRONMENT= "}
        << QJsonObject{{"TessaroObservabilityEnvironment", "beta"}} << none << none
        << QString("private-alpha");
    // The all-space variable hides the dictionary's app id instead of falling back to it. The
    // numeric DSN entry is ignored as not a string.
    QTest::newRow("spaces hide the dictionary's app id, a number gives no endpoint key")
        << QStringList{"TESSARO_ANALYTICS_APP_ID=   "}
        << QJsonObject{{"TessaroAnalyticsAppID", "plist-app"}, {"TessaroCrashReportDSN", 7}} << none
        << none << QString("private-alpha");
}

void TestLaunchCoordination::configurationLoad()
{
    QFETCH(QStringList, variables);
    QFETCH(QJsonObject, dictionary);
    QFETCH(QVariant, dsn);
    QFETCH(QVariant, appID);
    QFETCH(QString, environmentName);

    QProcessEnvironment environment;
    for (const QString &variable : variables)
        environment.insert(variable.section('=', 0, 0), variable.section('=', 1));

    const RemoteObservabilityConfiguration configuration =
        RemoteObservabilityConfiguration::load(environment, dictionary);
    QCOMPARE(configuration.crashReportDSN, optionalText(dsn));
    QCOMPARE(configuration.analyticsAppID, optionalText(appID));
    QCOMPARE(configuration.environment, environmentName);
}

void TestLaunchCoordination::bootstrapInstallsConfiguredClients_data()
{
    QTest::addColumn<QVariant>("appID");
    QTest::addColumn<QVariant>("dsn");
    QTest::addColumn<bool>("crashSharing");
    QTest::addColumn<QStringList>("expected");

    // The rows show the bootstrap's rules: a factory is called only for a configured value.
    // Clients are switched on or off by consent before use. A capture with crash sharing off, or
    // with no crash client, reaches nothing.
    const QVariant none;
    QTest::newRow("both services") << QVariant("app-1") << QVariant("dsn-1") << true
                                   << QStringList{"make analytics app-1",
                                                  "make crash dsn-1 staging",
                                                  "analytics on",
                                                  "crash on",
                                                  "analytics send app.launched",
                                                  "crash capture observability.privacy_smoke_test"};
    QTest::newRow("crash sharing off")
        << QVariant("app-1") << QVariant("dsn-1") << false
        << QStringList{"make analytics app-1", "make crash dsn-1 staging", "analytics on",
                       "crash off", "analytics send app.launched"};
    QTest::newRow("analytics only")
        << QVariant("app-1") << none << true
        << QStringList{"make analytics app-1", "analytics on", "analytics send app.launched"};
    QTest::newRow("crash reports only")
        << none << QVariant("dsn-1") << true
        << QStringList{"make crash dsn-1 staging", "crash on",
                       "crash capture observability.privacy_smoke_test"};
    QTest::newRow("nothing configured") << none << none << true << QStringList{};
}

void TestLaunchCoordination::bootstrapInstallsConfiguredClients()
{
    QFETCH(QVariant, appID);
    QFETCH(QVariant, dsn);
    QFETCH(bool, crashSharing);
    QFETCH(QStringList, expected);

    QStringList log;
    // The first consent field decides the crash client: false gives "crash off" while analytics
    // still turns on.
    ObservabilityCenter center([&] { return ObservabilityConsent{crashSharing, true}; });
    // Clients left from before must go: only what the configuration names stays installed.
    center.setAnalytics(std::make_shared<FakeAnalytics>(log, "stale analytics"));
    center.setCrashReporter(std::make_shared<FakeCrashReporter>(log, "stale crash"));

    RemoteObservabilityBootstrap bootstrap = recordingBootstrap(log);
    bootstrap.configureOnce(center, {optionalText(dsn), optionalText(appID), "staging"});
    center.track(TessaroAnalyticsEvent::appLaunched());
    // The capture uses the privacy smoke-test issue, whose name appears in the crash fake's
    // capture line.
    center.capture(TessaroHandledIssue::privacySmokeTest());

    QCOMPARE(log, expected);
}

void TestLaunchCoordination::bootstrapConfiguresOnlyOnce()
{
    QStringList log;
    RemoteObservabilityBootstrap bootstrap = recordingBootstrap(log);
    ObservabilityCenter first([] { return ObservabilityConsent{}; });
    bootstrap.configureOnce(first, {QString("dsn-1"), QString("app-1"), "staging"});
    // The first configuration logs two creations and one enable-or-disable line per client, four
    // lines in all.
    QCOMPARE(log.size(), 4);
    log.clear();

    ObservabilityCenter second([] { return ObservabilityConsent{}; });
    // Both later calls, with another center or with empty values on the first, must leave
    // everything as it was.
    bootstrap.configureOnce(second, {QString("dsn-2"), QString("app-2"), "beta"});
    bootstrap.configureOnce(first, {std::nullopt, std::nullopt, "beta"});
    second.track(TessaroAnalyticsEvent::appLaunched());
    // Only one send appears: the second center never got clients, and the first kept the analytics
    // installed at first.
    first.track(TessaroAnalyticsEvent::appLaunched());

    QCOMPARE(log, QStringList{"analytics send app.launched"});
}

void TestLaunchCoordination::crashProbe_data()
{
    QTest::addColumn<QVariant>("variable");   // null: not set
    QTest::addColumn<QVariant>("disclosure"); // null: never answered
    QTest::addColumn<QVariant>("sharing");    // null: never changed
    QTest::addColumn<bool>("armed");

    // The probe arms only when the variable is exactly "1" and the disclosure is stored as true.
    // Crash sharing may be unset or true. "true", surrounding whitespace, a missing or false
    // disclosure, or sharing off all leave it unarmed.
    const QVariant none;
    QTest::newRow("requested, sharing unset") << QVariant("1") << QVariant(true) << none << true;
    QTest::newRow("requested, sharing on")
        << QVariant("1") << QVariant(true) << QVariant(true) << true;
    QTest::newRow("true") << QVariant("true") << QVariant(true) << none << false;
    QTest::newRow("leading space") << QVariant(" 1") << QVariant(true) << none << false;
    QTest::newRow("trailing newline") << QVariant("1\n") << QVariant(true) << none << false;
    QTest::newRow("not set") << none << QVariant(true) << none << false;
    QTest::newRow("disclosure not answered") << QVariant("1") << none << none << false;
    QTest::newRow("disclosure false") << QVariant("1") << QVariant(false) << none << false;
    QTest::newRow("crash sharing off")
        << QVariant("1") << QVariant(true) << QVariant(false) << false;
}

void TestLaunchCoordination::crashProbe()
{
    QFETCH(QVariant, variable);
    QFETCH(QVariant, disclosure);
    QFETCH(QVariant, sharing);
    QFETCH(bool, armed);

    setSetting(disclosureKey, disclosure);
    setSetting("shareCrashReports", sharing);
    QProcessEnvironment environment;
    if (!variable.isNull())
        environment.insert(probeVariable, variable.toString());

    // The scheduler is captured instead of run, and the fatal hook collects messages instead of
    // ending the process, so the test controls when the crash would happen.
    QList<int> delays;
    std::function<void()> scheduled;
    QStringList fatalMessages;
    const bool result = ControlledCrashProbe::armIfRequested(
        environment,
        [&](int delay, std::function<void()> work) {
            delays.append(delay);
            scheduled = std::move(work);
        },
        [&](const char *message) { fatalMessages.append(QString::fromUtf8(message)); });

    QCOMPARE(result, armed);
    if (!armed) {
        QVERIFY(delays.isEmpty());
        return;
    }
    // Arming schedules exactly one job after 3000 ms and fails nothing until that job runs;
    // running it sends exactly one fatal message.
    QCOMPARE(delays, QList<int>{3000});
    QVERIFY(fatalMessages.isEmpty());
    scheduled();
    QCOMPARE(fatalMessages, QStringList{"Tessaro controlled release crash probe"});
}

void TestLaunchCoordination::buildInfoResourceHoldsOnlyConfiguredKeys()
{
    // A plain build sets none of the cache variables and so embeds "{}"; a release build may set
    // some, but an empty variable never leaves a key behind.
    const std::optional<QJsonObject> info = BuildInfo::infoDictionary();
    QVERIFY(info.has_value());
    const QStringList known{"TessaroCrashReportDSN", "TessaroAnalyticsAppID",
                            "TessaroAnalyticsEndpoint", "TessaroObservabilityEnvironment"};
    // The update configuration shares the dictionary; its flags are Booleans.
    const QStringList update{"TessaroDistributionChannel",
                             "TessaroFeedUpdatesEnabled",
                             "TessaroUpdateChannel",
                             "SUFeedURL",
                             "SUPublicEDKey",
                             "SUEnableAutomaticChecks",
                             "SUAutomaticallyUpdate",
                             "SUEnableSystemProfiling"};
    // Update keys are skipped because their flags may be Booleans. Every other key must be one of
    // the four observability names, with a non-blank string value.
    for (auto it = info->begin(); it != info->end(); ++it) {
        if (update.contains(it.key()))
            continue;
        QVERIFY2(known.contains(it.key()), qPrintable(it.key()));
        QVERIFY(it.value().isString());
        QVERIFY(!it.value().toString().trimmed().isEmpty());
    }
}

void TestLaunchCoordination::readInfoDictionary_data()
{
    QTest::addColumn<QVariant>("contents"); // null: no file
    QTest::addColumn<QVariant>("expected"); // null: no dictionary; else its compact JSON

    // A missing file, malformed JSON or a top-level array all give no dictionary; an object is
    // returned with its value types and escapes kept.
    QTest::newRow("missing file") << QVariant() << QVariant();
    QTest::newRow("malformed") << QVariant("{\"TessaroAnalyticsAppID\": ") << QVariant();
    QTest::newRow("array") << QVariant("[\"TessaroAnalyticsAppID\"]") << QVariant();
    QTest::newRow("typed values kept")
        << QVariant("{ \"TessaroCrashReportDSN\": 7, \"TessaroAnalyticsAppID\": \"a\\\"b\" }")
        << QVariant("{\"TessaroAnalyticsAppID\":\"a\\\"b\",\"TessaroCrashReportDSN\":7}");
}

void TestLaunchCoordination::readInfoDictionary()
{
    QFETCH(QVariant, contents);
    QFETCH(QVariant, expected);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath("build-info.json");
    if (!contents.isNull()) {
        // The file lives in an inner block so it is closed and flushed before it is read back.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents.toString().toUtf8());
    }

    const std::optional<QJsonObject> info = BuildInfo::readInfoDictionary(path);
    QCOMPARE(info.has_value(), !expected.isNull());
    if (info)
        QCOMPARE(QString::fromUtf8(QJsonDocument(*info).toJson(QJsonDocument::Compact)),
                 expected.toString());
}

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestLaunchCoordination)
#include "tst_launchcoordination.moc"
