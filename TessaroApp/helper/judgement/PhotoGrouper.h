#pragma once

#include <QString>

#include <chrono>
#include <optional>
#include <vector>

struct PhotoFeatures;

// One photo to group: when it was taken, its name (which orders photos taken in
// the same instant) and its descriptors (none when it could not be measured; such
// a photo stays on its own).
struct GroupingPhoto
{
    qint64 captureMsecs = 0; // since 1970-01-01 UTC
    QString filename;
    const PhotoFeatures *features = nullptr;
};

// A group of photos, as indexes into the grouper's input, in capture order.
struct PhotoGroup
{
    std::vector<int> photos;
    // How alike the photos are: 1 for identical frames, 0.5 for photos just alike
    // enough to be grouped. A group of one has 1.
    double confidence = 1;
};

struct PhotoGroupingOptions
{
    std::chrono::milliseconds maxTimeGap = std::chrono::minutes(10);
    // Combined distance (PhotoDistance) under which two photos are one moment.
    double joinDistance = 0.30;
    // How many earlier photos a photo is compared with.
    int lookBack = 3;
    // Frames further apart than this must look closer to join, down to
    // distantShare of the join distance at distantGap: a burst's frames, and a
    // reframing or a turnaround, come seconds apart; two subjects in the same
    // light and layout (two faces of one gathering, shot in turn) half a minute
    // or more.
    std::chrono::milliseconds burstGap = std::chrono::seconds(10);
    std::chrono::milliseconds distantGap = std::chrono::seconds(60);
    double distantShare = 0.6;
};

// Shots of one moment: in capture order, a photo joins a group when it was taken
// within the time gap of one of the last few photos before it and looks close
// enough to it (PhotoDistance), and the longer between them the closer. Looking back a few photos
// keeps a burst together across one odd frame between its shots. Different scenes shot a minute
// apart stay apart because the time gap alone never joins photos.
class PhotoGrouper
{
public:
    explicit PhotoGrouper(PhotoGroupingOptions options = {}) : options(options) {}

    // Every photo in exactly one group; groups ordered by their first photo's
    // capture time.
    std::vector<PhotoGroup> group(const std::vector<GroupingPhoto> &photos) const;

    // The distance under which two photos taken gapMsecs apart join.
    double joinDistanceAfter(qint64 gapMsecs) const;

private:
    PhotoGroupingOptions options;
};
