/*
 * Tests the storage choice sheet and the functions behind it: which buttons each existing-analysis
 * status offers, the change summary text, and how the sheet widget behaves. initTestCase runs
 * before every other slot; it points settings at a temporary file and pins the language to
 * English, which the compared strings depend on. The data-driven slots read rows from their
 * `_data` slot through QFETCH. The widget slots build a sheet from a folder path and one status
 * per storage mode, install recording callbacks, drive it by clicks and keys, and compare the
 * recorded calls or the button titles.
 */
#include "common/TessaroLocalization.h"
#include "common/TessaroTheme.h"
#include "platform/SettingsStore.h"
#include "storage/AnalysisStorageChoice.h"
#include "storage/AnalysisStorageChoiceSheet.h"
#include "support/SymbolChecks.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

// Both types travel through QTest data columns and QFETCH, which needs them registered as
// metatypes.
Q_DECLARE_METATYPE(ExistingAnalysisStatus)
Q_DECLARE_METATYPE(ColorScheme)

namespace {

using Buttons = QList<AnalysisStorageChoice::Button>;
// Short aliases for the actions named in the expected button rows below.
constexpr auto analyze = AnalysisStorageChoice::ButtonAction::analyze;
constexpr auto openExisting = AnalysisStorageChoice::ButtonAction::openExisting;

// Joins each button's text with a "*" when it is the default button. One list comparison then
// checks order, wording and which button Return presses, e.g. {"Analyze Again", "Open Existing*"}.
QStringList titles(const QList<QPushButton *> &buttons)
{
    QStringList result;
    for (const QPushButton *button : buttons)
        result << button->text() + (button->isDefault() ? QStringLiteral("*") : QString());
    return result;
}

} // namespace

class StorageChoiceSheetTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void buttonsPerStatus_data();
    void buttonsPerStatus();
    void changeSummary_data();
    void changeSummary();
    void switchingModeSwitchesStatusAndButtons();
    void buttonsPassModeAndRememberFlag();
    void cancelAndEscapeOnlyCancel();
    void returnPressesTheDefaultButtonOfTheSelectedMode();
    void longFolderNameStaysOnOneLine();
    void symbolsAreOurOwnInTheAppearancesColours_data();
    void symbolsAreOurOwnInTheAppearancesColours();

private:
    // Holds the settings file for the whole run; it is declared before m_settings, so it is still
    // there when the override is destroyed.
    QTemporaryDir m_dir;
    // Keeps the settings override in force for all tests. It is created in initTestCase, after
    // m_dir exists.
    std::unique_ptr<SettingsStore::ScopedOverride> m_settings;
};

void StorageChoiceSheetTest::initTestCase()
{
    // Settings are read from and written to a file in the temporary folder for as long as the
    // override lives.
    m_settings = std::make_unique<SettingsStore::ScopedOverride>(
        m_dir.filePath(QStringLiteral("settings.ini")));
    // The expected button texts and summaries are English, so the language is fixed before any
    // sheet is built.
    SettingsStore::open()->setValue(QStringLiteral("appLanguage"), QStringLiteral("english"));
}

// Each status maps to its buttons in display order; the third field marks the default, which in
// every row is the last button.
void StorageChoiceSheetTest::buttonsPerStatus_data()
{
    QTest::addColumn<ExistingAnalysisStatus>("status");
    QTest::addColumn<Buttons>("buttons");

    QTest::newRow("missing") << ExistingAnalysisStatus::missing()
                             << Buttons{{"Analyze", analyze, true}};
    QTest::newRow("current") << ExistingAnalysisStatus::current()
                             << Buttons{{"Analyze Again", analyze, false},
                                        {"Open Existing", openExisting, true}};
    // The counts are added, removed and modified, as in changeSummary. "changed" and "upgrade
    // available" offer the same two buttons.
    QTest::newRow("changed") << ExistingAnalysisStatus::changed({1, 0, 0})
                             << Buttons{{"Open Previous", openExisting, false},
                                        {"Update Analysis", analyze, true}};
    QTest::newRow("upgrade available")
        << ExistingAnalysisStatus::upgradeAvailable()
        << Buttons{{"Open Previous", openExisting, false}, {"Update Analysis", analyze, true}};
    QTest::newRow("unreadable") << ExistingAnalysisStatus::unreadable()
                                << Buttons{{"Rebuild Analysis", analyze, true}};
}

void StorageChoiceSheetTest::buttonsPerStatus()
{
    QFETCH(ExistingAnalysisStatus, status);
    QFETCH(Buttons, buttons);
    QCOMPARE(AnalysisStorageChoice::buttons(status), buttons);
}

// Only added photos give the short form, singular for 1 and plural otherwise. Any removed or
// modified count switches to the full form with all three numbers, e.g. (1, 0, 1) gives "Found
// changes: 1 new, 0 removed, 1 modified".
void StorageChoiceSheetTest::changeSummary_data()
{
    QTest::addColumn<qint64>("added");
    QTest::addColumn<qint64>("removed");
    QTest::addColumn<qint64>("modified");
    QTest::addColumn<QString>("text");
    QTest::newRow("only new") << qint64(3) << qint64(0) << qint64(0) << "Found 3 new photos";
    QTest::newRow("one new") << qint64(1) << qint64(0) << qint64(0) << "Found 1 new photo";
    QTest::newRow("only removed") << qint64(0) << qint64(2) << qint64(0)
                                  << "Found changes: 0 new, 2 removed, 0 modified";
    QTest::newRow("new and modified")
        << qint64(1) << qint64(0) << qint64(1) << "Found changes: 1 new, 0 removed, 1 modified";
}

void StorageChoiceSheetTest::changeSummary()
{
    QFETCH(qint64, added);
    QFETCH(qint64, removed);
    QFETCH(qint64, modified);
    QFETCH(QString, text);
    // The braces build the counts in the order added, removed, modified.
    QCOMPARE(AnalysisStorageChoice::changeSummary({added, removed, modified}), text);
}

void StorageChoiceSheetTest::switchingModeSwitchesStatusAndButtons()
{
    // managed is current; portable has no entry and counts as missing.
    AnalysisStorageChoiceSheet sheet(
        QStringLiteral("/photos/Wedding"),
        {{AnalysisStorageMode::managed, ExistingAnalysisStatus::current()}}, true,
        AnalysisStorageMode::managed, false);
    QCOMPARE(titles(sheet.choiceButtons()), (QStringList{"Analyze Again", "Open Existing*"}));
    // isVisibleTo is used because the sheet is never shown here; it asks whether the label would
    // be visible once the sheet is shown.
    QVERIFY(sheet.statusLabel()->isVisibleTo(&sheet));
    QVERIFY(
        sheet.statusLabel()->text().contains(QStringLiteral("Existing analysis is up to date")));

    // Portable has no status, so the buttons are rebuilt for "missing" and the status label is
    // hidden.
    sheet.setSelectedMode(AnalysisStorageMode::portable);
    QCOMPARE(titles(sheet.choiceButtons()), (QStringList{"Analyze*"}));
    QVERIFY(!sheet.statusLabel()->isVisibleTo(&sheet));
}

// The remember flag is read at each click. Flipping it between the two clicks shows each callback
// receives the value current at that moment.
void StorageChoiceSheetTest::buttonsPassModeAndRememberFlag()
{
    AnalysisStorageChoiceSheet sheet(
        QStringLiteral("/photos/Wedding"),
        {{AnalysisStorageMode::portable, ExistingAnalysisStatus::changed({0, 2, 0})}}, true,
        AnalysisStorageMode::portable, false);
    QStringList calls;
    sheet.setOnOpenExisting([&](AnalysisStorageMode mode, bool remember) {
        // Both callbacks record "kind:mode:flag", so the two calls are compared in one list.
        calls << QStringLiteral("open:%1:%2")
                     .arg(AnalysisStorageModes::rawValue(mode), remember ? "true" : "false");
    });
    sheet.setOnAnalyze([&](AnalysisStorageMode mode, bool remember) {
        calls << QStringLiteral("analyze:%1:%2")
                     .arg(AnalysisStorageModes::rawValue(mode))
                     .arg(remember ? "true" : "false");
    });
    sheet.setOnCancel([&] { calls << QStringLiteral("cancel"); });

    sheet.setRememberAsDefault(true);
    // For a changed status, index 0 is "Open Previous" and index 1 is "Update Analysis", as in the
    // buttonsPerStatus rows.
    sheet.choiceButtons().at(0)->click(); // "Open Previous"
    sheet.setRememberAsDefault(false);
    sheet.choiceButtons().at(1)->click(); // "Update Analysis"
    QCOMPARE(calls, (QStringList{"open:portable:true", "analyze:portable:false"}));
    QVERIFY(sheet.statusLabel()->text().contains(
        QStringLiteral("Found changes: 0 new, 2 removed, 0 modified")));
}

void StorageChoiceSheetTest::cancelAndEscapeOnlyCancel()
{
    // No status for any mode, so both modes count as missing.
    AnalysisStorageChoiceSheet sheet(QStringLiteral("/photos/Wedding"), {}, true,
                                     AnalysisStorageMode::managed, false);
    int cancels = 0;
    bool other = false;
    sheet.setOnCancel([&] { ++cancels; });
    sheet.setOnAnalyze([&](AnalysisStorageMode, bool) { other = true; });
    sheet.setOnOpenExisting([&](AnalysisStorageMode, bool) { other = true; });
    // Shown so the Escape key event is delivered to the sheet.
    sheet.show();
    sheet.cancelButton()->click();
    QTest::keyClick(&sheet, Qt::Key_Escape);
    // One cancel comes from the button click and one from Escape; neither may reach the analyze or
    // open callbacks.
    QCOMPARE(cancels, 2);
    QVERIFY(!other);
    // The sheet never closes itself: its presenter removes it.
    QVERIFY(sheet.isVisible());
}

// Managed is current, so its default is "Open Existing" and the first Return records
// "open:managed". Portable is missing, so after the switch Return presses "Analyze" and records
// "analyze:portable".
void StorageChoiceSheetTest::returnPressesTheDefaultButtonOfTheSelectedMode()
{
    AnalysisStorageChoiceSheet sheet(
        QStringLiteral("/photos/Wedding"),
        {{AnalysisStorageMode::managed, ExistingAnalysisStatus::current()}}, true,
        AnalysisStorageMode::managed, false);
    QStringList calls;
    sheet.setOnOpenExisting([&](AnalysisStorageMode mode, bool) {
        calls << QStringLiteral("open:") + AnalysisStorageModes::rawValue(mode);
    });
    sheet.setOnAnalyze([&](AnalysisStorageMode mode, bool) {
        calls << QStringLiteral("analyze:") + AnalysisStorageModes::rawValue(mode);
    });
    sheet.setOnCancel([&] { calls << QStringLiteral("cancel"); });
    sheet.show();
    // Key clicks are sent only after the window is on screen, so they reach a shown, focusable
    // sheet.
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));

    QTest::keyClick(&sheet, Qt::Key_Return);
    // Switching the radio group moves Return to the other mode's default button.
    auto *portable =
        sheet.findChild<QAbstractButton *>(QStringLiteral("brinvale.storage-mode-portable"));
    QVERIFY(portable);
    portable->setFocus();
    // Space toggles the radio button as a user would, so the mode changes through the sheet's own
    // radio handling rather than setSelectedMode.
    QTest::keyClick(portable, Qt::Key_Space);
    QVERIFY(portable->isChecked());
    // Polls until the rebuilt button row is visible, so Return is not sent before the new default
    // button exists.
    QTRY_VERIFY(sheet.choiceButtons().constFirst()->isVisible());
    // Return is sent to the focused radio button, not the sheet, and must still reach the new
    // default button.
    QTest::keyClick(portable, Qt::Key_Return);
    QCOMPARE(calls, (QStringList{"open:managed", "analyze:portable"}));
}

// A folder name of 300 characters must not widen the sheet. The label shows a shortened text, and
// every button stays inside the fixed width.
void StorageChoiceSheetTest::longFolderNameStaysOnOneLine()
{
    const QString name(300, u'x');
    // The longest button row: a changed analysis offers two buttons after "Cancel".
    AnalysisStorageChoiceSheet sheet(
        QStringLiteral("/photos/") + name,
        {{AnalysisStorageMode::managed, ExistingAnalysisStatus::changed({3, 1, 2})}}, true,
        AnalysisStorageMode::managed, false);
    sheet.show();
    QVERIFY(QTest::qWaitForWindowExposed(&sheet));
    auto *label = sheet.findChild<QLabel *>(QStringLiteral("brinvale.storage-choice-folder"));
    QVERIFY(label);
    // A text shorter than the name shows the label elides rather than wraps or grows.
    QVERIFY(label->text().size() < name.size());
    QVERIFY(label->width() <= sheet.width());
    // Exactly 540 wide, whatever the content asks for.
    QCOMPARE(sheet.width(), 540);
    // This includes Cancel, so the widest button row still fits inside the 540 width.
    for (QPushButton *button : sheet.findChildren<QPushButton *>())
        QVERIFY(sheet.rect().contains(button->geometry()));
}

// 2 schemes × 5 statuses × 2 switch states give 20 rows. "missing" carries an empty status symbol,
// meaning no status picture is expected.
void StorageChoiceSheetTest::symbolsAreOurOwnInTheAppearancesColours_data()
{
    QTest::addColumn<ColorScheme>("scheme");
    QTest::addColumn<ExistingAnalysisStatus>("status");
    QTest::addColumn<QString>("statusSymbol");
    QTest::addColumn<bool>("switched");
    const QList<std::tuple<const char *, ExistingAnalysisStatus, QString>> statuses{
        {"missing", ExistingAnalysisStatus::missing(), QString()},
        {"current", ExistingAnalysisStatus::current(), "checkmark.circle.fill"},
        {"changed", ExistingAnalysisStatus::changed({2, 1, 0}),
         "arrow.triangle.2.circlepath.circle.fill"},
        {"upgrade available", ExistingAnalysisStatus::upgradeAvailable(),
         "arrow.triangle.2.circlepath.circle.fill"},
        {"unreadable", ExistingAnalysisStatus::unreadable(), "exclamationmark.triangle.fill"}};
    // Row names read like "switched to dark, changed" or "light, current".
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark})
        for (const auto &[row, status, symbol] : statuses)
            for (const bool switched : {false, true})
                QTest::addRow("%s%s, %s", switched ? "switched to " : "",
                              scheme == ColorScheme::light ? "light" : "dark", row)
                    << scheme << status << symbol << switched;
}

// Every picture of the sheet is one of our own symbols in a colour of the appearance:
// the accent for the header, the text colour for the storage modes, and the status
// colour, shared with its text, for the status; drawn again when the appearance
// changes while the sheet is open.
void StorageChoiceSheetTest::symbolsAreOurOwnInTheAppearancesColours()
{
    QFETCH(ColorScheme, scheme);
    QFETCH(ExistingAnalysisStatus, status);
    QFETCH(QString, statusSymbol);
    QFETCH(bool, switched);
    const SymbolChecks::ScopedAppearance built(switched ? SymbolChecks::other(scheme) : scheme);
    AnalysisStorageChoiceSheet sheet(QStringLiteral("/photos/Wedding"),
                                     {{AnalysisStorageMode::managed, status}}, true,
                                     AnalysisStorageMode::managed, false);
    // The appearance changes while the sheet is open (only an open window follows it).
    sheet.show();
    // Applied after show(), because only an open window follows an appearance change.
    const SymbolChecks::ScopedAppearance shown(scheme);
    const QPalette colours = TessaroTheme::palette(scheme);
    // Missing widgets yield an empty pixmap, so the symbol check fails instead of dereferencing
    // null.
    const auto label = [&](const char *name) {
        auto *found = sheet.findChild<QLabel *>(QString::fromLatin1(name));
        return found ? found->pixmap() : QPixmap();
    };
    const auto icon = [&](const char *name) {
        auto *button = sheet.findChild<QAbstractButton *>(QString::fromLatin1(name));
        // Renders the icon at the button's icon size and the sheet's device pixel ratio, the form
        // it is painted in.
        return button ? button->icon().pixmap(button->iconSize(), sheet.devicePixelRatioF())
                      : QPixmap();
    };
    QVERIFY(SymbolChecks::isSymbol(label("brinvale.storage-choice-symbol"),
                                   "folder.badge.gearshape", colours.color(QPalette::Highlight)));
    const QColor text = colours.color(QPalette::WindowText);
    QVERIFY(SymbolChecks::isSymbol(icon("brinvale.storage-mode-managed"), "internaldrive", text));
    QVERIFY(SymbolChecks::isSymbol(icon("brinvale.storage-mode-portable"), "externaldrive", text));

    QStringList pictures{"brinvale.storage-choice-symbol", "brinvale.storage-mode-managed",
                         "brinvale.storage-mode-portable"};
    if (!statusSymbol.isEmpty()) {
        // The status symbol must use the same colour as the status label's text.
        const QColor statusColour = sheet.statusLabel()->palette().color(QPalette::WindowText);
        // A status colour equal to the plain text colour would make the status check prove
        // nothing, so the two must differ.
        QVERIFY(statusColour != text);
        QVERIFY(SymbolChecks::isSymbol(label("brinvale.storage-choice-status-symbol"), statusSymbol,
                                       statusColour));
        pictures << "brinvale.storage-choice-status-symbol";
    }
    // widgetsWithPictures must return exactly these names in sorted order: no other widget of the
    // sheet may carry a picture.
    pictures.sort();
    QCOMPARE(SymbolChecks::widgetsWithPictures(&sheet), pictures);
}

// Creates the application object the widget tests need and runs every private slot in declaration
// order.
QTEST_MAIN(StorageChoiceSheetTest)
#include "tst_storagechoicesheet.moc"
