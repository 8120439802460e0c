/*
 * Checks the photo export sheet in two ways. The first is its pure layout helpers: column grid,
 * summary and progress strings, and the table of which controls show or are enabled. The second is
 * a live sheet found by object names and driven through clicks and key presses. One test binds the
 * sheet to a real PhotoExportStore the way a window would, refreshing the sheet's inputs whenever
 * the store signals, and follows a whole copy to disk. Every test writes settings into one
 * temporary directory through a scoped override created once in initTestCase. Colour and symbol
 * checks build the sheet under one appearance and then switch to another while it is open.
 */
#include "common/TessaroTheme.h"
#include "export/PhotoExportMatching.h"
#include "export/PhotoExportSheet.h"
#include "export/PhotoExportStore.h"
#include "platform/SettingsStore.h"
#include "support/ReviewBuilders.h"
#include "support/SymbolChecks.h"
#include "support/TestFiles.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

// Registers these enums with the meta-type system so QTest data columns can hold them.
Q_DECLARE_METATYPE(ColorScheme)
Q_DECLARE_METATYPE(PhotoExportMode)

namespace {

// Looks up a child by object name and aborts the whole run if it is missing, so later calls never
// dereference a null pointer.
template <typename T> T *child(QWidget *root, const char *name)
{
    T *found = root->findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("no %s", name);
    return found;
}

} // namespace

class TestPhotoExportSheet : public QObject
{
    Q_OBJECT

private:
    // Holds the settings file and the copied photos; it is declared before m_settings, so it is
    // destroyed after the override that points into it.
    QTemporaryDir m_dir;
    // Created in initTestCase and kept for the whole test object, so every test reads and writes
    // settings in the temporary file.
    std::unique_ptr<SettingsStore::ScopedOverride> m_settings;

private Q_SLOTS:
    void initTestCase()
    {
        m_settings =
            std::make_unique<SettingsStore::ScopedOverride>(m_dir.filePath("settings.ini"));
    }
    void columns_data();
    void columns();
    void matchSummary_data();
    void matchSummary();
    void progressText_data();
    void progressText();
    void controls_data();
    void controls();
    void copiesThroughTheSheet();
    void methodChangeClearsTheSendError();
    void returnDoesNothingWithoutPhotos();
    void chosenMethodIsMarked();
    void emptyStateShowsItsWholeMessage_data();
    void emptyStateShowsItsWholeMessage();
    void copyFailureShowsInTheSheet();
    void symbolsAreOurOwnInTheAppearancesColours_data();
    void symbolsAreOurOwnInTheAppearancesColours();
};

void TestPhotoExportSheet::columns_data()
{
    QTest::addColumn<double>("width");
    QTest::addColumn<int>("columns");
    QTest::addColumn<double>("columnWidth");
    // The rows mark the widths where the column count steps: exactly two, one short of three, and
    // exactly three, plus a width below a single column.
    QTest::newRow("the sheet's grid") << 740.0 << 4 << 176.0;
    QTest::newRow("narrower than one column") << 100.0 << 1 << 142.0;
    QTest::newRow("exactly two") << 296.0 << 2 << 142.0;
    QTest::newRow("just short of three") << 449.0 << 2 << 178.0;
    QTest::newRow("exactly three") << 450.0 << 3 << 142.0;
}

void TestPhotoExportSheet::columns()
{
    QFETCH(double, width);
    QFETCH(int, columns);
    QFETCH(double, columnWidth);
    // For widths below one column the count stays at 1 and the width stays at the 142 of the other
    // exact-fit rows, instead of shrinking.
    QCOMPARE(PhotoExportSheetLayout::columnCount(width), columns);
    QCOMPARE(PhotoExportSheetLayout::columnWidth(width), columnWidth);
}

void TestPhotoExportSheet::matchSummary_data()
{
    QTest::addColumn<qint64>("matches");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("rated");
    QTest::addColumn<QString>("expected");
    QTest::newRow("three of ten, none rated")
        << qint64(3) << qint64(10) << qint64(0) << "3 matching photos · 10 in total · 0 rated";
    // A count of one takes the singular "photo"; zero and larger counts take the plural.
    QTest::newRow("one matching") << qint64(1) << qint64(1) << qint64(1)
                                  << "1 matching photo · 1 in total · 1 rated";
    QTest::newRow("none matching")
        << qint64(0) << qint64(5) << qint64(2) << "0 matching photos · 5 in total · 2 rated";
}

void TestPhotoExportSheet::matchSummary()
{
    QFETCH(qint64, matches);
    QFETCH(qint64, total);
    QFETCH(qint64, rated);
    QFETCH(QString, expected);
    QCOMPARE(PhotoExportSheetLayout::matchSummary(matches, total, rated), expected);
}

void TestPhotoExportSheet::progressText_data()
{
    QTest::addColumn<PhotoCopyExportProgress>("progress");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<double>("fraction");
    // Fields of the progress value as these rows use them: photos done, copied, skipped, total,
    // and the current file name, if any; the expected fraction is done over total, for example 2
    // of 5 gives 0.4.
    QTest::newRow("nothing skipped")
        << PhotoCopyExportProgress{2, 2, 0, 5, QStringLiteral("IMG_2.jpg")}
        << "2 of 5 · 2 copied · IMG_2.jpg" << 0.4;
    // The skipped count appears only when it is nonzero, after the copied count.
    QTest::newRow("some skipped") << PhotoCopyExportProgress{5, 3, 2, 5, QStringLiteral("e.jpg")}
                                  << "5 of 5 · 3 copied, 2 skipped · e.jpg" << 1.0;
    // Without a current file name the text ends after the copied count.
    QTest::newRow("before the first photo")
        << PhotoCopyExportProgress{0, 0, 0, 4, std::nullopt} << "0 of 4 · 0 copied" << 0.0;
    // A total of zero gives a fraction of 0 instead of dividing by zero.
    QTest::newRow("nothing to copy")
        << PhotoCopyExportProgress{0, 0, 0, 0, std::nullopt} << "0 of 0 · 0 copied" << 0.0;
}

void TestPhotoExportSheet::progressText()
{
    QFETCH(PhotoCopyExportProgress, progress);
    QFETCH(QString, expected);
    QFETCH(double, fraction);
    QCOMPARE(PhotoExportSheetLayout::progressText(progress), expected);
    QCOMPARE(PhotoExportSheetLayout::progressFraction(progress), fraction);
}

void TestPhotoExportSheet::controls_data()
{
    QTest::addColumn<bool>("airDrop");
    QTest::addColumn<int>("photos");
    QTest::addColumn<bool>("destination");
    QTest::addColumn<bool>("progress");
    QTest::addColumn<bool>("copying");
    QTest::addColumn<PhotoExportSheetControls>("expected");
    using Status = PhotoExportFooterStatus;
    // close, pickers, change shown, change enabled, parent path, empty state, status,
    // cancel, primary
    QTest::newRow("copy, ready") << false << 3 << true << false << false
                                 << PhotoExportSheetControls{
                                        true, true, true, true, true, false, Status::readyCount,
                                        true, true};
    // Without a destination the parent path hides and the primary button disables, but the rest
    // stays usable.
    QTest::newRow("copy without a destination")
        << false << 3 << false << false << false
        << PhotoExportSheetControls{true, true, true, true, false, false, Status::readyCount,
                                    true, false};
    // While copying, close, pickers, change destination and cancel all lock, and the footer
    // switches to progress.
    QTest::newRow("copying") << false << 3 << true << true << true
                             << PhotoExportSheetControls{
                                    false, false, true, false, true, false, Status::progress,
                                    false, false};
    // With no matching photo the empty state shows, the footer status disappears and the primary
    // button disables.
    QTest::newRow("no matching photo")
        << false << 0 << true << false << false
        << PhotoExportSheetControls{true, true, true, true, true, true, Status::none, true, false};
    // The airDrop mode needs no destination: the change-destination control hides, and the primary
    // button stays enabled without one.
    QTest::newRow("send, no destination needed")
        << true << 2 << false << false << false
        << PhotoExportSheetControls{true, true, false, true, false, false, Status::readyCount,
                                    true, true};
    // A copy's progress and copying flags leave the airDrop mode unchanged from the row before.
    QTest::newRow("send shows no copy progress")
        << true << 2 << true << true << false
        << PhotoExportSheetControls{true, true, false, true, false, false, Status::readyCount,
                                    true, true};
    QTest::newRow("send without photos")
        << true << 0 << false << false << false
        << PhotoExportSheetControls{true, true,         false, true, false,
                                    true, Status::none, true,  false};
}

void TestPhotoExportSheet::controls()
{
    QFETCH(bool, airDrop);
    QFETCH(int, photos);
    QFETCH(bool, destination);
    QFETCH(bool, progress);
    QFETCH(bool, copying);
    QFETCH(PhotoExportSheetControls, expected);
    // The mode column is a bool in the data and is turned into the enum here.
    QCOMPARE(
        PhotoExportSheetControls::of(airDrop ? PhotoExportMode::airDrop : PhotoExportMode::copy,
                                     photos, destination, progress, copying),
        expected);
}

// The sheet bound to a real store as the window binds them, driven by object names
// through a whole copy.
void TestPhotoExportSheet::copiesThroughTheSheet()
{
    // Five 2000-byte files under a Shoot folder, each filled with its own letter so that copies
    // can be told apart.
    const QString root = m_dir.filePath("Shoot");
    QList<AnalysisPhoto> all;
    for (int i = 0; i < 5; ++i) {
        const QString path = root + QStringLiteral("/IMG_%1.jpg").arg(i);
        writeTestFile(path, QByteArray(2000, char('a' + i)));
        // The second argument is i + 1, so the ratings run 1 to 5; the three-plus rule keeps IMG_2
        // to IMG_4, and four-plus keeps IMG_3 and IMG_4.
        all.append(ratedPhoto(path, i + 1, i % 2 == 0));
    }
    PhotoExportStore store;
    store.configure(root, std::nullopt, false);
    store.setSelectedRule(PhotoExportRule::ratingThreePlus);
    // Recomputes the matching photos from the store's current rule each time, so the copy action
    // and the refresh always agree with the menu.
    const auto matching = [&] {
        QList<AnalysisPhoto> result;
        for (const AnalysisPhoto &p : all)
            if (PhotoExportRules::matches(store.selectedRule(), p))
                result.append(p);
        return result;
    };
    PhotoExportSheet::Actions actions;
    // The copy action hands the store the photos matching at the moment of the click.
    actions.copy = [&] {
        store.copy(matching(), {});
    };
    actions.cancel = [&] {
        store.dismiss();
    };
    actions.setRule = [&](PhotoExportRule rule) {
        store.setSelectedRule(rule);
    };
    PhotoExportSheet sheet(actions);
    // Pushes the store's whole state into the sheet; the total is passed twice, which is why the
    // summary reports 5 in total and 5 rated.
    const auto refresh = [&] {
        sheet.setInputs({matching(), all.size(), all.size(), store.selectedRule(),
                         store.airDropErrorMessage(), store.destinationURL(), store.progress(),
                         store.isExporting()});
    };
    // Any change in progress, exporting state or rule reruns refresh, so the sheet follows the
    // store without polling.
    for (auto signal : {&PhotoExportStore::progressChanged, &PhotoExportStore::isExportingChanged,
                        &PhotoExportStore::selectedRuleChanged})
        connect(&store, signal, &sheet, refresh);
    // The store must be presented before the first refresh, so the refresh reads the presented
    // state.
    store.present(all, root, std::nullopt);
    refresh();
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    QCOMPARE(sheet.size(), QSize(780, 570));

    // Five photos under three-plus: ratings 3, 4 and 5 match.
    QCOMPARE(child<QLabel>(&sheet, "brinvale.export-match-summary")->text(),
             "3 matching photos · 5 in total · 5 rated");
    QCOMPARE(child<QLabel>(&sheet, "brinvale.export-target-title")->text(), "Shoot_bv_selected");
    QCOMPARE(child<QListView>(&sheet, "brinvale.export-photo-grid")->model()->rowCount(), 3);

    // The rule menu narrows the selection at once.
    auto *rule = child<QComboBox>(&sheet, "brinvale.export-rule");
    QCOMPARE(rule->currentText(), "3 Stars+");
    // Index 2 in all() order is ratingFourPlus; emitting activated stands in for a user choosing
    // it, which is what reaches the setRule action.
    rule->setCurrentIndex(2);
    Q_EMIT rule->activated(2);
    QCOMPARE(store.selectedRule(), PhotoExportRule::ratingFourPlus);
    // After the rule change only the photos rated 4 and 5 remain, and the count label updates at
    // once through the selectedRuleChanged refresh.
    QCOMPARE(child<QLabel>(&sheet, "brinvale.export-match-count")->text(), "2 matching photos");
    QCOMPARE(child<QLabel>(&sheet, "brinvale.export-rule-title")->text(), "4 Stars+");

    auto *primary = child<QPushButton>(&sheet, "brinvale.export-primary");
    QCOMPARE(primary->text(), "Copy Photos");
    // Starts the copy of the two four-plus photos into the folder named by the target title.
    QTest::mouseClick(primary, Qt::LeftButton);
    // Copying: nothing can be changed or closed, and the progress shows.
    QVERIFY(!primary->isEnabled());
    QVERIFY(!child<QPushButton>(&sheet, "brinvale.export-cancel")->isEnabled());
    QVERIFY(!child<QComboBox>(&sheet, "brinvale.export-rule")->isEnabled());
    QVERIFY(!child<QWidget>(&sheet, "brinvale.export-close")->isEnabled());
    QVERIFY(child<QWidget>(&sheet, "brinvale.export-progress")->isVisible());
    // The first progress text shows 0 of 2, before any file is done.
    QCOMPARE(child<QLabel>(&sheet, "brinvale.export-progress-text")->text(), "0 of 2 · 0 copied");
    // Rejecting the dialog during a copy must not close it; the sheet stays visible until the copy
    // ends.
    sheet.reject();
    QVERIFY(sheet.isVisible());

    // The copy finishes asynchronously, so this waits until the store is no longer presented.
    QTRY_VERIFY(!store.isPresented());
    // The result holds the destination folder and a copied count of 2, with both remaining counts
    // zero.
    QCOMPARE(store.completion(),
             (PhotoCopyExportResult{root + QStringLiteral("_bv_selected"), 2, 0, 0}));
    QVERIFY(QFileInfo::exists(root + "_bv_selected/IMG_4.jpg"));
}

void TestPhotoExportSheet::methodChangeClearsTheSendError()
{
    // Shared with the clear action below, so the test can observe that a method change reset it.
    std::optional<QString> error = QStringLiteral("No device answered.");
    int sends = 0;
    PhotoExportSheetInputs inputs;
    inputs.photos = {ratedPhoto("/p/a.jpg", 4, true)};
    inputs.totalPhotoCount = 1;
    PhotoExportSheet::Actions actions;
    actions.airDrop = [&] {
        ++sends;
    };
    // The clear action is built before the sheet exists, so it reaches the sheet through this
    // pointer, which is filled in right after construction.
    PhotoExportSheet *sheetPointer = nullptr;
    actions.clearAirDropError = [&] {
        error.reset();
        inputs.airDropErrorMessage.reset();
        // Mirrors what a store would do on clearing: the cleared inputs are pushed back so the
        // alert can go away.
        sheetPointer->setInputs(inputs);
    };
    PhotoExportSheet sheet(actions);
    sheetPointer = &sheet;
    sheet.setInputs(inputs);
    sheet.show();

    QTest::mouseClick(child<QAbstractButton>(&sheet, "brinvale.export-method-airdrop"),
                      Qt::LeftButton);
    QCOMPARE(sheet.mode(), PhotoExportMode::airDrop);
    QCOMPARE(child<QLabel>(&sheet, "brinvale.export-target-title")->text(), "KDE Connect");
    QCOMPARE(child<QLabel>(&sheet, "brinvale.export-target-detail")->text(), "1 photo ready");
    auto *primary = child<QPushButton>(&sheet, "brinvale.export-primary");
    QCOMPARE(primary->text(), "Send with KDE Connect");
    // Without a destination a send can still start.
    QTest::mouseClick(primary, Qt::LeftButton);
    // The send action ran once even though no destination was set in the inputs.
    QCOMPARE(sends, 1);

    // The store reports a failure: the alert shows it; a change of method clears it.
    error = QStringLiteral("KDE Connect is not available on this computer right now.");
    inputs.airDropErrorMessage = error;
    // Setting inputs that carry an error message is what raises the send alert.
    sheet.setInputs(inputs);
    auto *alert = child<QMessageBox>(&sheet, "brinvale.export-airdrop-alert");
    QCOMPARE(alert->windowTitle(), "KDE Connect Could Not Start");
    QCOMPARE(alert->text(), *error);
    // Switching back to copy mode must call clearAirDropError, which resets error and re-sends the
    // inputs.
    QTest::mouseClick(child<QAbstractButton>(&sheet, "brinvale.export-method-copy"),
                      Qt::LeftButton);
    QCOMPARE(error, std::nullopt);
    // Either the alert was deleted or it is hidden; both count as cleared, and the wait allows for
    // the alert closing later.
    QTRY_VERIFY(!sheet.findChild<QMessageBox *>("brinvale.export-airdrop-alert") ||
                !sheet.findChild<QMessageBox *>("brinvale.export-airdrop-alert")->isVisible());
}

void TestPhotoExportSheet::returnDoesNothingWithoutPhotos()
{
    int copies = 0;
    PhotoExportSheet::Actions actions;
    actions.copy = [&] {
        ++copies;
    };
    PhotoExportSheet sheet(actions);
    PhotoExportSheetInputs inputs;
    // A destination is set, so the only thing keeping Return from copying in the first half is the
    // empty photo list.
    inputs.destinationURL = QStringLiteral("/p/Shoot_bv_selected");
    sheet.setInputs(inputs);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    QCOMPARE(child<QWidget>(&sheet, "brinvale.export-empty-state")->isVisible(), true);
    QCOMPARE(child<QLabel>(&sheet, "brinvale.export-empty-title")->text(), "No Picks Selected");
    // Return with no photos must neither copy nor close the sheet into an action.
    QTest::keyClick(&sheet, Qt::Key_Return);
    QCOMPARE(copies, 0);

    inputs.photos = {pickedPhoto("/p/a.jpg")};
    sheet.setInputs(inputs);
    // With one photo, Return triggers the primary copy action exactly once.
    QTest::keyClick(&sheet, Qt::Key_Return);
    QCOMPARE(copies, 1);
}

void TestPhotoExportSheet::chosenMethodIsMarked()
{
    // Default actions and default inputs: the sheet opens in copy mode.
    PhotoExportSheet sheet({});
    sheet.setInputs({});
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    auto *copy = child<QAbstractButton>(&sheet, "brinvale.export-method-copy");
    auto *send = child<QAbstractButton>(&sheet, "brinvale.export-method-airdrop");
    // Just inside a segment's edge, clear of its icon and text.
    const auto filled = [&](QAbstractButton *segment) {
        // A segment counts as chosen when a pixel four in from its left edge, at mid-height,
        // equals the sheet's highlight colour.
        const QImage drawn = segment->grab().toImage();
        return drawn.pixelColor(4, drawn.height() / 2) ==
               sheet.palette().color(QPalette::Highlight);
    };
    QVERIFY(filled(copy));
    QVERIFY(!filled(send));
    // Clicking the other segment moves the fill to it, so exactly one segment is filled at any
    // time.
    QTest::mouseClick(send, Qt::LeftButton);
    QCOMPARE(sheet.mode(), PhotoExportMode::airDrop);
    QVERIFY(!filled(copy));
    QVERIFY(filled(send));
}

void TestPhotoExportSheet::emptyStateShowsItsWholeMessage_data()
{
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "english";
    QTest::newRow("Simplified Chinese") << "simplifiedChinese";
}

// The label is as tall as its wrapped text needs, for every rule.
void TestPhotoExportSheet::emptyStateShowsItsWholeMessage()
{
    QFETCH(QString, language);
    // The language is set before the sheet is built, so its strings come out in that language.
    SettingsStore::open()->setValue("appLanguage", language);
    PhotoExportSheet sheet({});
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    auto *message = child<QLabel>(&sheet, "brinvale.export-empty-message");
    // Each rule has its own empty-state message, so each is checked for being cut short.
    for (const PhotoExportRule rule : PhotoExportRules::all()) {
        PhotoExportSheetInputs inputs;
        inputs.selectedRule = rule;
        sheet.setInputs(inputs);
        QVERIFY(message->isVisible());
        // Wrapped-label heights settle only after layout runs, hence the retrying check; on
        // failure it prints the text, its height, the height it needs, and its width.
        QTRY_VERIFY2(message->height() >= message->heightForWidth(message->width()),
                     qPrintable(QStringLiteral("%1: %2 px high, its text needs %3 at %4 px")
                                    .arg(message->text())
                                    .arg(message->height())
                                    .arg(message->heightForWidth(message->width()))
                                    .arg(message->width())));
        // The message must also stay within 430 pixels wide, so wrapping cannot be avoided by
        // widening the label.
        QVERIFY(message->width() <= 430);
    }
    // Removes the language so later tests see the default.
    SettingsStore::open()->remove("appLanguage");
}

void TestPhotoExportSheet::copyFailureShowsInTheSheet()
{
    int cleared = 0;
    PhotoExportSheet::Actions actions;
    // Counts how many times the sheet asks to clear the copy error.
    actions.clearCopyError = [&] {
        ++cleared;
    };
    PhotoExportSheet sheet(actions);
    PhotoExportSheetInputs inputs;
    inputs.photos = {pickedPhoto("/p/a.jpg")};
    // A copy error in the inputs is enough to show the alert; no copy is started.
    inputs.copyErrorMessage = QStringLiteral("Read-only file system");
    sheet.setInputs(inputs);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    auto *alert = child<QMessageBox>(&sheet, "brinvale.export-copy-alert");
    QTRY_VERIFY(alert->isVisible());
    QCOMPARE(alert->windowTitle(), "Export Failed");
    QCOMPARE(alert->text(), "Read-only file system");
    QVERIFY(SymbolChecks::isSymbol(alert->iconPixmap(),
                                   QStringLiteral("exclamationmark.triangle.fill"),
                                   TessaroTheme::warningAccent()));
    // Dismissing the alert through its first button must call clearCopyError exactly once.
    alert->buttons().first()->click();
    QCOMPARE(cleared, 1);
}

void TestPhotoExportSheet::symbolsAreOurOwnInTheAppearancesColours_data()
{
    QTest::addColumn<ColorScheme>("scheme");
    QTest::addColumn<PhotoExportMode>("mode");
    QTest::addColumn<QString>("methodSymbol");
    QTest::addColumn<bool>("switched");
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        for (const bool switched : {false, true}) {
            // Row names read like "switched to dark, copy"; a switched row builds the sheet in the
            // other scheme first.
            const QByteArray appearance = QByteArray(switched ? "switched to " : "") +
                                          (scheme == ColorScheme::light ? "light" : "dark");
            QTest::addRow("%s, copy", appearance.constData())
                << scheme << PhotoExportMode::copy << "folder" << switched;
            QTest::addRow("%s, KDE Connect", appearance.constData())
                << scheme << PhotoExportMode::airDrop << "smartphone" << switched;
        }
    }
}

// Every picture of the sheet is one of our own symbols in a colour of the appearance:
// the accent for the header and the target, the text colours for the controls, the
// pick accent for the match count; drawn again when the appearance changes while the
// sheet is open.
void TestPhotoExportSheet::symbolsAreOurOwnInTheAppearancesColours()
{
    QFETCH(ColorScheme, scheme);
    QFETCH(PhotoExportMode, mode);
    QFETCH(QString, methodSymbol);
    QFETCH(bool, switched);
    // In switched rows the sheet is built under the opposite scheme, so the later change tests
    // that the symbols are drawn again.
    const SymbolChecks::ScopedAppearance built(switched ? SymbolChecks::other(scheme) : scheme);

    PhotoExportSheet sheet({});
    PhotoExportSheetInputs inputs;
    inputs.photos = {ratedPhoto("/p/a.jpg", 4, true)};
    inputs.totalPhotoCount = 1;
    inputs.destinationURL = QStringLiteral("/p/Selected");
    sheet.setInputs(inputs);
    sheet.show();
    if (mode == PhotoExportMode::airDrop)
        QTest::mouseClick(child<QAbstractButton>(&sheet, "brinvale.export-method-airdrop"),
                          Qt::LeftButton);
    // The mode is settled before the appearance changes, so its icons have to be redrawn for the
    // new scheme.
    QCOMPARE(sheet.mode(), mode);
    // The appearance changes while the sheet is open.
    const SymbolChecks::ScopedAppearance shown(scheme);

    // Expected colours come from the scheme now shown, not the one the sheet was built in.
    const QPalette colours = TessaroTheme::palette(scheme);
    const auto label = [&](const char *name) {
        return child<QLabel>(&sheet, name)->pixmap();
    };
    const auto icon = [&](const char *name, QIcon::State state = QIcon::Off) {
        auto *button = child<QAbstractButton>(&sheet, name);
        // Icons are rendered at the sheet's device pixel ratio and in the requested on or off
        // state, the state a checked segment uses.
        return button->icon().pixmap(button->iconSize(), sheet.devicePixelRatioF(), QIcon::Normal,
                                     state);
    };
    const QColor accent = colours.color(QPalette::Highlight);
    const QColor text = colours.color(QPalette::WindowText);
    const QColor buttonText = colours.color(QPalette::ButtonText);
    QVERIFY(SymbolChecks::isSymbol(label("brinvale.export-symbol"), "square.and.arrow.up", accent));
    QVERIFY(SymbolChecks::isSymbol(icon("brinvale.export-close"), "xmark",
                                   colours.color(QPalette::PlaceholderText)));
    // A method's segment: the text colour, or the colour of text on the accent once chosen.
    for (const auto &[segment, symbol] :
         {std::pair{"brinvale.export-method-copy", "folder"},
          std::pair{"brinvale.export-method-airdrop", "smartphone"}}) {
        QVERIFY(SymbolChecks::isSymbol(icon(segment), symbol, text));
        QVERIFY(SymbolChecks::isSymbol(icon(segment, QIcon::On), symbol,
                                       colours.color(QPalette::HighlightedText)));
    }
    QVERIFY(SymbolChecks::isSymbol(label("brinvale.export-target-symbol"), methodSymbol, accent));
    QVERIFY(SymbolChecks::isSymbol(icon("brinvale.export-change-destination"),
                                   "folder.badge.gearshape", buttonText));
    // The match symbol is checked in the pick accent, with black passed to the helper as well.
    QVERIFY(SymbolChecks::isSymbol(label("brinvale.export-match-symbol"), "checkmark.circle.fill",
                                   TessaroTheme::pickAccent(), Qt::black));
    QVERIFY(
        SymbolChecks::isSymbol(label("brinvale.export-empty-symbol"), "checkmark.circle", text));
    // The primary button's symbol follows the mode: a copy symbol in copy mode and the phone
    // symbol in airDrop mode.
    QVERIFY(SymbolChecks::isSymbol(icon("brinvale.export-primary"),
                                   mode == PhotoExportMode::copy ? "doc.on.doc" : "smartphone",
                                   buttonText));
    // Every widget in the sheet that shows a picture; the comparison below fails if any widget is
    // missing or extra.
    QStringList pictures{"brinvale.export-symbol",        "brinvale.export-close",
                         "brinvale.export-method-copy",   "brinvale.export-method-airdrop",
                         "brinvale.export-target-symbol", "brinvale.export-change-destination",
                         "brinvale.export-match-symbol",  "brinvale.export-empty-symbol",
                         "brinvale.export-primary"};
    // Sorted so the names compare in order, since QCOMPARE on lists is order-sensitive.
    pictures.sort();
    QCOMPARE(SymbolChecks::widgetsWithPictures(&sheet), pictures);
}

// Runs with a full widget application, because these tests build and show real widgets.
QTEST_MAIN(TestPhotoExportSheet)
#include "tst_photoexportsheet.moc"
