/*
 * Tests how the diagnostics code turns analysis and review activity into privacy-limited
 * telemetry. Durations and counts are reduced to bucket labels, analysis errors are reduced to a
 * failure kind and an optional exit code, and events and handled issues become name-and-attribute
 * payloads that must fit an allowlisted schema. ObservabilityCenter then gates each kind on its
 * own consent setting, logs each accepted payload by name, and forwards it to any installed
 * client. Settings live in a temporary file that is cleared before each test. LogSink captures the
 * center's log lines, and the fake clients record their calls in one shared list.
 */
#include "analysis/AnalysisRunnerError.h"
#include "diagnostics/ObservabilityBuckets.h"
#include "diagnostics/ObservabilityCenter.h"
#include "diagnostics/ObservabilityPayloadPrivacy.h"
#include "platform/SettingsStore.h"

#include <QTemporaryDir>
#include <QTest>

#include <limits>

using Attributes = QMap<QString, QString>;
using Method = TessaroAnalyticsEvent::ExportMethod;

namespace {

// Every line the diagnostics category writes while it lives.
class LogSink
{
public:
    // One captured message, with its level kept so tests can check info against critical.
    struct Line
    {
        QtMsgType type;
        QString text;
    };

    // Because the lines are static, a second sink alive at the same time would clear the first's
    // lines; the tests keep one sink at a time.
    LogSink()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler(&LogSink::handle);
    }
    ~LogSink() { qInstallMessageHandler(m_previous); }

    static QStringList texts()
    {
        QStringList texts;
        for (const Line &line : s_lines)
            texts.append(line.text);
        return texts;
    }
    static const QList<Line> &lines() { return s_lines; }

private:
    // Messages of other categories are dropped rather than passed to the previous handler, so they
    // are not printed while a sink lives.
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (QLatin1String(context.category) == QLatin1String("org.brinvale.Brinvale.Observability"))
            s_lines.append({type, text});
    }

    // Static because a Qt message handler is a plain function with no object to write into.
    static inline QList<Line> s_lines;
    QtMessageHandler m_previous = nullptr;
};

// Stands in for the analytics client: it writes each setEnabled call into the shared log and keeps
// every sent event with its parameters for comparison.
class FakeAnalytics final : public AnonymousAnalyticsSending
{
public:
    void setEnabled(bool enabled) override
    {
        calls.append(enabled ? "analytics on" : "analytics off");
    }
    void send(const QString &event, const Attributes &parameters) override
    {
        sent.append({event, parameters});
    }
    // Refers to a list owned by the test and shared with FakeCrashReporter, so one list shows the
    // order in which both clients were switched. The list must outlive the fake.
    QStringList &calls;
    QList<ObservabilityPayload> sent;

    explicit FakeAnalytics(QStringList &log) : calls(log) {}
};

// Stands in for the crash reporter in the same way, keeping each captured message with its tags.
class FakeCrashReporter final : public CrashReporting
{
public:
    void setEnabled(bool enabled) override { calls.append(enabled ? "crash on" : "crash off"); }
    void capture(const QString &message, const Attributes &tags) override
    {
        captured.append({message, tags});
    }
    QStringList &calls;
    QList<ObservabilityPayload> captured;

    explicit FakeCrashReporter(QStringList &log) : calls(log) {}
};

// A TessaroError that is not an AnalysisRunnerError, used for the case that classifies as
// unexpected.
class OtherError final : public TessaroError
{
public:
    QString localizedDescription() const override { return QStringLiteral("other"); }
};

// Builds the metadata of a helper process that exited with `code`, the one failure kind here that
// carries an exit code.
AnalysisFailureMetadata processFailed(qint32 code)
{
    return AnalysisFailureMetadata::fromError(
        std::make_shared<AnalysisRunnerError>(AnalysisRunnerError::failed(code, "out")));
}

} // namespace

class TestObservability : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void durationBuckets_data();
    void durationBuckets();
    void countBuckets_data();
    void countBuckets();
    void failureMetadata_data();
    void failureMetadata();
    void eventPayloads_data();
    void eventPayloads();
    void issuePayloads();
    void schema_data();
    void schema();
    void consentGatesEachKind_data();
    void consentGatesEachKind();
    void acceptedPayloadsReachInstalledClients();
    void refreshSwitchesInstalledClients();

private:
    QTemporaryDir m_home;
    // The override is built from a file in the temporary directory and kept until the test object
    // is destroyed.
    std::unique_ptr<SettingsStore::ScopedOverride> m_settings;
};

void TestObservability::initTestCase()
{
    QVERIFY(m_home.isValid());
    m_settings = std::make_unique<SettingsStore::ScopedOverride>(m_home.filePath("settings.ini"));
}

void TestObservability::init()
{
    // Clearing before every test function and data row means absent consent keys really are
    // absent, which consentGatesEachKind relies on.
    SettingsStore::open()->clear();
}

void TestObservability::durationBuckets_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("bucket");
    // Each bucket includes its lower bound: 0.999 is under_1s but 1.0 is 1_5s, and 899.9 is 5_15m
    // but 900 is 15m_plus. Negative input falls into the lowest bucket, and infinity and NaN fall
    // into the highest.
    QTest::newRow("negative") << -3.0 << "under_1s";
    QTest::newRow("0") << 0.0 << "under_1s";
    QTest::newRow("0.999") << 0.999 << "under_1s";
    QTest::newRow("1") << 1.0 << "1_5s";
    QTest::newRow("4.99") << 4.99 << "1_5s";
    QTest::newRow("5") << 5.0 << "5_30s";
    QTest::newRow("30") << 30.0 << "30_120s";
    QTest::newRow("120") << 120.0 << "2_5m";
    QTest::newRow("300") << 300.0 << "5_15m";
    QTest::newRow("899.9") << 899.9 << "5_15m";
    QTest::newRow("900") << 900.0 << "15m_plus";
    QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "15m_plus";
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "15m_plus";
}

void TestObservability::durationBuckets()
{
    QFETCH(double, seconds);
    QFETCH(QString, bucket);
    QCOMPARE(ObservabilityBuckets::duration(seconds), bucket);
}

void TestObservability::countBuckets_data()
{
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("bucket");
    // Here the upper bound is inclusive: 5 is still 2_5 and 6 is 6_20, up to 1000 in 501_1000 and
    // 1001 in 1000_plus. Negative counts are treated as zero.
    QTest::newRow("negative") << qint64(-1) << "zero";
    QTest::newRow("0") << qint64(0) << "zero";
    QTest::newRow("1") << qint64(1) << "one";
    QTest::newRow("2") << qint64(2) << "2_5";
    QTest::newRow("5") << qint64(5) << "2_5";
    QTest::newRow("6") << qint64(6) << "6_20";
    QTest::newRow("20") << qint64(20) << "6_20";
    QTest::newRow("21") << qint64(21) << "21_100";
    QTest::newRow("100") << qint64(100) << "21_100";
    QTest::newRow("101") << qint64(101) << "101_500";
    QTest::newRow("500") << qint64(500) << "101_500";
    QTest::newRow("501") << qint64(501) << "501_1000";
    QTest::newRow("1000") << qint64(1000) << "501_1000";
    QTest::newRow("1001") << qint64(1001) << "1000_plus";
}

void TestObservability::countBuckets()
{
    QFETCH(qint64, count);
    QFETCH(QString, bucket);
    QCOMPARE(ObservabilityBuckets::count(count), bucket);
}

void TestObservability::failureMetadata_data()
{
    QTest::addColumn<ErrorPtr>("error");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<std::optional<qint32>>("exitCode");
    // Wraps each factory result in a shared pointer for the ErrorPtr column.
    const auto runner = [](AnalysisRunnerError error) -> ErrorPtr {
        return std::make_shared<AnalysisRunnerError>(std::move(error));
    };
    // Only process_failed carries an exit code, here -9; every other kind leaves exitCode empty.
    QTest::newRow("missing helper") << runner(AnalysisRunnerError::missingTessaro("/x"))
                                    << "missing_tessaro" << std::optional<qint32>();
    QTest::newRow("launch") << runner(AnalysisRunnerError::launchFailed("denied"))
                            << "launch_failed" << std::optional<qint32>();
    QTest::newRow("exit status") << runner(AnalysisRunnerError::failed(-9, "killed"))
                                 << "process_failed" << std::optional<qint32>(-9);
    QTest::newRow("no photos") << runner(AnalysisRunnerError::noAnalyzableImages("none"))
                               << "no_analyzable_images" << std::optional<qint32>();
    QTest::newRow("missing analysis") << runner(AnalysisRunnerError::missingAnalysis("/a.json"))
                                      << "missing_analysis" << std::optional<qint32>();
    QTest::newRow("invalid output") << runner(AnalysisRunnerError::invalidHelperOutput("{"))
                                    << "invalid_helper_output" << std::optional<qint32>();
    // Any error that is not an AnalysisRunnerError, including cancellation, classifies as
    // unexpected, and so does a null pointer.
    QTest::newRow("another error")
        << makeError<OtherError>() << "unexpected" << std::optional<qint32>();
    QTest::newRow("cancellation") << makeError<CancellationError>() << "unexpected"
                                  << std::optional<qint32>();
    QTest::newRow("no error") << ErrorPtr() << "unexpected" << std::optional<qint32>();
}

void TestObservability::failureMetadata()
{
    QFETCH(ErrorPtr, error);
    QFETCH(QString, kind);
    QFETCH(std::optional<qint32>, exitCode);
    const AnalysisFailureMetadata metadata = AnalysisFailureMetadata::fromError(error);
    QCOMPARE(metadata.failureKind(), kind);
    QCOMPARE(metadata.exitCode, exitCode);
}

void TestObservability::eventPayloads_data()
{
    QTest::addColumn<TessaroAnalyticsEvent>("event");
    QTest::addColumn<QString>("name");
    QTest::addColumn<Attributes>("attributes");

    // launch_failed metadata has no exit code, for the row whose payload must omit exit_code.
    const AnalysisFailureMetadata launch = AnalysisFailureMetadata::fromError(
        std::make_shared<AnalysisRunnerError>(AnalysisRunnerError::launchFailed("x")));
    QTest::newRow("started") << TessaroAnalyticsEvent::analysisStarted(
                                    AnalysisStorageMode::portable)
                             << "analysis.started" << Attributes{{"storage_mode", "portable"}};
    // 42 seconds falls into 30_120s, and the stage is written by its enum name.
    QTest::newRow("completed") << TessaroAnalyticsEvent::analysisCompleted(
                                      AnalysisStorageMode::managed, 42, AnalysisStage::writing)
                               << "analysis.completed"
                               << Attributes{{"storage_mode", "managed"},
                                             {"duration_bucket", "30_120s"},
                                             {"last_stage", "writing"}};
    // 0.2 s is under_1s, and a missing stage is written as none.
    QTest::newRow("cancelled without a stage")
        << TessaroAnalyticsEvent::analysisCancelled(AnalysisStorageMode::managed, 0.2, std::nullopt)
        << "analysis.cancelled"
        << Attributes{{"storage_mode", "managed"},
                      {"duration_bucket", "under_1s"},
                      {"last_stage", "none"}};
    // 400 s falls into 5_15m. exit_code appears as decimal text because process_failed carries
    // one.
    QTest::newRow("failed with exit code")
        << TessaroAnalyticsEvent::analysisFailed(AnalysisStorageMode::portable, 400,
                                                 AnalysisStage::embedding, processFailed(-9))
        << "analysis.failed"
        << Attributes{{"storage_mode", "portable"},
                      {"duration_bucket", "5_15m"},
                      {"last_stage", "embedding"},
                      {"failure_kind", "process_failed"},
                      {"exit_code", "-9"}};
    QTest::newRow("failed without exit code")
        << TessaroAnalyticsEvent::analysisFailed(AnalysisStorageMode::managed, 3, std::nullopt,
                                                 launch)
        << "analysis.failed"
        << Attributes{{"storage_mode", "managed"},
                      {"duration_bucket", "1_5s"},
                      {"last_stage", "none"},
                      {"failure_kind", "launch_failed"}};
    // 5000 photos exceed 1000, and a single group is one.
    QTest::newRow("review opened")
        << TessaroAnalyticsEvent::reviewOpened(5000, 1) << "review.opened"
        << Attributes{{"photo_count_bucket", "1000_plus"}, {"group_count_bucket", "one"}};
    QTest::newRow("picked") << TessaroAnalyticsEvent::pickChanged(true) << "pick.changed"
                            << Attributes{{"state", "picked"}};
    QTest::newRow("unpicked") << TessaroAnalyticsEvent::pickChanged(false) << "pick.changed"
                              << Attributes{{"state", "unpicked"}};
    QTest::newRow("collection") << TessaroAnalyticsEvent::reviewCollectionOpened(
                                       ReviewCollectionKind::rated, 0)
                                << "review.collection_opened"
                                << Attributes{{"collection", "rated"},
                                              {"photo_count_bucket", "zero"}};
    // The method is written in lower case as airdrop, while rule names keep their enum spelling;
    // 12 photos fall into 6_20.
    QTest::newRow("export started")
        << TessaroAnalyticsEvent::exportStarted(Method::airDrop, PhotoExportRule::ratingFourPlus,
                                                12)
        << "export.started"
        << Attributes{
               {"method", "airdrop"}, {"rule", "ratingFourPlus"}, {"photo_count_bucket", "6_20"}};
    // 2 photos are 2_5 and 5 seconds are 5_30s, each at a bucket's edge.
    QTest::newRow("export completed")
        << TessaroAnalyticsEvent::exportCompleted(Method::folder, PhotoExportRule::picks, 2, 5)
        << "export.completed"
        << Attributes{{"method", "folder"},
                      {"rule", "picks"},
                      {"photo_count_bucket", "2_5"},
                      {"duration_bucket", "5_30s"}};
    // 101 photos start 101_500 and 900 seconds start 15m_plus.
    QTest::newRow("export failed")
        << TessaroAnalyticsEvent::exportFailed(Method::folder,
                                               PhotoExportRule::picksAndRatingThreePlus, 101, 900)
        << "export.failed"
        << Attributes{{"method", "folder"},
                      {"rule", "picksAndRatingThreePlus"},
                      {"photo_count_bucket", "101_500"},
                      {"duration_bucket", "15m_plus"}};
    // An event with no attributes yields an empty map, which the schema must accept too.
    QTest::newRow("launched") << TessaroAnalyticsEvent::appLaunched() << "app.launched"
                              << Attributes{};
}

void TestObservability::eventPayloads()
{
    QFETCH(TessaroAnalyticsEvent, event);
    QFETCH(QString, name);
    QFETCH(Attributes, attributes);
    // Every row also checks the payload against the event schemas, so a new event factory needs a
    // matching schema entry.
    const ObservabilityEventPayload payload = event.payload();
    QCOMPARE(payload.name, name);
    QCOMPARE(payload.attributes, attributes);
    // What the events build always fits the schema.
    QVERIFY(ObservabilityPayloadPrivacy::allows(payload.name, payload.attributes,
                                                ObservabilityPayloadPrivacy::eventSchemas()));
}

void TestObservability::issuePayloads()
{
    // Issue payloads carry the failure kind and stage but, unlike the analysis.failed event, no
    // storage mode or duration bucket.
    const ObservabilityIssuePayload failed =
        TessaroHandledIssue::analysisFailed(AnalysisStage::clustering, processFailed(2)).payload();
    QCOMPARE(failed.name, QStringLiteral("analysis.failed"));
    QCOMPARE(failed.attributes, (Attributes{{"failure_kind", "process_failed"},
                                            {"last_stage", "clustering"},
                                            {"exit_code", "2"}}));
    const ObservabilityIssuePayload noStage =
        TessaroHandledIssue::analysisFailed(std::nullopt, AnalysisFailureMetadata()).payload();
    QCOMPARE(noStage.attributes,
             (Attributes{{"failure_kind", "unexpected"}, {"last_stage", "none"}}));
    const ObservabilityIssuePayload smoke = TessaroHandledIssue::privacySmokeTest().payload();
    QCOMPARE(smoke.name, QStringLiteral("observability.privacy_smoke_test"));
    QCOMPARE(smoke.attributes, (Attributes{{"source", "internal_acceptance"}}));
    // Each payload must fit the issue schemas, which are kept apart from the event schemas.
    for (const ObservabilityIssuePayload &payload : {failed, noStage, smoke})
        QVERIFY(ObservabilityPayloadPrivacy::allows(payload.name, payload.attributes,
                                                    ObservabilityPayloadPrivacy::issueSchemas()));
}

void TestObservability::schema_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Attributes>("attributes");
    // issue chooses which schema set the row is checked against; allowed is the expected verdict.
    QTest::addColumn<bool>("issue");
    QTest::addColumn<bool>("allowed");

    const Attributes failed{{"storage_mode", "managed"},
                            {"duration_bucket", "1_5s"},
                            {"last_stage", "none"},
                            {"failure_kind", "process_failed"}};
    const auto withExit = [&failed](const QString &code) {
        Attributes attributes = failed;
        attributes.insert("exit_code", code);
        return attributes;
    };
    // exit_code must be plain signed decimal text within 32 bits: a leading minus and -2147483648
    // pass, while a plus sign, a fraction, empty text, 2147483648 and hex all fail.
    QTest::newRow("exit code -9") << "analysis.failed" << withExit("-9") << false << true;
    QTest::newRow("smallest exit code")
        << "analysis.failed" << withExit("-2147483648") << false << true;
    QTest::newRow("exit code with plus") << "analysis.failed" << withExit("+9") << false << false;
    QTest::newRow("exit code with point") << "analysis.failed" << withExit("1.5") << false << false;
    QTest::newRow("empty exit code") << "analysis.failed" << withExit("") << false << false;
    QTest::newRow("exit code beyond 32 bits")
        << "analysis.failed" << withExit("2147483648") << false << false;
    QTest::newRow("exit code in hex") << "analysis.failed" << withExit("0x1") << false << false;
    // exit_code is optional: the same payload without it passes.
    QTest::newRow("no exit code") << "analysis.failed" << failed << false << true;
    QTest::newRow("launch without attributes") << "app.launched" << Attributes{} << false << true;
    // Keys must match the schema exactly: an extra key or a missing one rejects the whole payload,
    // as does a name that no schema lists.
    QTest::newRow("extra key") << "pick.changed" << Attributes{{"state", "picked"}, {"path", "x"}}
                               << false << false;
    QTest::newRow("missing key") << "review.opened" << Attributes{{"photo_count_bucket", "one"}}
                                 << false << false;
    QTest::newRow("unknown name") << "photo.deleted" << Attributes{} << false << false;
    // Values are checked as well: a value outside the allowed set, a 65-character value, or one
    // with a space, a slash or a non-ASCII letter is refused.
    QTest::newRow("value outside its set")
        << "pick.changed" << Attributes{{"state", "maybe"}} << false << false;
    QTest::newRow("65-byte value")
        << "pick.changed" << Attributes{{"state", QString(65, 'a')}} << false << false;
    QTest::newRow("space") << "pick.changed" << Attributes{{"state", "pick ed"}} << false << false;
    QTest::newRow("slash") << "analysis.started" << Attributes{{"storage_mode", "/home/me"}}
                           << false << false;
    QTest::newRow("non-ASCII") << "pick.changed" << Attributes{{"state", "pické"}} << false
                               << false;
    // The same name and attributes can pass as an event yet fail as an issue, since each schema
    // set lists only its own names. An analysis.failed issue also requires last_stage.
    QTest::newRow("event name is no issue")
        << "review.opened"
        << Attributes{{"photo_count_bucket", "one"}, {"group_count_bucket", "one"}} << true
        << false;
    QTest::newRow("issue without its stage")
        << "analysis.failed" << Attributes{{"failure_kind", "unexpected"}} << true << false;
}

void TestObservability::schema()
{
    QFETCH(QString, name);
    QFETCH(Attributes, attributes);
    QFETCH(bool, issue);
    QFETCH(bool, allowed);
    const ObservabilityPayloadPrivacy::Schemas &schemas =
        issue ? ObservabilityPayloadPrivacy::issueSchemas()
              : ObservabilityPayloadPrivacy::eventSchemas();
    QCOMPARE(ObservabilityPayloadPrivacy::allows(name, attributes, schemas), allowed);
}

void TestObservability::consentGatesEachKind_data()
{
    QTest::addColumn<QVariant>("crashReports"); // invalid: absent
    QTest::addColumn<QVariant>("analytics");
    QTest::addColumn<QStringList>("expected");
    // Expected log lines per row: each consent setting gates only its own kind, and an absent
    // setting counts as consent.
    const QString event = "Anonymous analytics event: pick.changed";
    const QString issue = "Handled issue: analysis.failed";
    QTest::newRow("both absent") << QVariant() << QVariant() << QStringList{event, issue};
    QTest::newRow("both on") << QVariant(true) << QVariant(true) << QStringList{event, issue};
    QTest::newRow("analytics off") << QVariant() << QVariant(false) << QStringList{issue};
    QTest::newRow("crash reports off") << QVariant(false) << QVariant() << QStringList{event};
    QTest::newRow("both off") << QVariant(false) << QVariant(false) << QStringList{};
}

void TestObservability::consentGatesEachKind()
{
    QFETCH(QVariant, crashReports);
    QFETCH(QVariant, analytics);
    QFETCH(QStringList, expected);
    // An invalid variant leaves the key unset rather than storing a null value, so that row tests
    // the default.
    if (crashReports.isValid())
        SettingsStore::open()->setValue("shareCrashReports", crashReports);
    if (analytics.isValid())
        SettingsStore::open()->setValue("shareAnonymousAnalytics", analytics);

    QStringList calls;
    auto sender = std::make_shared<FakeAnalytics>(calls);
    auto reporter = std::make_shared<FakeCrashReporter>(calls);
    // A default-constructed center reads consent from the settings written above.
    ObservabilityCenter center;
    center.setAnalytics(sender);
    center.setCrashReporter(reporter);
    // The sink starts after the clients are installed, so only the lines from track and capture
    // are compared.
    LogSink sink;
    center.track(TessaroAnalyticsEvent::pickChanged(true));
    center.capture(TessaroHandledIssue::analysisFailed(std::nullopt, processFailed(1)));
    QCOMPARE(sink.texts(), expected);
    // Each accepted payload is both logged and handed to its client, so the client counts follow
    // the expected lines.
    QCOMPARE(sender->sent.size(),
             expected.contains(QStringLiteral("Anonymous analytics event: pick.changed")) ? 1 : 0);
    QCOMPARE(reporter->captured.size(),
             expected.contains(QStringLiteral("Handled issue: analysis.failed")) ? 1 : 0);
}

void TestObservability::acceptedPayloadsReachInstalledClients()
{
    // This constructor takes a consent function instead of reading settings; here both kinds are
    // always allowed.
    ObservabilityCenter center([] { return ObservabilityConsent{true, true}; });
    {
        // No client yet: accepted payloads are logged, at info and error level.
        LogSink sink;
        center.track(TessaroAnalyticsEvent::appLaunched());
        center.capture(TessaroHandledIssue::privacySmokeTest());
        // One line per payload, in call order, each naming the payload only.
        QCOMPARE(sink.lines().size(), 2);
        QCOMPARE(sink.lines().at(0).type, QtInfoMsg);
        QCOMPARE(sink.lines().at(0).text,
                 QStringLiteral("Anonymous analytics event: app.launched"));
        QCOMPARE(sink.lines().at(1).type, QtCriticalMsg);
        QCOMPARE(sink.lines().at(1).text,
                 QStringLiteral("Handled issue: observability.privacy_smoke_test"));
    }
    QStringList calls;
    auto sender = std::make_shared<FakeAnalytics>(calls);
    auto reporter = std::make_shared<FakeCrashReporter>(calls);
    center.setAnalytics(sender);
    center.setCrashReporter(reporter);
    LogSink sink;
    // 3 photos and 2 groups both fall into 2_5.
    center.track(TessaroAnalyticsEvent::reviewOpened(3, 2));
    center.capture(TessaroHandledIssue::analysisFailed(AnalysisStage::scanning, processFailed(7)));
    // Once clients are installed, each payload reaches its own client with its attributes intact.
    QCOMPARE(sender->sent, (QList<ObservabilityPayload>{
                               {"review.opened",
                                {{"photo_count_bucket", "2_5"}, {"group_count_bucket", "2_5"}}}}));
    QCOMPARE(reporter->captured, (QList<ObservabilityPayload>{{"analysis.failed",
                                                               {{"failure_kind", "process_failed"},
                                                                {"last_stage", "scanning"},
                                                                {"exit_code", "7"}}}}));
    // The attributes never reach the log.
    for (const QString &line : sink.texts())
        QVERIFY2(!line.contains("2_5") && !line.contains("process_failed"), qPrintable(line));
}

void TestObservability::refreshSwitchesInstalledClients()
{
    ObservabilityCenter center;
    // Without clients a refresh does nothing (and a consent change is simply read later).
    center.refreshConsent();
    // This change comes after the refresh and before any client exists, so only the later refresh
    // can apply it.
    SettingsStore::open()->setValue("shareAnonymousAnalytics", false);

    QStringList calls;
    center.setAnalytics(std::make_shared<FakeAnalytics>(calls));
    center.setCrashReporter(std::make_shared<FakeCrashReporter>(calls));
    // Installing a client does not switch it; only refreshConsent calls setEnabled.
    QVERIFY(calls.isEmpty());
    center.refreshConsent();
    // The refresh switches analytics first, then the crash reporter. The crash-report setting is
    // absent, which counts as on.
    QCOMPARE(calls, (QStringList{"analytics off", "crash on"}));

    calls.clear();
    // A later refresh reads the settings again and turns each client to its new value.
    SettingsStore::open()->setValue("shareAnonymousAnalytics", true);
    SettingsStore::open()->setValue("shareCrashReports", false);
    center.refreshConsent();
    QCOMPARE(calls, (QStringList{"analytics on", "crash off"}));
}

QTEST_GUILESS_MAIN(TestObservability)
#include "tst_observability.moc"
