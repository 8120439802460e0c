/*
 * Exercises the diagnostics layer between consent and the network. The remote adapters turn an
 * enabled flag into start and stop calls on a client, and ObservabilityCenter reads consent and
 * switches them. AnalyticsService keeps an on-disk queue, sends batches and waits a send delay,
 * and CrashReportService keeps a spool, an outbox and a signal handler. All traffic goes to
 * FakeUploader, which records each post and holds its completion until the test calls finishNext,
 * so delivery, failure and cancellation happen exactly when a test chooses. A second service on
 * the same folder stands for a relaunch.
 */
#include "diagnostics/AnalyticsClient.h"
#include "diagnostics/AnalyticsPrivacy.h"
#include "diagnostics/AnalyticsService.h"
#include "diagnostics/CrashReportClient.h"
#include "diagnostics/CrashReportPrivacy.h"
#include "diagnostics/CrashReportService.h"
#include "diagnostics/ObservabilityCenter.h"
#include "diagnostics/RemoteAnalyticsSender.h"
#include "diagnostics/RemoteCrashReporter.h"
#include "platform/CrashSignalHandler.h"
#include "platform/HttpsUploading.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

using Parameters = QMap<QString, QString>;

namespace {

// Records every post and lets the test decide when and how each one ends.
class FakeUploader final : public HttpsUploading
{
public:
    // One recorded upload: where it went, what was sent, and the completion the service is waiting
    // on.
    struct Post
    {
        QUrl url;
        QByteArray body;
        Completion done;
    };

    // The middle argument is ignored; the post stays open until finishNext or cancelAll.
    void post(const QUrl &url, const QByteArray &, const QByteArray &body, Completion done) override
    {
        posts.append({url, body, std::move(done)});
    }
    // Counts cancellations and drops the open posts, so their completions are never called.
    void cancelAll() override
    {
        ++cancellations;
        posts.clear();
    }
    // Ends the oldest post still open.
    void finishNext(bool delivered)
    {
        // The post is taken out before done runs, so a completion that posts again only appends;
        // at least one post must be open.
        const Post post = posts.takeFirst();
        post.done(delivered);
    }
    QJsonArray bodyArray(qsizetype index) const
    {
        // Parses a body as the JSON array an analytics batch is sent as; a body that is not an
        // array gives an empty one.
        return QJsonDocument::fromJson(posts.at(index).body).array();
    }

    QList<Post> posts;
    int cancellations = 0;
};

// Logs each call as text so tests compare the exact sequence; capture lists only the tag keys, in
// QMap key order.
class FakeCrashClient final : public CrashReportClientControlling
{
public:
    void start(const QString &dsn, const QString &environment) override
    {
        calls.append("start " + dsn + " " + environment);
    }
    void stop() override { calls.append("stop"); }
    void capture(const QString &message, const Parameters &tags) override
    {
        calls.append("capture " + message + " " + QStringList(tags.keys()).join(','));
    }
    QStringList calls;
};

class FakeAnalyticsClient final : public AnalyticsClientControlling
{
public:
    void start(const QString &appID, const Parameters &overrides) override
    {
        calls.append("start " + appID);
        // Keeps the overrides from the last start for comparison with
        // AnalyticsPrivacy::overrides().
        startedWith = overrides;
    }
    void stop() override { calls.append("stop"); }
    void signal(const QString &name, const Parameters &parameters) override
    {
        // Parameter values are joined by commas, so a signal without parameters ends in a bare
        // space.
        calls.append("signal " + name + " " + QStringList(parameters.values()).join(','));
    }
    QStringList calls;
    Parameters startedWith;
};

// HTTPS endpoint for the analytics services; one test uses a plain http URL where a refused
// endpoint is wanted.
const QUrl endpoint(QStringLiteral("https://analytics.test/v1/signals"));

} // namespace

class TestDiagnosticsClients : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();

    void adaptersStartAndStopOnlyOnChange_data();
    void adaptersStartAndStopOnlyOnChange();
    void adaptersSendOnlyWhileEnabled();
    void centerSwitchesAdaptersWithConsent();
    void overrides_data();
    void overrides();

    void analyticsQueuesNothingUnlessStartedWithHttpsEndpoint();
    void analyticsSignalMergesOverridesAndIdentifiesNobody();
    void analyticsQueueKeepsNewest500AcrossRestart();
    void analyticsFailedSendKeepsQueueUntilNextStart();
    void analyticsStopDropsQueueAndFile();

    void crashCaptureIsScrubbedQueuedAndSentOnce();
    void crashNothingBeforeStartAndAllGoneAfterStop();
    void crashFailedSendIsRetriedAtNextStart();
    void crashLoopSendsEachReportOnce();
    void crashOutboxKeepsTheNewestReports();
    void crashReportWithoutHookIsStillScrubbed();
    void sharingTurnedOffElsewhereStopsBeforeKeepingOrSending_data();
    void sharingTurnedOffElsewhereStopsBeforeKeepingOrSending();

private:
    // Every analytics service in one test uses this same path, so a second service reads what the
    // first wrote.
    QString queueFile() const { return m_folder->filePath(QStringLiteral("queue.json")); }
    std::unique_ptr<QTemporaryDir> m_folder;
};

void TestDiagnosticsClients::init()
{
    // QTest calls init before each test function; replacing the pointer deletes the previous
    // QTemporaryDir and with it whatever the last test left.
    m_folder = std::make_unique<QTemporaryDir>();
    QVERIFY(m_folder->isValid());
}

void TestDiagnosticsClients::adaptersStartAndStopOnlyOnChange_data()
{
    // The setEnabled values given to both adapters in turn; the expected lists show a start only
    // on a change to on and a stop only on a change from on.
    QTest::addColumn<QList<bool>>("switches");
    QTest::addColumn<QStringList>("crashCalls");
    QTest::addColumn<QStringList>("analyticsCalls");
    // Disabling an adapter that was never enabled makes no call at all.
    QTest::newRow("off while off") << QList<bool>{false} << QStringList() << QStringList();
    QTest::newRow("on twice starts once")
        << QList<bool>{true, true} << QStringList{"start key env"} << QStringList{"start app"};
    QTest::newRow("on, off, on starts twice")
        << QList<bool>{true, false, true} << QStringList{"start key env", "stop", "start key env"}
        << QStringList{"start app", "stop", "start app"};
    QTest::newRow("off twice stops once")
        << QList<bool>{true, false, false} << QStringList{"start key env", "stop"}
        << QStringList{"start app", "stop"};
}

void TestDiagnosticsClients::adaptersStartAndStopOnlyOnChange()
{
    QFETCH(QList<bool>, switches);
    QFETCH(QStringList, crashCalls);
    QFETCH(QStringList, analyticsCalls);
    auto crashClient = std::make_shared<FakeCrashClient>();
    auto analyticsClient = std::make_shared<FakeAnalyticsClient>();
    RemoteCrashReporter crash(QStringLiteral("key"), QStringLiteral("env"), crashClient);
    RemoteAnalyticsSender analytics(QStringLiteral("app"), analyticsClient);
    for (bool on : switches) {
        crash.setEnabled(on);
        analytics.setEnabled(on);
    }
    QCOMPARE(crashClient->calls, crashCalls);
    QCOMPARE(analyticsClient->calls, analyticsCalls);
    // Checked only when analytics started, since startedWith stays empty otherwise; the sender
    // must pass the privacy overrides at start.
    if (!analyticsCalls.isEmpty())
        QCOMPARE(analyticsClient->startedWith, AnalyticsPrivacy::overrides());
}

void TestDiagnosticsClients::adaptersSendOnlyWhileEnabled()
{
    auto crashClient = std::make_shared<FakeCrashClient>();
    auto analyticsClient = std::make_shared<FakeAnalyticsClient>();
    RemoteCrashReporter crash(QStringLiteral("key"), QStringLiteral("env"), crashClient);
    RemoteAnalyticsSender analytics(QStringLiteral("app"), analyticsClient);
    // Sends one capture and one signal under the given name; only the pair sent while enabled may
    // reach the clients.
    const auto sendBoth = [&](const QString &name) {
        crash.capture(name, {{QStringLiteral("source"), QStringLiteral("x")}});
        analytics.send(name, {{QStringLiteral("state"), QStringLiteral("picked")}});
    };
    sendBoth(QStringLiteral("before"));
    crash.setEnabled(true);
    analytics.setEnabled(true);
    sendBoth(QStringLiteral("during"));
    crash.setEnabled(false);
    analytics.setEnabled(false);
    sendBoth(QStringLiteral("after"));
    // The tag key source reaches the client on the capture sent while enabled; the before and
    // after sends leave no trace.
    QCOMPARE(crashClient->calls, QStringList({"start key env", "capture during source", "stop"}));
    QCOMPARE(analyticsClient->calls, QStringList({"start app", "signal during picked", "stop"}));
}

void TestDiagnosticsClients::centerSwitchesAdaptersWithConsent()
{
    ObservabilityConsent consent{false, false};
    // The lambda captures consent by reference, so each refreshConsent reads whatever the test
    // last assigned.
    ObservabilityCenter center([&consent] { return consent; });
    auto crashClient = std::make_shared<FakeCrashClient>();
    auto analyticsClient = std::make_shared<FakeAnalyticsClient>();
    center.setAnalytics(
        std::make_shared<RemoteAnalyticsSender>(QStringLiteral("app"), analyticsClient));
    center.setCrashReporter(std::make_shared<RemoteCrashReporter>(
        QStringLiteral("key"), QStringLiteral("env"), crashClient));
    // With both consents off, neither tracking nor capturing reaches a client.
    center.refreshConsent();
    center.track(TessaroAnalyticsEvent::appLaunched());
    center.capture(TessaroHandledIssue::privacySmokeTest());
    QVERIFY(crashClient->calls.isEmpty());
    QVERIFY(analyticsClient->calls.isEmpty());

    consent = {true, true};
    center.refreshConsent();
    center.track(TessaroAnalyticsEvent::appLaunched());
    center.capture(TessaroHandledIssue::privacySmokeTest());
    // Withdrawing only analytics consent stops the analytics sender, while the crash reporter
    // keeps running and logs no stop.
    consent.anonymousAnalyticsEnabled = false;
    center.refreshConsent();
    center.track(TessaroAnalyticsEvent::appLaunched());
    // The trailing space after app.launched shows the launch event carries no parameters.
    QCOMPARE(analyticsClient->calls, QStringList({"start app", "signal app.launched ", "stop"}));
    QCOMPARE(crashClient->calls.first(), QStringLiteral("start key env"));
    QVERIFY(crashClient->calls.at(1).startsWith(QStringLiteral("capture ")));
    QCOMPARE(crashClient->calls.size(), 2);
}

void TestDiagnosticsClients::overrides_data()
{
    // Every system-version override must be the OS name followed by the major version only.
    const QString system = QStringLiteral("Linux ") + CrashReportPrivacy::systemMajorVersion();
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::newRow("full system version") << "systemVersion" << system;
    QTest::newRow("major-minor system version") << "majorMinorSystemVersion" << system;
    QTest::newRow("device system version") << "Device.systemVersion" << system;
    QTest::newRow("device major-minor version") << "Device.systemMajorMinorVersion" << system;
    QTest::newRow("model") << "modelName"
                           << "Computer";
    QTest::newRow("device model") << "Device.modelName"
                                  << "Computer";
    // Whatever the table does not fill with a generic value is not_collected.
    QTest::newRow("locale") << "locale"
                            << "not_collected";
    QTest::newRow("calendar") << "Calendar.hourOfDay"
                              << "not_collected";
    QTest::newRow("screen") << "Device.screenResolutionWidth"
                            << "not_collected";
    QTest::newRow("time zone") << "Device.timeZone"
                               << "not_collected";
    QTest::newRow("accessibility") << "Accessibility.isReduceMotionEnabled"
                                   << "not_collected";
    QTest::newRow("first session") << "Acquisition.firstSessionDate"
                                   << "not_collected";
    QTest::newRow("retention") << "Retention.totalSessionsCount"
                               << "not_collected";
}

void TestDiagnosticsClients::overrides()
{
    QFETCH(QString, name);
    QFETCH(QString, value);
    const Parameters table = AnalyticsPrivacy::overrides();
    // 37 entries with 31 of them not_collected leaves six others: the four system versions and two
    // model names checked in the rows.
    QCOMPARE(table.size(), 37);
    QCOMPARE(table.value(name), value);
    QCOMPARE(std::count(table.cbegin(), table.cend(), QStringLiteral("not_collected")),
             qsizetype(31));
    // The major version must contain no dot, so no minor or patch number can leak through it.
    QVERIFY(CrashReportPrivacy::systemMajorVersion().indexOf(QLatin1Char('.')) < 0);
}

void TestDiagnosticsClients::analyticsQueuesNothingUnlessStartedWithHttpsEndpoint()
{
    FakeUploader uploader;
    // This service is started but points at plain http, and the next one has an HTTPS endpoint but
    // is never started; neither may queue, post or write the queue file.
    AnalyticsService plain(queueFile(), QUrl(QStringLiteral("http://analytics.test/")), uploader);
    plain.setSendDelay(0);
    plain.start(QStringLiteral("app"), {});
    plain.signal(QStringLiteral("app.launched"), {});
    AnalyticsService notStarted(queueFile(), endpoint, uploader);
    notStarted.signal(QStringLiteral("app.launched"), {});
    // A zero wait runs any send scheduled with zero delay before the checks.
    QTest::qWait(0);
    plain.waitForWrites();
    notStarted.waitForWrites();
    QCOMPARE(plain.queuedCount(), 0);
    QCOMPARE(notStarted.queuedCount(), 0);
    QVERIFY(uploader.posts.isEmpty());
    QVERIFY(!QFile::exists(queueFile()));
}

void TestDiagnosticsClients::analyticsSignalMergesOverridesAndIdentifiesNobody()
{
    FakeUploader uploader;
    AnalyticsService service(queueFile(), endpoint, uploader);
    service.setSendDelay(0);
    AnalyticsClient client(service);
    client.start(QStringLiteral("app-id"), AnalyticsPrivacy::overrides());
    client.signal(QStringLiteral("pick.changed"),
                  {{QStringLiteral("state"), QStringLiteral("picked")}});
    // QTRY_COMPARE spins the event loop until the zero-delay send has fired and the batch was
    // posted.
    QTRY_COMPARE(uploader.posts.size(), 1);
    QCOMPARE(uploader.posts.first().url, endpoint);

    const QJsonArray batch = uploader.bodyArray(0);
    QCOMPARE(batch.size(), 1);
    const QJsonObject signal = batch.first().toObject();
    // QJsonObject keys come sorted, so this exact list proves the signal carries nothing beyond
    // appID, payload and type.
    QCOMPARE(QStringList(signal.keys()), QStringList({"appID", "payload", "type"}));
    QCOMPARE(signal.value("type").toString(), QStringLiteral("pick.changed"));
    // The payload must be the overrides plus the signal's own parameter, with no key more or
    // fewer.
    Parameters expected = AnalyticsPrivacy::overrides();
    expected.insert(QStringLiteral("state"), QStringLiteral("picked"));
    QCOMPARE(signal.value("payload").toObject().toVariantMap().size(), expected.size());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(signal.value("payload").toObject().value(it.key()).toString(), it.value());

    const QByteArray body = uploader.posts.first().body;
    // Host name, login name and machine ID must not appear in the body; values of three bytes or
    // less are skipped, since strings that short could occur in the JSON by chance.
    for (const QByteArray &identifying :
         {QSysInfo::machineHostName().toUtf8(), qgetenv("USER"), QSysInfo::machineUniqueId()})
        if (identifying.size() > 3)
            QVERIFY2(!body.contains(identifying), identifying.constData());
}

void TestDiagnosticsClients::analyticsQueueKeepsNewest500AcrossRestart()
{
    FakeUploader uploader;
    {
        // No setSendDelay here, and the test expects no post from this service before it is
        // destroyed.
        AnalyticsService service(queueFile(), endpoint, uploader);
        service.start(QStringLiteral("app"), {});
        for (int i = 0; i < 505; ++i)
            service.signal(QStringLiteral("event.%1").arg(i), {});
        // The limit applies as signals arrive: 505 signals leave cacheLimit queued, and the
        // relaunch below finds 500, from event.5 on.
        QCOMPARE(service.queuedCount(), AnalyticsService::cacheLimit);
        // Makes sure the trimmed queue is on disk before the service is destroyed and the file
        // reread.
        service.waitForWrites();
    }
    QVERIFY(uploader.posts.isEmpty());

    AnalyticsService relaunched(queueFile(), endpoint, uploader);
    relaunched.setSendDelay(0);
    relaunched.start(QStringLiteral("app"), {});
    QCOMPARE(relaunched.queuedCount(), 500);
    QTRY_COMPARE(uploader.posts.size(), 1);
    QJsonArray batch = uploader.bodyArray(0);
    // The queue falling from 500 to 400 after one delivery means a batch of 100, so the next batch
    // starts at event.105.
    QCOMPARE(batch.size(), AnalyticsService::batchSize);
    QCOMPARE(batch.first()[QStringLiteral("type")].toString(), QStringLiteral("event.5"));
    // A delivered batch leaves the queue, and the next batch is posted at once.
    uploader.finishNext(true);
    QCOMPARE(relaunched.queuedCount(), 400);
    QCOMPARE(uploader.posts.size(), 1);
    QCOMPARE(uploader.bodyArray(0).first()[QStringLiteral("type")].toString(),
             QStringLiteral("event.105"));
}

void TestDiagnosticsClients::analyticsFailedSendKeepsQueueUntilNextStart()
{
    FakeUploader uploader;
    AnalyticsService service(queueFile(), endpoint, uploader);
    service.setSendDelay(0);
    service.start(QStringLiteral("app"), {});
    service.signal(QStringLiteral("app.launched"), {});
    QTRY_COMPARE(uploader.posts.size(), 1);
    // After a failed send the service stops posting: the next signal is only queued, and both wait
    // for the next start.
    uploader.finishNext(false);
    service.signal(QStringLiteral("pick.changed"), {});
    QTest::qWait(0);
    QCOMPARE(uploader.posts.size(), 0);
    QCOMPARE(service.queuedCount(), 2);
    service.waitForWrites();

    // The relaunched service reads both signals from the file and sends them in one batch of two.
    AnalyticsService relaunched(queueFile(), endpoint, uploader);
    relaunched.setSendDelay(0);
    relaunched.start(QStringLiteral("app"), {});
    QTRY_COMPARE(uploader.posts.size(), 1);
    QCOMPARE(uploader.bodyArray(0).size(), 2);
}

void TestDiagnosticsClients::analyticsStopDropsQueueAndFile()
{
    FakeUploader uploader;
    AnalyticsService service(queueFile(), endpoint, uploader);
    service.setSendDelay(0);
    service.start(QStringLiteral("app"), {});
    service.signal(QStringLiteral("app.launched"), {});
    QTRY_COMPARE(uploader.posts.size(), 1);
    service.signal(QStringLiteral("pick.changed"), {});
    service.waitForWrites();
    QVERIFY(QFile::exists(queueFile()));

    // stop cancels the open post, empties the queue and deletes the file; a signal after stop is
    // dropped, and the zero wait confirms no delayed send fires later.
    service.stop();
    service.signal(QStringLiteral("review.opened"), {});
    service.waitForWrites();
    QCOMPARE(uploader.cancellations, 1);
    QCOMPARE(service.queuedCount(), 0);
    QVERIFY(!QFile::exists(queueFile()));
    QTest::qWait(0);
    QVERIFY(uploader.posts.isEmpty());
}

void TestDiagnosticsClients::crashCaptureIsScrubbedQueuedAndSentOnce()
{
    FakeUploader uploader;
    CrashReportService service(m_folder->path(), uploader);
    CrashReportClient client(service);
    // CrashReportClient forwards to the service; capture posts at once with no send delay, hence
    // no QTRY.
    client.start(QStringLiteral("https://crash.test/store"), QStringLiteral("private-alpha"));
    client.capture(QStringLiteral("analysis.failed"),
                   {{QStringLiteral("failure_kind"), QStringLiteral("process_failed")},
                    {QStringLiteral("exit_code"), QStringLiteral("-9")},
                    {QStringLiteral("folder"), QStringLiteral("holiday")}});
    QCOMPARE(uploader.posts.size(), 1);
    // A posted report stays counted in the outbox until its upload reports delivery.
    QCOMPARE(service.queuedCount(), 1);
    const QJsonObject report = QJsonDocument::fromJson(uploader.posts.first().body).object();
    QCOMPARE(report.value("message").toString(), QStringLiteral("analysis.failed"));
    QCOMPARE(report.value("environment").toString(), QStringLiteral("private-alpha"));
    // folder is dropped by the tag rule; the user and os context show that the sanitizer ran
    // before the report was posted.
    QCOMPARE(report.value("tags").toObject(),
             QJsonObject({{"exit_code", QStringLiteral("-9")},
                          {"failure_kind", QStringLiteral("process_failed")}}));
    QCOMPARE(report.value("user").toObject(),
             QJsonObject({{"ip_address", QStringLiteral("0.0.0.0")}}));
    const QJsonObject contexts = report.value("contexts").toObject();
    QCOMPARE(contexts.value("os").toObject(),
             QJsonObject({{"name", QStringLiteral("Linux")},
                          {"version", CrashReportPrivacy::systemMajorVersion()}}));
    QCOMPARE(contexts.value("device").toObject().value("family").toString(),
             QStringLiteral("Linux"));

    uploader.finishNext(true);
    QCOMPARE(service.queuedCount(), 0);
    client.stop();
}

void TestDiagnosticsClients::crashNothingBeforeStartAndAllGoneAfterStop()
{
    FakeUploader uploader;
    const QString folder = m_folder->filePath(QStringLiteral("diagnostics"));
    CrashReportService service(folder, uploader);
    // Before start, capture neither posts nor creates the diagnostics folder, and no signal
    // handler is installed.
    service.capture(QStringLiteral("analysis.failed"), {});
    QVERIFY(uploader.posts.isEmpty());
    QVERIFY(!QFileInfo::exists(folder));
    QVERIFY(!CrashSignalHandler::isInstalled());

    // start installs the process-wide signal handler and creates the spool file.
    service.start(QStringLiteral("https://crash.test/store"), QStringLiteral("e"), {});
    QVERIFY(CrashSignalHandler::isInstalled());
    QVERIFY(QFile::exists(service.spoolPath()));
    service.capture(QStringLiteral("analysis.failed"), {});
    QCOMPARE(service.queuedCount(), 1);

    // stop undoes start: handler removed, open upload cancelled, outbox emptied and spool deleted;
    // later captures are ignored.
    service.stop();
    QVERIFY(!CrashSignalHandler::isInstalled());
    QCOMPARE(uploader.cancellations, 1);
    QCOMPARE(service.queuedCount(), 0);
    QVERIFY(!QFile::exists(service.spoolPath()));
    service.capture(QStringLiteral("analysis.failed"), {});
    QVERIFY(uploader.posts.isEmpty());
    QCOMPARE(service.queuedCount(), 0);
}

void TestDiagnosticsClients::crashFailedSendIsRetriedAtNextStart()
{
    FakeUploader uploader;
    {
        // Leaving this scope destroys the first service with two reports unsent, as if the process
        // had ended.
        CrashReportService service(m_folder->path(), uploader);
        service.start(QStringLiteral("https://crash.test/store"), QStringLiteral("e"), {});
        service.capture(QStringLiteral("analysis.failed"), {});
        uploader.finishNext(false);
        service.capture(QStringLiteral("privacy.smoke_test"), {});
        // Paused after the failure: kept, not hammered.
        QVERIFY(uploader.posts.isEmpty());
        QCOMPARE(service.queuedCount(), 2);
    }
    CrashReportService relaunched(m_folder->path(), uploader);
    relaunched.start(QStringLiteral("https://crash.test/store"), QStringLiteral("e"), {});
    // Both kept reports are posted at the next start, each as its own post.
    QCOMPARE(uploader.posts.size(), 2);
    uploader.finishNext(true);
    uploader.finishNext(true);
    QCOMPARE(relaunched.queuedCount(), 0);
    relaunched.stop();
}

void TestDiagnosticsClients::crashLoopSendsEachReportOnce()
{
    // Five launches, each crashing before the endpoint answered the report it sent.
    FakeUploader uploader;
    QSet<QString> sentIDs;
    for (int launch = 1; launch <= 5; ++launch) {
        CrashReportService service(m_folder->path(), uploader);
        QVERIFY(QDir().mkpath(m_folder->path()));
        // A spool written before start stands for a crash in the previous launch; start turns it
        // into a report and posts it.
        QFile spool(service.spoolPath());
        QVERIFY(spool.open(QIODevice::WriteOnly));
        spool.write("signal 11\nframe 400000\nend\n");
        spool.close();
        service.start(QStringLiteral("https://crash.test/store"), QStringLiteral("e"), {});
        QCOMPARE(uploader.posts.size(), 1);
        sentIDs.insert(QJsonDocument::fromJson(uploader.posts.first().body)
                           .object()
                           .value(QStringLiteral("event_id"))
                           .toString());
        // One post per launch, each with an event ID not seen before, means no launch reposts an
        // earlier unanswered report.
        QCOMPARE(sentIDs.size(), launch);
        QCOMPARE(service.queuedCount(), 1);
        // Clearing the list drops the open completion, so each launch's report is still unanswered
        // when its service is destroyed.
        uploader.posts.clear();
    }
}

void TestDiagnosticsClients::crashOutboxKeepsTheNewestReports()
{
    FakeUploader uploader;
    CrashReportService service(m_folder->path(), uploader);
    service.start(QStringLiteral("https://crash.test/store"), QStringLiteral("e"), {});
    // The endpoint refuses the first: the rest wait for the next start.
    service.capture(QStringLiteral("issue-1"), {});
    // The refused first upload pauses sending, so issues 2 to 25 only accumulate in the outbox.
    uploader.finishNext(false);
    for (int issue = 2; issue <= 25; ++issue)
        service.capture(QStringLiteral("issue-%1").arg(issue), {});
    // Of 25 reports only outboxLimit remain, and they must be the newest; keeping issue-16 to
    // issue-25 means the limit is ten.
    QCOMPARE(service.queuedCount(), CrashReportService::outboxLimit);
    QStringList kept;
    const QDir outbox(service.outboxPath());
    // Reading the files in name order must give capture order, so outbox file names have to sort
    // by age.
    for (const QString &name : outbox.entryList(QDir::Files, QDir::Name)) {
        QFile file(outbox.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        kept << QJsonDocument::fromJson(file.readAll()).object().value("message").toString();
    }
    QStringList newest;
    for (int issue = 16; issue <= 25; ++issue)
        newest << QStringLiteral("issue-%1").arg(issue);
    QCOMPARE(kept, newest);
    service.stop();
}

void TestDiagnosticsClients::crashReportWithoutHookIsStillScrubbed()
{
    FakeUploader uploader;
    CrashReportService service(m_folder->path(), uploader);
    service.start(QStringLiteral("https://crash.test/store"), QStringLiteral("e"), {});
    // Captures on the service directly, without CrashReportClient.
    service.capture(QStringLiteral("analysis.failed"), {});
    QCOMPARE(uploader.posts.size(), 1);
    const QJsonObject report = QJsonDocument::fromJson(uploader.posts.first().body).object();
    // What only the scrubber puts there: the zero address in place of any user.
    QCOMPARE(report.value("user").toObject(),
             QJsonObject({{"ip_address", QStringLiteral("0.0.0.0")}}));
    QCOMPARE(report.value("contexts").toObject().value("os").toObject(),
             QJsonObject({{"name", QStringLiteral("Linux")},
                          {"version", CrashReportPrivacy::systemMajorVersion()}}));
    const QByteArray body = uploader.posts.first().body;
    // The running kernel version string must not appear anywhere in the body.
    QVERIFY(!body.contains(QSysInfo::kernelVersion().toUtf8()));
    service.stop();
}

void TestDiagnosticsClients::sharingTurnedOffElsewhereStopsBeforeKeepingOrSending_data()
{
    QTest::addColumn<QString>("moment");
    QTest::newRow("a handled issue") << "capture";
    QTest::newRow("the crash of the last run") << "start";
    QTest::newRow("a queued analytics batch") << "analytics";
}

void TestDiagnosticsClients::sharingTurnedOffElsewhereStopsBeforeKeepingOrSending()
{
    QFETCH(QString, moment);
    // The settings file as another process left it: each service reads it for itself.
    bool shared = true;
    // Each service calls this check itself, so flipping shared mid-test reaches it without any
    // call from the test.
    const auto consent = [&shared] {
        return shared;
    };
    FakeUploader uploader;
    if (moment == QLatin1String("analytics")) {
        AnalyticsService service(queueFile(), endpoint, uploader);
        service.setConsentCheck(consent);
        // consentWithdrawn must fire exactly once when the service finds consent gone.
        QSignalSpy withdrawn(&service, &AnalyticsService::consentWithdrawn);
        service.setSendDelay(0);
        service.start(QStringLiteral("app"), {});
        service.signal(QStringLiteral("app.launched"), {});
        service.waitForWrites();
        QVERIFY(QFile::exists(queueFile()));
        shared = false;
        // The 20 ms wait lets the zero-delay send come due; consent is checked first, so nothing
        // is posted and the queue and its file are dropped.
        QTest::qWait(20);
        QVERIFY(uploader.posts.isEmpty());
        QCOMPARE(withdrawn.size(), 1);
        QCOMPARE(service.queuedCount(), 0);
        service.waitForWrites();
        QVERIFY(!QFile::exists(queueFile()));
        return;
    }
    CrashReportService service(m_folder->path(), uploader);
    service.setConsentCheck(consent);
    QSignalSpy withdrawn(&service, &CrashReportService::consentWithdrawn);
    if (moment == QLatin1String("start")) {
        QVERIFY(QDir().mkpath(m_folder->path()));
        QFile spool(service.spoolPath());
        QVERIFY(spool.open(QIODevice::WriteOnly));
        spool.write("signal 11\nframe 400000\nend\n");
        spool.close();
        // Consent is off before start, so the spool from the previous run is deleted without
        // becoming a report.
        shared = false;
        service.start(QStringLiteral("https://crash.test/store"), QStringLiteral("e"), {});
        QVERIFY(!QFile::exists(service.spoolPath()));
    } else {
        service.start(QStringLiteral("https://crash.test/store"), QStringLiteral("e"), {});
        QVERIFY(CrashSignalHandler::isInstalled());
        // Consent goes off after a successful start; the next capture finds it off and stops the
        // service.
        shared = false;
        service.capture(QStringLiteral("analysis.failed"), {});
    }
    // In both crash cases nothing is posted or kept, the service is stopped with its handler
    // removed, and the withdrawal is signalled once.
    QVERIFY(uploader.posts.isEmpty());
    QCOMPARE(service.queuedCount(), 0);
    QVERIFY(!service.isRunning());
    QVERIFY(!CrashSignalHandler::isInstalled());
    QCOMPARE(withdrawn.size(), 1);
}

// A QCoreApplication event loop is enough for the timers, qWait and QTRY checks these tests use.
QTEST_GUILESS_MAIN(TestDiagnosticsClients)
#include "tst_diagnosticsclients.moc"
