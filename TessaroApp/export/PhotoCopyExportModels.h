#pragma once

#include <QString>

#include <optional>

// The state of a running copy, published after every photo.
struct PhotoCopyExportProgress
{
    qint64 processed = 0; // copied + skipped
    qint64 copied = 0;
    qint64 skipped = 0; // an item of the same name already existed
    qint64 total = 0;
    std::optional<QString> currentFilename; // of the photo handled last

    bool operator==(const PhotoCopyExportProgress &) const = default;
};

// The outcome of a finished copy, shown by the completion banner.
struct PhotoCopyExportResult
{
    QString destinationURL; // the folder the photos were copied into
    qint64 copiedCount = 0;
    qint64 skippedCount = 0;
    // A copy stops at its first failure and yields no result, so this stays 0.
    qint64 failedCount = 0;

    bool operator==(const PhotoCopyExportResult &) const = default;
};
