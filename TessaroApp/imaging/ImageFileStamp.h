#pragma once

#include <QString>

// What the file at a path looked like when it was read: a file rewritten at the
// same path (a rebuilt analysis numbers its thumbnails again) gets another
// stamp, so an image decoded from the old bytes is not shown for it.
struct ImageFileStamp
{
    bool exists = false;
    qint64 size = 0;
    qint64 modifiedNs = 0;

    // One stat of the path; a missing or unreadable entry gives a stamp that
    // does not exist.
    static ImageFileStamp of(const QString &path);

    friend bool operator==(const ImageFileStamp &, const ImageFileStamp &) = default;
};
