/*
 * Checks that SceneEnvironment applies stored language and appearance settings to the whole
 * process. applyLanguage sets the default QLocale, and applyAppearance installs the application
 * palette, consulting the desktop's colour preference only for the system choice. Each test first
 * forces a state that none of its expected results match, so a call that changes nothing fails.
 * cleanup restores the system locale after every row, so one row's locale cannot leak into the
 * next.
 */
#include "common/TessaroTheme.h"
#include "platform/DesktopColorScheme.h"
#include "shell/SceneEnvironment.h"

#include <QApplication>
#include <QtTest>

// Registers the optional preference so it can serve as a test data column.
Q_DECLARE_METATYPE(std::optional<DesktopColorScheme::Preference>)

class SceneEnvironmentTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void languageSetsTheLocale_data();
    void languageSetsTheLocale();
    void appearanceSetsThePalette_data();
    void appearanceSetsThePalette();
};

void SceneEnvironmentTest::cleanup()
{
    QLocale::setDefault(QLocale::system());
}

void SceneEnvironmentTest::languageSetsTheLocale_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QLocale>("locale");
    QTest::newRow("simplified Chinese")
        << "simplifiedChinese" << QLocale(QStringLiteral("zh-Hans"));
    QTest::newRow("english") << "english" << QLocale(QStringLiteral("en"));
    QTest::newRow("system") << "system" << QLocale::system();
    // Only exact raw values are recognised. Text with a capital first letter, and empty text, both
    // fall back to the system locale.
    QTest::newRow("capitalised case name") << "SimplifiedChinese" << QLocale::system();
    QTest::newRow("empty") << "" << QLocale::system();
}

void SceneEnvironmentTest::languageSetsTheLocale()
{
    QFETCH(QString, stored);
    QFETCH(QLocale, locale);
    // Start from a locale that is none of the expected ones, so a call that does nothing shows.
    QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
    SceneEnvironment::applyLanguage(stored);
    QCOMPARE(QLocale().name(), locale.name());
    // name() does not carry the script, so the script is compared on its own; without this, the
    // zh-Hans row would not be fully checked.
    QCOMPARE(QLocale().script(), locale.script());
}

void SceneEnvironmentTest::appearanceSetsThePalette_data()
{
    using Preference = DesktopColorScheme::Preference;
    QTest::addColumn<QString>("stored");
    QTest::addColumn<std::optional<Preference>>("desktop");
    QTest::addColumn<int>("scheme");
    // The desktop preference is set to the opposite of the stored choice, which shows that an
    // explicit choice ignores the desktop.
    QTest::newRow("light") << "light" << std::optional(Preference::dark) << int(ColorScheme::light);
    QTest::newRow("dark") << "dark" << std::optional(Preference::light) << int(ColorScheme::dark);
    // Unknown or empty text gives the dark scheme even when the desktop asks for light.
    QTest::newRow("unknown text") << "Light" << std::optional(Preference::light)
                                  << int(ColorScheme::dark);
    QTest::newRow("empty") << "" << std::optional(Preference::light) << int(ColorScheme::dark);
    QTest::newRow("system, desktop asks for dark")
        << "system" << std::optional(Preference::dark) << int(ColorScheme::dark);
    QTest::newRow("system, desktop asks for light")
        << "system" << std::optional(Preference::light) << int(ColorScheme::light);
    // The platform palette here is light, whatever was drawn before.
    QTest::newRow("system, no answer from the desktop")
        << "system" << std::optional<Preference>() << int(ColorScheme::light);
}

void SceneEnvironmentTest::appearanceSetsThePalette()
{
    using Preference = DesktopColorScheme::Preference;
    QFETCH(QString, stored);
    QFETCH(std::optional<Preference>, desktop);
    QFETCH(int, scheme);
    // Replaces the desktop query with a lambda that returns this row's answer. An empty optional
    // stands for no answer from the desktop.
    DesktopColorScheme::ScopedOverride portal([desktop] { return desktop; });
    const QPalette expected = TessaroTheme::palette(ColorScheme(scheme));
    // Start from the other scheme, so a call that does nothing shows.
    QApplication::setPalette(TessaroTheme::palette(
        ColorScheme(scheme) == ColorScheme::dark ? ColorScheme::light : ColorScheme::dark));
    SceneEnvironment::applyAppearance(stored);
    // The Window role is the one colour compared to tell which scheme was installed.
    QCOMPARE(QApplication::palette().color(QPalette::Window), expected.color(QPalette::Window));
    // The tint of every window is the selection accent.
    QCOMPARE(QApplication::palette().color(QPalette::Highlight), TessaroTheme::selectionAccent());
}

// QTEST_MAIN creates a QApplication, which QApplication::setPalette needs.
QTEST_MAIN(SceneEnvironmentTest)
#include "tst_sceneenvironment.moc"
