/*
 * Draws named symbols from SVG resources at a requested pixel size and colour. A name must be in
 * the fixed table. renderer() parses its SVG once. mask() renders it fitted and centred on a
 * transparent image. tinted() recolours black coverage to one colour and white coverage to
 * another. cachedTinted() keeps the results by name, size and both colours. Every public drawing
 * call goes through that cache, and the painter-based calls size the image by the painter's device
 * pixel ratio. No lock guards any of the static caches.
 */
#include "platform/SystemSymbols.h"

#include <QCache>
#include <QHash>
#include <QPaintDevice>
#include <QPainter>
#include <QSvgRenderer>

#include <algorithm>
#include <memory>

namespace {

// The table: one line per symbol, its file is resources/symbols/<name>.svg.
const QStringList symbolTable = {
    QStringLiteral("arrow.clockwise"),
    QStringLiteral("arrow.down.right.and.arrow.up.left"),
    QStringLiteral("arrow.triangle.2.circlepath.circle.fill"),
    QStringLiteral("arrow.up.forward.square"),
    QStringLiteral("arrow.up.left.and.arrow.down.right"),
    QStringLiteral("arrow.uturn.backward"),
    QStringLiteral("camera.aperture"),
    QStringLiteral("camera.viewfinder"),
    QStringLiteral("chart.bar.xaxis"),
    QStringLiteral("checkmark.circle"),
    QStringLiteral("checkmark.circle.fill"),
    QStringLiteral("chevron.right"),
    QStringLiteral("circle.lefthalf.filled"),
    QStringLiteral("doc"),
    QStringLiteral("doc.on.doc"),
    QStringLiteral("doc.text.magnifyingglass"),
    QStringLiteral("exclamationmark.shield"),
    QStringLiteral("exclamationmark.triangle"),
    QStringLiteral("exclamationmark.triangle.fill"),
    QStringLiteral("externaldrive"),
    QStringLiteral("eye"),
    QStringLiteral("flag.checkered.circle.fill"),
    QStringLiteral("folder"),
    QStringLiteral("folder.badge.gearshape"),
    QStringLiteral("folder.fill"),
    QStringLiteral("folder.fill.badge.plus"),
    QStringLiteral("hand.raised.fill"),
    QStringLiteral("info.circle"),
    QStringLiteral("internaldrive"),
    QStringLiteral("magnifyingglass"),
    QStringLiteral("magnifyingglass.circle.fill"),
    QStringLiteral("minus"),
    QStringLiteral("moon.fill"),
    QStringLiteral("photo"),
    QStringLiteral("photo.on.rectangle"),
    QStringLiteral("plus"),
    QStringLiteral("sidebar.right"),
    QStringLiteral("smartphone"),
    QStringLiteral("sparkles"),
    QStringLiteral("square.and.arrow.up"),
    QStringLiteral("star"),
    QStringLiteral("star.fill"),
    QStringLiteral("sun.max.fill"),
    QStringLiteral("trash"),
    QStringLiteral("waveform.path.ecg.rectangle"),
    QStringLiteral("xmark"),
    QStringLiteral("xmark.circle"),
};

// Parsed once per symbol; the views draw on the main thread only.
QSvgRenderer *renderer(const QString &name)
{
    // Entries are only ever inserted, never removed, so the raw pointer handed out stays valid for
    // the life of the process.
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    auto found = renderers.constFind(name);
    if (found != renderers.constEnd())
        return found->get();
    // Unknown names and SVGs that fail to parse are not stored, so each later call tries them
    // again.
    if (!SystemSymbols::contains(name))
        return nullptr;
    auto svg = std::make_shared<QSvgRenderer>(SystemSymbols::resourcePath(name));
    if (!svg->isValid())
        return nullptr;
    renderers.insert(name, svg);
    return svg.get();
}

// The black-and-white drawing of the symbol, fitted and centred.
QImage mask(const QString &name, QSize pixelSize)
{
    QSvgRenderer *svg = renderer(name);
    if (!svg || pixelSize.isEmpty())
        return {};
    QImage image(pixelSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSizeF box = svg->viewBoxF().size();
    // A missing view box falls back to 24 by 24 so that the scaling below has a non-empty source.
    if (box.isEmpty())
        box = QSizeF(24, 24);
    // A 24 by 24 view box in a 40 by 30 image fits as 30 by 30. The target then starts 5 pixels
    // from the left and 0 from the top.
    const QSizeF fitted = box.scaled(QSizeF(pixelSize), Qt::KeepAspectRatio);
    const QRectF target(QPointF((pixelSize.width() - fitted.width()) / 2,
                                (pixelSize.height() - fitted.height()) / 2),
                        fitted);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg->render(&painter, target);
    return image;
}

// Black coverage takes `base`, white coverage `inner` (transparent to cut the
// mark out); premultiplied sums keep the anti-aliased edges.
QImage tinted(QImage image, const QColor &inner, const QColor &base)
{
    if (image.isNull())
        return image;
    // Both colours are premultiplied, so scaling each channel by coverage and adding gives a
    // premultiplied result.
    const QRgb innerPixel = qPremultiply(inner.rgba());
    const QRgb basePixel = qPremultiply(base.rgba());
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int alpha = qAlpha(line[x]);
            if (alpha == 0)
                continue;
            // White coverage is the brightest channel, capped by alpha. An opaque white pixel
            // (255, 255, 255, 255) gives white 255 and black 0, so it takes `inner` entirely. An
            // edge pixel of black at alpha 128 gives white 0 and black 128, so it takes `base` at
            // 128/255.
            const int white =
                std::min(alpha, qMax(qRed(line[x]), qMax(qGreen(line[x]), qBlue(line[x]))));
            const int black = alpha - white;
            const auto mix = [&](int (*channel)(QRgb)) {
                // Adding 127 before dividing rounds to the nearest value instead of truncating.
                return (channel(innerPixel) * white + channel(basePixel) * black + 127) / 255;
            };
            line[x] = qRgba(mix(qRed), mix(qGreen), mix(qBlue), mix(qAlpha));
        }
    }
    return image;
}

// The tinted drawings made so far: a view repaints the same few symbols at the
// same sizes on every update (each cell of the filmstrip, the controls), and
// rendering the SVG again each time costs more than the rest of the paint.
// Kept within a few megabytes; the views draw on the main thread only.
QImage cachedTinted(const QString &name, QSize pixelSize, const QColor &inner, const QColor &base)
{
    // Costs are counted in bytes, giving about 4 MiB in all. QCache drops the least recently used
    // images once that is exceeded.
    static QCache<QString, QImage> drawn(4 * 1024 * 1024);
    // The key holds every input. Colours go in as hexadecimal ARGB, so the same colour at
    // different alphas gets separate entries.
    const QString key = name + u'|' + QString::number(pixelSize.width()) + u'x' +
                        QString::number(pixelSize.height()) + u'|' +
                        QString::number(inner.rgba(), 16) + u'|' + QString::number(base.rgba(), 16);
    if (const QImage *found = drawn.object(key))
        return *found;
    QImage image = tinted(mask(name, pixelSize), inner, base);
    // A null image still costs 1, so a failed symbol is cached too. An image costing more than the
    // whole cache is not kept by QCache and is drawn afresh on every call.
    drawn.insert(key, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes()));
    return image;
}

QSize pixelSizeFor(const QPainter &painter, const QRectF &bounds, qreal &ratio)
{
    // Without a device the ratio is 1. Bounds of 16 by 16 on a device of ratio 2 give 32 by 32
    // pixels.
    ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    return (bounds.size() * ratio).toSize();
}

} // namespace

namespace SystemSymbols {

const QStringList &names()
{
    return symbolTable;
}

bool contains(const QString &name)
{
    return symbolTable.contains(name);
}

QString resourcePath(const QString &name)
{
    // Names not in the table give an empty path.
    return contains(name) ? QStringLiteral(":/symbols/") + name + QStringLiteral(".svg")
                          : QString();
}

QImage image(const QString &name, QSize pixelSize, const QColor &colour)
{
    // A transparent inner colour cuts the white parts out, leaving only the black coverage, in
    // `colour`.
    return cachedTinted(name, pixelSize, Qt::transparent, colour);
}

QImage paletteImage(const QString &name, QSize pixelSize, const QColor &inner, const QColor &base)
{
    return cachedTinted(name, pixelSize, inner, base);
}

QPixmap pixmap(const QString &name, int logicalSize, const QColor &colour, qreal devicePixelRatio)
{
    // Logical size 16 at ratio 1.5 renders 24 by 24 pixels. The ratio set below makes the pixmap
    // report 16 again.
    QPixmap result = QPixmap::fromImage(
        image(name, QSizeF(logicalSize * devicePixelRatio, logicalSize * devicePixelRatio).toSize(),
              colour));
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

void paint(QPainter &painter, const QString &name, const QRectF &bounds, const QColor &colour)
{
    qreal ratio = 1;
    QImage drawn = image(name, pixelSizeFor(painter, bounds, ratio), colour);
    // With the ratio set, drawImage places the image at the logical size of `bounds` rather than
    // at its pixel size.
    drawn.setDevicePixelRatio(ratio);
    painter.drawImage(bounds.topLeft(), drawn);
}

void paintPalette(QPainter &painter, const QString &name, const QRectF &bounds, const QColor &inner,
                  const QColor &base)
{
    qreal ratio = 1;
    QImage drawn = paletteImage(name, pixelSizeFor(painter, bounds, ratio), inner, base);
    drawn.setDevicePixelRatio(ratio);
    painter.drawImage(bounds.topLeft(), drawn);
}

QIcon icon(const QString &name, const QColor &colour, int logicalSize, qreal devicePixelRatio,
           double disabledOpacity)
{
    QIcon result;
    const QSize size =
        QSizeF(logicalSize * devicePixelRatio, logicalSize * devicePixelRatio).toSize();
    QColor faded = colour;
    // The alpha is scaled: an opaque colour with disabledOpacity 0.4 gives alpha 0.4.
    faded.setAlphaF(colour.alphaF() * disabledOpacity);
    for (const auto &[mode, tint] :
         {std::pair{QIcon::Normal, colour}, std::pair{QIcon::Disabled, faded}}) {
        // The two tints differ, so each mode is a separate cache entry at the same size.
        QImage drawn = image(name, size, tint);
        drawn.setDevicePixelRatio(devicePixelRatio);
        result.addPixmap(QPixmap::fromImage(drawn), mode);
    }
    return result;
}

} // namespace SystemSymbols
