/*
 * Checks the crash-report privacy pipeline from three sides. CrashEventSanitizer::sanitize gets
 * hand-built CrashEvent values, and each result is compared as a whole with the expected scrubbed
 * event. CrashEvent::toJson must emit only kept fields, even for an event that was never scrubbed.
 * CrashSpool::crashEvent must turn crash spool text into a fatal event, or into nothing. The
 * helpers in the anonymous namespace build the shared pieces: the zeroed user, the rebuilt os and
 * device contexts, frames with a fixed address, and one event filled in every part.
 */
#include "diagnostics/CrashEventSanitizer.h"
#include "diagnostics/CrashReportPrivacy.h"
#include "diagnostics/CrashSpool.h"

#include <QJsonDocument>
#include <QTest>

// Registers CrashEvent with the Qt meta-type system; without it QTest::addColumn<CrashEvent> and
// QFETCH cannot hold an event in a data row.
Q_DECLARE_METATYPE(CrashEvent)

namespace {

using Tags = QMap<QString, QString>;
using Contexts = QMap<QString, QVariantMap>;

// Expected ip_address of every scrubbed event; the JSON checks below look for the same text.
const QString zeroAddress = QStringLiteral("0.0.0.0");

// What every scrubbed event has whatever came in: the zeroed user.
CrashEvent scrubbedBase()
{
    CrashEvent event;
    // Only the address member is set; the other three stay empty because the sanitizer is expected
    // to drop them whatever the input user held.
    event.user = CrashUser{zeroAddress, {}, {}, {}};
    return event;
}

// The os and device contexts the sanitizer is expected to write in place of any incoming ones: a
// fixed name and family and only the major system version, so no minor version or kernel string
// can reach a report.
Contexts rebuiltSystemContexts()
{
    return {{QStringLiteral("os"),
             {{QStringLiteral("name"), QStringLiteral("Linux")},
              {QStringLiteral("version"), CrashReportPrivacy::systemMajorVersion()}}},
            {QStringLiteral("device"), {{QStringLiteral("family"), QStringLiteral("Linux")}}}};
}

// Every frame gets the same address, 0x10, so rows compare frames only by how their three path
// fields were cut.
CrashFrame frame(std::optional<QString> fileName, std::optional<QString> module,
                 std::optional<QString> package)
{
    return {std::move(fileName), std::move(module), std::move(package), 0x10};
}

// An event carrying something of every part, none of it scrubbed.
CrashEvent everything()
{
    CrashEvent event;
    event.eventID = QStringLiteral("abc");
    event.level = QStringLiteral("error");
    event.message = QStringLiteral("analysis.failed");
    // Each personal user field is filled so the leak checks can look for every one of them in the
    // serialised report.
    event.user = CrashUser{QStringLiteral("10.1.2.3"), QStringLiteral("user-7"),
                           QStringLiteral("ann"), QStringLiteral("ann@example.org")};
    event.request = QJsonObject{{QStringLiteral("url"), QStringLiteral("https://request.example")}};
    event.breadcrumbs = QJsonArray{QStringLiteral("opened /home/ann/Photos")};
    event.extra = QJsonObject{{QStringLiteral("folder"), QStringLiteral("extra-folder")}};
    event.serverName = QStringLiteral("ann-laptop");
    event.transaction = QStringLiteral("open-transaction");
    event.tags = Tags{{QStringLiteral("failure_kind"), QStringLiteral("launch_failed")},
                      {QStringLiteral("photo"), QStringLiteral("tag-photo")}};
    event.contexts = Contexts{
        {QStringLiteral("app"),
         {{QStringLiteral("app_name"), QStringLiteral("Brinvale")},
          {QStringLiteral("app_start_time"), QStringLiteral("start-time")}}},
        {QStringLiteral("os"), {{QStringLiteral("kernel_version"), QStringLiteral("kernel-6")}}},
        {QStringLiteral("culture"), {{QStringLiteral("timezone"), QStringLiteral("zone-x")}}}};
    // Absolute paths here and in the debug image below let the tests see that only the last
    // component reaches a report.
    event.frames = QList<CrashFrame>{frame(QStringLiteral("/home/ann/src/main.cpp"), {}, {})};
    event.exceptions = {CrashException{QStringLiteral("SIGSEGV"),
                                       QStringLiteral("value-text"),
                                       {},
                                       CrashMechanism{QStringLiteral("signalhandler"), false,
                                                      QStringLiteral("mechanism-text"),
                                                      QJsonObject{{QStringLiteral("k"), 1}},
                                                      QStringLiteral("https://help.example")}}};
    event.debugImages = {{QStringLiteral("/home/ann/bin/brinvale"), 0x1000, 0x200}};
    return event;
}

} // namespace

// QTest runs each private slot in declaration order, with a matching _data slot filling the rows
// first.
class TestCrashReports : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void sanitize_data();
    void sanitize();
    void lastPathComponent_data();
    void lastPathComponent();
    void reportSerialisesOnlyKeptFields();
    void scrubbedReportCarriesNoPersonalValue();
    void spoolBecomesCrashEvent();
    void spoolWithoutCrashGivesNothing_data();
    void spoolWithoutCrashGivesNothing();
};

// Each row pairs an unscrubbed input with the exact event sanitize must return; within a block the
// same input is reassigned so each row changes one part.
void TestCrashReports::sanitize_data()
{
    QTest::addColumn<CrashEvent>("input");
    QTest::addColumn<CrashEvent>("expected");

    {
        CrashEvent in;
        in.user = CrashUser{QStringLiteral("10.1.2.3"), QStringLiteral("user-7"),
                            QStringLiteral("ann"), QStringLiteral("ann@example.org")};
        // Identifier, name and email are all dropped along with the address, which becomes the
        // zero address.
        QTest::newRow("user becomes a zero address only") << in << scrubbedBase();
        // An event with no user at all still gains the zero-address user, so every scrubbed event
        // carries one.
        QTest::newRow("no user still gets the zero address") << CrashEvent() << scrubbedBase();
    }
    {
        CrashEvent in;
        in.request = QJsonObject{{QStringLiteral("url"), QStringLiteral("u")}};
        in.breadcrumbs = QJsonArray{1};
        in.extra = QJsonObject{{QStringLiteral("k"), QStringLiteral("v")}};
        in.serverName = QStringLiteral("host");
        in.transaction = QStringLiteral("t");
        // All five parts must vanish completely, leaving nothing but the base user.
        QTest::newRow("request, breadcrumbs, extra, server name, transaction removed")
            << in << scrubbedBase();
    }
    {
        CrashEvent in;
        // Across these rows only exit_code, failure_kind, last_stage and source survive, with
        // their values unchanged; folder is dropped.
        in.tags = Tags{{QStringLiteral("exit_code"), QStringLiteral("-9")},
                       {QStringLiteral("failure_kind"), QStringLiteral("process_failed")},
                       {QStringLiteral("folder"), QStringLiteral("x")}};
        CrashEvent out = scrubbedBase();
        out.tags = Tags{{QStringLiteral("exit_code"), QStringLiteral("-9")},
                        {QStringLiteral("failure_kind"), QStringLiteral("process_failed")}};
        QTest::newRow("tags keep only allowed keys") << in << out;
        in.tags = Tags{{QStringLiteral("last_stage"), QStringLiteral("scan")},
                       {QStringLiteral("source"), QStringLiteral("probe")}};
        out.tags = in.tags;
        QTest::newRow("the other two allowed tag keys") << in << out;
        in.tags = Tags{{QStringLiteral("folder"), QStringLiteral("x")}};
        // When no allowed key remains the tags end up unset, not an empty map, to match
        // scrubbedBase where tags were never set.
        QTest::newRow("only other tag keys leave no tags") << in << scrubbedBase();
        in.tags = Tags();
        QTest::newRow("empty tags leave no tags") << in << scrubbedBase();
    }
    {
        CrashEvent in;
        in.contexts = Contexts{
            {QStringLiteral("app"),
             {{QStringLiteral("app_name"), QStringLiteral("Brinvale")},
              {QStringLiteral("app_start_time"), QStringLiteral("t")}}},
            {QStringLiteral("culture"), {{QStringLiteral("locale"), QStringLiteral("de_DE")}}},
            {QStringLiteral("os"),
             {{QStringLiteral("name"), QStringLiteral("Debian")},
              {QStringLiteral("kernel_version"), QStringLiteral("6.1")}}},
            {QStringLiteral("device"),
             {{QStringLiteral("arch"), QStringLiteral("x86_64")},
              {QStringLiteral("model"), QStringLiteral("ThinkPad")}}}};
        CrashEvent out = scrubbedBase();
        Contexts contexts = rebuiltSystemContexts();
        // The app context keeps app_name and loses app_start_time; culture disappears, and the
        // incoming os values give way to the rebuilt ones.
        contexts[QStringLiteral("app")] = {
            {QStringLiteral("app_name"), QStringLiteral("Brinvale")}};
        // Device is rebuilt, but a text arch is copied into it, so the expected device holds
        // family and arch.
        contexts[QStringLiteral("device")][QStringLiteral("arch")] = QStringLiteral("x86_64");
        out.contexts = contexts;
        QTest::newRow("app keeps its four keys, os and device rebuilt, others gone") << in << out;

        in.contexts =
            Contexts{{QStringLiteral("app"),
                      {{QStringLiteral("app_identifier"), QStringLiteral("org.brinvale.Brinvale")},
                       {QStringLiteral("app_version"), QStringLiteral("0.1.0")},
                       {QStringLiteral("app_build"), QStringLiteral("7")}}},
                     {QStringLiteral("device"), {{QStringLiteral("arch"), 64}}}};
        contexts = rebuiltSystemContexts();
        contexts[QStringLiteral("app")] = in.contexts->value(QStringLiteral("app"));
        out.contexts = contexts;
        QTest::newRow("an architecture that is not text is not copied") << in << out;

        in.contexts = Contexts{
            {QStringLiteral("app"), {{QStringLiteral("app_start_time"), QStringLiteral("t")}}}};
        // The app context held only a dropped key, so it disappears while os and device are still
        // added.
        out.contexts = rebuiltSystemContexts();
        QTest::newRow("app without any kept key disappears") << in << out;
        in.contexts = Contexts();
        // An empty but present contexts map still receives os and device.
        QTest::newRow("empty contexts still get os and device") << in << out;
        // Absent contexts are not created: the result has none at all.
        QTest::newRow("no contexts stay none") << CrashEvent() << scrubbedBase();
    }
    {
        CrashEvent in;
        // Each path field is cut to its last component: a library path becomes its file name, a
        // relative module path keeps its last segment, and a package ending in a slash keeps the
        // segment before it.
        in.frames = QList<CrashFrame>{
            frame(QStringLiteral("/home/ann/src/main.cpp"), QStringLiteral("QtCore"),
                  QStringLiteral("/usr/lib/x86_64-linux-gnu/libQt6Core.so.6")),
            frame({}, QStringLiteral("src/shell/MainWindow"), {})};
        in.threads = {CrashThread{QList<CrashFrame>{frame(QStringLiteral("/opt/x/thread.cpp"), {},
                                                          QStringLiteral("/opt/x/"))}},
                      CrashThread{}};
        CrashEvent out = scrubbedBase();
        out.frames = QList<CrashFrame>{frame(QStringLiteral("main.cpp"), QStringLiteral("QtCore"),
                                             QStringLiteral("libQt6Core.so.6")),
                                       frame({}, QStringLiteral("MainWindow"), {})};
        out.threads = {CrashThread{QList<CrashFrame>{
                           frame(QStringLiteral("thread.cpp"), {}, QStringLiteral("x"))}},
                       CrashThread{}};
        QTest::newRow("event and thread frames cut to the last component") << in << out;
    }
    {
        CrashEvent in;
        in.exceptions = {
            CrashException{QStringLiteral("SIGSEGV"), QStringLiteral("Segmentation fault"),
                           QList<CrashFrame>{frame({}, {}, QStringLiteral("/usr/bin/brinvale"))},
                           CrashMechanism{QStringLiteral("signalhandler"), false,
                                          QStringLiteral("at /home/ann"),
                                          QJsonObject{{QStringLiteral("signal"), 11}},
                                          QStringLiteral("https://help")}},
            CrashException{{}, QStringLiteral("/home/ann/secret"), {}, {}}};
        CrashEvent out = scrubbedBase();
        // With a type present, the value text is dropped. The mechanism keeps only type and
        // handled, and frame packages are cut like other paths. The second exception has no type,
        // so its value is replaced by the fixed text Native exception.
        out.exceptions = {
            CrashException{QStringLiteral("SIGSEGV"),
                           {},
                           QList<CrashFrame>{frame({}, {}, QStringLiteral("brinvale"))},
                           CrashMechanism{QStringLiteral("signalhandler"), false, {}, {}, {}}},
            CrashException{{}, QStringLiteral("Native exception"), {}, {}}};
        QTest::newRow("exceptions: value, mechanism details and frame paths") << in << out;
    }
    {
        CrashEvent in;
        // The absolute code file is cut to its last component; a name without slashes and a
        // missing code file pass unchanged, and addresses and sizes stay as they were.
        in.debugImages = {{QStringLiteral("/home/ann/build/brinvale"), 0x400000, 0x1000},
                          {QStringLiteral("linux-vdso.so.1"), 0x7000, 0x10},
                          {std::nullopt, 0x9000, 0x10}};
        CrashEvent out = scrubbedBase();
        out.debugImages = {{QStringLiteral("brinvale"), 0x400000, 0x1000},
                           {QStringLiteral("linux-vdso.so.1"), 0x7000, 0x10},
                           {std::nullopt, 0x9000, 0x10}};
        QTest::newRow("debug image code files by the path rule") << in << out;
    }
}

void TestCrashReports::sanitize()
{
    QFETCH(CrashEvent, input);
    QFETCH(CrashEvent, expected);
    // The QVERIFY2 message prints the scrubbed event as compact JSON, so a failing row shows which
    // part differs.
    const CrashEvent scrubbed = CrashEventSanitizer::sanitize(input);
    // Compared as the full value, so a part left untouched by mistake fails as well.
    QVERIFY2(scrubbed == expected,
             QJsonDocument(scrubbed.toJson()).toJson(QJsonDocument::Compact).constData());
}

// Trailing slashes are stripped before the last segment is taken, so a path ending in two slashes
// yields the segment before them; a lone root stays a slash, and a name without a slash or an
// empty string comes back as it is.
void TestCrashReports::lastPathComponent_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("absolute file") << "/home/ann/main.cpp"
                                   << "main.cpp";
    QTest::newRow("relative path") << "src/main.cpp"
                                   << "main.cpp";
    QTest::newRow("trailing slash") << "/home/ann/Photos/"
                                    << "Photos";
    QTest::newRow("repeated trailing slashes") << "/home/ann//"
                                               << "ann";
    QTest::newRow("root") << "/"
                          << "/";
    QTest::newRow("no slash kept") << "libQt6Core.so.6"
                                   << "libQt6Core.so.6";
    QTest::newRow("empty kept") << ""
                                << "";
}

void TestCrashReports::lastPathComponent()
{
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QCOMPARE(CrashEventSanitizer::lastPathComponent(value), expected);
}

void TestCrashReports::reportSerialisesOnlyKeptFields()
{
    // Unscrubbed on purpose: whatever a future change forgets to scrub, the report itself
    // names only fields the scrubber keeps, in the shape the scrubber leaves them.
    CrashEvent event = everything();
    (*event.contexts)[QStringLiteral("os")] = {
        {QStringLiteral("name"), QStringLiteral("Debian GNU/Linux")},
        {QStringLiteral("version"), QStringLiteral("12 (bookworm)")},
        {QStringLiteral("kernel_version"), QStringLiteral("kernel-6")}};
    // Thread frame module and package paths must also come out as their last component.
    event.threads = {CrashThread{QList<CrashFrame>{
        frame({}, QStringLiteral("/home/ann/lib/libthread.so"), QStringLiteral("/home/ann/p"))}}};
    const QJsonObject report = event.toJson();
    // The fourteen top-level keys a report may have; request, breadcrumbs, extra, server name and
    // transaction from everything() must not appear.
    const QStringList allowedKeys{"event_id",    "timestamp", "level",      "platform",
                                  "environment", "release",   "message",    "user",
                                  "tags",        "contexts",  "stacktrace", "threads",
                                  "exception",   "debug_meta"};
    for (const QString &key : report.keys())
        QVERIFY2(allowedKeys.contains(key), qPrintable(key));
    QCOMPARE(report.value("user").toObject(),
             QJsonObject({{"ip_address", QStringLiteral("0.0.0.0")}}));
    QCOMPARE(report.value("tags").toObject(),
             QJsonObject({{"failure_kind", QStringLiteral("launch_failed")}}));
    // Only the app context with app_name comes through: the os values set above, culture and
    // app_start_time are all left out.
    QCOMPARE(report.value("contexts").toObject(),
             QJsonObject({{"app", QJsonObject{{"app_name", QStringLiteral("Brinvale")}}}}));
    // Walks to the mechanism of the first exception value; only type and handled may remain of the
    // five mechanism fields set in everything().
    const QJsonObject mechanism = report.value("exception")
                                      .toObject()
                                      .value("values")
                                      .toArray()
                                      .first()
                                      .toObject()
                                      .value("mechanism")
                                      .toObject();
    QCOMPARE(mechanism,
             QJsonObject({{"type", QStringLiteral("signalhandler")}, {"handled", false}}));

    // Searches the whole JSON text for each value planted in everything() and in the os override,
    // so a leak under any key fails with the leaked text as message.
    const QByteArray text = QJsonDocument(report).toJson();
    for (const char *leak :
         {"user-7", "ann@example.org", "request.example", "Photos", "extra-folder", "ann-laptop",
          "open-transaction", "tag-photo", "start-time", "kernel-6", "zone-x", "mechanism-text",
          "help.example", "10.1.2.3", "/home", "value-text", "Debian", "bookworm"})
        QVERIFY2(!text.contains(leak), leak);
    // The quoted last components show paths were shortened, not dropped: from the event frame, the
    // debug image, and the module and package of the thread frame.
    for (const char *name : {"\"main.cpp\"", "\"brinvale\"", "\"libthread.so\"", "\"p\""})
        QVERIFY2(text.contains(name), name);
}

void TestCrashReports::scrubbedReportCarriesNoPersonalValue()
{
    // Sanitizes first and then serialises, so the personal values must be gone from the scrubbed
    // event itself, while the quoted file names show that frames and images survive with short
    // paths.
    const QByteArray text =
        QJsonDocument(CrashEventSanitizer::sanitize(everything()).toJson()).toJson();
    for (const char *leak : {"10.1.2.3", "/home", "ann", "value-text", "start-time"})
        QVERIFY2(!text.contains(leak), leak);
    QVERIFY(text.contains("\"main.cpp\""));
    QVERIFY(text.contains("\"brinvale\""));
}

void TestCrashReports::spoolBecomesCrashEvent()
{
    // Each module line holds start, end and file offset in hex, then the rest of the line as path,
    // spaces included. The two mappings of one binary run from 0x400000 to 0x405000 and merge into
    // one image of size 0x5000. The library mapping at 0x7f0000001000 has offset 0x1000, so its
    // image starts at 0x7f0000000000 and, ending at 0x7f0000002000, has size 0x2000.
    const QByteArray spool = "module 400000 401000 0 /usr/bin/brinvale\n"
                             "module 401000 405000 1000 /usr/bin/brinvale\n"
                             "module 7f0000001000 7f0000002000 1000 /opt/lib dir/libx.so\n"
                             "signal 11\n"
                             "frame 402010\n"
                             "frame 7f0000001800\n"
                             "frame dead\n"
                             "end\n";
    const std::optional<CrashEvent> event = CrashSpool::crashEvent(spool);
    QVERIFY(event);
    QCOMPARE(event->level, QStringLiteral("fatal"));
    QCOMPARE(event->exceptions.size(), 1);
    const CrashException &exception = event->exceptions.first();
    // Signal 11 must come out as SIGSEGV, marked as not handled.
    QCOMPARE(exception.type.value_or(QString()), QStringLiteral("SIGSEGV"));
    QCOMPARE(exception.mechanism->handled, false);
    // Outermost first; offsets from each module's load address.
    const QList<CrashFrame> expected{{{}, {}, {}, 0xdead},
                                     {{}, {}, QStringLiteral("/opt/lib dir/libx.so"), 0x1800},
                                     {{}, {}, QStringLiteral("/usr/bin/brinvale"), 0x2010}};
    // Frames come out in reverse spool order. 0x402010 lies in the first image, so 0x402010 -
    // 0x400000 = 0x2010. 0x7f0000001800 gives 0x1800 from the library base, and 0xdead lies in no
    // module, so it keeps its raw value and no package.
    QCOMPARE(exception.frames, std::optional<QList<CrashFrame>>(expected));
    // Two images, not three, because the two mappings of one binary become one.
    QCOMPARE(event->debugImages.size(), 2);
    QVERIFY(event->debugImages.contains(
        CrashDebugImage{QStringLiteral("/usr/bin/brinvale"), 0x400000, 0x5000}));
    QVERIFY(event->debugImages.contains(
        CrashDebugImage{QStringLiteral("/opt/lib dir/libx.so"), 0x7f0000000000, 0x2000}));
}

void TestCrashReports::spoolWithoutCrashGivesNothing_data()
{
    QTest::addColumn<QByteArray>("spool");
    // No row has a usable signal line (a module map alone, no text, unreadable bytes, a
    // non-numeric signal), and each must give no event.
    QTest::newRow("clean exit: module map only") << QByteArray("module 400000 401000 0 /bin/x\n");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("garbage") << QByteArray("\x01\x02 signal\nframe zz\n");
    QTest::newRow("signal without a number") << QByteArray("signal eleven\nframe 10\n");
}

void TestCrashReports::spoolWithoutCrashGivesNothing()
{
    QFETCH(QByteArray, spool);
    QVERIFY(!CrashSpool::crashEvent(spool));
}

// Runs the tests with a QCoreApplication and no GUI.
QTEST_GUILESS_MAIN(TestCrashReports)
#include "tst_crashreports.moc"
