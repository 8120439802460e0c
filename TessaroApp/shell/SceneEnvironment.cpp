#include "shell/SceneEnvironment.h"

#include "common/TessaroAppearance.h"
#include "common/TessaroLanguage.h"
#include "common/TessaroLocalization.h"
#include "common/TessaroTheme.h"

#include <QApplication>
#include <QLocale>

namespace SceneEnvironment {

void applyLanguage(const QString &rawValue)
{
    const TessaroLanguage language =
        TessaroLanguages::fromRawValue(rawValue).value_or(TessaroLanguage::system);
    QLocale::setDefault(TessaroLanguages::locale(language));
    // Qt's own dialogs and buttons speak the language of ours.
    TessaroLocalization::loadQtTranslations();
}

void applyAppearance(const QString &rawValue)
{
    const TessaroAppearance appearance = TessaroAppearances::fromStoredValue(rawValue);
    // Without the desktop's word, "Follow System" goes by the platform's own palette, not by
    // the one applied for an earlier choice: put the platform's back first.
    if (appearance == TessaroAppearance::system)
        QApplication::setPalette(QPalette());
    QApplication::setPalette(TessaroTheme::palette(TessaroAppearances::colorScheme(appearance)));
}

void followDesktopColorScheme(const QString &appearanceRawValue)
{
    if (TessaroAppearances::fromStoredValue(appearanceRawValue) == TessaroAppearance::system)
        applyAppearance(appearanceRawValue);
}

} // namespace SceneEnvironment
