/*
 * Turns key presses into review commands under one of three shortcut presets, and supplies the
 * preset list, the stored-text conversions and the help rows that the settings window shows.
 * resolve first drops every press made while a text editor has the focus. resolveKey then checks
 * modifiers, fixed navigation keys and the typed text, and only the pick key depends on the
 * preset. Last, an auto-repeated press is kept only for commands that repeatsWhenHeld allows. The
 * only shared state is one static list, so the functions can be called in any order.
 */
#include "shell/ReviewCommand.h"

#include "common/TessaroLocalization.h"

namespace ReviewShortcutProfiles {

const QList<ReviewShortcutProfile> &all()
{
    // Built once, on the first call, and returned by reference. fromRawValue walks this list, so
    // its three entries are the only texts that parse.
    static const QList<ReviewShortcutProfile> profiles{ReviewShortcutProfile::tessaro,
                                                       ReviewShortcutProfile::lightroomClassic,
                                                       ReviewShortcutProfile::photoMechanic};
    return profiles;
}

QString rawValue(ReviewShortcutProfile profile)
{
    switch (profile) {
    case ReviewShortcutProfile::tessaro:
        return QStringLiteral("tessaro");
    case ReviewShortcutProfile::lightroomClassic:
        return QStringLiteral("lightroomClassic");
    case ReviewShortcutProfile::photoMechanic:
        return QStringLiteral("photoMechanic");
    }
    // Reached only when profile holds a value outside the three enumerators, for example one cast
    // from an integer. Such a value is written out as tessaro.
    return QStringLiteral("tessaro");
}

// A linear, exact and case-sensitive comparison against rawValue of each listed preset. "Tessaro"
// gives nullopt.
std::optional<ReviewShortcutProfile> fromRawValue(const QString &raw)
{
    for (ReviewShortcutProfile profile : all()) {
        if (rawValue(profile) == raw)
            return profile;
    }
    return std::nullopt;
}

ReviewShortcutProfile fromStoredValue(const QString &raw)
{
    // "photoMechanic" gives photoMechanic. "PhotoMechanic" matches no raw value, so it falls back
    // to tessaro.
    return fromRawValue(raw).value_or(ReviewShortcutProfile::tessaro);
}

QString label(ReviewShortcutProfile profile)
{
    switch (profile) {
    case ReviewShortcutProfile::tessaro:
        return QStringLiteral("Brinvale");
    case ReviewShortcutProfile::lightroomClassic:
        return QStringLiteral("Lightroom Classic");
    case ReviewShortcutProfile::photoMechanic:
        return QStringLiteral("Photo Mechanic");
    }
    return QString();
}

QString pickShortcutDisplay(ReviewShortcutProfile profile)
{
    switch (profile) {
    case ReviewShortcutProfile::tessaro:
        // Only this entry goes through localization, since "Space" is a word. The single letters
        // of the other presets are shown as they are.
        return TessaroLocalization::string(QStringLiteral("Space / P"));
    case ReviewShortcutProfile::lightroomClassic:
        return QStringLiteral("P");
    case ReviewShortcutProfile::photoMechanic:
        return QStringLiteral("T");
    }
    return QString();
}

QList<ReviewShortcutRow> shortcutRows(ReviewShortcutProfile profile)
{
    using TessaroLocalization::string;
    // Each action text is looked up on every call, so a language change appears the next time rows
    // are built. Only the pick row depends on the preset, which matches isPickCharacter.
    return {
        {string(QStringLiteral("Previous / Next Photo")),
         string(QStringLiteral("Left / Right Arrow"))},
        {string(QStringLiteral("Previous / Next Group")),
         string(QStringLiteral("Up / Down Arrow"))},
        {string(QStringLiteral("Clear / Set Rating")), QStringLiteral("0 / 1-5")},
        {string(QStringLiteral("Pick / Unpick")), pickShortcutDisplay(profile)},
        {string(QStringLiteral("Photo Loupe")), QStringLiteral("Z")},
        {string(QStringLiteral("Immersive Review")), QStringLiteral("F")},
        {string(QStringLiteral("Exit Immersive Review")), QStringLiteral("Esc")},
    };
}

} // namespace ReviewShortcutProfiles

namespace {

// Takes the already lower-cased text, so a "P" typed with Caps Lock on still matches. Only the
// tessaro preset also accepts the space bar.
bool isPickCharacter(const QString &lowered, ReviewShortcutProfile profile)
{
    switch (profile) {
    case ReviewShortcutProfile::tessaro:
        return lowered == QLatin1String(" ") || lowered == QLatin1String("p");
    case ReviewShortcutProfile::lightroomClassic:
        return lowered == QLatin1String("p");
    case ReviewShortcutProfile::photoMechanic:
        return lowered == QLatin1String("t");
    }
    return false;
}

std::optional<ReviewCommand> resolveKey(const ReviewKeyPress &press, ReviewShortcutProfile profile)
{
    // Shift, Ctrl, Alt and Meta mean the key belongs to a menu shortcut (Ctrl+Z
    // must reach Undo). The keypad flag is not looked at, so keypad digits rate.
    constexpr Qt::KeyboardModifiers refused =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    // Any one of the four modifiers refuses the press. Ctrl+Left yields nothing, although Left
    // alone is previousPhoto.
    if (press.modifiers & refused)
        return std::nullopt;

    // Navigation and Escape are matched by key code, not text, because these keys type nothing.
    switch (press.key) {
    case Qt::Key_Left:
        return ReviewCommand::Kind::previousPhoto;
    case Qt::Key_Right:
        return ReviewCommand::Kind::nextPhoto;
    case Qt::Key_Up:
        return ReviewCommand::Kind::previousGroup;
    case Qt::Key_Down:
        return ReviewCommand::Kind::nextGroup;
    case Qt::Key_Escape:
        return ReviewCommand::Kind::exitImmersive;
    default:
        break;
    }

    // Whole one-character strings only; Caps Lock does not matter.
    const QString lowered = press.text.toLower();
    // Only the whole text "0" matches. A press that typed several characters is not taken.
    if (lowered == QLatin1String("0"))
        return ReviewCommand::Kind::clearRating;
    // The size check keeps lowered[0] in range when the text is empty. digitValue turns '3' into
    // 3, so setRating only ever receives 1 to 5.
    if (lowered.size() == 1 && lowered[0] >= QLatin1Char('1') && lowered[0] <= QLatin1Char('5'))
        return ReviewCommand::setRating(lowered[0].digitValue());
    if (lowered == QLatin1String("z"))
        return ReviewCommand::Kind::toggleLoupe;
    if (lowered == QLatin1String("f"))
        return ReviewCommand::Kind::toggleImmersive;
    // The preset-dependent check comes last. Under photoMechanic, "p" reaches this point, fails it
    // and gives nullopt.
    if (isPickCharacter(lowered, profile))
        return ReviewCommand::Kind::togglePick;
    return std::nullopt;
}

// A held key repeats moves and ratings (both safe to repeat); a toggle or
// Escape acts once per press, so holding P or F a moment too long does not
// flip the pick or the full-screen review back and forth.
bool repeatsWhenHeld(ReviewCommand command)
{
    // setRating and clearRating store a fixed value instead of flipping one, so repeating them
    // changes nothing after the first press.
    switch (command.kind()) {
    case ReviewCommand::Kind::setRating:
    case ReviewCommand::Kind::previousPhoto:
    case ReviewCommand::Kind::nextPhoto:
    case ReviewCommand::Kind::previousGroup:
    case ReviewCommand::Kind::nextGroup:
    case ReviewCommand::Kind::clearRating:
        return true;
    case ReviewCommand::Kind::togglePick:
    case ReviewCommand::Kind::toggleLoupe:
    case ReviewCommand::Kind::toggleImmersive:
    case ReviewCommand::Kind::exitImmersive:
        return false;
    }
    // Reached only for a kind outside the enumerators, which is treated as not repeating.
    return false;
}

} // namespace

std::optional<ReviewCommand> ReviewCommand::resolve(const ReviewKeyPress &press,
                                                    ReviewShortcutProfile profile)
{
    // Typing into a text field is never taken for a shortcut.
    if (press.textEditorHasFocus)
        return std::nullopt;
    // The key is resolved before the repeat check, because whether a press may repeat depends on
    // the command, not the key. Holding Right keeps giving nextPhoto. Holding F gives
    // toggleImmersive on the first press only, and its auto-repeats give nullopt.
    const std::optional<ReviewCommand> command = resolveKey(press, profile);
    if (command && press.isAutoRepeat && !repeatsWhenHeld(*command))
        return std::nullopt;
    return command;
}

QString ReviewCommand::debugName() const
{
    // Only setRating shows its rating, as in "setRating(4)". Every other kind prints its bare
    // name.
    switch (m_kind) {
    case Kind::setRating:
        return QStringLiteral("setRating(%1)").arg(m_rating);
    case Kind::previousPhoto:
        return QStringLiteral("previousPhoto");
    case Kind::nextPhoto:
        return QStringLiteral("nextPhoto");
    case Kind::previousGroup:
        return QStringLiteral("previousGroup");
    case Kind::nextGroup:
        return QStringLiteral("nextGroup");
    case Kind::clearRating:
        return QStringLiteral("clearRating");
    case Kind::togglePick:
        return QStringLiteral("togglePick");
    case Kind::toggleLoupe:
        return QStringLiteral("toggleLoupe");
    case Kind::toggleImmersive:
        return QStringLiteral("toggleImmersive");
    case Kind::exitImmersive:
        return QStringLiteral("exitImmersive");
    }
    // Reached only for a kind outside the enumerators.
    return QString();
}
