/*
 * Checks that ElidedTextCache draws a line of text pixel for pixel as QPainter::drawText does
 * after QFontMetrics::elidedText, on a first draw that lays the text out and on a repeated draw
 * from the same cache. It also checks that changing any one of text, font size, weight, elide
 * width, elide mode, pen colour or layout direction changes the cached output. Each Scene
 * describes one line. drawn prepares a painter on a white image from the scene, and drawnByQt and
 * drawnFromCache differ only in the callback they pass, so any pixel difference comes from the
 * cache alone.
 */
#include "review/ElidedTextCache.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTest>

namespace {

// One line of text to draw and how.
struct Scene
{
    QString text = QStringLiteral("IMG_20240612_184233.JPG");
    qreal pointSize = 10;
    bool bold = false;
    QRectF rect{10, 10, 92, 15};
    Qt::Alignment alignment = Qt::AlignHCenter | Qt::AlignVCenter;
    // A negative width means no eliding. drawnByQt then draws the text whole, and the cache is
    // expected to draw exactly the same.
    int elideWidth = 92;
    Qt::TextElideMode mode = Qt::ElideRight;
    QColor colour = Qt::black;
    Qt::LayoutDirection direction = Qt::LeftToRight;
};

// `scene` drawn on white by `draw`, with the painter set up as the views set theirs.
template <typename Draw> QImage drawn(const Scene &scene, Draw draw)
{
    // 240 by 44 holds every scene's rectangle. The widest ends at 4 + 232 = 236 and the lowest at
    // 2 + 36 = 38. Filling white first keeps untouched pixels equal in both images, so QImage
    // comparison only sees the text.
    QImage image(240, 44, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Font, pen and direction are set on the painter rather than passed in. The cache receives
    // only the painter, so it must read all three from there, just as drawText does.
    QFont font = painter.font();
    font.setPointSizeF(scene.pointSize);
    font.setBold(scene.bold);
    painter.setFont(font);
    painter.setPen(scene.colour);
    painter.setLayoutDirection(scene.direction);
    draw(painter);
    return image;
}

// What QPainter::drawText draws for the scene.
QImage drawnByQt(const Scene &scene)
{
    return drawn(scene, [&scene](QPainter &painter) {
        // The font metrics come from the painter's font after size and weight are applied, so the
        // elided string matches what the cache measures.
        const QString shown =
            scene.elideWidth < 0
                ? scene.text
                : QFontMetrics(painter.font()).elidedText(scene.text, scene.mode, scene.elideWidth);
        painter.drawText(scene.rect, int(scene.alignment), shown);
    });
}

QImage drawnFromCache(ElidedTextCache &cache, const Scene &scene)
{
    return drawn(scene, [&](QPainter &painter) {
        // Only the painter, rectangle, alignment, text, width and mode reach the cache. A change
        // of font, pen or direction must therefore be picked up from the painter for the second
        // test to pass.
        cache.draw(painter, scene.rect, scene.alignment, scene.text, scene.elideWidth, scene.mode);
    });
}

} // namespace

// Registers Scene with the meta-type system so it can serve as a QTest data column.
Q_DECLARE_METATYPE(Scene)

class TestElidedTextCache : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void drawsWhatDrawTextDraws_data();
    void drawsWhatDrawTextDraws();
    void aChangeOfAnyPartOfTheKeyShows_data();
    void aChangeOfAnyPartOfTheKeyShows();
};

void TestElidedTextCache::drawsWhatDrawTextDraws_data()
{
    QTest::addColumn<Scene>("scene");
    const Scene caption;
    QTest::newRow("caption that fits") << caption;
    Scene elided = caption;
    elided.text = QStringLiteral("A_very_long_file_name_from_the_second_camera_body.CR3");
    QTest::newRow("caption cut with an ellipsis") << elided;
    Scene middle = elided;
    middle.mode = Qt::ElideMiddle;
    QTest::newRow("caption cut in the middle") << middle;
    Scene whole = elided;
    whole.elideWidth = -1;
    whole.rect = QRectF(4, 4, 232, 30);
    QTest::newRow("whole text, no cut") << whole;
    Scene stars = caption;
    stars.text = QString(3, QChar(0x2605));
    stars.alignment = Qt::AlignHCenter | Qt::AlignBottom;
    stars.elideWidth = -1;
    stars.rect = QRectF(10, 2, 92, 36);
    QTest::newRow("stars at the bottom") << stars;
    Scene offPixel = caption;
    // Fractional edges check that the cache positions text within a non-integer rectangle as
    // drawText does.
    offPixel.rect = QRectF(10.5, 9.25, 91.5, 15.5);
    QTest::newRow("rectangle off the pixel grid") << offPixel;
    Scene low = caption;
    // An 8-pixel-high rectangle is lower than the line, so whatever drawText does with the
    // overflowing part, the cache has to match it.
    low.rect = QRectF(10, 10, 92, 8);
    QTest::newRow("rectangle lower than the line: clipped") << low;
    Scene left = elided;
    left.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    left.pointSize = 12.5;
    left.bold = true;
    QTest::newRow("left aligned, bold, larger") << left;
    Scene right = caption;
    right.alignment = Qt::AlignRight | Qt::AlignTop;
    right.rect = QRectF(10, 10, 200, 20);
    right.elideWidth = 200;
    QTest::newRow("right aligned") << right;
    Scene rightToLeft = elided;
    rightToLeft.direction = Qt::RightToLeft;
    rightToLeft.alignment = Qt::AlignLeft | Qt::AlignVCenter;
    QTest::newRow("right to left: leading edge on the right") << rightToLeft;
    Scene empty = caption;
    // With no text both sides should leave the image plain white.
    empty.text.clear();
    QTest::newRow("empty") << empty;
    Scene spaced = caption;
    // A leading space, a tab, a newline and a trailing space: the cache must give them the same
    // layout drawText gives them.
    spaced.text = QStringLiteral(" two\tlines\nhere ");
    QTest::newRow("breaks and spaces: drawn as Qt draws them") << spaced;
}

void TestElidedTextCache::drawsWhatDrawTextDraws()
{
    QFETCH(Scene, scene);
    const QImage expected = drawnByQt(scene);
    // A fresh cache per data row, so no entry from another scene can satisfy this one.
    ElidedTextCache cache;
    // Laid out on the first draw, from memory on the second: both as Qt draws it.
    QCOMPARE(drawnFromCache(cache, scene), expected);
    QCOMPARE(drawnFromCache(cache, scene), expected);
}

void TestElidedTextCache::aChangeOfAnyPartOfTheKeyShows_data()
{
    QTest::addColumn<Scene>("before");
    QTest::addColumn<Scene>("after");
    Scene before;
    before.text = QStringLiteral("DSC_0001_with_a_long_tail.NEF");
    Scene text = before;
    text.text = QStringLiteral("DSC_0002_with_a_long_tail.NEF");
    QTest::newRow("text") << before << text;
    Scene font = before;
    font.pointSize = 13;
    QTest::newRow("font size") << before << font;
    Scene weight = before;
    weight.bold = true;
    QTest::newRow("font weight") << before << weight;
    Scene width = before;
    width.elideWidth = 50;
    QTest::newRow("width") << before << width;
    Scene mode = before;
    mode.mode = Qt::ElideMiddle;
    QTest::newRow("where the cut is") << before << mode;
    Scene appearance = before;
    // A pale pen far from the default black, so an entry still drawn in the old pen would differ
    // visibly.
    appearance.colour = QColor(235, 235, 245);
    QTest::newRow("appearance (the pen)") << before << appearance;
    Scene language = before;
    language.direction = Qt::RightToLeft;
    QTest::newRow("language (its direction)") << before << language;
}

void TestElidedTextCache::aChangeOfAnyPartOfTheKeyShows()
{
    QFETCH(Scene, before);
    QFETCH(Scene, after);
    ElidedTextCache cache;
    // The first draw is checked against Qt too, so the cache holds a correct entry for before when
    // after is drawn.
    const QImage first = drawnFromCache(cache, before);
    QCOMPARE(first, drawnByQt(before));
    const QImage second = drawnFromCache(cache, after);
    // Requiring a visible difference rules out a row whose change happens to draw identical
    // pixels, which would let a stale entry pass the next comparison.
    QVERIFY(second != first);
    QCOMPARE(second, drawnByQt(after));
}

QTEST_MAIN(TestElidedTextCache)
#include "tst_elidedtextcache.moc"
