#pragma once

#include <QList>
#include <QString>

#include <optional>

// The appearance the user chose, stored under "appAppearance" (default "dark").
enum class TessaroAppearance
{
    system,
    dark,
    light
};

// The two palettes the windows are drawn with.
enum class ColorScheme
{
    light,
    dark
};

namespace TessaroAppearances {

const QList<TessaroAppearance> &all();

// The case name: "system", "dark", "light".
QString rawValue(TessaroAppearance appearance);
std::optional<TessaroAppearance> fromRawValue(const QString &raw);
// A stored text that is no raw value (or none at all) is applied like "dark".
TessaroAppearance fromStoredValue(const QString &stored);

// "Follow System", "Dark", "Light", in the language in force.
QString displayName(TessaroAppearance appearance);

// The scheme to draw with. "Follow System" asks the desktop's settings portal and, when it
// has no answer or no preference, goes by the lightness of the application palette.
ColorScheme colorScheme(TessaroAppearance appearance);

} // namespace TessaroAppearances
