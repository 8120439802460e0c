/*
 * Maps each interface language to its stored text, its display name, its QLocale and the tag the
 * text lookup uses. lookupTag is the single source of tags: locale builds its QLocale from it, and
 * displayName passes that locale so each named language is translated into itself.
 */
#include "common/TessaroLanguage.h"

#include "common/TessaroLocalization.h"

namespace TessaroLanguages {

const QList<TessaroLanguage> &all()
{
    static const QList<TessaroLanguage> languages{TessaroLanguage::system, TessaroLanguage::english,
                                                  TessaroLanguage::simplifiedChinese};
    return languages;
}

QString rawValue(TessaroLanguage language)
{
    switch (language) {
    case TessaroLanguage::system:
        return QStringLiteral("system");
    case TessaroLanguage::english:
        return QStringLiteral("english");
    case TessaroLanguage::simplifiedChinese:
        break;
    }
    return QStringLiteral("simplifiedChinese");
}

std::optional<TessaroLanguage> fromRawValue(const QString &raw)
{
    for (TessaroLanguage language : all()) {
        // The comparison is exact, so "English" with a capital gives none.
        if (rawValue(language) == raw)
            return language;
    }
    return std::nullopt;
}

QString displayName(TessaroLanguage language)
{
    // A language is named in itself ("English", "简体中文"), so that a picker read
    // in a language the user does not know still shows the way back to their own.
    switch (language) {
    case TessaroLanguage::system:
        // Without a locale this follows the language in force, unlike the two named languages
        // below.
        return TessaroLocalization::string(QStringLiteral("Follow System"));
    case TessaroLanguage::english:
        return TessaroLocalization::string(QStringLiteral("English"), locale(language));
    case TessaroLanguage::simplifiedChinese:
        break;
    }
    return TessaroLocalization::string(QStringLiteral("Simplified Chinese"), locale(language));
}

QLocale locale(TessaroLanguage language)
{
    const std::optional<QString> tag = lookupTag(language);
    // No tag, which only system gives, falls back to the operating system's locale.
    return tag ? QLocale(*tag) : QLocale::system();
}

std::optional<QString> lookupTag(TessaroLanguage language)
{
    switch (language) {
    case TessaroLanguage::system:
        return std::nullopt;
    case TessaroLanguage::english:
        return QStringLiteral("en");
    case TessaroLanguage::simplifiedChinese:
        break;
    }
    // Reached only for simplifiedChinese; every other case returns inside the switch.
    return QStringLiteral("zh-Hans");
}

} // namespace TessaroLanguages
