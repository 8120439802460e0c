/*
 * Converts the appearance choice to and from its stored text, names it for display, and resolves
 * it to the light or dark scheme to draw with. Dark and light resolve directly; system asks
 * DesktopColorScheme and falls back to the application palette. A stored text that matches no raw
 * value resolves as dark.
 */
#include "common/TessaroAppearance.h"

#include "common/TessaroLocalization.h"
#include "platform/DesktopColorScheme.h"

#include <QGuiApplication>
#include <QPalette>

namespace TessaroAppearances {

namespace {

ColorScheme paletteScheme()
{
    // Without a GUI application there is no platform palette to follow.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return ColorScheme::light;
    const QPalette palette = QGuiApplication::palette();
    // A window colour darker than its text means a dark palette: window lightness 30 against text
    // 220 gives dark, and equal lightness gives light.
    return palette.color(QPalette::Window).lightness() <
                   palette.color(QPalette::WindowText).lightness()
               ? ColorScheme::dark
               : ColorScheme::light;
}

} // namespace

const QList<TessaroAppearance> &all()
{
    static const QList<TessaroAppearance> appearances{
        TessaroAppearance::system, TessaroAppearance::dark, TessaroAppearance::light};
    return appearances;
}

QString rawValue(TessaroAppearance appearance)
{
    switch (appearance) {
    case TessaroAppearance::system:
        return QStringLiteral("system");
    case TessaroAppearance::dark:
        return QStringLiteral("dark");
    case TessaroAppearance::light:
        break;
    }
    // Reached only for light, since the other cases return inside the switch.
    return QStringLiteral("light");
}

std::optional<TessaroAppearance> fromRawValue(const QString &raw)
{
    for (TessaroAppearance appearance : all()) {
        if (rawValue(appearance) == raw)
            return appearance;
    }
    return std::nullopt;
}

TessaroAppearance fromStoredValue(const QString &stored)
{
    // Falls back to dark, not system, for unknown or empty text.
    return fromRawValue(stored).value_or(TessaroAppearance::dark);
}

QString displayName(TessaroAppearance appearance)
{
    switch (appearance) {
    case TessaroAppearance::system:
        return TessaroLocalization::string(QStringLiteral("Follow System"));
    case TessaroAppearance::dark:
        return TessaroLocalization::string(QStringLiteral("Dark"));
    case TessaroAppearance::light:
        break;
    }
    return TessaroLocalization::string(QStringLiteral("Light"));
}

ColorScheme colorScheme(TessaroAppearance appearance)
{
    switch (appearance) {
    case TessaroAppearance::dark:
        return ColorScheme::dark;
    case TessaroAppearance::light:
        return ColorScheme::light;
    case TessaroAppearance::system:
        break;
    }
    // No answer from the desktop is treated like no preference, so both reach the palette check.
    switch (DesktopColorScheme::read().value_or(DesktopColorScheme::Preference::noPreference)) {
    case DesktopColorScheme::Preference::dark:
        return ColorScheme::dark;
    case DesktopColorScheme::Preference::light:
        return ColorScheme::light;
    case DesktopColorScheme::Preference::noPreference:
        break;
    }
    return paletteScheme();
}

} // namespace TessaroAppearances
