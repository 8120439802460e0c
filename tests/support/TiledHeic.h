#pragma once

#include <QByteArray>
#include <QImage>

// HEIC bytes of `image` stored the way phone cameras store their photos: a
// grid of square HEVC tiles of `tileSize` pixels (hidden items), composed by
// a "grid" item that is the primary image and crops the last row and column
// to the picture's size. Empty when libheif has no HEVC encoder here.
//
// libheif encodes each tile as an image of its own; the tiles' bitstreams and
// their decoder configuration are then put into one file by hand, as libheif
// of Debian 12 cannot write grids itself.
QByteArray tiledHeicOf(const QImage &image, int tileSize = 512, int quality = 80);
