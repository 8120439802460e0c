/*
 * Checks that the theme's colours and the style's indicators meet contrast ratios. luminance
 * applies the sRGB relative-luminance formula, and contrast turns two luminances into a ratio from
 * 1 to 21. The first test pairs every foreground of a scheme with every background from
 * backgrounds, one data row per pair, and checks 4.5:1 for text and 3:1 for control parts. The
 * second test draws each check-box and radio indicator into an image filled with the window colour
 * and counts the pixels that stand out at 3:1.
 */
#include "common/TessaroStyle.h"
#include "common/TessaroTheme.h"

#include <QApplication>
#include <QPainter>
#include <QStyleOptionButton>
#include <QtTest>

#include <cmath>

namespace {

double luminance(const QColor &colour)
{
    const auto channel = [](double value) {
        // Turns a gamma-encoded channel from 0 to 1 into linear light. Values up to 0.04045 use
        // the straight-line part of the curve.
        return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    // Converted to RGB first, so colours held in other models give correct channels.
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
           0.0722 * channel(rgb.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double first = luminance(a);
    const double second = luminance(b);
    // The brighter colour always goes on top, so argument order does not matter. Black on white
    // gives (1 + 0.05) / (0 + 0.05) = 21.
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

// The backgrounds a text or control of the scheme is drawn on.
QList<QPair<QString, QColor>> backgrounds(ColorScheme scheme)
{
    const QPalette palette = TessaroTheme::palette(scheme);
    return {{QStringLiteral("window"), palette.color(QPalette::Window)},
            {QStringLiteral("base"), palette.color(QPalette::Base)},
            {QStringLiteral("alternate base"), palette.color(QPalette::AlternateBase)},
            {QStringLiteral("button"), palette.color(QPalette::Button)},
            {QStringLiteral("chrome"), TessaroTheme::chromeBackground(scheme)},
            {QStringLiteral("panel"), TessaroTheme::panelBackground(scheme)},
            {QStringLiteral("raised"), TessaroTheme::raisedBackground(scheme)}};
}

} // namespace

class TestTessaroTheme : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void textsAndControlPartsReadOnEveryBackground_data();
    void textsAndControlPartsReadOnEveryBackground();
    void checkBoxesAndRadioButtonsStandOut_data();
    void checkBoxesAndRadioButtonsStandOut();
};

void TestTessaroTheme::textsAndControlPartsReadOnEveryBackground_data()
{
    QTest::addColumn<QColor>("foreground");
    QTest::addColumn<QColor>("background");
    QTest::addColumn<double>("least");
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const QString name =
            scheme == ColorScheme::dark ? QStringLiteral("dark") : QStringLiteral("light");
        const QPalette palette = TessaroTheme::palette(scheme);
        const QList<std::tuple<QString, QColor, double>> foregrounds = {
            {QStringLiteral("text"), palette.color(QPalette::WindowText), 4.5},
            {QStringLiteral("secondary text"), palette.color(QPalette::PlaceholderText), 4.5},
            {QStringLiteral("control outline"), TessaroTheme::controlOutline(scheme), 3.0},
            {QStringLiteral("chosen control"), palette.color(QPalette::Highlight), 3.0}};
        for (const auto &[what, foreground, least] : foregrounds) {
            for (const auto &[where, background] : backgrounds(scheme))
                QTest::addRow("%s: %s on %s", qPrintable(name), qPrintable(what), qPrintable(where))
                    << foreground << background << least;
        }
        // The mark drawn on a chosen control is checked only against the highlight it sits on, not
        // against every background.
        QTest::addRow("%s: mark on the chosen control", qPrintable(name))
            << palette.color(QPalette::HighlightedText) << palette.color(QPalette::Highlight)
            << 3.0;
    }
}

void TestTessaroTheme::textsAndControlPartsReadOnEveryBackground()
{
    QFETCH(QColor, foreground);
    QFETCH(QColor, background);
    QFETCH(double, least);
    QVERIFY2(contrast(foreground, background) >= least,
             qPrintable(QString::number(contrast(foreground, background), 'f', 2)));
}

void TestTessaroTheme::checkBoxesAndRadioButtonsStandOut_data()
{
    QTest::addColumn<int>("scheme");
    QTest::addColumn<bool>("radio");
    QTest::addColumn<bool>("chosen");
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const char *name = scheme == ColorScheme::dark ? "dark" : "light";
        for (const bool radio : {false, true}) {
            for (const bool chosen : {false, true})
                QTest::addRow("%s %s %s", name, radio ? "radio button" : "check box",
                              chosen ? "chosen" : "not chosen")
                    << int(scheme) << radio << chosen;
        }
    }
}

// Drawn on a sheet's background: a control that is not chosen shows its whole
// outline at 3:1, a chosen one fills most of its box at 3:1.
void TestTessaroTheme::checkBoxesAndRadioButtonsStandOut()
{
    QFETCH(int, scheme);
    QFETCH(bool, radio);
    QFETCH(bool, chosen);
    TessaroStyle style;
    const QPalette palette = TessaroTheme::palette(ColorScheme(scheme));
    const QColor background = palette.color(QPalette::Window);
    const int size =
        style.pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth);
    // A 4-pixel margin of background surrounds the indicator's rectangle on every side.
    QImage image(size + 8, size + 8, QImage::Format_ARGB32);
    image.fill(background);
    QStyleOptionButton option;
    option.rect = QRect(4, 4, size, size);
    option.palette = palette;
    option.state = QStyle::State_Enabled | (chosen ? QStyle::State_On : QStyle::State_Off);
    {
        QPainter painter(&image);
        style.drawPrimitive(radio ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox,
                            &option, &painter);
    }
    int standingOut = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            standingOut += contrast(image.pixelColor(x, y), background) >= 3.0;
    }
    const double area = radio ? M_PI * size * size / 4 : double(size) * size;
    const double perimeter = radio ? M_PI * size : 4.0 * size;
    // For a 16-pixel check box, an unchosen one needs 0.6 × 64 = 38.4, so at least 39 outline
    // pixels. A chosen one needs 0.5 × 256 = 128 filled pixels.
    const double least = chosen ? 0.5 * area : 0.6 * perimeter;
    QVERIFY2(standingOut >= least,
             qPrintable(QStringLiteral("%1 of at least %2").arg(standingOut).arg(least)));
}

// QTEST_MAIN supplies main(), and the .moc include adds the meta-object code for this file's
// Q_OBJECT class.
QTEST_MAIN(TestTessaroTheme)
#include "tst_tessarotheme.moc"
