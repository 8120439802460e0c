/*
 * Tests a presenter that puts a modal privacy disclosure sheet over every window attached to it
 * until acceptance is recorded, along with the policy view opened from that sheet. Each test gets
 * a settings override in init that cleanup releases; the language setting decides the texts, and
 * environment variables present at construction decide which recipients the policy names. The
 * sheets helper finds disclosure sheets by object name and keeps only the visible ones.
 */
#include "platform/SettingsStore.h"
#include "shell/PrivacyDisclosurePresenter.h"
#include "shell/PrivacyDisclosureView.h"
#include "shell/PrivacyPolicyView.h"
#include "shell/SettingsWindow.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

class PrivacyDisclosureTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void coversEveryWindowUntilAccepted();
    void onlyContinueLeavesTheSheet();
    void acceptedEarlierShowsNothing();
    void languageChangeReachesOpenSheets();
    void thePolicyOpensOverTheDisclosureAndCloses();
    void reviewPrivacySettingsLeavesTheDisclosureUp();
    void policySaysWhatIsSentAndToWhom_data();
    void policySaysWhatIsSentAndToWhom();

private:
    // Only visible sheets are returned, so a sheet hidden after acceptance counts as gone even if
    // it is still a child.
    QList<PrivacyDisclosureView *> sheets(QWidget &window) const
    {
        QList<PrivacyDisclosureView *> shown;
        for (PrivacyDisclosureView *sheet : window.findChildren<PrivacyDisclosureView *>(
                 QStringLiteral("brinvale.privacy-disclosure"))) {
            if (sheet->isVisible())
                shown << sheet;
        }
        return shown;
    }

    // One temporary folder serves every test; init points a fresh override at its settings file
    // before each one.
    QTemporaryDir m_dir;
    // Held by pointer so that init can create the override and cleanup can end it around each test
    // function.
    std::unique_ptr<SettingsStore::ScopedOverride> m_settings;
};

void PrivacyDisclosureTest::init()
{
    m_settings = std::make_unique<SettingsStore::ScopedOverride>(
        m_dir.filePath(QStringLiteral("settings.ini")));
}

void PrivacyDisclosureTest::cleanup()
{
    m_settings.reset();
}

void PrivacyDisclosureTest::coversEveryWindowUntilAccepted()
{
    int accepted = 0;
    PrivacyDisclosurePresenter *presenter = nullptr;
    // The accept action needs the presenter it is passed to, so it reaches it through a pointer
    // set just after construction; marking completion is what takes the sheets down.
    PrivacyDisclosurePresenter disclosure(false, [&] {
        ++accepted;
        presenter->setCompleted(true);
    });
    presenter = &disclosure;
    QWidget first;
    QWidget second;
    // Each window is sized and shown before being attached, so it has a visible sheet to check.
    for (QWidget *window : {&first, &second}) {
        window->resize(1080, 680);
        window->show();
        disclosure.attach(window);
    }
    QCOMPARE(sheets(first).size(), 1);
    QCOMPARE(sheets(second).size(), 1);
    QVERIFY(sheets(first).first()->isModal());

    // Continue in the second window removes the sheet from both.
    sheets(second)
        .first()
        ->findChild<QPushButton *>(QStringLiteral("brinvale.privacy-disclosure-continue"))
        ->click();
    // One click is counted once and clears the sheets in both windows.
    QCOMPARE(accepted, 1);
    QVERIFY(sheets(first).isEmpty());
    QVERIFY(sheets(second).isEmpty());

    // A window opened afterwards is not covered.
    QWidget third;
    third.show();
    disclosure.attach(&third);
    QVERIFY(sheets(third).isEmpty());
}

void PrivacyDisclosureTest::onlyContinueLeavesTheSheet()
{
    int accepted = 0;
    // An accept action that fails to store the flag leaves the sheet up: the
    // sheet follows the flag, not the button.
    PrivacyDisclosurePresenter disclosure(false, [&] { ++accepted; });
    QWidget window;
    window.show();
    disclosure.attach(&window);
    PrivacyDisclosureView *sheet = sheets(window).value(0);
    QVERIFY(sheet);

    // Neither Escape nor a direct close may dismiss the sheet or count as acceptance.
    QTest::keyClick(sheet, Qt::Key_Escape);
    sheet->close();
    QVERIFY(sheet->isVisible());
    QCOMPARE(accepted, 0);

    QTest::keyClick(sheet, Qt::Key_Return); // Continue is the default button
    QCOMPARE(accepted, 1);
    // Acceptance was counted but completion never set, so the sheet stays up.
    QVERIFY(sheet->isVisible());
}

void PrivacyDisclosureTest::acceptedEarlierShowsNothing()
{
    // Passing true means acceptance is already recorded; the action fails the test if it is ever
    // called.
    PrivacyDisclosurePresenter disclosure(true, [] { QFAIL("nothing to accept"); });
    QWidget window;
    window.show();
    disclosure.attach(&window);
    QVERIFY(sheets(window).isEmpty());
}

// The sheet is built under the English setting; after the setting changes, retranslate must update
// the same button in place and leave it visible.
void PrivacyDisclosureTest::languageChangeReachesOpenSheets()
{
    SettingsStore::open()->setValue(QStringLiteral("appLanguage"), QStringLiteral("english"));
    PrivacyDisclosurePresenter disclosure(false, [] {});
    QWidget window;
    window.show();
    disclosure.attach(&window);
    auto *proceed = sheets(window).value(0)->findChild<QPushButton *>(
        QStringLiteral("brinvale.privacy-disclosure-continue"));
    QCOMPARE(proceed->text(), QStringLiteral("Continue"));

    SettingsStore::open()->setValue(QStringLiteral("appLanguage"),
                                    QStringLiteral("simplifiedChinese"));
    disclosure.retranslate();
    QCOMPARE(proceed->text(), QStringLiteral("继续"));
    QVERIFY(proceed->isVisible());
}

void PrivacyDisclosureTest::thePolicyOpensOverTheDisclosureAndCloses()
{
    PrivacyDisclosurePresenter disclosure(false, [] {});
    QWidget window;
    window.show();
    disclosure.attach(&window);
    PrivacyDisclosureView *sheet = sheets(window).value(0);
    QCOMPARE(sheet->width(), 560);
    sheet->findChild<QPushButton *>(QStringLiteral("brinvale.privacy-disclosure-policy"))->click();
    // The policy is a child of the disclosure sheet, so it opens over it rather than in its own
    // window.
    auto *policy = sheet->findChild<PrivacyPolicyView *>();
    QVERIFY(policy && policy->isVisible());
    QCOMPARE(policy->size(), QSize(660, 640));
    // The policy is longer than its sheet and scrolls.
    QVERIFY(policy->findChild<QScrollArea *>(QStringLiteral("brinvale.privacy-policy-scroll"))
                ->verticalScrollBar()
                ->maximum() > 0);

    // Closing the policy hides only the policy; the disclosure stays up.
    policy->findChild<QToolButton *>(QStringLiteral("brinvale.privacy-policy-close"))->click();
    QVERIFY(!policy->isVisible());
    QVERIFY(sheet->isVisible());
}

void PrivacyDisclosureTest::reviewPrivacySettingsLeavesTheDisclosureUp()
{
    PrivacyDisclosurePresenter disclosure(false, [] {});
    QWidget window;
    window.show();
    disclosure.attach(&window);
    PrivacyDisclosureView *sheet = sheets(window).value(0);
    // The settings button opens the shared settings window without dismissing the disclosure.
    sheet->findChild<QPushButton *>(QStringLiteral("brinvale.privacy-disclosure-settings"))
        ->click();
    QVERIFY(SettingsWindow::shared() && SettingsWindow::shared()->isVisible());
    QVERIFY(sheet->isVisible());
    // Deleted so the shared window does not outlive this test.
    delete SettingsWindow::shared();
}

// Each row gives a language, the crash report and analytics addresses (empty meaning not
// configured), and texts that must appear somewhere in the labels.
void PrivacyDisclosureTest::policySaysWhatIsSentAndToWhom_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("crashDSN");
    QTest::addColumn<QString>("analyticsEndpoint");
    QTest::addColumn<QStringList>("said");

    // Both addresses carry parts the policy must never show; the last loop of the test checks that
    // they are absent.
    const QString dsn = QStringLiteral("https://key-7f3a@crash.example.net/api/store?key=s3cret");
    const QString endpoint = QStringLiteral("https://signals.example.org/v2/");
    QTest::newRow("no service configured")
        << "english" << QString() << QString()
        << QStringList{"This build sends crash reports nowhere.",
                       "This build sends anonymous usage analytics nowhere.", "load addresses",
                       "the time it was made",
                       "sends no installation, session, device or user "
                       "identifier"};
    QTest::newRow("both configured")
        << "english" << dsn << endpoint
        << QStringList{"This build sends crash reports to crash.example.net.",
                       "This build sends anonymous usage analytics to signals.example.org."};
    // An address that is not https names no recipient, so the crash line reads "nowhere".
    QTest::newRow("an address in clear text is no recipient")
        << "english" << QStringLiteral("http://crash.example.net/api") << endpoint
        << QStringList{"This build sends crash reports nowhere."};
    QTest::newRow("Simplified Chinese")
        << "simplifiedChinese" << dsn << QString()
        << QStringList{"此版本将崩溃报告发送到 crash.example.net。", "此版本不发送匿名使用分析。",
                       "加载地址", "生成时间", "不发送任何安装、会话、设备或用户标识符"};
}

void PrivacyDisclosureTest::policySaysWhatIsSentAndToWhom()
{
    QFETCH(QString, language);
    QFETCH(QString, crashDSN);
    QFETCH(QString, analyticsEndpoint);
    QFETCH(QStringList, said);
    SettingsStore::open()->setValue(QStringLiteral("appLanguage"), language);
    // The build's own configuration may be overridden by the environment, as at a launch.
    qputenv("TESSARO_CRASH_REPORT_DSN", crashDSN.toUtf8());
    qputenv("TESSARO_ANALYTICS_APP_ID", "app-id-19");
    qputenv("TESSARO_ANALYTICS_ENDPOINT", analyticsEndpoint.toUtf8());
    // Both views are built while the variables are set, and the variables are removed right after,
    // so their texts must be fixed at construction.
    PrivacyPolicyView policy;
    PrivacyDisclosureView disclosure([] {});
    qunsetenv("TESSARO_CRASH_REPORT_DSN");
    qunsetenv("TESSARO_ANALYTICS_APP_ID");
    qunsetenv("TESSARO_ANALYTICS_ENDPOINT");

    QString shown;
    // The labels of both views are joined, one per line, and each expected text is searched for in
    // the whole.
    for (const QWidget *view :
         {static_cast<QWidget *>(&policy), static_cast<QWidget *>(&disclosure)})
        for (const QLabel *label : view->findChildren<QLabel *>())
            shown += label->text() + u'\n';
    for (const QString &text : said)
        QVERIFY2(shown.contains(text), qPrintable(text));
    // No service this build does not use, no identifier it does not send, no key of an address,
    // nothing of another platform.
    for (const char *untrue : {"Sentry", "TelemetryDeck", "Apple",
                               "installation or session "
                               "identifiers",
                               "s3cret", "key-7f3a", "app-id-19", "filenames", "文件名、路径"})
        QVERIFY2(!shown.contains(QString::fromUtf8(untrue)), untrue);
}

QTEST_MAIN(PrivacyDisclosureTest)
#include "tst_privacydisclosure.moc"
