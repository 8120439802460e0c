/*
 * Passes English text through string(), and format() fills printf-style placeholders with the
 * arguments in order; plural() uses format() with a .one or .other key.
 */
#include "analysis/TessaroLocalization.h"

// First cut: English only, so that every caller can already be written against
// the final interface; the language tables replace the body of string().
namespace TessaroLocalization {

QString string(const QString &english, const std::optional<QLocale> &)
{
    return english;
}

QString format(const QString &englishTemplate, const QVariantList &arguments,
               const std::optional<QLocale> &locale)
{
    const QString pattern = string(englishTemplate, locale);
    QString out;
    qsizetype next = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != QLatin1Char('%') || i + 1 >= pattern.size()) {
            out += pattern[i];
            continue;
        }
        qsizetype j = i + 1;
        if (pattern[j] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            i = j;
            continue;
        }
        // Flags, widths and positional markers such as "1$" are skipped up to a letter or '@',
        // then any 'l' length letters, so "%lld" and "%1$@" each take the next argument in turn;
        // placeholders beyond the arguments are dropped.
        while (j < pattern.size() && !pattern[j].isLetter() && pattern[j] != QLatin1Char('@'))
            ++j;
        while (j < pattern.size() && pattern[j] == QLatin1Char('l'))
            ++j;
        if (next < arguments.size())
            out += arguments.at(next++).toString();
        i = j;
    }
    return out;
}

QString plural(const QString &stem, qint64 count, const std::optional<QLocale> &locale)
{
    // Only a count of exactly 1 takes ".one"; 0 and 2 take ".other".
    const QString key = stem + (count == 1 ? QStringLiteral(".one") : QStringLiteral(".other"));
    return format(key, {QVariant::fromValue(count)}, locale);
}

} // namespace TessaroLocalization
