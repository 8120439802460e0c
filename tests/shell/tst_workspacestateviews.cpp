/*
 * Drives the workspace state widgets and the drop validator through Qt Test. Each slot builds a
 * widget with callbacks that record what they receive, finds its parts by object name, and checks
 * their text, visibility, callback order or drawn pixels. initTestCase must run first, because it
 * creates the real folder and empty file that the drop tests turn into URLs. Each data-driven slot
 * pairs a _data function, which declares columns and rows, with a test function that fetches them
 * by the same names. Layout tests show the widget and wait until it is exposed, because shortening
 * text depends on real widths and font metrics.
 */
#include "common/TessaroTheme.h"
#include "shell/WorkspaceDropValidator.h"
#include "shell/WorkspaceStateViews.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest>

// Keeps the paths shared by every slot; they live as long as the test object, so the folder and
// file outlast all slots.
class WorkspaceStateViewsTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void dropValidation_data();
    void dropValidation();
    void emptyViewDrop();
    void onlyDraggedFilesTargetTheEmptyView();
    void failureViewButtons_data();
    void failureViewButtons();
    void interruptionBarRetry_data();
    void interruptionBarRetry();
    void bannerSummary_data();
    void bannerSummary();
    void bannerSaysWhetherAnythingWasCopied_data();
    void bannerSaysWhetherAnythingWasCopied();
    void preparingViewTexts();
    void longTextsAreShortenedOnOneLine();
    void hugeFailureTextIsBounded();
    void buttonSymbolsFollowAppearance();
    void bannerKeepsItsCountsWhole_data();
    void bannerKeepsItsCountsWhole();
    void aLongFolderNameGivesWayInANarrowColumn();

private:
    // QTemporaryDir deletes its directory, with everything in it, when the test object is
    // destroyed.
    QTemporaryDir m_dir;
    // A real directory named "shoot" inside m_dir, used as the one valid drop.
    QString m_folder;
    // An empty regular file inside m_dir, used where a drop must be refused for not being a
    // folder.
    QString m_file;
};

void WorkspaceStateViewsTest::initTestCase()
{
    // Without a temporary directory every path below would be invalid, so the whole run stops
    // here.
    QVERIFY(m_dir.isValid());
    m_folder = m_dir.filePath(QStringLiteral("shoot"));
    QVERIFY(QDir().mkpath(m_folder));
    m_file = m_dir.filePath(QStringLiteral("a.jpg"));
    QFile file(m_file);
    // Opening for writing creates the empty file, which is closed when file goes out of scope;
    // only its existence as a non-directory matters.
    QVERIFY(file.open(QIODevice::WriteOnly));
}

void WorkspaceStateViewsTest::dropValidation_data()
{
    QTest::addColumn<QStringList>("paths"); // "@" stands for a non-local URL
    QTest::addColumn<QString>("folder");    // expected; empty when refused
    QTest::addColumn<QString>("message");

    // Refusals by count (none or several URLs) expect the first text; anything that is not an
    // existing local directory expects the second.
    const QString single = QStringLiteral("Drop one folder at a time.");
    const QString directory = QStringLiteral("Only folders can be analyzed.");
    QTest::newRow("nothing") << QStringList{} << QString() << single;
    // Both entries name the same folder, yet the expected refusal is the count one, so two URLs
    // are refused before any path is examined.
    QTest::newRow("two folders") << QStringList{"folder", "folder"} << QString() << single;
    QTest::newRow("a photo file") << QStringList{"file"} << QString() << directory;
    QTest::newRow("missing path") << QStringList{"missing"} << QString() << directory;
    QTest::newRow("web address") << QStringList{"@"} << QString() << directory;
    QTest::newRow("one folder") << QStringList{"folder"} << "folder" << QString();
    // Resolves to m_folder + "/./", which the validator must clean back to exactly m_folder.
    QTest::newRow("unclean folder path") << QStringList{"folder/./"} << "folder" << QString();
}

void WorkspaceStateViewsTest::dropValidation()
{
    QFETCH(QStringList, paths);
    QFETCH(QString, folder);
    QFETCH(QString, message);

    // Maps a row's symbolic name to a path. A name starting with "folder" keeps whatever follows
    // those six letters, so "folder/./" becomes m_folder + "/./". "file" becomes the empty file,
    // and any other name becomes "gone", which is never created.
    const auto resolve = [this](const QString &name) -> QString {
        if (name.startsWith(QStringLiteral("folder")))
            return m_folder + name.mid(6);
        return name == QStringLiteral("file") ? m_file : m_dir.filePath(QStringLiteral("gone"));
    };
    QList<QUrl> urls;
    // An "@" entry becomes an https URL, which is not a local file and so must be refused as not a
    // folder.
    for (const QString &path : paths)
        urls << (path == QStringLiteral("@") ? QUrl(QStringLiteral("https://example.com/shoot"))
                                             : QUrl::fromLocalFile(resolve(path)));
    const Result<QString> result = WorkspaceDropValidator::directory(urls);
    // An empty expected folder marks a refused row; every accepted row compares against m_folder
    // itself, so the validator's output must equal the clean path.
    if (folder.isEmpty()) {
        QVERIFY(!result.ok());
        QCOMPARE(result.error()->localizedDescription(), message);
    } else {
        QVERIFY(result.ok());
        QCOMPARE(result.value(), m_folder);
    }
}

void WorkspaceStateViewsTest::emptyViewDrop()
{
    EmptyWorkspaceView view;
    QStringList dropped;
    view.setOnDropDirectory([&](const QString &folder) { dropped << folder; });
    // These object names are the only way the test reaches the view's parts, so renaming them in
    // the view breaks the lookups here.
    auto *error = view.findChild<QLabel *>(QStringLiteral("brinvale.empty-workspace-drop-error"));
    QVERIFY(error);
    QVERIFY(view.findChild<QWidget *>(QStringLiteral("brinvale.empty-workspace-drop-target")));

    // Dropping a file is refused: handleDrop returns false, the message becomes visible, and the
    // callback is never called.
    QVERIFY(!view.handleDrop({QUrl::fromLocalFile(m_file)}));
    QCOMPARE(view.dropErrorMessage(), QStringLiteral("Only folders can be analyzed."));
    QVERIFY(!error->isHidden());
    QVERIFY(dropped.isEmpty());

    // A new drag removes the message at once, before anything is dropped.
    view.setDropTargeted(true);
    QVERIFY(view.dropErrorMessage().isEmpty());
    QVERIFY(error->isHidden());
    // Ends the simulated drag so that the folder drop below starts from an untargeted view.
    view.setDropTargeted(false);

    // The accepted folder reaches the callback unchanged and exactly once.
    QVERIFY(view.handleDrop({QUrl::fromLocalFile(m_folder)}));
    QCOMPARE(dropped, QStringList{m_folder});
}

void WorkspaceStateViewsTest::onlyDraggedFilesTargetTheEmptyView()
{
    EmptyWorkspaceView view;
    view.setHighlightDuration(0);
    // The outlined box is the drop target; the pane around it takes no drop.
    auto *box = view.findChild<QWidget *>(QStringLiteral("brinvale.empty-workspace-drop-target"));
    QVERIFY(box && box->acceptDrops());
    QVERIFY(!view.acceptDrops());
    // Dropping an empty URL list is refused, which leaves a non-empty message that the text drag
    // below must not clear.
    QVERIFY(!view.handleDrop({}));
    const QString refusal = view.dropErrorMessage();
    QVERIFY(!refusal.isEmpty());

    // Dragged text cannot be dropped: no highlight, the refusal stays.
    QMimeData text;
    text.setText(QStringLiteral("/photos/shoot"));
    // Drag events are sent straight to the box instead of coming from a real drag, so acceptance
    // is read from the event object itself.
    QDragEnterEvent textEnter(QPoint(10, 10), Qt::CopyAction, &text, Qt::LeftButton, {});
    QApplication::sendEvent(box, &textEnter);
    QVERIFY(!textEnter.isAccepted());
    QVERIFY(!view.isDropTargeted());
    QCOMPARE(view.dropErrorMessage(), refusal);

    // A dragged folder lights the view up and clears the refusal at once.
    QMimeData folder;
    folder.setUrls({QUrl::fromLocalFile(m_folder)});
    QDragEnterEvent folderEnter(QPoint(10, 10), Qt::CopyAction, &folder, Qt::LeftButton, {});
    QApplication::sendEvent(box, &folderEnter);
    QVERIFY(folderEnter.isAccepted());
    QVERIFY(view.isDropTargeted());
    QVERIFY(view.dropErrorMessage().isEmpty());
    // Leaving ends the targeting, so the next enter is a fresh one.
    QDragLeaveEvent leave;
    QApplication::sendEvent(box, &leave);
    QVERIFY(!view.isDropTargeted());

    QStringList dropped;
    // The callback is set only now, so none of the refused or abandoned drags above could have
    // reached it.
    view.setOnDropDirectory([&](const QString &path) { dropped << path; });
    // The same enter event is sent again so the box is targeted before the drop, as it would be in
    // a real drag.
    QApplication::sendEvent(box, &folderEnter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &folder, Qt::LeftButton, {});
    QApplication::sendEvent(box, &drop);
    QVERIFY(drop.isAccepted());
    // The drop itself ends the targeting; no leave event is needed.
    QVERIFY(!view.isDropTargeted());
    QCOMPARE(dropped, QStringList{m_folder});
}

void WorkspaceStateViewsTest::failureViewButtons_data()
{
    QTest::addColumn<bool>("canRetry");
    QTest::newRow("folder known") << true;
    QTest::newRow("no folder known") << false;
}

void WorkspaceStateViewsTest::failureViewButtons()
{
    QFETCH(bool, canRetry);
    QStringList calls;
    // The failure declares that it supports retry, so canRetry alone decides whether the retry
    // button exists; the three callbacks follow in retry, choose, copy order.
    FailureView view(
        {QStringLiteral("No Photos Found"), QStringLiteral("Nothing here."), QStringLiteral("diag"),
         true},
        canRetry, [&] { calls << "retry"; }, [&] { calls << "choose"; }, [&] { calls << "copy"; });
    QCOMPARE(view.findChild<QLabel *>(QStringLiteral("brinvale.empty-state-title"))->text(),
             QStringLiteral("No Photos Found"));
    auto *retry = view.findChild<QPushButton *>(QStringLiteral("brinvale.failure-retry"));
    // The retry button exists exactly when canRetry is true; in the other row findChild returns
    // null.
    QCOMPARE(retry != nullptr, canRetry);
    view.findChild<QPushButton *>(QStringLiteral("brinvale.failure-choose-folder"))->click();
    view.findChild<QPushButton *>(QStringLiteral("brinvale.failure-copy-diagnostics"))->click();
    // Clicked last, so the list reads choose, copy, retry; each distinct string shows that each
    // button calls its own callback.
    if (retry)
        retry->click();
    QCOMPARE(calls,
             (canRetry ? QStringList{"choose", "copy", "retry"} : QStringList{"choose", "copy"}));
}

void WorkspaceStateViewsTest::interruptionBarRetry_data()
{
    QTest::addColumn<bool>("canRetry");
    QTest::addColumn<bool>("supportsRetry");
    QTest::addColumn<bool>("shown");
    // The retry button appears only when the folder is known and the failure supports retry; a
    // false in either column hides it.
    QTest::newRow("both") << true << true << true;
    QTest::newRow("failure without retry") << true << false << false;
    QTest::newRow("no folder known") << false << true << false;
}

void WorkspaceStateViewsTest::interruptionBarRetry()
{
    QFETCH(bool, canRetry);
    QFETCH(bool, supportsRetry);
    QFETCH(bool, shown);
    int copies = 0;
    AnalysisInterruptionBar bar(
        {QStringLiteral("Export Failed"), QStringLiteral("A very long message\nover two lines"),
         QStringLiteral("diag"), supportsRetry},
        canRetry, [] {}, [&] { ++copies; });
    QCOMPARE(bar.findChild<QPushButton *>(QStringLiteral("brinvale.interruption-retry")) != nullptr,
             shown);
    // The copy button here is a QToolButton, not a QPushButton as in FailureView.
    bar.findChild<QToolButton *>(QStringLiteral("brinvale.interruption-copy-diagnostics"))->click();
    QCOMPARE(copies, 1);
    // The message stays on one line.
    QVERIFY(!bar.findChild<QLabel *>(QStringLiteral("brinvale.interruption-message"))
                 ->text()
                 .contains(u'\n'));
}

void WorkspaceStateViewsTest::bannerSummary_data()
{
    QTest::addColumn<qint64>("copied");
    QTest::addColumn<qint64>("skipped");
    QTest::addColumn<qint64>("failed");
    QTest::addColumn<QString>("expected");
    // With no failures the failed part is left out, while a zero skipped count still shows; the
    // destination follows a bullet.
    QTest::newRow("no failures") << qint64(2) << qint64(0) << qint64(0)
                                 << "2 copied, 0 skipped • /out/picks";
    QTest::newRow("one of each") << qint64(1) << qint64(1) << qint64(2)
                                 << "1 copied, 1 skipped, 2 failed • /out/picks";
}

void WorkspaceStateViewsTest::bannerSummary()
{
    QFETCH(qint64, copied);
    QFETCH(qint64, skipped);
    QFETCH(qint64, failed);
    QFETCH(QString, expected);
    // Aggregate order: destination, copied, skipped, failed.
    const PhotoCopyExportResult result{QStringLiteral("/out/picks"), copied, skipped, failed};
    QCOMPARE(PhotoExportCompletionBanner::summaryText(result), expected);
}

void WorkspaceStateViewsTest::bannerSaysWhetherAnythingWasCopied_data()
{
    QTest::addColumn<qint64>("copied");
    QTest::addColumn<qint64>("skipped");
    QTest::addColumn<qint64>("failed");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("success"); // the green tick, not the warning sign
    // The title depends only on whether anything was copied. The tick needs copies and no
    // failures, so 3 copied with 1 failed reads "Photos Copied" without the tick.
    QTest::newRow("all copied") << qint64(13) << qint64(0) << qint64(0) << "Photos Copied" << true;
    QTest::newRow("copied and skipped")
        << qint64(3) << qint64(10) << qint64(0) << "Photos Copied" << true;
    QTest::newRow("the same folder again")
        << qint64(0) << qint64(13) << qint64(0) << "No Photos Copied" << false;
    QTest::newRow("every copy failed")
        << qint64(0) << qint64(0) << qint64(2) << "No Photos Copied" << false;
    QTest::newRow("some failed") << qint64(3) << qint64(0) << qint64(1) << "Photos Copied" << false;
}

void WorkspaceStateViewsTest::bannerSaysWhetherAnythingWasCopied()
{
    QFETCH(qint64, copied);
    QFETCH(qint64, skipped);
    QFETCH(qint64, failed);
    QFETCH(QString, title);
    QFETCH(bool, success);
    PhotoExportCompletionBanner banner(
        {QStringLiteral("/out/picks"), copied, skipped, failed}, [] {}, [] {}, [] {});
    // Shown and exposed so that grab renders the symbol as it is really drawn.
    banner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&banner));
    const auto *headline =
        banner.findChild<QLabel *>(QStringLiteral("brinvale.export-completion-title"));
    QVERIFY(headline);
    QCOMPARE(headline->text(), title);
    // Whether the symbol is drawn in the accent of a finished pick.
    auto *symbol = banner.findChild<QLabel *>(QStringLiteral("brinvale.export-completion-symbol"));
    QVERIFY(symbol);
    const QImage drawn = symbol->grab().toImage();
    bool tick = false;
    // Looks for any nearly opaque pixel (alpha above 200) whose summed RGB distance from the pick
    // accent is under 30. For example, pixel (10,200,50) against accent (20,190,55) gives 10+10+5
    // = 25, which counts; both loops stop at the first match.
    for (int y = 0; y < drawn.height() && !tick; ++y) {
        for (int x = 0; x < drawn.width() && !tick; ++x) {
            const QColor pixel = drawn.pixelColor(x, y);
            const QColor accent = TessaroTheme::pickAccent();
            tick = pixel.alpha() > 200 && std::abs(pixel.red() - accent.red()) +
                                                  std::abs(pixel.green() - accent.green()) +
                                                  std::abs(pixel.blue() - accent.blue()) <
                                              30;
        }
    }
    // A success row needs at least one accent pixel, and a warning row must have none.
    QCOMPARE(tick, success);
}

void WorkspaceStateViewsTest::preparingViewTexts()
{
    AnalysisPreparingView view;
    // The view carries this name itself, not one of its children.
    QCOMPARE(view.objectName(), QStringLiteral("brinvale.analysis-preparing"));
    QCOMPARE(view.findChild<QLabel *>(QStringLiteral("brinvale.empty-state-title"))->text(),
             QStringLiteral("Preparing Photos"));
}

void WorkspaceStateViewsTest::longTextsAreShortenedOnOneLine()
{
    // The 40 x's make the path far longer than a 640-pixel banner can show next to the counts.
    const QString path = QStringLiteral("/Volumes/Archive/") + QString(40, u'x') +
                         QStringLiteral("/Client Weddings/2026/Picks for the album");
    PhotoExportCompletionBanner banner(
        {path, 12, 3, 0}, [] {}, [] {}, [] {});
    // Room for the whole counts and the last folder, not for the whole path.
    banner.resize(640, banner.sizeHint().height());
    banner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&banner));
    auto *summary =
        banner.findChild<QLabel *>(QStringLiteral("brinvale.export-completion-summary"));
    QVERIFY(summary);
    // Shortened in the middle: the counts and the last folder stay readable.
    QVERIFY(summary->text().contains(QStringLiteral("…")));
    QVERIFY(summary->text().startsWith(QStringLiteral("12 copied, 3 skipped")));
    QVERIFY(summary->text().endsWith(QStringLiteral("Picks for the album")));
    // The shortened text must fit the label's own width in its own font.
    QVERIFY(summary->fontMetrics().horizontalAdvance(summary->text()) <= summary->width());
    // The tooltip keeps the full, unshortened summary as summaryText builds it.
    QCOMPARE(summary->toolTip(), PhotoExportCompletionBanner::summaryText({path, 12, 3, 0}));

    const QString message =
        QStringLiteral("The review state could not be written because ") + QString(300, u'y');
    AnalysisInterruptionBar bar(
        {QStringLiteral("Review Update Failed"), message, QStringLiteral("diag"), false}, false,
        [] {}, [] {});
    bar.resize(560, bar.sizeHint().height());
    bar.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    auto *line = bar.findChild<QLabel *>(QStringLiteral("brinvale.interruption-message"));
    QVERIFY(line);
    // Shortened at its end, on one line.
    QVERIFY(line->text().startsWith(QStringLiteral("The review state")));
    QVERIFY(line->text().endsWith(QStringLiteral("…")));
    QVERIFY(line->fontMetrics().horizontalAdvance(line->text()) <= line->width());
}

void WorkspaceStateViewsTest::hugeFailureTextIsBounded()
{
    // The whole output of a helper that printed 10 MB on one line and failed.
    const AnalysisFailure failure{QStringLiteral("Analysis Failed"), QString(10 << 20, u'x'),
                                  QStringLiteral("diag"), true};
    FailureView view(
        failure, true, [] {}, [] {}, [] {});
    const QString shown =
        view.findChild<QLabel *>(QStringLiteral("brinvale.empty-state-description"))->text();
    // Whatever the input length, at most 401 characters reach the description label; on failure
    // the actual size is printed.
    QVERIFY2(shown.size() <= 401, qPrintable(QString::number(shown.size())));
    AnalysisInterruptionBar bar(
        failure, true, [] {}, [] {});
    auto *line = bar.findChild<QLabel *>(QStringLiteral("brinvale.interruption-message"));
    // In the bar the label text is shortened for width, so it is the tooltip, which holds the
    // longer text, that is checked against the same bound.
    QVERIFY(line->toolTip().size() <= 401);
}

namespace {

// The colour of a symbol: the mean of its drawn pixels, weighed by their cover.
QColor symbolColour(const QIcon &icon)
{
    // Converted to ARGB32 so that pixelColor returns colour channels that are not premultiplied by
    // alpha.
    const QImage image = icon.pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
    double red = 0, green = 0, blue = 0, cover = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Weighting by alpha makes faint edge pixels count less. One opaque white pixel and
            // one half-covered black pixel give red 1×1 + 0×0.5 = 1 over a cover of 1.5, so about
            // 0.67.
            red += pixel.redF() * pixel.alphaF();
            green += pixel.greenF() * pixel.alphaF();
            blue += pixel.blueF() * pixel.alphaF();
            cover += pixel.alphaF();
        }
    }
    // An icon with no drawn pixels returns an invalid QColor instead of dividing by zero.
    if (cover <= 0)
        return {};
    return QColor::fromRgbF(float(red / cover), float(green / cover), float(blue / cover));
}

} // namespace

// A switch of appearance while the empty view is open redraws the button's symbol in the new
// text colour: a white symbol on a light button is all but invisible.
void WorkspaceStateViewsTest::buttonSymbolsFollowAppearance()
{
    // Saved so the application palette can be put back for the slots that follow.
    const QPalette original = QApplication::palette();
    QPalette dark = original;
    // Only the button colours differ between the two palettes, so any change in the symbol comes
    // from the button text colour.
    dark.setColor(QPalette::ButtonText, QColor(240, 240, 240));
    dark.setColor(QPalette::Button, QColor(50, 50, 50));
    QPalette light = original;
    light.setColor(QPalette::ButtonText, QColor(20, 20, 20));
    light.setColor(QPalette::Button, QColor(245, 245, 245));
    QApplication::setPalette(dark);
    EmptyWorkspaceView view;
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    auto *choose =
        view.findChild<QPushButton *>(QStringLiteral("brinvale.empty-workspace-choose-folder"));
    QVERIFY(choose);
    // Under the dark palette the symbol must be light, with lightness above 0.8.
    QVERIFY(symbolColour(choose->icon()).lightnessF() > 0.8);
    QApplication::setPalette(light);
    // Delivers the palette change to the view before the icon is read again.
    QApplication::processEvents();
    const QColor after = symbolColour(choose->icon());
    // Restored before the final check, because a failing QVERIFY2 returns from the slot and would
    // otherwise leave the light palette for later slots.
    QApplication::setPalette(original);
    QVERIFY2(after.lightnessF() < 0.2, qPrintable(after.name()));
}

void WorkspaceStateViewsTest::bannerKeepsItsCountsWhole_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("destination");
    // As wide as the review column of a window at its default size.
    QTest::newRow("default window") << 450 << QStringLiteral("/tmp/window/photos2_bv_selected");
    QTest::newRow("long folder") << 450
                                 << QStringLiteral("/Volumes/Archive/") + QString(60, u'x') +
                                        QStringLiteral("/Picks for the album");
    // A width of 0 means the banner is given its minimum size hint width, through the std::max
    // below.
    QTest::newRow("narrowest") << 0 << QStringLiteral("/out/picks");
}

// However narrow the banner, the counts and the folder's name stay whole: only the path
// above the folder is shortened.
void WorkspaceStateViewsTest::bannerKeepsItsCountsWhole()
{
    QFETCH(int, width);
    QFETCH(QString, destination);
    const PhotoCopyExportResult result{destination, 2, 1, 0};
    PhotoExportCompletionBanner banner(
        result, [] {}, [] {}, [] {});
    // For example, a requested width of 0 with a minimum hint of 300 resizes the banner to 300.
    banner.resize(std::max(width, banner.minimumSizeHint().width()), banner.sizeHint().height());
    banner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&banner));
    auto *summary =
        banner.findChild<QLabel *>(QStringLiteral("brinvale.export-completion-summary"));
    QVERIFY(summary);
    QVERIFY2(summary->text().startsWith(QStringLiteral("2 copied, 1 skipped • ")),
             qPrintable(summary->text()));
    // The folder the photos went to keeps its whole name too.
    QVERIFY2(summary->text().endsWith(destination.section(u'/', -1)), qPrintable(summary->text()));
    QVERIFY(summary->fontMetrics().horizontalAdvance(summary->text()) <= summary->width());
    // Nor does a button cover any of it.
    for (const QAbstractButton *button : banner.findChildren<QAbstractButton *>())
        QVERIFY2(!button->geometry().intersects(summary->geometry()),
                 qPrintable(button->toolTip() + button->text()));
    QCOMPARE(summary->toolTip(), PhotoExportCompletionBanner::summaryText(result));
}

// The folder the photos went to may be named after the whole day: in a review column
// narrower than the counts and that whole name, the name gives way in its middle; the banner
// never reaches past the column, which would cut off its end.
void WorkspaceStateViewsTest::aLongFolderNameGivesWayInANarrowColumn()
{
    const QString folder = QStringLiteral(
        "Hochzeit Anna und Ben - Standesamt, Kirche, Feier - Auswahl fuer Album 7_picks");
    // The length is pinned so the name cannot become shorter without notice; the ellipsis check
    // below needs it to overflow 560 pixels next to the counts.
    QCOMPARE(folder.size(), 78);
    const PhotoCopyExportResult result{QStringLiteral("/home/ana/Pictures/") + folder, 12, 3, 0};
    // As the split view holds the review column: narrower than the banner would like.
    QWidget column;
    auto *layout = new QVBoxLayout(&column);
    // Without a size constraint the layout does not raise the column to the banner's minimum, so
    // the column can really be narrower than the banner wants.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *banner = new PhotoExportCompletionBanner(
        result, [] {}, [] {}, [] {});
    layout->addWidget(banner);
    layout->addStretch(1);
    column.resize(560, 200);
    column.show();
    QVERIFY(QTest::qWaitForWindowExposed(&column));
    // Lets the layout settle before any geometry is read.
    QApplication::processEvents();
    auto *summary =
        banner->findChild<QLabel *>(QStringLiteral("brinvale.export-completion-summary"));
    QVERIFY(summary);
    // Maps the summary's origin into column coordinates, so its right edge can be compared with
    // the column width.
    const QRect onColumn(summary->mapTo(&column, QPoint()), summary->size());
    QVERIFY2(onColumn.right() < column.width(),
             qPrintable(QStringLiteral("the summary ends at %1 in a column of %2")
                            .arg(onColumn.right())
                            .arg(column.width())));
    QVERIFY(summary->fontMetrics().horizontalAdvance(summary->text()) <= summary->width());
    QVERIFY2(summary->text().startsWith(QStringLiteral("12 copied, 3 skipped • ")),
             qPrintable(summary->text()));
    QVERIFY2(summary->text().endsWith(QStringLiteral("_picks")), qPrintable(summary->text()));
    QVERIFY(summary->text().contains(QStringLiteral("…")));
    // Wide enough, the whole name shows again.
    column.resize(1400, 200);
    // Lets the layout apply the new width, so the summary is shortened again for the wider space.
    QApplication::processEvents();
    QVERIFY2(summary->text().endsWith(folder), qPrintable(summary->text()));
}

QTEST_MAIN(WorkspaceStateViewsTest)
#include "tst_workspacestateviews.moc"
