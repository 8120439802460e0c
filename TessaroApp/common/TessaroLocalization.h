#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <optional>

// Every user-visible text is looked up by its English wording, which is also
// the fallback when the chosen language has no entry. The language is chosen
// afresh on every lookup, so a change of the language setting shows at once.
namespace TessaroLocalization {

// The English text translated into the chosen language, or the English text.
QString string(const QString &english, const std::optional<QLocale> &locale = std::nullopt);

// A printf-style template ("%@" for texts, "%d", "%ld", "%lld" for integers, "%.1f", positional
// "%1$@") looked up like string() and filled in with the arguments.
QString format(const QString &englishTemplate, const QVariantList &arguments,
               const std::optional<QLocale> &locale = std::nullopt);

// The template under "<stem>.one" when count is exactly 1, else "<stem>.other",
// filled in with the count as a 64-bit integer.
QString plural(const QString &stem, qint64 count,
               const std::optional<QLocale> &locale = std::nullopt);

// The language tag whose tables a lookup uses: the locale's language when one is given, else
// the "appLanguage" setting ("english", "simplifiedChinese"), else the user's preferred
// languages; "en" when none of them has tables.
QString languageFor(const std::optional<QLocale> &locale = std::nullopt);

// The language tags that have tables, in name order ("en", "zh-Hans").
QStringList availableLanguages();

// The first of `localizations` (never "Base") that serves a language of `preferences`, tried
// in order, matching by language and script ("zh-CN" takes "zh-Hans", "en-GB" takes "en");
// "en" when none does.
QString preferredLocalization(const QStringList &localizations, const QStringList &preferences);

// Qt's own texts (the folder dialog's labels, the standard buttons) in the language that the
// lookups use, loaded from Qt's translations ("qtbase_zh_CN.qm" for "zh-Hans") in `folder`,
// with the kinds of file a folder dialog lists, which those lack, from the application's tables;
// Qt's own translations folder when none is given. The texts loaded before are replaced; for
// English, or when the folder holds no file for the language, Qt speaks English. Returns
// whether translated texts are now in force. Call again after a change of language.
bool loadQtTranslations(const QString &folder = QString());

} // namespace TessaroLocalization
