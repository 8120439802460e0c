/*
 * Reduces an image to 64 bytes, the mean grey level of each cell of an 8 by 8 grid in row order,
 * under a version string that names this layout.
 */
#include "helper/LuminanceGridEmbedder.h"

QByteArray LuminanceGridEmbedder::version() const
{
    return QByteArrayLiteral("luma-grid-8x8/1");
}

QByteArray LuminanceGridEmbedder::describe(const QImage &source) const
{
    constexpr int cells = 8;
    // A null image still gives a full record of 64 zero bytes, never an empty one.
    QByteArray grid(cells * cells, '\0');
    if (source.isNull())
        return grid;
    const QImage image = source.convertToFormat(QImage::Format_RGB32);
    for (int cy = 0; cy < cells; ++cy) {
        const int y0 = cy * image.height() / cells;
        // Cell bounds come from integer division, and each cell takes at least one row. With a
        // height of 5, cells 0 and 1 both cover row 0 and none is left empty.
        const int y1 = std::max(y0 + 1, (cy + 1) * image.height() / cells);
        for (int cx = 0; cx < cells; ++cx) {
            const int x0 = cx * image.width() / cells;
            const int x1 = std::max(x0 + 1, (cx + 1) * image.width() / cells);
            quint64 sum = 0;
            for (int y = y0; y < y1; ++y) {
                const auto *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
                for (int x = x0; x < x1; ++x)
                    sum += quint64(qGray(row[x]));
            }
            // A mean of qGray values stays within 0-255, so it fits one byte.
            grid[cy * cells + cx] = char(sum / quint64((y1 - y0) * (x1 - x0)));
        }
    }
    return grid;
}
