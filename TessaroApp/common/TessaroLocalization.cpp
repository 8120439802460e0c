#include "common/TessaroLocalization.h"

#include "common/AppSettings.h"
#include "common/TessaroLanguage.h"
#include "platform/PreferredLanguages.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QTranslator>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace TessaroLocalization {

namespace {

const char *const catalogueContext = "Brinvale";

// Every compiled table of the application, by language tag ("en", "zh-Hans"). Loaded once:
// the tables never change while the process runs. Which language to use is decided anew at
// every lookup.
struct Catalogues
{
    QStringList localizations;
    QHash<QString, std::vector<std::shared_ptr<QTranslator>>> byLanguage;
};

Catalogues loadCatalogues()
{
    Catalogues catalogues;
    // "<topic>_<language>.qm", the language being "en", "zh_Hans", ...
    static const QRegularExpression name(
        QStringLiteral("^(.+)_([a-z]{2,3}(?:_[A-Z][a-z]{3})?(?:_[A-Z]{2})?)\\.qm$"));
    const QDir folder(QStringLiteral(":/i18n"));
    for (const QString &file :
         folder.entryList({QStringLiteral("*.qm")}, QDir::Files, QDir::Name)) {
        const QRegularExpressionMatch match = name.match(file);
        if (!match.hasMatch())
            continue;
        const QString language = match.captured(2).replace(QLatin1Char('_'), QLatin1Char('-'));
        auto translator = std::make_shared<QTranslator>();
        if (!translator->load(folder.filePath(file)))
            continue;
        if (!catalogues.localizations.contains(language))
            catalogues.localizations.append(language);
        catalogues.byLanguage[language].push_back(std::move(translator));
    }
    return catalogues;
}

const Catalogues &catalogues()
{
    static const Catalogues loaded = loadCatalogues();
    return loaded;
}

bool sameLanguage(const QLocale &preferred, const QLocale &available)
{
    // QLocale fills in the likely script, so "zh-CN" and "zh-Hans" match while "zh-TW"
    // (Traditional) does not, and "en-GB" matches "en".
    return preferred.language() != QLocale::C && preferred.language() == available.language() &&
           preferred.script() == available.script();
}

QStringList preferences(const std::optional<QLocale> &locale)
{
    if (locale)
        return {locale->bcp47Name()};
    if (const std::optional<TessaroLanguage> language =
            TessaroLanguages::fromRawValue(AppSettings::storedLanguage())) {
        if (const std::optional<QString> tag = TessaroLanguages::lookupTag(*language))
            return {*tag};
    }
    return PreferredLanguages::current();
}

} // namespace

QString preferredLocalization(const QStringList &localizations, const QStringList &preferences)
{
    QStringList available = localizations;
    available.removeAll(QStringLiteral("Base"));
    for (const QString &preference : preferences) {
        const QLocale preferred(preference);
        for (const QString &localization : available) {
            if (localization.compare(preference, Qt::CaseInsensitive) == 0 ||
                sameLanguage(preferred, QLocale(localization)))
                return localization;
        }
    }
    return QStringLiteral("en");
}

QString languageFor(const std::optional<QLocale> &locale)
{
    // Matching builds a locale for every preference and every table, on every text the
    // views look up. The tables never change, so the language chosen for a list of
    // preferences never does either; which list applies is still read at every lookup.
    thread_local QHash<QStringList, QString> chosen;
    const QStringList wanted = preferences(locale);
    if (const auto found = chosen.constFind(wanted); found != chosen.cend())
        return *found;
    const QString language = preferredLocalization(catalogues().localizations, wanted);
    if (chosen.size() < 64)
        chosen.insert(wanted, language);
    return language;
}

namespace {

// The kinds of file that a folder dialog lists ("Folder", "File", "%1 File"),
// which Qt's own tables do not translate, from the application's tables.
class FileKindTranslator : public QTranslator
{
public:
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        if (qstrcmp(context, "QAbstractFileIconProvider") != 0 || !sourceText)
            return {};
        return string(QString::fromUtf8(sourceText));
    }
    bool isEmpty() const override { return false; }
};

} // namespace

bool loadQtTranslations(const QString &folder)
{
    // One translator for the process, replaced on every change of language.
    static std::unique_ptr<QTranslator> installed;
    static std::unique_ptr<QTranslator> fileKinds;
    for (std::unique_ptr<QTranslator> *translator : {&installed, &fileKinds}) {
        if (*translator) {
            QCoreApplication::removeTranslator(translator->get());
            translator->reset();
        }
    }
    // Qt names its files by locale: the tables' "zh-Hans" is Qt's "zh_CN".
    const QString language = languageFor();
    if (language == QLatin1String("en"))
        return false;
    const QString qtLocale =
        language == QLatin1String("zh-Hans") ? QStringLiteral("zh_CN") : QLocale(language).name();
    auto translator = std::make_unique<QTranslator>();
    const QString from =
        folder.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath) : folder;
    if (!translator->load(QStringLiteral("qtbase_") + qtLocale, from))
        return false;
    QCoreApplication::installTranslator(translator.get());
    installed = std::move(translator);
    fileKinds = std::make_unique<FileKindTranslator>();
    QCoreApplication::installTranslator(fileKinds.get());
    return true;
}

QStringList availableLanguages()
{
    return catalogues().localizations;
}

QString string(const QString &english, const std::optional<QLocale> &locale)
{
    const auto tables = catalogues().byLanguage.constFind(languageFor(locale));
    if (tables == catalogues().byLanguage.cend())
        return english;
    const QByteArray key = english.toUtf8();
    for (const std::shared_ptr<QTranslator> &table : *tables) {
        const QString text = table->translate(catalogueContext, key.constData());
        if (!text.isEmpty())
            return text;
    }
    return english;
}

namespace {

// One conversion of a printf-style template: "%[N$][flags][width][.precision][length]type".
struct Conversion
{
    int position = 0; // 1-based argument index of "%N$", 0 for the next argument
    bool leftAlign = false;
    bool zeroPad = false;
    bool plusSign = false;
    bool spaceSign = false;
    int width = 0;
    int precision = -1;
    QChar type;
};

// Reads the conversion that starts after the '%' at `start`; returns the index of its type
// character, or -1 when the text there is no conversion.
qsizetype parseConversion(const QString &pattern, qsizetype start, Conversion &conversion)
{
    qsizetype i = start;
    const auto digits = [&pattern, &i]() {
        int value = 0;
        while (i < pattern.size() && pattern[i].isDigit() && value < 10000)
            value = value * 10 + pattern[i++].digitValue();
        return value;
    };
    const qsizetype numberStart = i;
    const int number = digits();
    if (i > numberStart && i < pattern.size() && pattern[i] == QLatin1Char('$') && number > 0) {
        conversion.position = number;
        ++i;
    } else {
        i = numberStart;
    }
    for (; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == QLatin1Char('-'))
            conversion.leftAlign = true;
        else if (c == QLatin1Char('0'))
            conversion.zeroPad = true;
        else if (c == QLatin1Char('+'))
            conversion.plusSign = true;
        else if (c == QLatin1Char(' '))
            conversion.spaceSign = true;
        else if (c != QLatin1Char('#') && c != QLatin1Char('\''))
            break;
    }
    conversion.width = digits();
    if (i < pattern.size() && pattern[i] == QLatin1Char('.')) {
        ++i;
        conversion.precision = digits();
    }
    static const QString lengths = QStringLiteral("hlqLzjt");
    while (i < pattern.size() && lengths.contains(pattern[i]))
        ++i;
    static const QString types = QStringLiteral("@sdiuxXoeEfFgGc");
    if (i >= pattern.size() || !types.contains(pattern[i]))
        return -1;
    conversion.type = pattern[i];
    return i;
}

QString withSign(const Conversion &conversion, bool negative, const QString &magnitude)
{
    const QString sign = negative               ? QStringLiteral("-")
                         : conversion.plusSign  ? QStringLiteral("+")
                         : conversion.spaceSign ? QStringLiteral(" ")
                                                : QString();
    if (conversion.zeroPad && !conversion.leftAlign && conversion.width > 0)
        return sign + magnitude.rightJustified(conversion.width - sign.size(), QLatin1Char('0'));
    return sign + magnitude;
}

// C-locale digits and '.' in the locale's own.
QString localizeDigits(QString text, const QLocale &locale)
{
    const QString zero = locale.zeroDigit();
    const QString point = locale.decimalPoint();
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('.'))
            out += point;
        else if (c.isDigit() && zero != QLatin1String("0"))
            out += locale.toString(c.digitValue());
        else
            out += c;
    }
    return out;
}

QString convert(const Conversion &conversion, const QVariant &argument, const QLocale &locale)
{
    const char type = conversion.type.toLatin1();
    switch (type) {
    case '@':
    case 's': {
        const QString text = argument.toString();
        return conversion.precision >= 0 ? text.left(conversion.precision) : text;
    }
    case 'c':
        return argument.typeId() == QMetaType::QString ? argument.toString().left(1)
                                                       : QString(QChar(argument.toInt()));
    case 'd':
    case 'i': {
        const qlonglong value = argument.toLongLong();
        // Integers print without group separators, whatever the locale.
        const QString digits = locale.toString(value < 0 ? -(qulonglong)value : (qulonglong)value);
        return withSign(conversion, value < 0, digits);
    }
    case 'u':
        return withSign(conversion, false, locale.toString(argument.toULongLong()));
    case 'x':
    case 'X':
    case 'o': {
        const QString text = QString::number(argument.toULongLong(), type == 'o' ? 8 : 16);
        return withSign(conversion, false, type == 'X' ? text.toUpper() : text);
    }
    default: {
        const double value = argument.toDouble();
        // printf's own digits (exact rounding of the binary value, as the C library does),
        // then the locale's decimal separator and digits.
        const char format[] = {'%', '.', '*', type, '\0'};
        char buffer[512];
        const int precision = conversion.precision >= 0 ? std::min(conversion.precision, 100) : 6;
        std::snprintf(buffer, sizeof buffer, format, precision, std::abs(value));
        return withSign(conversion, std::signbit(value) && !std::isnan(value),
                        localizeDigits(QString::fromLatin1(buffer), locale));
    }
    }
}

QString fill(const QString &pattern, const QVariantList &arguments, QLocale locale)
{
    locale.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    QString out;
    out.reserve(pattern.size() + 16);
    qsizetype next = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != QLatin1Char('%') || i + 1 >= pattern.size()) {
            out += pattern[i];
            continue;
        }
        if (pattern[i + 1] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        Conversion conversion;
        const qsizetype end = parseConversion(pattern, i + 1, conversion);
        if (end < 0) {
            // Not a conversion: the text stays as it is.
            out += pattern[i];
            continue;
        }
        const qsizetype index = conversion.position > 0 ? conversion.position - 1 : next++;
        QString text =
            index < arguments.size() ? convert(conversion, arguments.at(index), locale) : QString();
        if (text.size() < conversion.width) {
            text = conversion.leftAlign ? text.leftJustified(conversion.width)
                                        : text.rightJustified(conversion.width);
        }
        out += text;
        i = end;
    }
    return out;
}

} // namespace

QString format(const QString &englishTemplate, const QVariantList &arguments,
               const std::optional<QLocale> &locale)
{
    // Numbers follow the locale given, else the process's current locale (not the language
    // of the tables).
    return fill(string(englishTemplate, locale), arguments, locale.value_or(QLocale()));
}

QString plural(const QString &stem, qint64 count, const std::optional<QLocale> &locale)
{
    const QString key = stem + (count == 1 ? QStringLiteral(".one") : QStringLiteral(".other"));
    return format(key, {QVariant::fromValue(count)}, locale);
}

} // namespace TessaroLocalization
