/*
 * Splits photos into moments: sorted by capture time, each photo with descriptors is compared with
 * up to lookBack earlier ones within maxTimeGap and linked when their combined PhotoDistance is
 * under a threshold that tightens as the time between them grows. Links go into a union-find
 * forest, so joins are transitive. Groups are then read off in capture order, and each group's
 * confidence comes from the mean distance of the links that built it.
 */
#include "helper/judgement/PhotoGrouper.h"

#include "helper/judgement/PhotoFeatures.h"
#include "helper/judgement/PhotoSimilarity.h"

#include <algorithm>
#include <map>
#include <numeric>

namespace {

// Union-find over input indexes; root halves each path it walks, and join hangs a's root under
// b's.
struct Links
{
    std::vector<int> parent;
    explicit Links(int size) : parent(size) { std::iota(parent.begin(), parent.end(), 0); }
    int root(int i)
    {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    }
    void join(int a, int b) { parent[root(a)] = root(b); }
};

} // namespace

double PhotoGrouper::joinDistanceAfter(qint64 gapMsecs) const
{
    const double burst = double(options.burstGap.count());
    const double distant = double(std::max(options.distantGap, options.burstGap).count());
    if (gapMsecs <= burst)
        return options.joinDistance;
    if (distant <= burst)
        return options.joinDistance * options.distantShare;
    // With the defaults (10 s, 60 s, 0.6, 0.30), a 35 s gap gives along 0.5 and a threshold of
    // 0.30 × 0.8 = 0.24; from 60 s on it stays at 0.18.
    const double along = std::min(1.0, (gapMsecs - burst) / (distant - burst));
    return options.joinDistance * (1.0 - along * (1.0 - options.distantShare));
}

std::vector<PhotoGroup> PhotoGrouper::group(const std::vector<GroupingPhoto> &photos) const
{
    const int count = int(photos.size());
    std::vector<int> order(count);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (photos[a].captureMsecs != photos[b].captureMsecs)
            return photos[a].captureMsecs < photos[b].captureMsecs;
        // Ties in time are broken by filename so the order, and thus the links, does not depend on
        // input order.
        return photos[a].filename < photos[b].filename;
    });

    Links links(count);
    // The distance of every link made, to say how alike each group is.
    std::vector<std::pair<int, double>> joined;
    for (int position = 0; position < count; ++position) {
        const GroupingPhoto &photo = photos[order[position]];
        if (!photo.features)
            continue;
        for (int back = 1; back <= options.lookBack && position - back >= 0; ++back) {
            const GroupingPhoto &earlier = photos[order[position - back]];
            // The order is by time, so every photo further back is at least as far apart.
            if (photo.captureMsecs - earlier.captureMsecs > options.maxTimeGap.count())
                break;
            // A photo without descriptors is skipped yet still uses up one of the lookBack places.
            if (!earlier.features)
                continue;
            const double distance =
                PhotoDistance::between(*photo.features, *earlier.features).combined;
            if (distance < joinDistanceAfter(photo.captureMsecs - earlier.captureMsecs)) {
                links.join(order[position], order[position - back]);
                joined.emplace_back(order[position], distance);
            }
        }
    }

    std::map<int, int> groupOfRoot; // root -> index into groups
    std::vector<PhotoGroup> groups;
    // Visiting in capture order makes groups appear by their first photo and lists each group's
    // photos in capture order.
    for (int index : order) {
        const int root = links.root(index);
        auto [slot, added] = groupOfRoot.try_emplace(root, int(groups.size()));
        if (added)
            groups.emplace_back();
        groups[slot->second].photos.push_back(index);
    }
    std::vector<double> distanceSum(groups.size(), 0.0);
    std::vector<int> distanceCount(groups.size(), 0);
    for (const auto &[photo, distance] : joined) {
        const int slot = groupOfRoot.at(links.root(photo));
        distanceSum[slot] += distance;
        ++distanceCount[slot];
    }
    // A mean link distance of 0.15 with joinDistance 0.30 gives 1 − 0.25 = 0.75; groups with no
    // links keep 1.
    for (std::size_t g = 0; g < groups.size(); ++g)
        if (distanceCount[g] > 0)
            groups[g].confidence = std::clamp(
                1.0 - 0.5 * distanceSum[g] / distanceCount[g] / options.joinDistance, 0.5, 1.0);
    return groups;
}
