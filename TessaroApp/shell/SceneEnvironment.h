#pragma once

#include <QString>

// What every window of the application is drawn with, derived from the stored
// settings: the locale of the language setting and the palette of the
// appearance setting (with the selection accent as its tint). Applied once at
// start and again whenever either setting changes.
namespace SceneEnvironment {

// "appLanguage": the default locale of the process becomes the language's
// locale, and Qt's own texts follow the language; a text that names no
// language counts as "system".
void applyLanguage(const QString &rawValue);

// "appAppearance": the application palette of "light", "dark" or, for
// "system", the desktop's choice; any other text is drawn dark.
void applyAppearance(const QString &rawValue);

// The desktop changed its colour scheme: applied again when the appearance
// setting is "system", left alone for a fixed choice.
void followDesktopColorScheme(const QString &appearanceRawValue);

} // namespace SceneEnvironment
