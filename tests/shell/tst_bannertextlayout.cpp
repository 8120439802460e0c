/*
 * Tests BannerTextLayout::fit and the failure banner that uses it. fit makes a lead text plus a
 * path fit a pixel width by eliding inside the path, so that the path's last component survives.
 * Each data row gives the width as the advance of a sample string in the application font. The
 * test then checks the prefix, the suffix, the width and the ellipsis.
 */
#include "analysis/WorkspaceState.h"
#include "shell/BannerTextLayout.h"
#include "shell/WorkspaceStateViews.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

namespace {

// Shared by one fit row and by the banner test, so both fit the same long path.
const QString statePath =
    QStringLiteral("/home/ana/.local/share/Brinvale/Sessions/wedding-2026/review-state.json");

} // namespace

class TestBannerTextLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void thePathGivesWayInItsMiddle_data();
    void thePathGivesWayInItsMiddle();
    void theFailureBannerShowsTheReasonFirst();
};

void TestBannerTextLayout::thePathGivesWayInItsMiddle_data()
{
    // The width is that of `room` in the application's font.
    QTest::addColumn<QString>("lead");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("room");
    QTest::addColumn<QString>("starts");
    QTest::addColumn<QString>("ends");
    const QString copied = QStringLiteral("12 copied, 0 skipped • ");
    const QString destination = QStringLiteral("/home/ana/Pictures/2026/wedding_bv_selected");
    // With room for everything, the text comes back unchanged.
    QTest::newRow("room for all") << copied << destination << copied + destination
                                  << copied + destination << destination;
    // The cut falls inside the path after its first characters, and the final folder name stays
    // whole.
    QTest::newRow("the export's folder name stays")
        << copied << destination << copied + QStringLiteral("/home/…/wedding_bv_selected")
        << copied + QStringLiteral("/h") << QStringLiteral("wedding_bv_selected");
    // A trailing separator stays attached to the last component.
    QTest::newRow("a path that ends with a separator")
        << copied << destination + QStringLiteral("/")
        << copied + QStringLiteral("/ho…/wedding_bv_selected/") << copied
        << QStringLiteral("wedding_bv_selected/");
    const QString reason = QStringLiteral("No space left on device • ");
    QTest::newRow("the failure's file stays")
        << reason << statePath << reason + QStringLiteral("/home/ana/…/review-state.json")
        << reason + QStringLiteral("/h") << QStringLiteral("review-state.json");
    // When even the last component does not fit, it is cut too, and only its final character
    // remains after the lead.
    QTest::newRow("no room for the whole name")
        << copied << destination << copied + QStringLiteral("wedd…ed") << copied
        << QStringLiteral("d");
    // When the lead alone overflows, the result is a truncated lead ending in the ellipsis, with
    // none of the path.
    QTest::newRow("no room for the reason")
        << reason << statePath << QStringLiteral("No space left") << QStringLiteral("No space")
        << QStringLiteral("…");
}

void TestBannerTextLayout::thePathGivesWayInItsMiddle()
{
    QFETCH(QString, lead);
    QFETCH(QString, path);
    QFETCH(QString, room);
    QFETCH(QString, starts);
    QFETCH(QString, ends);
    // Measures with the same font the data rows assume, so the widths match.
    const QFontMetrics metrics(QApplication::font());
    const int width = metrics.horizontalAdvance(room);
    const QString shown = BannerTextLayout::fit(lead, path, metrics, width);
    QVERIFY2(shown.startsWith(starts), qPrintable(shown));
    QVERIFY2(shown.endsWith(ends), qPrintable(shown));
    QVERIFY2(metrics.horizontalAdvance(shown) <= width, qPrintable(shown));
    // Any text too wide to show whole must carry the ellipsis.
    if (metrics.horizontalAdvance(lead + path) > width)
        QVERIFY2(shown.contains(QStringLiteral("…")), qPrintable(shown));
}

void TestBannerTextLayout::theFailureBannerShowsTheReasonFirst()
{
    const AnalysisFailure failure{QStringLiteral("Review Update Failed"),
                                  QStringLiteral("No space left on device"),
                                  QStringLiteral("diagnostics"), false, statePath};
    AnalysisInterruptionBar bar(
        failure, false, [] {}, [] {});
    // 520 pixels is too narrow for the whole message, so the label has to shorten the path.
    bar.resize(520, bar.sizeHint().height());
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    auto *line = bar.findChild<QLabel *>(QStringLiteral("brinvale.interruption-message"));
    QVERIFY(line);
    QVERIFY2(line->text().startsWith(QStringLiteral("No space left on device • ")),
             qPrintable(line->text()));
    QVERIFY2(line->text().endsWith(QStringLiteral("review-state.json")), qPrintable(line->text()));
    // The tooltip keeps the full, unshortened message.
    QCOMPARE(line->toolTip(), QStringLiteral("No space left on device • ") + statePath);
}

QTEST_MAIN(TestBannerTextLayout)
#include "tst_bannertextlayout.moc"
