#include "shell/SceneEnvironment.h"

#include "analysis/TessaroAppearance.h"
#include "analysis/TessaroLanguage.h"
#include "analysis/TessaroTheme.h"

#include <QApplication>
#include <QLocale>

namespace SceneEnvironment {

void applyLanguage(const QString &rawValue)
{
    const TessaroLanguage language =
        TessaroLanguages::fromRawValue(rawValue).value_or(TessaroLanguage::system);
    QLocale::setDefault(TessaroLanguages::locale(language));
}

void applyAppearance(const QString &rawValue)
{
    const ColorScheme scheme =
        TessaroAppearances::colorScheme(TessaroAppearances::fromStoredValue(rawValue));
    QApplication::setPalette(TessaroTheme::palette(scheme));
}

} // namespace SceneEnvironment
