/*
 * Tests how diagnostics leave the program: an HTTPS uploader posting to a local test server with
 * scripted replies, the refusal of plain HTTP, the exact header set on outgoing requests, an
 * analytics batch that survives a refused send, and a full crash round trip. For the round trip
 * the test binary runs itself as a child that starts the crash-report service and then dies of a
 * real signal. The parent then replays what the child left in the folder. MessageLog captures
 * every log line so the tests can check that secrets such as the app id or endpoint key never
 * reach the log.
 */
#include "diagnostics/AnalyticsPrivacy.h"
#include "diagnostics/AnalyticsService.h"
#include "diagnostics/CrashReportClient.h"
#include "diagnostics/CrashReportService.h"
#include "diagnostics/CrashSpool.h"
#include "diagnostics/RemoteCrashReporter.h"
#include "platform/HttpsUploader.h"
#include "support/https/LocalHttpsServer.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <sys/resource.h>

namespace {

// Goes into the query of the crash endpoint; the round trip expects it in the request target but
// never in any log line.
const QByteArray endpointKey = "dsn-key-4d1f";

// Every message written while it lives, whatever its category.
class MessageLog
{
public:
    // The list is static because qInstallMessageHandler takes a plain function pointer, so it is
    // cleared here to start each instance empty; the previous handler is kept and restored in the
    // destructor.
    MessageLog()
    {
        s_lines.clear();
        m_previous = qInstallMessageHandler(&MessageLog::handle);
    }
    ~MessageLog() { qInstallMessageHandler(m_previous); }
    static QString all() { return s_lines.join(QLatin1Char('\n')); }

private:
    // Records the text of every type and category and does not pass it on, so output is swallowed
    // while the log lives.
    static void handle(QtMsgType, const QMessageLogContext &, const QString &text)
    {
        s_lines.append(text);
    }
    static inline QStringList s_lines;
    QtMessageHandler m_previous = nullptr;
};

// The uploader of a child that is only there to crash.
class NoUploader final : public HttpsUploading
{
public:
    // Never calls the completion; the child dies before any upload could matter.
    void post(const QUrl &, const QByteArray &, const QByteArray &, Completion) override {}
    void cancelAll() override {}
};

// A run of this program that starts the crash-report client over `folder` and then dies of
// `signal` as a real fault would.
[[noreturn]] void crashingChild(const QString &signal, const QString &folder)
{
    // A zero core limit keeps the deliberate crash from writing a core file.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    NoUploader uploader;
    CrashReportService service(folder, uploader);
    // The service is started over the folder before the fault, so whatever it keeps there is what
    // the parent later finds and sends.
    service.start(QStringLiteral("https://127.0.0.1:9/"), QStringLiteral("test"), {});
    // The volatile pointer keeps the null store from being optimised away; any other signal name
    // falls through to abort, which raises SIGABRT.
    if (signal == QLatin1String("SIGSEGV")) {
        volatile int *nowhere = nullptr;
        *nowhere = 1;
    }
    std::abort();
}

// Spins the event loop until the completion runs, for at most 10 seconds; a timeout also returns
// false, so it cannot be told apart from a refusal.
bool post(HttpsUploader &uploader, const QUrl &url)
{
    std::optional<bool> result;
    uploader.post(url, "application/json", "{}", [&result](bool delivered) { result = delivered; });
    if (!QTest::qWaitFor([&result] { return result.has_value(); }, 10000))
        return false;
    return *result;
}

} // namespace

class TestDiagnosticsTransport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void uploaderDelivers_data();
    void uploaderDelivers();
    void uploaderRefusesPlainHttp();
    void uploaderNeverConnectsForPlainHttp();
    void requestsCarryOnlyTheHeadersWeChoose();
    void refusedAnalyticsBatchIsSentByTheNextLaunch();
    void crashRoundTrip_data();
    void crashRoundTrip();
};

// Each row gives the replies the server sends in turn and whether the post counts as delivered. A
// 307 to an HTTPS path needs the second reply of 200. A redirect to http fails with a single reply
// scripted.
void TestDiagnosticsTransport::uploaderDelivers_data()
{
    QTest::addColumn<QList<LocalHttpsServer::Response>>("script");
    QTest::addColumn<bool>("delivered");
    QTest::newRow("200") << QList<LocalHttpsServer::Response>{{200, {}, {}}} << true;
    QTest::newRow("202") << QList<LocalHttpsServer::Response>{{202, {}, {}}} << true;
    QTest::newRow("503 keeps it") << QList<LocalHttpsServer::Response>{{503, {}, {}}} << false;
    QTest::newRow("redirect within https")
        << QList<LocalHttpsServer::Response>{LocalHttpsServer::Response::redirect("/other", 307),
                                             {200, {}, {}}}
        << true;
    QTest::newRow("redirect to http refused")
        << QList<LocalHttpsServer::Response>{LocalHttpsServer::Response::redirect(
               "http://127.0.0.1:9/", 307)}
        << false;
}

void TestDiagnosticsTransport::uploaderDelivers()
{
    QFETCH(QList<LocalHttpsServer::Response>, script);
    QFETCH(bool, delivered);
    LocalHttpsServer server;
    QVERIFY2(server.listen(), qPrintable(server.errorString()));
    for (const auto &response : script)
        server.enqueueResponse(response);
    // The client configuration is what lets the uploader trust the local server's certificate.
    HttpsUploader uploader(LocalHttpsServer::clientConfiguration());
    QCOMPARE(post(uploader, server.url("/store")), delivered);
}

void TestDiagnosticsTransport::uploaderRefusesPlainHttp()
{
    LocalHttpsServer server;
    QVERIFY2(server.listen(), qPrintable(server.errorString()));
    HttpsUploader uploader(LocalHttpsServer::clientConfiguration());
    // Same host and port with only the scheme changed; an empty request list shows nothing reached
    // the server as a request.
    QUrl plain = server.url("/store");
    plain.setScheme(QStringLiteral("http"));
    QCOMPARE(post(uploader, plain), false);
    QVERIFY(server.requests().isEmpty());
    // The system's certificates alone do not vouch for the test server.
    HttpsUploader untrusting;
    QCOMPARE(post(untrusting, server.url("/store")), false);
}

// A raw TCP listener sees any connection at all, even one that never forms an HTTP request, which
// the HTTPS server would not record.
void TestDiagnosticsTransport::uploaderNeverConnectsForPlainHttp()
{
    // A plain listener: a clear-text request would arrive here as a connection.
    QTcpServer listener;
    QVERIFY(listener.listen(QHostAddress::LocalHost));
    QSignalSpy connections(&listener, &QTcpServer::newConnection);
    HttpsUploader uploader(LocalHttpsServer::clientConfiguration());
    QUrl plain(QStringLiteral("http://127.0.0.1/store"));
    plain.setPort(listener.serverPort());
    std::optional<bool> result;
    uploader.post(plain, "application/json", "{}",
                  [&result](bool delivered) { result = delivered; });
    // A connection shows at once; the refusal must come without one.
    QVERIFY(QTest::qWaitFor([&] { return result.has_value() || !connections.isEmpty(); }, 5000));
    QTest::qWait(100);
    QCOMPARE(connections.size(), 0);
    QCOMPARE(result, std::optional<bool>(false));
}

void TestDiagnosticsTransport::requestsCarryOnlyTheHeadersWeChoose()
{
    // Whatever the desktop's languages: no Accept-Language, and no other header of Qt's own.
    QCoreApplication::setApplicationVersion(QStringLiteral("3.1.4"));
    LocalHttpsServer server;
    QVERIFY2(server.listen(), qPrintable(server.errorString()));
    QTemporaryDir folder;
    HttpsUploader uploader(LocalHttpsServer::clientConfiguration());
    {
        // A crash report and an analytics batch, each through its own service.
        CrashReportService crashes(folder.path(), uploader);
        crashes.start(server.url("/api/store").toString(), QStringLiteral("test"), {});
        crashes.capture(QStringLiteral("analysis.failed"), {});
        AnalyticsService analytics(folder.filePath(QStringLiteral("queue.json")),
                                   server.url("/signals"), uploader);
        analytics.setSendDelay(0);
        analytics.start(QStringLiteral("app-id"), AnalyticsPrivacy::overrides());
        analytics.signal(QStringLiteral("app.launched"), {});
        // Both services are stopped and destroyed inside the block before the requests are
        // inspected.
        QVERIFY(server.waitForRequests(2));
        crashes.stop();
        analytics.stop();
    }
    QCoreApplication::setApplicationVersion(QString());
    QCOMPARE(server.requests().size(), 2);

    for (const LocalHttpsServer::Request &request : server.requests()) {
        QByteArrayList names;
        for (const auto &[name, value] : request.headers)
            names << name.toLower();
        // Sorted lower-case names make the comparison independent of header order and case;
        // exactly five names may appear.
        std::sort(names.begin(), names.end());
        QCOMPARE(names, QByteArrayList({"connection", "content-length", "content-type", "host",
                                        "user-agent"}));
        QCOMPARE(request.header("user-agent"), QByteArray("Brinvale/3.1.4"));
        QCOMPARE(request.header("content-type"), QByteArray("application/json"));
        // The declared length must match the received body byte for byte.
        QCOMPARE(request.header("content-length"), QByteArray::number(request.body.size()));
    }
}

void TestDiagnosticsTransport::refusedAnalyticsBatchIsSentByTheNextLaunch()
{
    LocalHttpsServer server;
    QVERIFY2(server.listen(), qPrintable(server.errorString()));
    // Only the first request gets the scripted 503; the batch must then stay queued on disk.
    server.enqueueResponse({503, {}, {}});
    QTemporaryDir folder;
    MessageLog log;
    HttpsUploader uploader(LocalHttpsServer::clientConfiguration());
    const QString queue = folder.filePath(QStringLiteral("queue.json"));
    {
        AnalyticsService service(queue, server.url("/signals"), uploader);
        service.setSendDelay(0);
        service.start(QStringLiteral("app-id"), AnalyticsPrivacy::overrides());
        service.signal(QStringLiteral("app.launched"), {});
        QVERIFY(server.waitForRequests(1));
        // The queue file has to hold the batch before this service is destroyed, or the relaunch
        // would find nothing.
        service.waitForWrites();
        QCOMPARE(service.queuedCount(), 1);
    }
    // Same queue path, and no new signal: the second request can only come from the persisted
    // batch.
    AnalyticsService relaunched(queue, server.url("/signals"), uploader);
    relaunched.setSendDelay(0);
    relaunched.start(QStringLiteral("app-id"), AnalyticsPrivacy::overrides());
    QVERIFY(server.waitForRequests(2));
    QTRY_COMPARE(relaunched.queuedCount(), 0);
    const QJsonArray batch = QJsonDocument::fromJson(server.requests().last().body).array();
    QCOMPARE(batch.size(), 1);
    // The resent batch holds just the one event, with its type and app id intact.
    QCOMPARE(batch.first()[QStringLiteral("type")].toString(), QStringLiteral("app.launched"));
    QCOMPARE(batch.first()[QStringLiteral("appID")].toString(), QStringLiteral("app-id"));
    // The app id travels in the body but must not be logged anywhere.
    QVERIFY(!log.all().contains(QStringLiteral("app-id")));
}

void TestDiagnosticsTransport::crashRoundTrip_data()
{
    QTest::addColumn<QString>("signal");
    QTest::newRow("segmentation fault") << "SIGSEGV";
    QTest::newRow("abort") << "SIGABRT";
}

void TestDiagnosticsTransport::crashRoundTrip()
{
    QFETCH(QString, signal);
    QTemporaryDir folder;
    QProcess child;
    // The child is this same executable, caught by main before any test runs.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--crash-child"), signal, folder.path()});
    QVERIFY(child.waitForFinished(20000));
    // CrashExit means the child died of its signal rather than exiting normally.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    LocalHttpsServer server;
    QVERIFY2(server.listen(), qPrintable(server.errorString()));
    // A fresh server for the parent; the child's URL on port 9 was never meant to be reached.
    const QString dsn = server.url("/api/store?key=" + endpointKey).toString();
    MessageLog log;
    HttpsUploader uploader(LocalHttpsServer::clientConfiguration());
    {
        CrashReportService service(folder.path(), uploader);
        RemoteCrashReporter reporter(dsn, QStringLiteral("private-alpha"),
                                     std::make_shared<CrashReportClient>(service));
        // Enabling the reporter is the only step that can trigger the send of the spooled crash;
        // the queue must then drain to zero.
        reporter.setEnabled(true);
        QVERIFY(server.waitForRequests(1));
        QTRY_COMPARE(service.queuedCount(), 0);
    }
    QCOMPARE(server.requests().size(), 1);
    // The key survives into the request target unchanged.
    QCOMPARE(server.requests().first().target, QByteArray("/api/store?key=").append(endpointKey));

    const QJsonObject report = QJsonDocument::fromJson(server.requests().first().body).object();
    QCOMPARE(report.value("level").toString(), QStringLiteral("fatal"));
    const QJsonObject exception =
        report.value("exception").toObject().value("values").toArray().first().toObject();
    QCOMPARE(exception.value("type").toString(), signal);
    // A signal crash carries only its type, with no value text, and is marked as unhandled and
    // caught by the signal handler.
    QVERIFY(!exception.contains("value"));
    QCOMPARE(exception.value("mechanism").toObject(),
             QJsonObject({{"type", QStringLiteral("signalhandler")}, {"handled", false}}));
    // The user object holds only the zeroed address.
    QCOMPARE(report.value("user").toObject(),
             QJsonObject({{"ip_address", QStringLiteral("0.0.0.0")}}));
    // Symbolised to module and offset, each module named by its file name only.
    const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    bool programFrame = false;
    for (const QJsonValue &frame :
         exception.value("stacktrace").toObject().value("frames").toArray()) {
        // Every package name must be a bare file name with no directory, and at least one frame
        // must name this program.
        QVERIFY(!frame[QStringLiteral("package")].toString().contains(QLatin1Char('/')));
        programFrame = programFrame || frame[QStringLiteral("package")].toString() == program;
    }
    QVERIFY(programFrame);
    const QByteArray body = server.requests().first().body;
    // Neither the temporary folder path nor any system path under /usr/ may leak into the body.
    QVERIFY(!body.contains(QFile::encodeName(folder.path())));
    QVERIFY(!body.contains("/usr/"));

    // The next launch finds nothing left to send.
    {
        // A second launch over the same folder must find no queued report and no crash event left
        // in the spool file.
        CrashReportService service(folder.path(), uploader);
        RemoteCrashReporter reporter(dsn, QStringLiteral("private-alpha"),
                                     std::make_shared<CrashReportClient>(service));
        reporter.setEnabled(true);
        QCOMPARE(service.queuedCount(), 0);
        QFile spool(service.spoolPath());
        QVERIFY(spool.open(QIODevice::ReadOnly));
        QVERIFY(!CrashSpool::crashEvent(spool.readAll()));
        // Disabled before the block ends, and the server count still shows exactly one request
        // overall.
        reporter.setEnabled(false);
    }
    QCOMPARE(server.requests().size(), 1);
    QVERIFY(!log.all().contains(QString::fromLatin1(endpointKey)));
}

int main(int argc, char *argv[])
{
    // Checked before QCoreApplication exists, so the child never builds the application or runs
    // tests; exactly three arguments are required.
    if (argc == 4 && qstrcmp(argv[1], "--crash-child") == 0)
        crashingChild(QString::fromLatin1(argv[2]), QString::fromLocal8Bit(argv[3]));
    QCoreApplication app(argc, argv);
    TestDiagnosticsTransport test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_diagnosticstransport.moc"
