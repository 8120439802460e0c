#pragma once

#include <QList>
#include <QString>
#include <Qt>

#include <optional>

// The single-key presets. They differ only in the key that toggles Pick, so a
// photographer can keep the layout their hands already know.
enum class ReviewShortcutProfile
{
    tessaro,
    lightroomClassic,
    photoMechanic
};

// One line of the shortcut help table.
struct ReviewShortcutRow
{
    QString action; // what the keys do (localized)
    QString keys;   // the keys as shown

    friend bool operator==(const ReviewShortcutRow &, const ReviewShortcutRow &) = default;
};

namespace ReviewShortcutProfiles {

// tessaro, lightroomClassic, photoMechanic: the order of every picker.
const QList<ReviewShortcutProfile> &all();

QString rawValue(ReviewShortcutProfile profile);
// None for anything but the three raw values (case-sensitive).
std::optional<ReviewShortcutProfile> fromRawValue(const QString &raw);
// What a reader of the stored setting uses: an absent or unknown value is tessaro.
ReviewShortcutProfile fromStoredValue(const QString &raw);

// The preset's name as the settings window shows it, the same in every language.
QString label(ReviewShortcutProfile profile);
// "Space / P" (localized), "P" or "T".
QString pickShortcutDisplay(ReviewShortcutProfile profile);
// The seven help rows, looked up again on every call.
QList<ReviewShortcutRow> shortcutRows(ReviewShortcutProfile profile);

} // namespace ReviewShortcutProfiles

// One key press as the key-event bridge sees it. `text` is what the key typed
// (QKeyEvent::text()), empty for keys that type nothing.
struct ReviewKeyPress
{
    int key = 0; // Qt::Key
    QString text;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    bool isAutoRepeat = false;
    bool textEditorHasFocus = false;
};

// What the reviewer asks for, from a single key, the Review menu or an
// on-screen control.
class ReviewCommand
{
public:
    enum class Kind
    {
        setRating,
        previousPhoto,
        nextPhoto,
        previousGroup,
        nextGroup,
        clearRating,
        togglePick,
        toggleLoupe,
        toggleImmersive,
        exitImmersive
    };

    constexpr ReviewCommand(Kind kind) : m_kind(kind) {}
    static constexpr ReviewCommand setRating(int rating) { return ReviewCommand(rating); }

    constexpr Kind kind() const { return m_kind; }
    // The rating of setRating (1 to 5); 0 for every other command.
    constexpr int rating() const { return m_rating; }

    friend constexpr bool operator==(const ReviewCommand &, const ReviewCommand &) = default;

    // The command a key press stands for under a preset, or none. Pure: reads
    // nothing but its arguments.
    static std::optional<ReviewCommand> resolve(const ReviewKeyPress &press,
                                                ReviewShortcutProfile profile);

    // A readable name ("nextPhoto", "setRating(3)") for logs and test output.
    QString debugName() const;

private:
    constexpr explicit ReviewCommand(int rating) : m_kind(Kind::setRating), m_rating(rating) {}

    Kind m_kind;
    int m_rating = 0;
};
