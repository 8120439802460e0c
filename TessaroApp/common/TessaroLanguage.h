#pragma once

#include <QList>
#include <QLocale>
#include <QString>

#include <optional>

// The interface language the user chose, stored under "appLanguage" (default "system").
enum class TessaroLanguage
{
    system,
    english,
    simplifiedChinese
};

namespace TessaroLanguages {

const QList<TessaroLanguage> &all();

// The case name: "system", "english", "simplifiedChinese".
QString rawValue(TessaroLanguage language);
// Any other text gives none, which the lookup and the windows treat as `system`.
std::optional<TessaroLanguage> fromRawValue(const QString &raw);

// "Follow System" in the language in force; "English" and "简体中文", each in itself.
QString displayName(TessaroLanguage language);

// The system's locale for `system`; "en" and "zh-Hans" for the other two.
QLocale locale(TessaroLanguage language);

// The language tag the text lookup uses: "en", "zh-Hans", or none for `system`.
std::optional<QString> lookupTag(TessaroLanguage language);

} // namespace TessaroLanguages
