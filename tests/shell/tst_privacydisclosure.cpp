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
    void policyLinksOpenOnlySecureAddresses();

private:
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

    QTemporaryDir m_dir;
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
    PrivacyDisclosurePresenter disclosure(false, [&] {
        ++accepted;
        presenter->setCompleted(true);
    });
    presenter = &disclosure;
    QWidget first;
    QWidget second;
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

    QTest::keyClick(sheet, Qt::Key_Escape);
    sheet->close();
    QVERIFY(sheet->isVisible());
    QCOMPARE(accepted, 0);

    QTest::keyClick(sheet, Qt::Key_Return); // Continue is the default button
    QCOMPARE(accepted, 1);
    QVERIFY(sheet->isVisible());
}

void PrivacyDisclosureTest::acceptedEarlierShowsNothing()
{
    PrivacyDisclosurePresenter disclosure(true, [] { QFAIL("nothing to accept"); });
    QWidget window;
    window.show();
    disclosure.attach(&window);
    QVERIFY(sheets(window).isEmpty());
}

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
    auto *policy = sheet->findChild<PrivacyPolicyView *>();
    QVERIFY(policy && policy->isVisible());
    QCOMPARE(policy->size(), QSize(660, 640));
    // The policy is longer than its sheet and scrolls.
    QVERIFY(policy->findChild<QScrollArea *>(QStringLiteral("brinvale.privacy-policy-scroll"))
                ->verticalScrollBar()
                ->maximum() > 0);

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
    sheet->findChild<QPushButton *>(QStringLiteral("brinvale.privacy-disclosure-settings"))
        ->click();
    QVERIFY(SettingsWindow::shared() && SettingsWindow::shared()->isVisible());
    QVERIFY(sheet->isVisible());
    delete SettingsWindow::shared();
}

void PrivacyDisclosureTest::policyLinksOpenOnlySecureAddresses()
{
    QList<QUrl> opened;
    PrivacyPolicyView::setLinkOpener([&opened](const QUrl &url) { opened << url; });
    PrivacyPolicyView policy;
    for (const char *name :
         {"brinvale.privacy-policy-crash-link", "brinvale.privacy-policy-analytics-link"}) {
        auto *link = policy.findChild<QLabel *>(QString::fromLatin1(name));
        QVERIFY(link);
        const QString address = link->toolTip();
        Q_EMIT link->linkActivated(address);
        Q_EMIT link->linkActivated(QStringLiteral("http://example.com/privacy"));
        Q_EMIT link->linkActivated(QStringLiteral("file:///etc/passwd"));
    }
    PrivacyPolicyView::setLinkOpener({});
    QCOMPARE(opened.size(), 2);
    for (const QUrl &url : opened)
        QCOMPARE(url.scheme(), QStringLiteral("https"));
}

QTEST_MAIN(PrivacyDisclosureTest)
#include "tst_privacydisclosure.moc"
