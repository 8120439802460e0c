/*
 * Tests SystemSymbols, which maps names to SVG files under ":/symbols" and draws them tinted in a
 * requested colour. The table of names and the bundled files must match one for one. Every symbol
 * must render some opaque pixels, and its fully opaque pixels must be exactly the requested
 * colour; unknown names draw nothing. Further cases check the inner mark of a two-part symbol,
 * painting at a device pixel ratio of 2, and icons drawn at screen resolution in the text colour
 * of the light and dark palettes.
 */
#include "common/TessaroTheme.h"
#include "platform/SystemSymbols.h"

#include <QDirIterator>
#include <QPainter>
#include <QSvgRenderer>
#include <QTest>

class TestSystemSymbols : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void tableAndBundledFilesAgree();
    void everySymbolDrawsInItsColour();
    void unknownNameDrawsNothing();
    void innerMarkIsCutOutOrTakesItsOwnColour();
    void paintFollowsTheDevicePixelRatio();
    void sheetSymbolsAreSharpInTheAppearancesColours_data();
    void sheetSymbolsAreSharpInTheAppearancesColours();
};

namespace {

// Only alpha above 200 counts, so faint antialiased edges are not taken as drawn pixels.
int opaquePixels(const QImage &image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 200;
    return count;
}

} // namespace

void TestSystemSymbols::tableAndBundledFilesAgree()
{
    // A file nobody can ask for, or a name without its file, is a slip when adding a symbol.
    QStringList bundled;
    QDirIterator files(QStringLiteral(":/symbols"), {QStringLiteral("*.svg")});
    while (files.hasNext()) {
        files.next();
        // completeBaseName keeps the inner dots, so "checkmark.circle.fill.svg" gives the full
        // symbol name.
        bundled << files.fileInfo().completeBaseName();
    }
    bundled.sort();
    QStringList listed = SystemSymbols::names();
    listed.sort();
    QCOMPARE(listed, bundled);
    QCOMPARE(SystemSymbols::resourcePath(QStringLiteral("star")),
             QStringLiteral(":/symbols/star.svg"));
}

void TestSystemSymbols::everySymbolDrawsInItsColour()
{
    const QColor yellow(255, 204, 0);
    for (const QString &name : SystemSymbols::names()) {
        // Each listed file must parse as SVG before its drawn image is checked.
        QVERIFY2(QSvgRenderer(SystemSymbols::resourcePath(name)).isValid(), qPrintable(name));
        const QImage drawn = SystemSymbols::image(name, QSize(48, 48), yellow);
        QCOMPARE(drawn.size(), QSize(48, 48));
        // More than 20 opaque pixels out of 2304 shows something was drawn, while the corner must
        // stay transparent.
        QVERIFY2(opaquePixels(drawn) > 20, qPrintable(name));
        QCOMPARE(qAlpha(drawn.pixel(0, 0)), 0);
        for (int y = 0; y < 48; ++y) {
            for (int x = 0; x < 48; ++x) {
                const QRgb pixel = drawn.pixel(x, y);
                // Only fully opaque pixels are compared, since antialiased edges mix the colour
                // with partial alpha.
                if (qAlpha(pixel) == 255)
                    QCOMPARE(QColor(pixel), yellow);
            }
        }
    }
}

void TestSystemSymbols::unknownNameDrawsNothing()
{
    // A name that only resembles a listed one is not known.
    QVERIFY(!SystemSymbols::contains(QStringLiteral("star.fil")));
    // A name that climbs out of the symbols folder gets no resource path.
    QVERIFY(
        SystemSymbols::resourcePath(QStringLiteral("../icons/org.brinvale.Brinvale")).isEmpty());
    QVERIFY(SystemSymbols::image(QStringLiteral("nope"), QSize(24, 24), Qt::white).isNull());
    QImage canvas(24, 24, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    SystemSymbols::paint(painter, QStringLiteral("nope"), QRectF(0, 0, 24, 24), Qt::white);
    painter.end();
    QCOMPARE(opaquePixels(canvas), 0);
}

void TestSystemSymbols::innerMarkIsCutOutOrTakesItsOwnColour()
{
    // The centre of the check mark of "checkmark.circle.fill" (view box 24, drawn at 240).
    const QPoint onMark(106, 154);
    // Near the top of the disc and away from the mark, so it takes the disc colour in both
    // renderings.
    const QPoint onDisc(120, 40);
    const QColor green(107, 227, 155);
    const QImage single =
        SystemSymbols::image(QStringLiteral("checkmark.circle.fill"), QSize(240, 240), green);
    QCOMPARE(QColor(single.pixel(onDisc)), green);
    // With one colour the mark is a transparent hole in the disc.
    QCOMPARE(qAlpha(single.pixel(onMark)), 0);

    // paletteImage takes the mark's colour first and the disc's second, so white fills the spot
    // where image leaves alpha zero.
    const QImage palette = SystemSymbols::paletteImage(QStringLiteral("checkmark.circle.fill"),
                                                       QSize(240, 240), Qt::white, green);
    QCOMPARE(QColor(palette.pixel(onDisc)), green);
    QCOMPARE(QColor(palette.pixel(onMark)), QColor(Qt::white));
}

void TestSystemSymbols::paintFollowsTheDevicePixelRatio()
{
    QImage canvas(80, 80, QImage::Format_ARGB32_Premultiplied);
    // At ratio 2 the canvas is 40 by 40 logical pixels, so the rectangle (10, 10, 20, 20) covers
    // device pixels 20 to 60 on each axis.
    canvas.setDevicePixelRatio(2);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    SystemSymbols::paint(painter, QStringLiteral("minus"), QRectF(10, 10, 20, 20), Qt::red);
    painter.end();
    // The bar of "minus" runs through the middle of its box: device pixels 40 down, 24..56 across.
    QCOMPARE(QColor(canvas.pixel(40, 40)), QColor(Qt::red));
    // (40, 24) lies inside the box above the bar, and (70, 40) lies right of the box, which ends
    // at 60; both must stay clear.
    QCOMPARE(qAlpha(canvas.pixel(40, 24)), 0);
    QCOMPARE(qAlpha(canvas.pixel(70, 40)), 0);
}

void TestSystemSymbols::sheetSymbolsAreSharpInTheAppearancesColours_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QColor>("colour");
    // What the storage choice sheet and the export sheet show, in the text colour of
    // each appearance, on an ordinary and a high-density screen.
    const QStringList shown{"folder.badge.gearshape",
                            "internaldrive",
                            "externaldrive",
                            "checkmark.circle.fill",
                            "checkmark.circle",
                            "arrow.triangle.2.circlepath.circle.fill",
                            "exclamationmark.triangle.fill",
                            "square.and.arrow.up",
                            "xmark",
                            "folder",
                            "smartphone",
                            "doc.on.doc",
                            "photo",
                            "star.fill"};
    // Each name gets four rows, light and dark WindowText at ratios 1 and 2, named like "xmark,
    // dark, 2x".
    for (const QString &name : shown)
        for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark})
            for (const qreal ratio : {1.0, 2.0})
                QTest::addRow("%s, %s, %gx", qPrintable(name),
                              scheme == ColorScheme::light ? "light" : "dark", ratio)
                    << name << ratio << TessaroTheme::palette(scheme).color(QPalette::WindowText);
}

void TestSystemSymbols::sheetSymbolsAreSharpInTheAppearancesColours()
{
    QFETCH(QString, name);
    QFETCH(qreal, ratio);
    QFETCH(QColor, colour);
    QVERIFY(SystemSymbols::contains(name));
    // At ratio 2 the 16 by 16 logical icon must be a 32 by 32 pixmap.
    const QSize pixels = QSize(16, 16) * ratio;
    const QPixmap shown = SystemSymbols::icon(name, colour, 16, ratio).pixmap(QSize(16, 16), ratio);
    // Drawn for the screen's pixels, not a smaller drawing scaled up.
    QCOMPARE(shown.size(), pixels);
    QCOMPARE(shown.devicePixelRatio(), ratio);
    const QImage drawn = shown.toImage();
    QImage expected = SystemSymbols::image(name, pixels, colour);
    expected.setDevicePixelRatio(ratio);
    // Equality with a direct render at the full pixel size rules out a smaller drawing scaled up.
    // The format is converted first because the pixmap's image may use another format.
    QCOMPARE(drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied), expected);
    // The bound scales with the pixel count: at least 6 opaque pixels at ratio 1 and 24 at ratio
    // 2.
    QVERIFY(opaquePixels(drawn) >= 6 * ratio * ratio);
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (qAlpha(drawn.pixel(x, y)) == 255)
                QCOMPARE(QColor(drawn.pixel(x, y)), colour);
}

// QTEST_MAIN rather than the guiless variant, since QPixmap and QIcon need a GUI application.
QTEST_MAIN(TestSystemSymbols)
#include "tst_systemsymbols.moc"
