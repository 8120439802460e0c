/*
 * Checks what widgets show: it compares a shown pixmap with the application's own symbol drawn
 * again, lists the widgets that show pictures, and swaps the application palette for the length of
 * a scope. isSymbol renders the symbol at the shown pixmap's size and tries the few opacities near
 * the one the shown pixels suggest. widgetsWithPictures walks a widget tree, and ScopedAppearance
 * puts back the palette it replaced.
 */
#include "support/SymbolChecks.h"

#include "common/TessaroTheme.h"
#include "platform/SystemSymbols.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>

namespace SymbolChecks {

namespace {

// The highest alpha over every pixel; 0 for an empty or wholly transparent image.
int highestAlpha(const QImage &image)
{
    int alpha = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            alpha = std::max(alpha, qAlpha(image.pixel(x, y)));
    return alpha;
}

} // namespace

bool isSymbol(const QPixmap &pixmap, const QString &name, const QColor &colour, const QColor &inner)
{
    if (pixmap.isNull())
        return false;
    // Both sides use one format, so the comparison below sees equal pixels as equal.
    const QImage shown = pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Draws the symbol at the shown size and pixel ratio, in `colour` at `alpha`, as a palette
    // symbol when `inner` is valid.
    const auto drawn = [&](int alpha) {
        QColor base = colour;
        base.setAlpha(alpha);
        const QImage image = inner.isValid()
                                 ? SystemSymbols::paletteImage(name, shown.size(), inner, base)
                                 : SystemSymbols::image(name, shown.size(), base);
        QImage same = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        same.setDevicePixelRatio(shown.devicePixelRatio());
        return same;
    };
    // The opacity the view drew the symbol at: the most opaque pixel shown against
    // the most opaque pixel of the symbol drawn opaque, give or take rounding.
    const int opaque = highestAlpha(drawn(255));
    // A symbol that draws nothing can match nothing; this check also keeps the division below from
    // dividing by zero.
    if (opaque == 0)
        return false;
    // Scales the shown peak by the symbol's own peak, with rounding: a shown peak of 100 against
    // an opaque peak of 200 gives 128, so alphas 126 to 130 are drawn and compared, never outside
    // 1 to 255.
    const int estimate = (highestAlpha(shown) * 255 + opaque / 2) / opaque;
    for (int alpha = std::max(1, estimate - 2); alpha <= std::min(255, estimate + 2); ++alpha)
        if (shown == drawn(alpha))
            return true;
    return false;
}

QStringList widgetsWithPictures(const QWidget *root)
{
    QStringList names;
    // A widget without an object name is named by its class, e.g. "QLabel without a name".
    const auto nameOf = [](const QObject *widget) {
        return widget->objectName().isEmpty()
                   ? QString::fromLatin1(widget->metaObject()->className()) +
                         QStringLiteral(" without a name")
                   : widget->objectName();
    };
    for (const QLabel *label : root->findChildren<QLabel *>())
        if (!label->pixmap().isNull())
            names << nameOf(label);
    for (const QAbstractButton *button : root->findChildren<QAbstractButton *>())
        if (!button->icon().isNull())
            names << nameOf(button);
    // Sorted, so the result does not depend on the order of the widget tree.
    names.sort();
    return names;
}

ColorScheme other(ColorScheme scheme)
{
    return scheme == ColorScheme::light ? ColorScheme::dark : ColorScheme::light;
}

// The palette in use is kept so it can be put back when this ends.
ScopedAppearance::ScopedAppearance(ColorScheme scheme) : m_previous(QApplication::palette())
{
    QApplication::setPalette(TessaroTheme::palette(scheme));
    // Open windows take a new palette from the event loop.
    QCoreApplication::processEvents();
}

ScopedAppearance::~ScopedAppearance()
{
    QApplication::setPalette(m_previous);
    QCoreApplication::processEvents();
}

} // namespace SymbolChecks
