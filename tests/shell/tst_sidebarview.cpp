/*
 * Tests SidebarView, the widget that shows a SidebarModel in a QListView along with an analysis
 * progress block, and CachedSidebarThumbnailSource, which feeds it thumbnails from an ImageCache.
 * ShownSidebar wires a view to a thumbnail source that only records requests, collects the ids
 * passed to the select callback and gives the view a fixed size, so row positions and the number
 * of rows on screen stay predictable. The tests drive the view with real mouse events and with
 * setSelectedGroupID, setContent, retranslate and setAnalysisProgress, then check the scroll
 * position, the selection, the callbacks and the labels and bar of the progress block. The last
 * test runs the cached source against an ImageCache whose decoder is replaced.
 */
#include "SidebarFixtures.h"
#include "common/TessaroStyle.h"
#include "imaging/ImageCache.h"
#include "platform/SettingsStore.h"
#include "shell/SidebarAnalysisProgressView.h"
#include "shell/SidebarModel.h"
#include "shell/SidebarThumbnailSource.h"
#include "shell/SidebarView.h"

#include <QAccessible>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

using namespace SidebarFixtures;

namespace {

// Records which groups were asked for a thumbnail.
class RecordingThumbnails : public SidebarThumbnailSource
{
public:
    // Ids of every group the view asked for a thumbnail; an empty image is returned, so nothing
    // gets drawn.
    QSet<QString> asked;
    QImage thumbnail(const QString &groupID, const std::optional<QString> &) override
    {
        asked.insert(groupID);
        return {};
    }
    void retainOnly(const QStringList &) override {}
};

struct ShownSidebar
{
    // Declared before view so it is built first and destroyed last; the view keeps a pointer to
    // it.
    RecordingThumbnails thumbnails;
    SidebarView view{&thumbnails};
    // Each id passed to the select callback, with "none" standing for an empty selection.
    QStringList selections;

    explicit ShownSidebar(const SidebarContent &content)
    {
        view.setOnSelectGroup(
            [this](const std::optional<QString> &id) { selections << id.value_or("none"); });
        view.setContent(content);
        // A fixed size of 260 by 420 keeps the number of visible rows small and the same on every
        // run.
        view.resize(260, 420);
    }
    bool show()
    {
        view.show();
        // Tests that click, scroll or measure rows need the window really exposed; the result is
        // checked by the caller.
        return QTest::qWaitForWindowExposed(&view);
    }
    QListView *list() const { return view.listView(); }
    QRect rectOf(const QString &groupID) const
    {
        return list()->visualRect(view.model()->indexOfGroup(groupID));
    }
    // How far the row's centre is from the list's centre.
    int offCentre(const QString &groupID) const
    {
        // Both values are in viewport coordinates; the tests accept a row as centred within 2
        // pixels.
        return std::abs(rectOf(groupID).center().y() - list()->viewport()->height() / 2);
    }
};

} // namespace

class TestSidebarView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void identifiersNameTheListAndTheProgress();
    void clickingARowSelectsItsGroup();
    void selectionMadeElsewhereScrollsToTheCentre();
    void newRowsJumpBackToTheSelectedRow();
    void noStoredSelectionHighlightsNothing();
    void ctrlClickKeepsTheWorkspacesSelection();
    void onlyRowsOnScreenAskForThumbnails();
    void doubleClickOnTheFolderOpensIt();
    void progressBlock();
    void anUnknownAmountNeverLooksDone();
    void cachedThumbnailsLoadInTheBackground();

private:
    QTemporaryDir m_home;
    std::unique_ptr<SettingsStore::ScopedOverride> m_settings;
};

void TestSidebarView::initTestCase()
{
    QVERIFY(m_home.isValid());
    m_settings = std::make_unique<SettingsStore::ScopedOverride>(m_home.filePath("settings.ini"));
    SettingsStore::open()->setValue("appLanguage", "english");
}

void TestSidebarView::identifiersNameTheListAndTheProgress()
{
    ShownSidebar sidebar(workspace({}));
    // The object names act as lookup identifiers for the list and the progress block.
    QCOMPARE(sidebar.view.findChild<QListView *>("brinvale.sidebar"), sidebar.list());
    QCOMPARE(sidebar.view.findChild<SidebarAnalysisProgressView *>("brinvale.analysis-progress"),
             sidebar.view.progressView());
}

void TestSidebarView::clickingARowSelectsItsGroup()
{
    ShownSidebar sidebar(workspace(numberedGroups(3)));
    QVERIFY(sidebar.show());
    QWidget *viewport = sidebar.list()->viewport();

    // Clicks go to the viewport, where the list view handles mouse input.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, sidebar.rectOf("group_0002").center());
    QTest::mouseClick(viewport, Qt::LeftButton, {},
                      sidebar.rectOf("review_collection_rated").center());
    // The header, the folder and the counts carry no group.
    for (int row : {0, 1, 2, 3})
        QTest::mouseClick(viewport, Qt::LeftButton, {},
                          sidebar.list()->visualRect(sidebar.view.model()->index(row)).center());

    // Only the group and the collection are reported, in click order; clicks on rows 0 to 3 send
    // nothing.
    QCOMPARE(sidebar.selections, (QStringList{"group_0002", "review_collection_rated"}));
}

void TestSidebarView::selectionMadeElsewhereScrollsToTheCentre()
{
    ShownSidebar sidebar(workspace(numberedGroups(1000)));
    QVERIFY(sidebar.show());
    QScrollBar *bar = sidebar.list()->verticalScrollBar();
    QCOMPARE(bar->value(), 0);

    sidebar.view.setSelectedGroupID(QStringLiteral("group_0500"));
    // Right after the call the scroll bar has not moved: the view animates to the row instead of
    // jumping.
    QCOMPARE(bar->value(), 0); // animated, not a jump
    // Polls until the animation has brought group_0500 to the middle of the viewport.
    QTRY_VERIFY(sidebar.offCentre("group_0500") <= 2);
    QVERIFY(sidebar.list()->selectionModel()->isSelected(
        sidebar.view.model()->indexOfGroup("group_0500")));
    // A selection set from outside is shown but not passed back through the select callback.
    QVERIFY(sidebar.selections.isEmpty()); // not echoed back to the window
}

void TestSidebarView::newRowsJumpBackToTheSelectedRow()
{
    SidebarContent content = workspace(numberedGroups(600));
    ShownSidebar sidebar(content);
    sidebar.view.setSelectedGroupID(QStringLiteral("group_0300"));
    // Selected before the view is shown, it comes up already centred on that row, so no waiting is
    // needed.
    QVERIFY(sidebar.show()); // comes on screen at the selected row, without animation
    QVERIFY(sidebar.offCentre("group_0300") <= 2);

    sidebar.list()->verticalScrollBar()->setValue(0); // the user scrolled away
    content.groups.prepend(group(QStringLiteral("new_photos"), 4));
    // Prepending a group changes the ids and resets the model; the view scrolls back to the
    // selected row and selects it again.
    sidebar.view.setContent(content);
    QVERIFY(sidebar.offCentre("group_0300") <= 2);
    QVERIFY(sidebar.list()->selectionModel()->isSelected(
        sidebar.view.model()->indexOfGroup("group_0300")));

    // Rebuilt in another language, the list comes back at the selected row.
    sidebar.list()->verticalScrollBar()->setValue(0);
    sidebar.view.retranslate();
    QVERIFY(sidebar.offCentre("group_0300") <= 2);

    // Counts changing in place leave the list where the user put it.
    sidebar.list()->verticalScrollBar()->setValue(0);
    content.groups[0].photos.removeLast();
    // Removing a photo only updates group 0's row in place, so no reset happens and the user's
    // scroll position of 0 stays.
    sidebar.view.setContent(content);
    QCOMPARE(sidebar.list()->verticalScrollBar()->value(), 0);
}

void TestSidebarView::noStoredSelectionHighlightsNothing()
{
    ShownSidebar sidebar(workspace(numberedGroups(5)));
    sidebar.view.setSelectedGroupID(QStringLiteral("group_0002"));
    // An empty optional clears the highlight, and an id with no row leaves nothing selected.
    sidebar.view.setSelectedGroupID(std::nullopt);
    QVERIFY(sidebar.list()->selectionModel()->selectedIndexes().isEmpty());
    sidebar.view.setSelectedGroupID(QStringLiteral("group_0404")); // no such row
    QVERIFY(sidebar.list()->selectionModel()->selectedIndexes().isEmpty());
}

void TestSidebarView::ctrlClickKeepsTheWorkspacesSelection()
{
    ShownSidebar sidebar(workspace(numberedGroups(3)));
    sidebar.view.setSelectedGroupID(QStringLiteral("group_0002"));
    QVERIFY(sidebar.show());
    // A control-click on the row that is already selected leaves it selected and reports nothing.
    QTest::mouseClick(sidebar.list()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                      sidebar.rectOf("group_0002").center());
    QVERIFY(sidebar.list()->selectionModel()->isSelected(
        sidebar.view.model()->indexOfGroup("group_0002")));
    QVERIFY(sidebar.selections.isEmpty());
}

void TestSidebarView::onlyRowsOnScreenAskForThumbnails()
{
    ShownSidebar sidebar(workspace(numberedGroups(1000)));
    QVERIFY(sidebar.show());
    // Thumbnails are requested while visible rows paint, so the test waits for the first group.
    QTRY_VERIFY(sidebar.thumbnails.asked.contains("group_0001"));
    // Fewer than 20 requests out of 1000 groups shows that only rows on screen are asked; the
    // count is printed on failure.
    QVERIFY2(sidebar.thumbnails.asked.size() < 20,
             qPrintable(QString::number(sidebar.thumbnails.asked.size())));
    QVERIFY(!sidebar.thumbnails.asked.contains("group_1000"));

    sidebar.list()->scrollToBottom();
    QTRY_VERIFY(sidebar.thumbnails.asked.contains("group_1000"));
    // After jumping to the bottom, rows in the middle were never painted and so never asked.
    QVERIFY(!sidebar.thumbnails.asked.contains("group_0500"));
}

void TestSidebarView::doubleClickOnTheFolderOpensIt()
{
    ShownSidebar sidebar(workspace({}));
    int opened = 0;
    sidebar.view.setOnOpenSourceFolder([&opened] { ++opened; });
    QVERIFY(sidebar.show());
    const QPoint folder = sidebar.list()->visualRect(sidebar.view.model()->index(1)).center();
    const QPoint total = sidebar.list()->visualRect(sidebar.view.model()->index(3)).center();
    // Through the window, as a real double click arrives: press, release, press.
    QWindow *window = sidebar.view.windowHandle();
    QWidget *viewport = sidebar.list()->viewport();
    // Points are mapped from viewport to view coordinates, because the events go to the window.
    QTest::mouseDClick(window, Qt::LeftButton, {}, viewport->mapTo(&sidebar.view, folder));
    QCOMPARE(opened, 1);
    QTest::mouseDClick(window, Qt::LeftButton, {}, viewport->mapTo(&sidebar.view, total));
    // A double click on the Total row (row 3) does not open the folder, so the count stays at 1.
    QCOMPARE(opened, 1);
}

void TestSidebarView::progressBlock()
{
    ShownSidebar sidebar(workspace({}));
    int cancelled = 0;
    sidebar.view.setOnCancelAnalysis([&cancelled] { ++cancelled; });
    QVERIFY(sidebar.show());
    SidebarAnalysisProgressView *block = sidebar.view.progressView();
    // The block stays hidden until some progress is set.
    QVERIFY(!block->isVisible());

    AnalysisProgress progress;
    progress.stage = AnalysisStage::thumbnails;
    progress.completed = 42;
    progress.total = 100;
    progress.isDeterminate = true;
    progress.message = QStringLiteral("Building thumbnail 42 of 100");
    sidebar.view.setAnalysisProgress(progress);
    QVERIFY(block->isVisible());
    QCOMPARE(block->stageLabel()->text(), QStringLiteral("Building thumbnails"));
    QVERIFY(block->percentageLabel()->isVisible());
    QCOMPARE(block->percentageLabel()->text(), QStringLiteral("42%"));
    QCOMPARE(block->bar()->maximum() > 0, true);
    // 42 of 100 must fill the bar to 0.42 of its maximum, whatever scale the bar uses.
    QCOMPARE(double(block->bar()->value()) / block->bar()->maximum(), 0.42);
    QCOMPARE(block->bar()->accessibleDescription(), QStringLiteral("42 percent"));
    QCOMPARE(block->messageLabel()->text(), progress.message);
    QCOMPARE(block->cancelButton()->toolTip(), QStringLiteral("Cancel Analysis"));

    progress.isDeterminate = false;
    progress.total = 1;
    progress.completed = 0.5;
    sidebar.view.setAnalysisProgress(progress);
    QVERIFY(!block->percentageLabel()->isVisible());
    // With a maximum of 0 the bar shows a busy indicator; the completed and total values are
    // ignored and no percentage is shown.
    QCOMPARE(block->bar()->maximum(), 0); // indeterminate
    QCOMPARE(block->bar()->accessibleDescription(), QStringLiteral("In progress"));

    // The helper's message is shown (and read out) verbatim, never as markup.
    progress.message = QStringLiteral("Reading <b>IMG_0042</b>.CR3");
    sidebar.view.setAnalysisProgress(progress);
    QAccessibleInterface *message = QAccessible::queryAccessibleInterface(block->messageLabel());
    QVERIFY(message);
    // The accessible name keeps the tags as text, so the label shows plain text rather than rich
    // text.
    QCOMPARE(message->text(QAccessible::Name), progress.message);

    // A long message takes at most two lines, the second ending in "…".
    progress.message = QStringLiteral("Analyzing visual similarity of ") + QString(60, u'a') +
                       QStringLiteral(" and many more photos than fit in the block");
    sidebar.view.setAnalysisProgress(progress);
    const QString shown = block->messageLabel()->text();
    QVERIFY2(shown.count(u'\n') == 1, qPrintable(shown));
    QVERIFY(shown.startsWith(QStringLiteral("Analyzing visual")));
    QVERIFY(shown.endsWith(QStringLiteral("…")));
    for (const QString &line : shown.split(u'\n'))
        QVERIFY(block->messageLabel()->fontMetrics().horizontalAdvance(line) <=
                block->messageLabel()->contentsRect().width());

    QTest::mouseClick(block->cancelButton(), Qt::LeftButton);
    QCOMPARE(cancelled, 1);
    // An empty optional hides the block again.
    sidebar.view.setAnalysisProgress(std::nullopt);
    QVERIFY(!block->isVisible());
}

// The helper's first scan line carries no count: the bar then shows that work
// goes on without filling its groove, which would read as finished, and a
// count fills its share.
void TestSidebarView::anUnknownAmountNeverLooksDone()
{
    TessaroStyle style; // the application's style, outliving the bar
    ShownSidebar sidebar(workspace({}));
    QVERIFY(sidebar.show());
    QProgressBar *bar = sidebar.view.progressView()->bar();
    // The bar is drawn with the application's style so the grab shows the same groove and fill as
    // in the app; 200 pixels give the share enough resolution.
    bar->setStyle(&style);
    bar->setMinimumWidth(200);
    const auto filledShare = [bar] {
        const QImage drawn = bar->grab().toImage();
        const QColor accent = bar->palette().color(QPalette::Highlight);
        // Samples one row of pixels across the middle of the grabbed bar.
        const int row = drawn.height() / 2;
        int filled = 0;
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor pixel = drawn.pixelColor(x, row);
            // A pixel counts as filled when its red, green and blue differences from the highlight
            // colour add up to less than 90. For example, 26 such pixels on a 200-pixel row give
            // 0.13.
            filled += std::abs(pixel.red() - accent.red()) +
                          std::abs(pixel.green() - accent.green()) +
                          std::abs(pixel.blue() - accent.blue()) <
                      90;
        }
        return double(filled) / drawn.width();
    };

    AnalysisProgress progress;
    progress.stage = AnalysisStage::scanning;
    progress.message = QStringLiteral("Scanning photos");
    // isDeterminate, completed and total are not set here, which stands for the scan line that
    // carries no count.
    sidebar.view.setAnalysisProgress(progress);
    QVERIFY(bar->isVisible() && bar->width() >= 200);
    const double unknown = filledShare();
    // Under 0.4 of the bar in the accent colour, so it cannot be read as full.
    QVERIFY2(unknown < 0.4, qPrintable(QString::number(unknown)));

    progress.isDeterminate = true;
    progress.completed = 13;
    progress.total = 100;
    sidebar.view.setAnalysisProgress(progress);
    const double known = filledShare();
    // 13 of 100 should fill about 0.13 of the width; the 0.05 to 0.25 range allows for the
    // groove's borders and rounding.
    QVERIFY2(known > 0.05 && known < 0.25, qPrintable(QString::number(known)));
}

void TestSidebarView::cachedThumbnailsLoadInTheBackground()
{
    QStringList decoded;
    ImageCacheOptions options;
    // Logs each decode as path@widthxheight and returns a solid image: blue for b.jpg, red for any
    // other path.
    options.decode = [&decoded](const QString &path, QSize size) {
        decoded << QStringLiteral("%1@%2x%3").arg(path).arg(size.width()).arg(size.height());
        QImage image(size, QImage::Format_RGB32);
        image.fill(path.endsWith(QLatin1String("b.jpg")) ? Qt::blue : Qt::red);
        return image;
    };
    // One decode thread keeps the decodes in a fixed order for the log checks.
    options.decodeThreads = 1;
    ImageCache cache(options);
    CachedSidebarThumbnailSource source(&cache);
    QSignalSpy changed(&source, &SidebarThumbnailSource::thumbnailChanged);

    // The first request returns a null image and starts a background decode.
    QVERIFY(source.thumbnail("group_0001", QStringLiteral("/shoot/a.jpg")).isNull());
    // Without a path there is nothing to decode, so the result is null and the log stays
    // unchanged.
    QVERIFY(source.thumbnail("raw_preview", std::nullopt).isNull()); // nothing to draw
    cache.waitForDecodes();
    QTRY_VERIFY(changed.count() >= 1);
    // Once the decode is done, thumbnailChanged names the group whose picture is now ready.
    QCOMPARE(changed.last().at(0).toString(), QStringLiteral("group_0001"));
    QCOMPARE(source.thumbnail("group_0001", QStringLiteral("/shoot/a.jpg")).pixelColor(0, 0),
             QColor(Qt::red));
    // Only a.jpg was decoded, at the 88 by 72 size that the source asks for.
    QCOMPARE(decoded, QStringList{"/shoot/a.jpg@88x72"});

    // A new first photo: the old picture stays until the new one is there.
    QCOMPARE(source.thumbnail("group_0001", QStringLiteral("/shoot/b.jpg")).pixelColor(0, 0),
             QColor(Qt::red));
    cache.waitForDecodes();
    QTRY_COMPARE(source.thumbnail("group_0001", QStringLiteral("/shoot/b.jpg")).pixelColor(0, 0),
                 QColor(Qt::blue));
    // One decode per distinct path: a.jpg once and b.jpg once.
    QCOMPARE(decoded.size(), 2);
}

QTEST_MAIN(TestSidebarView)
#include "tst_sidebarview.moc"
