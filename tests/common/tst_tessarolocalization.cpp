/*
 * Tests text lookup, placeholder formatting, plural choice, language and appearance choice, and
 * theme colours. The translation tables are read straight from their XML sources: readTable
 * collects source-to-translation pairs, and conversions reduces a template to its placeholders so
 * texts in different languages can be compared. initTestCase points SettingsStore at a settings
 * file in a temporary directory for the whole run. init clears that file before each test, so a
 * language written by setLanguage never carries into the next test. System language preferences
 * and the desktop's colour-scheme answer are replaced per test through scoped overrides that end
 * with the test's scope.
 */
#include "common/TessaroAppearance.h"
#include "common/TessaroLanguage.h"
#include "common/TessaroLocalization.h"
#include "common/TessaroTheme.h"
#include "platform/DesktopColorScheme.h"
#include "platform/PreferredLanguages.h"
#include "platform/SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>
#include <QtConcurrent>

#include <atomic>
#include <limits>
#include <memory>

namespace {

// source -> translation of one Linguist table.
QMap<QString, QString> readTable(const QString &path)
{
    // The last <source> text seen becomes the key for the next <translation>. A repeated source
    // keeps the later translation, because QMap::insert replaces it. A file that cannot be opened
    // gives an empty map.
    QMap<QString, QString> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    QXmlStreamReader xml(&file);
    QString source;
    // A start element other than source or translation, such as a context or message, is skipped
    // by the continue below. The next readNextStartElement then steps into it, which reaches the
    // source and translation nested inside.
    while (xml.readNextStartElement() || !xml.atEnd()) {
        if (xml.isStartElement() && xml.name() == QLatin1String("source"))
            source = xml.readElementText();
        else if (xml.isStartElement() && xml.name() == QLatin1String("translation"))
            entries.insert(source, xml.readElementText());
        else if (xml.isStartElement())
            continue;
        // A malformed file stops the scan, and the entries read up to that point are returned.
        if (xml.hasError())
            break;
        // After readElementText the reader sits on the end element, so this moves past it before
        // the loop condition looks for the next start element.
        xml.readNext();
    }
    return entries;
}

// The conversions of a template by argument position: "%@ of %2$lld" -> {1:"@", 2:"d"}.
QMap<int, QString> conversions(const QString &text)
{
    // Capture 1 is an optional "N$" argument number and capture 2 is the conversion letter. Flags,
    // width, precision and the length modifier are matched but not kept, so %d, %ld and %lld all
    // compare equal.
    static const QRegularExpression conversionPattern(QStringLiteral(
        "%(?:(\\d+)\\$)?[-+ 0#']*\\d*(?:\\.\\d+)?(?:hh|h|ll|l|q|z)?([@sdiufFeEgGxXc%])"));
    QMap<int, QString> found;
    int next = 1;
    for (auto it = conversionPattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        QString type = match.captured(2);
        // "%%" prints a percent sign and consumes no argument, so it takes no position.
        if (type == QLatin1String("%"))
            continue;
        // %i and %d print the same thing, so a translation may use either.
        if (type == QLatin1String("i"))
            type = QStringLiteral("d");
        // Unnumbered conversions take 1, 2, 3… in order. A numbered one uses its own number and
        // does not advance the counter. For example, "%d%% %i" gives {1:"d", 2:"d"}.
        const int position = match.captured(1).isEmpty() ? next++ : match.captured(1).toInt();
        found.insert(position, type);
    }
    return found;
}

QString translationsFolder()
{
    // The tests-directory macro is joined to the literal at compile time, so the tables are found
    // relative to the source tree rather than the working directory.
    return QStringLiteral(BRINVALE_TESTS_DIR "/../resources/translations");
}

} // namespace

// Qt Test runs the private slots in declaration order. initTestCase runs once, init runs before
// every test, and each *_data slot supplies the rows for the slot of the same name without that
// suffix.
class TestTessaroLocalization : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();

    void everyEnglishKeyHasAChineseEntry();
    void aTextHasOneTranslationPerLanguage();
    void copyingHasOneChineseWord();
    void compiledTablesMatchTheirSources();
    void languageChoice_data();
    void languageChoice();
    void languageSettingActsAtTheNextLookup();
    void lookupsRunOnAnyThread();
    void preferredLocalization_data();
    void preferredLocalization();
    void missingChineseEntryShowsEnglish();
    void format_data();
    void format();
    void formatLooksTheTemplateUp();
    void qtTextsFollowTheLanguage_data();
    void qtTextsFollowTheLanguage();
    void plural_data();
    void plural();
    void languageCases();
    void appearanceCases();
    void followSystemAppearance_data();
    void followSystemAppearance();
    void themeColours();
    void palettesFollowTheScheme();

private:
    // Holds the settings file for the run and is deleted together with the test object.
    QTemporaryDir m_home;
    // Created only after m_home is known to be valid. The unique_ptr keeps the override in force
    // until the test object is destroyed.
    std::unique_ptr<SettingsStore::ScopedOverride> m_settings;

    // A null string removes the key, which the tests call an absent setting. Any other string,
    // including unknown values such as "klingon", is stored unchanged, so the lookup has to cope
    // with it.
    void setLanguage(const QString &raw)
    {
        if (raw.isNull())
            SettingsStore::open()->remove("appLanguage");
        else
            SettingsStore::open()->setValue("appLanguage", raw);
    }
};

void TestTessaroLocalization::initTestCase()
{
    QVERIFY(m_home.isValid());
    m_settings = std::make_unique<SettingsStore::ScopedOverride>(m_home.filePath("settings.ini"));
}

void TestTessaroLocalization::init()
{
    // Each test and each data row starts with no appLanguage key.
    SettingsStore::open()->clear();
}

// Each English table must have a Chinese twin with the same prefix. Every key must have non-empty
// text in both languages, and the Chinese placeholders must match the English ones by position and
// type.
void TestTessaroLocalization::everyEnglishKeyHasAChineseEntry()
{
    const QDir folder(translationsFolder());
    const QStringList englishTables = folder.entryList({"*_en.ts"}, QDir::Files);
    // Guards against a wrong folder, where an empty listing would otherwise pass the loop
    // trivially.
    QVERIFY(englishTables.contains("l10n_en.ts"));
    for (const QString &englishName : englishTables) {
        QString chineseName = englishName;
        // For example, "l10n_en.ts" becomes "l10n_zh_Hans.ts".
        chineseName.replace(QRegularExpression("_en\\.ts$"), "_zh_Hans.ts");
        QVERIFY2(folder.exists(chineseName), qPrintable(chineseName + " is missing"));
        const QMap<QString, QString> english = readTable(folder.filePath(englishName));
        const QMap<QString, QString> chinese = readTable(folder.filePath(chineseName));
        QVERIFY2(!english.isEmpty(), qPrintable(englishName));
        for (auto it = english.cbegin(); it != english.cend(); ++it) {
            const QString where = chineseName + ": " + it.key();
            QVERIFY2(!it.value().isEmpty(), qPrintable(englishName + ": " + it.key()));
            // trimmed() makes a whitespace-only translation count as missing.
            QVERIFY2(!chinese.value(it.key()).trimmed().isEmpty(), qPrintable(where));
            // A translation that drops or changes a placeholder would print the wrong value.
            QVERIFY2(conversions(chinese.value(it.key())) == conversions(it.value()),
                     qPrintable(where));
            // Keys are usually the English text itself, so the English value must keep the key's
            // placeholders. Plural keys ending in .one or .other are names such as
            // "photo.ready.count.one" and carry no placeholders of their own.
            QVERIFY2(conversions(it.value()) == conversions(it.key()) ||
                         it.key().endsWith(".one") || it.key().endsWith(".other"),
                     qPrintable(englishName + ": " + it.key()));
        }
    }
}

void TestTessaroLocalization::aTextHasOneTranslationPerLanguage()
{
    // Tables of several topics may hold the same text; the lookup takes the first table that
    // has it, so two different translations would show one or the other by chance.
    const QDir folder(translationsFolder());
    // Each language is checked on its own, so seen starts empty for each suffix.
    for (const QString &suffix : {QStringLiteral("_en.ts"), QStringLiteral("_zh_Hans.ts")}) {
        QMap<QString, QPair<QString, QString>> seen; // text -> (table, translation)
        for (const QString &name : folder.entryList({"*" + suffix}, QDir::Files)) {
            const QMap<QString, QString> table = readTable(folder.filePath(name));
            for (auto it = table.cbegin(); it != table.cend(); ++it) {
                const auto earlier = seen.constFind(it.key());
                if (earlier != seen.cend()) {
                    QVERIFY2(
                        earlier->second == it.value(),
                        qPrintable(it.key() + " differs in " + earlier->first + " and " + name));
                }
                // When the texts agree, overwriting makes no difference. The entry only records
                // the table where the text was last seen, for the failure message.
                seen.insert(it.key(), {name, it.value()});
            }
        }
    }
}

// Copying reads 复制 wherever it is offered or reported (the word of the desktop's
// own Copy), never 拷贝 beside it.
void TestTessaroLocalization::copyingHasOneChineseWord()
{
    const QDir folder(translationsFolder());
    static const QRegularExpression copying(QStringLiteral("\\bcop(y|ied|ying)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    int checked = 0;
    for (const QString &englishName : folder.entryList({"*_en.ts"}, QDir::Files)) {
        QString chineseName = englishName;
        chineseName.replace(QRegularExpression("_en\\.ts$"), "_zh_Hans.ts");
        const QMap<QString, QString> english = readTable(folder.filePath(englishName));
        const QMap<QString, QString> chinese = readTable(folder.filePath(chineseName));
        // Every Chinese entry is checked, not only the ones about copying.
        for (auto it = chinese.cbegin(); it != chinese.cend(); ++it)
            QVERIFY2(!it.value().contains(QStringLiteral("拷贝")),
                     qPrintable(chineseName + ": " + it.key()));
        for (auto it = english.cbegin(); it != english.cend(); ++it) {
            // Only entries whose English text speaks of copying must contain 复制.
            if (!copying.match(it.value()).hasMatch())
                continue;
            ++checked;
            QVERIFY2(chinese.value(it.key()).contains(QStringLiteral("复制")),
                     qPrintable(chineseName + ": " + it.key()));
        }
    }
    // Makes sure the scan found enough texts about copying; otherwise a broken pattern or folder
    // would pass with nothing checked.
    QVERIFY(checked > 10);
}

void TestTessaroLocalization::compiledTablesMatchTheirSources()
{
    // Exactly these two languages, in this order.
    QCOMPARE(TessaroLocalization::availableLanguages(), (QStringList{"en", "zh-Hans"}));
    const QDir folder(translationsFolder());
    for (const QString &name : folder.entryList({"*_zh_Hans.ts"}, QDir::Files)) {
        const QMap<QString, QString> chinese = readTable(folder.filePath(name));
        // Every Chinese source entry must come back from the lookup unchanged. A table used by the
        // lookup that lags behind its .ts source fails here.
        for (auto it = chinese.cbegin(); it != chinese.cend(); ++it)
            QCOMPARE(TessaroLocalization::string(it.key(), QLocale("zh-Hans")), it.value());
    }
}

void TestTessaroLocalization::languageChoice_data()
{
    // Each row gives the text shown for "Dark". The rows establish this precedence: a given
    // locale, then a known setting, then the first supported system language, then English.
    QTest::addColumn<QString>("setting"); // null: absent
    QTest::addColumn<QStringList>("system");
    QTest::addColumn<QString>("locale"); // empty: none given
    QTest::addColumn<QString>("expected");

    const QStringList chineseSystem{"zh-Hans-CN", "en-US"};
    const QStringList englishSystem{"en-US", "zh-Hans-CN"};
    QTest::newRow("english beats a Chinese system") << "english" << chineseSystem << ""
                                                    << "Dark";
    QTest::newRow("simplifiedChinese beats an English system")
        << "simplifiedChinese" << englishSystem << ""
        << "深色";
    QTest::newRow("absent follows the system") << QString() << chineseSystem << ""
                                               << "深色";
    QTest::newRow("system follows the system") << "system" << englishSystem << ""
                                               << "Dark";
    // An unrecognised stored value is treated like "system".
    QTest::newRow("no raw value follows the system") << "klingon" << QStringList{"zh-CN"} << ""
                                                     << "深色";
    // zh-TW is not Simplified Chinese and fr-FR has no table, so the third preference, zh-Hans,
    // wins.
    QTest::newRow("traditional Chinese is skipped")
        << QString() << QStringList{"fr-FR", "zh-TW", "zh-Hans"} << ""
        << "深色";
    QTest::newRow("regional English") << QString() << QStringList{"en-GB"} << ""
                                      << "Dark";
    QTest::newRow("nothing matches") << QString() << QStringList{"fr-FR", "de"} << ""
                                     << "Dark";
    QTest::newRow("no preferences at all") << QString() << QStringList{} << ""
                                           << "Dark";
    QTest::newRow("a given locale beats the setting") << "english" << englishSystem << "zh-Hans"
                                                      << "深色";
    // A given locale with no tables falls back to English, not to the stored setting.
    QTest::newRow("a given locale without tables")
        << "simplifiedChinese" << chineseSystem << "fr_FR"
        << "Dark";
}

void TestTessaroLocalization::languageChoice()
{
    QFETCH(QString, setting);
    QFETCH(QStringList, system);
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    setLanguage(setting);
    PreferredLanguages::ScopedOverride languages(system);
    // An empty locale column means no locale is passed at all.
    const std::optional<QLocale> given =
        locale.isEmpty() ? std::nullopt : std::optional<QLocale>(QLocale(locale));
    QCOMPARE(TessaroLocalization::string("Dark", given), expected);
}

// The setting is read at each lookup, so a change shows up without any reload call.
void TestTessaroLocalization::languageSettingActsAtTheNextLookup()
{
    PreferredLanguages::ScopedOverride languages({"en-US"});
    setLanguage("simplifiedChinese");
    QCOMPARE(TessaroLocalization::string("End of Review"), QStringLiteral("审阅结束"));
    setLanguage("english");
    QCOMPARE(TessaroLocalization::string("End of Review"), QStringLiteral("End of Review"));
}

void TestTessaroLocalization::lookupsRunOnAnyThread()
{
    // The helper's output is decoded off the main thread while the user may switch languages.
    PreferredLanguages::ScopedOverride languages({"en-US"});
    // Atomic because the reader lambdas share both variables by reference with this thread.
    std::atomic<bool> stop = false;
    std::atomic<int> wrong = 0;
    QList<QFuture<void>> readers;
    for (int i = 0; i < 4; ++i) {
        readers.append(QtConcurrent::run([&] {
            while (!stop) {
                const QString text = TessaroLocalization::plural("photo.ready.count", 2);
                // Either language's complete text is acceptable. A mixed, empty or key-only result
                // counts as wrong.
                if (text != QLatin1String("2 photos ready") &&
                    text != QStringLiteral("2 张照片已就绪"))
                    ++wrong;
            }
        }));
    }
    // Each switch writes the settings file, long enough for many lookups in between.
    for (int i = 0; i < 20; ++i)
        setLanguage(i % 2 ? "english" : "simplifiedChinese");
    // The readers are stopped and then awaited before returning, because they refer to stop and
    // wrong on this stack frame.
    stop = true;
    for (QFuture<void> &reader : readers)
        reader.waitForFinished();
    QCOMPARE(wrong.load(), 0);
}

void TestTessaroLocalization::preferredLocalization_data()
{
    // A localization named "Base" is never returned. When nothing matches, the result is "en".
    QTest::addColumn<QStringList>("localizations");
    QTest::addColumn<QStringList>("preferences");
    QTest::addColumn<QString>("expected");
    QTest::newRow("first preference wins")
        << QStringList{"en", "zh-Hans"} << QStringList{"zh-CN", "en"} << "zh-Hans";
    QTest::newRow("Base is never chosen")
        << QStringList{"Base", "zh-Hans"} << QStringList{"Base", "fr"} << "en";
    QTest::newRow("Base alone") << QStringList{"Base"} << QStringList{"en"} << "en";
    QTest::newRow("exact tag") << QStringList{"en", "zh-Hans"} << QStringList{"zh-Hans"}
                               << "zh-Hans";
    QTest::newRow("language only")
        << QStringList{"en", "zh-Hans"} << QStringList{"zh"} << "zh-Hans";
    QTest::newRow("empty answer gives en") << QStringList{"de"} << QStringList{"fr"} << "en";
}

void TestTessaroLocalization::preferredLocalization()
{
    QFETCH(QStringList, localizations);
    QFETCH(QStringList, preferences);
    QFETCH(QString, expected);
    QCOMPARE(TessaroLocalization::preferredLocalization(localizations, preferences), expected);
}

void TestTessaroLocalization::missingChineseEntryShowsEnglish()
{
    // Lookups that find nothing return the text as given, and plural falls back to the key with
    // ".other" appended for a count of 3, so the missing key is visible on screen.
    setLanguage("simplifiedChinese");
    QCOMPARE(TessaroLocalization::string("Text that no table holds"),
             QStringLiteral("Text that no table holds"));
    QCOMPARE(TessaroLocalization::plural("nothing.count", 3),
             QStringLiteral("nothing.count.other"));
}

void TestTessaroLocalization::format_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QVariantList>("arguments");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");

    // The one qint64 whose magnitude does not fit in qint64, so printing it cannot go through
    // negation.
    const qint64 minimum = std::numeric_limits<qint64>::min();
    QTest::newRow("texts") << "%@ and %@" << QVariantList{"RAW", "HEIC"} << "en_US"
                           << "RAW and HEIC";
    QTest::newRow("positional") << "%2$@ / %1$@" << QVariantList{"a", "b"} << "en_US"
                                << "b / a";
    QTest::newRow("positional repeated")
        << "%1$@-%1$@ %2$lld" << QVariantList{"x", qint64(4)} << "en_US"
        << "x-x 4";
    // Integers are printed without group separators even where the locale has them.
    QTest::newRow("integers are not grouped")
        << "%lld photos" << QVariantList{qint64(1234567)} << "en_US"
        << "1234567 photos";
    QTest::newRow("integer lengths") << "%d %ld %lld" << QVariantList{1, 2, qint64(3)} << "en_US"
                                     << "1 2 3";
    QTest::newRow("negative") << "%d" << QVariantList{-5} << "en_US"
                              << "-5";
    QTest::newRow("smallest 64-bit") << "%lld" << QVariantList{minimum} << "en_US"
                                     << "-9223372036854775808";
    QTest::newRow("default precision") << "%f" << QVariantList{1.5} << "en_US"
                                       << "1.500000";
    // 2.25 must print as 2.2, not 2.3.
    QTest::newRow("precision") << "%.1f x" << QVariantList{2.25} << "en_US"
                               << "2.2 x";
    // Reals use the locale's decimal separator, here a comma, but still no grouping.
    QTest::newRow("decimal comma") << "%.1f" << QVariantList{2.5} << "de_DE"
                                   << "2,5";
    QTest::newRow("no grouping in reals") << "%.0f" << QVariantList{12345.0} << "en_US"
                                          << "12345";
    QTest::newRow("percent sign") << "%d%%" << QVariantList{42} << "en_US"
                                  << "42%";
    // The sign comes first and counts toward the width of 5: "-" followed by "0042".
    QTest::newRow("zero padding") << "%05d" << QVariantList{-42} << "en_US"
                                  << "-0042";
    QTest::newRow("left aligned") << "[%-4d]" << QVariantList{7} << "en_US"
                                  << "[7   ]";
    // A conversion with no argument left prints nothing.
    QTest::newRow("missing argument") << "%@ and %@" << QVariantList{"a"} << "en_US"
                                      << "a and ";
    // A "%" that starts no valid conversion, such as "%!" or a trailing "%", stays as literal
    // text.
    QTest::newRow("no conversion") << "50%! done %" << QVariantList{} << "en_US"
                                   << "50%! done %";
    // Arguments are converted across types: a number may fill %@, and a numeric string may fill
    // %lld.
    QTest::newRow("number as text") << "%@" << QVariantList{1234} << "en_US"
                                    << "1234";
    QTest::newRow("text as number") << "%lld" << QVariantList{"12"} << "en_US"
                                    << "12";
}

void TestTessaroLocalization::format()
{
    QFETCH(QString, pattern);
    QFETCH(QVariantList, arguments);
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    QCOMPARE(TessaroLocalization::format(pattern, arguments, QLocale(locale)), expected);
}

void TestTessaroLocalization::formatLooksTheTemplateUp()
{
    // Unlike format() with an explicit locale, this overload first looks the template up in the
    // language in force.
    setLanguage("simplifiedChinese");
    // The template is translated, the numbers are formatted in the process's locale.
    QCOMPARE(TessaroLocalization::format("photo.ready.count.other", {qint64(1200)}),
             QStringLiteral("1200 张照片已就绪"));
    // A group's name follows the Chinese text without a space of its own.
    QCOMPARE(TessaroLocalization::format(
                 "The photo you were viewing is now in %@. Choose where to continue reviewing.",
                 {QStringLiteral("分组 2")}),
             QStringLiteral("你正在查看的照片现在位于分组 2。请选择从哪里继续挑选。"));
}

void TestTessaroLocalization::qtTextsFollowTheLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<bool>("withQtTranslations");
    QTest::addColumn<bool>("translated");
    QTest::newRow("Chinese") << "simplifiedChinese" << true << true;
    QTest::newRow("English") << "english" << true << false;
    QTest::newRow("Chinese without Qt's translations") << "simplifiedChinese" << false << false;
}

// The folder dialog's own labels and the standard buttons come from Qt's translations, loaded
// for the language of our texts; each load replaces the one before.
void TestTessaroLocalization::qtTextsFollowTheLanguage()
{
    QFETCH(QString, language);
    QFETCH(bool, withQtTranslations);
    QFETCH(bool, translated);
    const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // The Chinese row needs the installed Qt tables. Without them, the test is skipped rather than
    // failed.
    if (withQtTranslations && !QFile::exists(qtFolder + QStringLiteral("/qtbase_zh_CN.qm")))
        QSKIP("Qt's translations (qt6-translations-l10n) are not installed");
    // A folder with no Qt tables. Loading from it stands for failure and unloads whatever was in
    // force.
    QTemporaryDir empty;
    // Whatever an earlier load left in force is replaced.
    setLanguage("simplifiedChinese");
    // Chinese is put in force first, so the English and no-tables rows prove that the earlier load
    // is removed.
    TessaroLocalization::loadQtTranslations(qtFolder);
    setLanguage(language);
    // The return value is true only when a table for the language in force was loaded. English
    // loads none, and an empty folder has none.
    QCOMPARE(TessaroLocalization::loadQtTranslations(withQtTranslations ? qtFolder : empty.path()),
             translated);
    const QList<QPair<const char *, const char *>> texts = {
        {"QFileDialog", "Look in:"},
        {"QFileDialog", "Directory:"},
        {"QPlatformTheme", "Cancel"},
        // The kind column of the folder dialog's list, which Qt's tables lack.
        {"QAbstractFileIconProvider", "Folder"},
        {"QAbstractFileIconProvider", "%1 File"}};
    // The CJK Unified Ideographs block, so any Han character shows the text was translated.
    static const QRegularExpression chinese(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
    for (const auto &[context, english] : texts) {
        const QString shown = QCoreApplication::translate(context, english);
        QCOMPARE(shown.contains(chinese), translated);
        // An untranslated text must be exactly the English source, not some other fallback.
        if (!translated)
            QCOMPARE(shown, QString::fromLatin1(english));
    }
    // Leaves no Qt translation in force for the tests that follow.
    TessaroLocalization::loadQtTranslations(empty.path());
}

void TestTessaroLocalization::plural_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<qint64>("count");
    QTest::addColumn<QString>("expected");
    // In English only a count of exactly 1 takes the singular. 0 and -1 take the plural.
    QTest::newRow("one") << "english" << qint64(1) << "1 photo ready";
    QTest::newRow("zero") << "english" << qint64(0) << "0 photos ready";
    QTest::newRow("two") << "english" << qint64(2) << "2 photos ready";
    QTest::newRow("minus one") << "english" << qint64(-1) << "-1 photos ready";
    // Beyond 32 bits, so counts must not be narrowed to int.
    QTest::newRow("large") << "english" << qint64(5000000000) << "5000000000 photos ready";
    // Chinese has a single form, so 1 uses the same wording as other counts.
    QTest::newRow("Chinese one") << "simplifiedChinese" << qint64(1) << "1 张照片已就绪";
}

void TestTessaroLocalization::plural()
{
    QFETCH(QString, language);
    QFETCH(qint64, count);
    QFETCH(QString, expected);
    setLanguage(language);
    QCOMPARE(TessaroLocalization::plural("photo.ready.count", count), expected);
}

void TestTessaroLocalization::languageCases()
{
    // all() holds three cases in the order system, english, simplifiedChinese, which the loop
    // pairs with raw.
    QCOMPARE(TessaroLanguages::all().size(), 3);
    const QStringList raw{"system", "english", "simplifiedChinese"};
    for (int i = 0; i < raw.size(); ++i) {
        QCOMPARE(TessaroLanguages::rawValue(TessaroLanguages::all().at(i)), raw.at(i));
        QCOMPARE(TessaroLanguages::fromRawValue(raw.at(i)), TessaroLanguages::all().at(i));
    }
    // Raw values are case-sensitive, so "English" is unknown.
    QCOMPARE(TessaroLanguages::fromRawValue("English"), std::nullopt);
    QCOMPARE(TessaroLanguages::locale(TessaroLanguage::english).language(), QLocale::English);
    const QLocale chinese = TessaroLanguages::locale(TessaroLanguage::simplifiedChinese);
    QCOMPARE(chinese.language(), QLocale::Chinese);
    QCOMPARE(chinese.script(), QLocale::SimplifiedHanScript);
    // system maps to whatever QLocale::system() is at the time of the call.
    QCOMPARE(TessaroLanguages::locale(TessaroLanguage::system), QLocale::system());

    // Each language is named in itself, so that whoever chose one by mistake finds
    // the way back; "Follow System" is read in the language in force.
    for (const char *inForce : {"english", "simplifiedChinese"}) {
        setLanguage(inForce);
        QCOMPARE(TessaroLanguages::displayName(TessaroLanguage::english),
                 QStringLiteral("English"));
        QCOMPARE(TessaroLanguages::displayName(TessaroLanguage::simplifiedChinese),
                 QStringLiteral("简体中文"));
    }
    setLanguage("english");
    QCOMPARE(TessaroLanguages::displayName(TessaroLanguage::system),
             QStringLiteral("Follow System"));
    setLanguage("simplifiedChinese");
    QCOMPARE(TessaroLanguages::displayName(TessaroLanguage::system), QStringLiteral("跟随系统"));
    // The appearance's "Follow System" shares the same Chinese wording.
    QCOMPARE(TessaroAppearances::displayName(TessaroAppearance::system),
             QStringLiteral("跟随系统"));
}

void TestTessaroLocalization::appearanceCases()
{
    const QStringList raw{"system", "dark", "light"};
    QCOMPARE(TessaroAppearances::all().size(), raw.size());
    for (int i = 0; i < raw.size(); ++i)
        QCOMPARE(TessaroAppearances::fromStoredValue(raw.at(i)), TessaroAppearances::all().at(i));
    // fromRawValue is strict, while fromStoredValue also accepts "Dark" and a null string, mapping
    // both to dark.
    QCOMPARE(TessaroAppearances::fromRawValue("Dark"), std::nullopt);
    QCOMPARE(TessaroAppearances::fromStoredValue("Dark"), TessaroAppearance::dark);
    QCOMPARE(TessaroAppearances::fromStoredValue(QString()), TessaroAppearance::dark);
    QCOMPARE(TessaroAppearances::colorScheme(TessaroAppearance::dark), ColorScheme::dark);
    QCOMPARE(TessaroAppearances::colorScheme(TessaroAppearance::light), ColorScheme::light);
}

void TestTessaroLocalization::followSystemAppearance_data()
{
    using Preference = DesktopColorScheme::Preference;
    QTest::addColumn<std::optional<Preference>>("portal");
    QTest::addColumn<bool>("darkPalette");
    QTest::addColumn<ColorScheme>("expected");
    // A dark or light desktop answer wins over the palette. With noPreference or no answer at all,
    // the application palette's darkness decides.
    QTest::newRow("portal dark") << std::optional(Preference::dark) << false << ColorScheme::dark;
    QTest::newRow("portal light") << std::optional(Preference::light) << true << ColorScheme::light;
    QTest::newRow("no preference, dark palette")
        << std::optional(Preference::noPreference) << true << ColorScheme::dark;
    QTest::newRow("no portal, light palette")
        << std::optional<Preference>() << false << ColorScheme::light;
    QTest::newRow("no portal, dark palette")
        << std::optional<Preference>() << true << ColorScheme::dark;
}

void TestTessaroLocalization::followSystemAppearance()
{
    QFETCH(std::optional<DesktopColorScheme::Preference>, portal);
    QFETCH(bool, darkPalette);
    QFETCH(ColorScheme, expected);
    // The override returns this row's answer in place of asking the desktop.
    DesktopColorScheme::ScopedOverride desktop([portal] { return portal; });
    const QPalette previous = QGuiApplication::palette();
    QGuiApplication::setPalette(
        TessaroTheme::palette(darkPalette ? ColorScheme::dark : ColorScheme::light));
    const ColorScheme scheme = TessaroAppearances::colorScheme(TessaroAppearance::system);
    // Restored before QCOMPARE, because a failing QCOMPARE returns at once and would leave the
    // test palette in force.
    QGuiApplication::setPalette(previous);
    QCOMPARE(scheme, expected);
}

void TestTessaroLocalization::themeColours()
{
    const auto rgb = [](const QColor &color) {
        return QList<double>{color.redF(), color.greenF(), color.blueF(), color.alphaF()};
    };
    // Takes red, green and blue only, appends an alpha of 1.0, and allows each channel to differ
    // by at most 0.0005.
    const auto near = [&rgb](const QColor &color, QList<double> expected) {
        expected.append(1.0);
        const QList<double> actual = rgb(color);
        for (int i = 0; i < 4; ++i) {
            if (std::abs(actual.at(i) - expected.at(i)) > 0.0005)
                return false;
        }
        // Stored as RGB (plain or extended), not converted from another model.
        return color == color.toRgb() || color == color.toExtendedRgb();
    };
    QVERIFY(near(TessaroTheme::panelBackground(ColorScheme::dark), {0.133, 0.137, 0.149}));
    QVERIFY(near(TessaroTheme::panelBackground(ColorScheme::light), {0.941, 0.941, 0.949}));
    QVERIFY(near(TessaroTheme::chromeBackground(ColorScheme::dark), {0.110, 0.114, 0.122}));
    QVERIFY(near(TessaroTheme::chromeBackground(ColorScheme::light), {0.956, 0.956, 0.961}));
    QVERIFY(near(TessaroTheme::raisedBackground(ColorScheme::dark), {0.169, 0.173, 0.184}));
    QVERIFY(near(TessaroTheme::raisedBackground(ColorScheme::light), {1.0, 1.0, 1.0}));
    // These colours are the same in both schemes and are compared exactly.
    QCOMPARE(TessaroTheme::canvasBackground(), QColor(8, 9, 10));
    QCOMPARE(TessaroTheme::photoMatBackground(), QColor(20, 21, 24));
    QCOMPARE(TessaroTheme::selectionAccent(), QColor(62, 123, 219));
    QCOMPARE(TessaroTheme::pickAccent(), QColor(107, 227, 155));
    QCOMPARE(TessaroTheme::warningAccent(), QColor(242, 184, 75));
}

void TestTessaroLocalization::palettesFollowTheScheme()
{
    const QPalette dark = TessaroTheme::palette(ColorScheme::dark);
    const QPalette light = TessaroTheme::palette(ColorScheme::light);
    QCOMPARE(dark.color(QPalette::Window), TessaroTheme::chromeBackground(ColorScheme::dark));
    QCOMPARE(light.color(QPalette::Window), TessaroTheme::chromeBackground(ColorScheme::light));
    // Dark text is lighter than its base and light text is darker, so each scheme reads the right
    // way round.
    QVERIFY(dark.color(QPalette::Text).lightness() > dark.color(QPalette::Base).lightness());
    QVERIFY(light.color(QPalette::Text).lightness() < light.color(QPalette::Base).lightness());
    QCOMPARE(dark.color(QPalette::Highlight), TessaroTheme::selectionAccent());
}

// QTEST_MAIN supplies main(). The .moc include provides the meta-object code for the Q_OBJECT
// class declared in this .cpp.
QTEST_MAIN(TestTessaroLocalization)
#include "tst_tessarolocalization.moc"
