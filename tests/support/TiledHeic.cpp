/*
 * Builds a grid HEIC by hand around tiles that libheif encodes one at a time. Each tile is written
 * as a complete single-image file, and encodeTile lifts its decoder configuration, colour box and
 * bitstream out of it by walking the box tree with childBoxes and childPayload. tiledHeicOf then
 * writes its own ftyp, meta and mdat boxes. These hold one hidden item per tile, a grid item
 * derived from the tiles, shared properties, and item locations that point into a single media
 * box. The byte helpers write big-endian fields and box headers whose size counts the eight header
 * bytes.
 */
#include "TiledHeic.h"

#include <QList>
#include <QtEndian>

#include <libheif/heif.h>

#include <cstring>
#include <optional>

namespace {

// Two bytes, most significant first, which is how every multi-byte field of the box format is
// written.
QByteArray be16(quint16 value)
{
    char bytes[2];
    qToBigEndian(value, bytes);
    return QByteArray(bytes, 2);
}

QByteArray be32(quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    return QByteArray(bytes, 4);
}

// A plain box is a 32-bit size that includes this eight-byte header, then the four-character type,
// then the payload; `type` must have at least four characters. A 4-byte payload gives a size field
// of 12.
QByteArray box(const char *type, const QByteArray &payload)
{
    return be32(quint32(8 + payload.size())) + QByteArray(type, 4) + payload;
}

// A full box adds one 32-bit word after the header, with the version in its top byte and the
// 24-bit flags below it; version 2 with flags 1 gives 0x02000001.
QByteArray fullBox(const char *type, quint8 version, quint32 flags, const QByteArray &payload)
{
    return box(type, be32((quint32(version) << 24) | flags) + payload);
}

// The whole box (header included) of each child of type `type` in
// bytes[begin, end).
QList<QByteArray> childBoxes(const QByteArray &bytes, qsizetype begin, qsizetype end,
                             const char *type)
{
    QList<QByteArray> found;
    // Each step reads the child's size at `at` and skips that far; a size under 8, or one running
    // past `end`, ends the scan with what was found so far.
    for (qsizetype at = begin; at + 8 <= end;) {
        const qsizetype size = qFromBigEndian<quint32>(bytes.constData() + at);
        if (size < 8 || at + size > end)
            break;
        if (std::memcmp(bytes.constData() + at + 4, type, 4) == 0)
            found.append(bytes.mid(at, size));
        at += size;
    }
    return found;
}

// The first child box of that type, without its header (and without the
// version and flags of a full box when `full`).
std::optional<QByteArray> childPayload(const QByteArray &bytes, const char *type, bool full)
{
    const QList<QByteArray> boxes = childBoxes(bytes, 0, bytes.size(), type);
    if (boxes.isEmpty())
        return std::nullopt;
    // Skips the 8-byte header, or 12 bytes for a full box, whose version and flags word is dropped
    // as well.
    return boxes.first().mid(full ? 12 : 8);
}

// What a single-image HEIC written by libheif holds for its image: the
// decoder configuration box, the colour box if any, and the bitstream.
struct EncodedTile
{
    QByteArray hvcC;
    QByteArray colr;
    QByteArray data;
};

std::optional<EncodedTile> encodeTile(const QImage &tile, int quality)
{
    // RGB888 holds three bytes per pixel, and the copy below relies on that when it moves width ×
    // 3 bytes of each scan line into the plane, whose own stride may be larger.
    const QImage rgb = tile.convertToFormat(QImage::Format_RGB888);
    heif_context *context = heif_context_alloc();
    heif_encoder *encoder = nullptr;
    heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder);
    heif_encoder_set_lossy_quality(encoder, quality);
    // Phones encode in hardware; the slowest software presets only cost time here.
    heif_encoder_set_parameter_string(encoder, "preset", "ultrafast");
    heif_image *image = nullptr;
    heif_image_create(rgb.width(), rgb.height(), heif_colorspace_RGB, heif_chroma_interleaved_RGB,
                      &image);
    heif_image_add_plane(image, heif_channel_interleaved, rgb.width(), rgb.height(), 8);
    int stride = 0;
    uint8_t *plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
    for (int y = 0; y < rgb.height(); ++y)
        std::memcpy(plane + y * stride, rgb.constScanLine(y), size_t(rgb.width()) * 3);
    heif_context_encode_image(context, image, encoder, nullptr, nullptr);
    QByteArray file;
    // The writer callback appends every chunk to `file`, so afterwards `file` holds the whole
    // single-image HEIC.
    heif_writer writer{1, [](heif_context *, const void *data, size_t size, void *userdata) {
                           static_cast<QByteArray *>(userdata)->append(
                               static_cast<const char *>(data), qsizetype(size));
                           return heif_error{heif_error_Ok, heif_suberror_Unspecified, "ok"};
                       }};
    heif_context_write(context, &writer, &file);
    // The image, encoder and context are released once the bytes are out; only `file` is used
    // after this.
    heif_image_release(image);
    heif_encoder_release(encoder);
    heif_context_free(context);

    // One image and nothing else: the media data is its bitstream.
    const auto meta = childPayload(file, "meta", true);
    const auto data = childPayload(file, "mdat", false);
    if (!meta || !data)
        return std::nullopt;
    // The properties sit in meta, then iprp, then ipco. The hvcC and colr boxes are kept whole,
    // header included, so they can go into the new file's ipco as they are.
    const auto iprp = childPayload(*meta, "iprp", false);
    const auto ipco = iprp ? childPayload(*iprp, "ipco", false) : std::nullopt;
    if (!ipco)
        return std::nullopt;
    const QList<QByteArray> hvcC = childBoxes(*ipco, 0, ipco->size(), "hvcC");
    const QList<QByteArray> colr = childBoxes(*ipco, 0, ipco->size(), "colr");
    // A tile cannot be decoded without a decoder configuration, so the tile is given up; a missing
    // colour box only leaves `colr` empty.
    if (hvcC.isEmpty())
        return std::nullopt;
    return EncodedTile{hvcC.first(), colr.isEmpty() ? QByteArray() : colr.first(), *data};
}

} // namespace

QByteArray tiledHeicOf(const QImage &image, int tileSize, int quality)
{
    if (!heif_have_encoder_for_format(heif_compression_HEVC) || image.isNull())
        return {};
    // Rounded up so that partial tiles cover the edges: a 1000 × 700 picture with 512-pixel tiles
    // gives 2 columns and 2 rows, four tiles in all, encoded row by row.
    const int columns = (image.width() + tileSize - 1) / tileSize;
    const int rows = (image.height() + tileSize - 1) / tileSize;
    QList<EncodedTile> tiles;
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < columns; ++column) {
            // Beyond the picture the last tiles hold black, which the grid crops.
            auto tile = encodeTile(
                image.copy(column * tileSize, row * tileSize, tileSize, tileSize), quality);
            // One failed tile gives up the whole file, rather than leaving a grid with a hole.
            if (!tile)
                return {};
            tiles.append(std::move(*tile));
        }
    }

    // Properties: each distinct decoder configuration, the tile size, the
    // picture size, the colour of the tiles. Indexes count from 1.
    QList<QByteArray> properties;
    QList<int> configurationOf;
    for (const EncodedTile &tile : tiles) {
        // Tiles whose hvcC boxes are byte-identical share one property, and configurationOf keeps
        // each tile's 1-based index into the list; if all four tiles match, the list starts with
        // that one configuration at index 1.
        qsizetype index = properties.indexOf(tile.hvcC);
        if (index < 0) {
            properties.append(tile.hvcC);
            index = properties.size() - 1;
        }
        configurationOf.append(int(index + 1));
    }
    properties.append(fullBox("ispe", 0, 0, be32(quint32(tileSize)) + be32(quint32(tileSize))));
    // The size is read after the append, so it is the new property's 1-based index: with one
    // configuration, the tile extent is 2, the picture extent is 3 and the colour, when present,
    // is 4.
    const int tileExtent = int(properties.size());
    properties.append(
        fullBox("ispe", 0, 0, be32(quint32(image.width())) + be32(quint32(image.height()))));
    const int pictureExtent = int(properties.size());
    int colour = 0;
    // Only the first tile's colour box is used, and it serves the whole picture.
    if (!tiles.first().colr.isEmpty()) {
        properties.append(tiles.first().colr);
        colour = int(properties.size());
    }

    constexpr quint16 gridID = 1;
    const int tileCount = int(tiles.size());
    // Item 1 is the grid and tile i is item i + 2, so the four tiles of the example are items 2 to
    // 5.
    auto tileID = [](int index) {
        return quint16(index + 2);
    };
    constexpr quint8 essential = 0x80;

    // The item count comes first, then one version-2 entry per item: item ID, protection index 0,
    // the item type and an empty zero-terminated name. The tiles carry flag 1, so only the grid is
    // presented as an image.
    QByteArray infos = be16(quint16(1 + tileCount));
    infos += fullBox("infe", 2, 0, be16(gridID) + be16(0) + QByteArray("grid") + QByteArray(1, 0));
    for (int i = 0; i < tileCount; ++i)
        infos += fullBox("infe", 2, 1 /* hidden */,
                         be16(tileID(i)) + be16(0) + QByteArray("hvc1") + QByteArray(1, 0));

    // The dimg reference runs from the grid to its tileCount tiles, in the row-major order in
    // which the grid lays them out.
    QByteArray derived = be16(gridID) + be16(quint16(tileCount));
    for (int i = 0; i < tileCount; ++i)
        derived += be16(tileID(i));

    // The associations are an entry count, then for each item its ID, its number of associations,
    // and one byte per association. Each byte holds a 1-based property index, with the top bit set
    // where a decoder must understand the property. The grid takes the picture size and the
    // colour; each tile takes its configuration and the tile size.
    QByteArray associations = be32(quint32(1 + tileCount));
    associations += be16(gridID);
    if (colour) {
        associations += char(2);
        associations += char(pictureExtent);
        associations += char(colour);
    } else {
        associations += char(1);
        associations += char(pictureExtent);
    }
    for (int i = 0; i < tileCount; ++i) {
        associations += be16(tileID(i));
        associations += char(2);
        associations += char(essential | configurationOf[i]);
        associations += char(tileExtent);
    }
    QByteArray propertyBoxes;
    for (const QByteArray &property : properties)
        propertyBoxes += property;

    // The grid's description: version 0, 16-bit sizes.
    const QByteArray grid = QByteArray(2, 0) + char(rows - 1) + char(columns - 1) +
                            be16(quint16(image.width())) + be16(quint16(image.height()));

    // Major brand heic, minor version 0, and compatible brands mif1 and heic; the box is 24 bytes
    // long.
    const QByteArray fileType = box("ftyp", QByteArray("heic") + be32(0) + "mif1heic");
    // The locations depend on where the media data starts, which depends on
    // the size of the metadata only, not on the locations' values.
    auto metadata = [&](quint32 dataStart) {
        QByteArray locations =
            QByteArray(1, char(0x44)) + QByteArray(1, 0) + be16(quint16(1 + tileCount));
        // Offsets count from the start of the file: the grid description comes first in the media
        // data, then each tile's bitstream in item order, each item as one extent with a 32-bit
        // offset and length.
        quint32 at = dataStart;
        locations += be16(gridID) + be16(0) + be16(1) + be32(at) + be32(quint32(grid.size()));
        at += quint32(grid.size());
        for (int i = 0; i < tileCount; ++i) {
            locations += be16(tileID(i)) + be16(0) + be16(1) + be32(at) +
                         be32(quint32(tiles[i].data.size()));
            at += quint32(tiles[i].data.size());
        }
        return fullBox(
            "meta", 0, 0,
            fullBox("hdlr", 0, 0, be32(0) + QByteArray("pict") + QByteArray(13, 0)) +
                fullBox("pitm", 0, 0, be16(gridID)) + fullBox("iinf", 0, 0, infos) +
                fullBox("iref", 0, 0, box("dimg", derived)) +
                box("iprp", box("ipco", propertyBoxes) + fullBox("ipma", 0, 0, associations)) +
                fullBox("iloc", 0, 0, locations));
    };
    // Every field has a fixed width, so a build at offset 0 already has the final size. With the
    // 24-byte file type box, the media starts at 24 + metadataSize + 8, just past the mdat header.
    const qsizetype metadataSize = metadata(0).size();
    // The media data holds the grid description, then the bitstreams, in the same order in which
    // the locations were counted.
    QByteArray media = grid;
    for (const EncodedTile &tile : tiles)
        media += tile.data;
    return fileType + metadata(quint32(fileType.size() + metadataSize + 8)) + box("mdat", media);
}
