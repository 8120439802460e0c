#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

#include <algorithm>

// The first picture of a photo: what can be drawn of it within a frame or two,
// until its own image is read. A camera's JPEG carries a small preview of
// itself in its EXIF block (160 x 120 by the DCF rule, the photo letterboxed in
// it), read from the file's first kilobytes in a millisecond or two, where even
// an eighth-scale decode of a 24 MP file must still entropy-decode all of its
// megabytes. The preview is made to look like the photo: cut to the photo's
// own aspect (a camera's black bars go), turned by the photo's orientation and
// in the photo's colour space, so that the photo's own image takes its place
// without a jump. Without such a preview, the file is read at the smallest
// scale that reaches the size (an eighth of a 24 MP JPEG).
namespace EmbeddedJpegPreview {

// The size the first picture is asked at; its own key in the image cache.
inline constexpr QSize firstPictureSize{600, 600};

// The most of a file read to find the preview: the EXIF block is at most 64 KB
// and comes first, after at most a few other segments.
inline constexpr qint64 headBytes = 256 * 1024;

// The embedded preview of the JPEG whose first bytes are `head`, made to look
// like the photo and fitted within `maximumSide`; null when there is none, it
// is damaged, or it shows another shape than the photo (a stale preview).
// Never throws.
QImage fromHead(const QByteArray &head, int maximumSide);

// The same from the file at `path`, reading at most headBytes of it; null for
// anything but a regular file.
QImage read(const QString &path, int maximumSide);

// The first picture of the photo at `path` fitted within the size: its embedded
// preview, else `decode` (which reads the file itself at the size).
template <typename Decode> QImage firstPicture(const QString &path, QSize size, Decode &&decode)
{
    QImage preview = read(path, std::max(size.width(), size.height()));
    return preview.isNull() ? decode(path, size) : preview;
}

} // namespace EmbeddedJpegPreview
