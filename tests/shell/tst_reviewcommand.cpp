/*
 * Table-driven checks of how a single key press maps to a review command under each of the three
 * shortcut presets, plus checks of how a stored preset is parsed and of the help rows.
 * resolve_data expands every Row into three data rows, one per preset, in the order
 * ReviewShortcutProfiles::all() gives them. Each data row pairs the preset's raw value with the
 * matching slot of the row's expected array. resolve rebuilds a ReviewKeyPress from those columns,
 * parses the preset back, and compares the resolved command's debug name with the expected text.
 * An empty expected string stands for no command, because describe maps an empty result to an
 * empty QString.
 */
#include "shell/ReviewCommand.h"

#include <QtTest>

class TestReviewCommand : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void resolve_data();
    void resolve();
    void storedProfileFallsBackToTessaro_data();
    void storedProfileFallsBackToTessaro();
    void helpRowsShowEachPresetsPickKey();
};

namespace {

// Turns the optional result into text that can be compared: the command's debugName, or an empty
// QString when resolve yields nothing. That is why "" in the table means that no command is
// expected.
QString describe(const std::optional<ReviewCommand> &command)
{
    return command ? command->debugName() : QString();
}

// One key press with its expected outcome under each preset. Plain C strings and a fixed-size
// array keep the type an aggregate, so the table below can be brace-initialised.
struct Row
{
    // Row label. Joined with the preset's raw value as "%s / %s", it becomes the data tag, so a
    // failure names both the preset and the key.
    const char *name;
    // Qt::Key code of the press, kept as int to match the int column it feeds.
    int key;
    // The typed text. In the table, ratings, loupe, immersive and pick are matched on this text (a
    // capital Z still toggles the loupe, and "pp" resolves to nothing), while the arrows resolve
    // with empty text.
    const char *text;
    // Any of Shift, Ctrl, Alt or Meta makes every preset expect no command, while KeypadModifier
    // alone leaves the result as it is without it.
    Qt::KeyboardModifiers modifiers;
    // Marks a held, repeating key: moves and ratings still resolve, while toggles and Escape
    // resolve to nothing.
    bool autoRepeat;
    // When true, every row expects no command, because a focused text field keeps every key.
    bool textEditor;
    // Expected command under tessaro, lightroomClassic, photoMechanic ("" = none).
    const char *expected[3];
};

} // namespace

void TestReviewCommand::resolve_data()
{
    QTest::addColumn<QString>("profile");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    // Modifiers travel as an int because Qt::KeyboardModifiers is a QFlags type; resolve turns the
    // int back into flags.
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("autoRepeat");
    QTest::addColumn<bool>("textEditor");
    QTest::addColumn<QString>("expected");

    const Qt::KeyboardModifiers none = Qt::NoModifier;
    // Rows are grouped by the rule they exercise. In each row, expected[p] must line up with
    // profiles.at(p) below.
    const Row rows[] = {
        // Arrows and Escape: by key, the same in every preset.
        {"left",
         Qt::Key_Left,
         "",
         none,
         false,
         false,
         {"previousPhoto", "previousPhoto", "previousPhoto"}},
        {"right", Qt::Key_Right, "", none, false, false, {"nextPhoto", "nextPhoto", "nextPhoto"}},
        {"up",
         Qt::Key_Up,
         "",
         none,
         false,
         false,
         {"previousGroup", "previousGroup", "previousGroup"}},
        {"down", Qt::Key_Down, "", none, false, false, {"nextGroup", "nextGroup", "nextGroup"}},
        {"escape",
         Qt::Key_Escape,
         "\x1b",
         none,
         false,
         false,
         {"exitImmersive", "exitImmersive", "exitImmersive"}},
        {"keypad arrow",
         Qt::Key_Right,
         "",
         Qt::KeypadModifier,
         false,
         false,
         {"nextPhoto", "nextPhoto", "nextPhoto"}},
        // Ratings, loupe and immersive: by the typed character.
        {"0 clears",
         Qt::Key_0,
         "0",
         none,
         false,
         false,
         {"clearRating", "clearRating", "clearRating"}},
        {"1", Qt::Key_1, "1", none, false, false, {"setRating(1)", "setRating(1)", "setRating(1)"}},
        {"5", Qt::Key_5, "5", none, false, false, {"setRating(5)", "setRating(5)", "setRating(5)"}},
        {"6 is no rating", Qt::Key_6, "6", none, false, false, {"", "", ""}},
        {"keypad 3",
         Qt::Key_3,
         "3",
         Qt::KeypadModifier,
         false,
         false,
         {"setRating(3)", "setRating(3)", "setRating(3)"}},
        {"keypad 0",
         Qt::Key_0,
         "0",
         Qt::KeypadModifier,
         false,
         false,
         {"clearRating", "clearRating", "clearRating"}},
        {"z", Qt::Key_Z, "z", none, false, false, {"toggleLoupe", "toggleLoupe", "toggleLoupe"}},
        {"Z with caps lock",
         Qt::Key_Z,
         "Z",
         none,
         false,
         false,
         {"toggleLoupe", "toggleLoupe", "toggleLoupe"}},
        {"f",
         Qt::Key_F,
         "f",
         none,
         false,
         false,
         {"toggleImmersive", "toggleImmersive", "toggleImmersive"}},
        // Pick: the one key that differs between the presets.
        {"space", Qt::Key_Space, " ", none, false, false, {"togglePick", "", ""}},
        {"p", Qt::Key_P, "p", none, false, false, {"togglePick", "togglePick", ""}},
        {"P with caps lock", Qt::Key_P, "P", none, false, false, {"togglePick", "togglePick", ""}},
        {"t", Qt::Key_T, "t", none, false, false, {"", "", "togglePick"}},
        // Keys that mean nothing.
        {"x", Qt::Key_X, "x", none, false, false, {"", "", ""}},
        {"no text", Qt::Key_F5, "", none, false, false, {"", "", ""}},
        {"several characters", Qt::Key_P, "pp", none, false, false, {"", "", ""}},
        // Any of Shift, Ctrl, Alt, Meta belongs to a menu shortcut.
        {"shift+right", Qt::Key_Right, "", Qt::ShiftModifier, false, false, {"", "", ""}},
        {"ctrl+z", Qt::Key_Z, "\x1a", Qt::ControlModifier, false, false, {"", "", ""}},
        {"shift+P", Qt::Key_P, "P", Qt::ShiftModifier, false, false, {"", "", ""}},
        {"alt+1", Qt::Key_1, "1", Qt::AltModifier, false, false, {"", "", ""}},
        {"meta+t", Qt::Key_T, "t", Qt::MetaModifier, false, false, {"", "", ""}},
        {"ctrl+escape", Qt::Key_Escape, "\x1b", Qt::ControlModifier, false, false, {"", "", ""}},
        // A held key repeats moves and ratings, never a toggle or Escape.
        {"held right",
         Qt::Key_Right,
         "",
         none,
         true,
         false,
         {"nextPhoto", "nextPhoto", "nextPhoto"}},
        {"held down", Qt::Key_Down, "", none, true, false, {"nextGroup", "nextGroup", "nextGroup"}},
        {"held 4",
         Qt::Key_4,
         "4",
         none,
         true,
         false,
         {"setRating(4)", "setRating(4)", "setRating(4)"}},
        {"held p", Qt::Key_P, "p", none, true, false, {"", "", ""}},
        {"held t", Qt::Key_T, "t", none, true, false, {"", "", ""}},
        {"held z", Qt::Key_Z, "z", none, true, false, {"", "", ""}},
        {"held f", Qt::Key_F, "f", none, true, false, {"", "", ""}},
        {"held escape", Qt::Key_Escape, "\x1b", none, true, false, {"", "", ""}},
        // A focused text field keeps every key.
        {"editing: left", Qt::Key_Left, "", none, false, true, {"", "", ""}},
        {"editing: escape", Qt::Key_Escape, "\x1b", none, false, true, {"", "", ""}},
        {"editing: 3", Qt::Key_3, "3", none, false, true, {"", "", ""}},
        {"editing: p", Qt::Key_P, "p", none, false, true, {"", "", ""}},
        {"editing: space", Qt::Key_Space, " ", none, false, true, {"", "", ""}},
        {"editing: t", Qt::Key_T, "t", none, false, true, {"", "", ""}},
    };

    // The loops and the three-slot expected array both assume exactly three presets. This check
    // fails the data function before any row is added if that count changes.
    const auto &profiles = ReviewShortcutProfiles::all();
    QCOMPARE(profiles.size(), 3);
    for (const Row &row : rows) {
        // p indexes both the preset list and row.expected, so the order all() returns decides
        // which expected slot belongs to which preset.
        for (int p = 0; p < 3; ++p) {
            // The preset is stored as its raw value, so resolve must parse it back with
            // fromRawValue, which also tests that round trip.
            const QString profile = ReviewShortcutProfiles::rawValue(profiles.at(p));
            // Each table row yields three data rows: the 42 rows above give 126 cases.
            QTest::addRow("%s / %s", qPrintable(profile), row.name)
                << profile << row.key << QString::fromLatin1(row.text) << int(row.modifiers)
                << row.autoRepeat << row.textEditor << QString::fromLatin1(row.expected[p]);
        }
    }
}

void TestReviewCommand::resolve()
{
    QFETCH(QString, profile);
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(int, modifiers);
    QFETCH(bool, autoRepeat);
    QFETCH(bool, textEditor);
    QFETCH(QString, expected);

    // fromRawValue returns an optional. QVERIFY stops the case before *parsed is used if a raw
    // value written by resolve_data no longer parses.
    const auto parsed = ReviewShortcutProfiles::fromRawValue(profile);
    QVERIFY(parsed);
    ReviewKeyPress press;
    press.key = key;
    press.text = text;
    press.modifiers = Qt::KeyboardModifiers(modifiers);
    press.isAutoRepeat = autoRepeat;
    press.textEditorHasFocus = textEditor;
    QCOMPARE(describe(ReviewCommand::resolve(press, *parsed)), expected);
}

// Each exact raw value must map back to itself. Any other text, whether empty, a display label or
// different capitalisation, falls back to the default preset.
void TestReviewCommand::storedProfileFallsBackToTessaro_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    QTest::newRow("tessaro") << "tessaro"
                             << "tessaro";
    QTest::newRow("lightroom") << "lightroomClassic"
                               << "lightroomClassic";
    QTest::newRow("photo mechanic") << "photoMechanic"
                                    << "photoMechanic";
    // Empty text stands for a setting that was never stored.
    QTest::newRow("absent") << ""
                            << "tessaro";
    // Only the raw value is accepted; the preset's display label does not parse.
    QTest::newRow("label, not raw value") << "Photo Mechanic"
                                          << "tessaro";
    // Matching is case-sensitive, so a capital first letter counts as unknown text.
    QTest::newRow("wrong case") << "LightroomClassic"
                                << "tessaro";
}

void TestReviewCommand::storedProfileFallsBackToTessaro()
{
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    // The comparison goes through rawValue, so the expectation stays plain text and a wrong preset
    // shows up by name in the failure.
    QCOMPARE(ReviewShortcutProfiles::rawValue(ReviewShortcutProfiles::fromStoredValue(stored)),
             expected);
}

// Every preset's help table must have seven rows: the pick action at index 3 shows that preset's
// pickShortcutDisplay, and Escape sits at index 6.
void TestReviewCommand::helpRowsShowEachPresetsPickKey()
{
    QStringList pickKeys;
    // all() returns the same order that resolve_data uses, so pickKeys lines up with the list
    // checked below.
    for (ReviewShortcutProfile profile : ReviewShortcutProfiles::all()) {
        const QList<ReviewShortcutRow> rows = ReviewShortcutProfiles::shortcutRows(profile);
        QCOMPARE(rows.size(), 7);
        QCOMPARE(rows.at(3).action, QStringLiteral("Pick / Unpick"));
        QCOMPARE(rows.at(3).keys, ReviewShortcutProfiles::pickShortcutDisplay(profile));
        QCOMPARE(rows.at(6).keys, QStringLiteral("Esc"));
        pickKeys << rows.at(3).keys;
    }
    // These mirror the pick rows of resolve_data: the first preset picks with Space or P, the
    // second with P, and the third with T.
    QCOMPARE(pickKeys, (QStringList{"Space / P", "P", "T"}));
    // The default preset's display label is not its raw value.
    QCOMPARE(ReviewShortcutProfiles::label(ReviewShortcutProfile::tessaro),
             QStringLiteral("Brinvale"));
}

// QTEST_GUILESS_MAIN runs without a QApplication; these tests build no widgets or windows.
QTEST_GUILESS_MAIN(TestReviewCommand)
#include "tst_reviewcommand.moc"
