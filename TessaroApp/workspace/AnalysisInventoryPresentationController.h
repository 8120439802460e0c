#pragma once

#include "analysis/AnalysisHelperInventoryBatch.h"
#include "analysis/AnalysisModels.h"
#include "workspace/PhotoLocations.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// How a window shows the photos that the analysis helper lists while it still
// scans. The workspace store begins a session at the start of every run, feeds
// it every inventory batch of the open folder, and asks it for the sidebar's
// groups, the photos in sidebar order and the provisional counts. A photo's
// path is its identity throughout; every merge is one pass with hashed lookups.
enum class AnalysisInventorySessionDisposition
{
    keepProvisional,
    reuseExistingGroups,
    startFresh
};

// The workspace content the store holds after a batch.
struct AnalysisInventoryWorkspaceUpdate
{
    QList<AnalysisGroup> groups;
    QList<AnalysisPhoto> ungrouped;

    bool operator==(const AnalysisInventoryWorkspaceUpdate &) const = default;
};

// What one batch changed, so that the store updates what it derives from the lists in place
// instead of rebuilding it. `replaced` and `appended` hold photos of the review (the order of
// allPhotos): each replaced photo as it was and as it is now, and the photos added at its end,
// in the order the batch brought them (appended ones first).
struct AnalysisInventoryMerge
{
    bool modeChanged = false;
    bool groupsChanged = false;
    bool ungroupedChanged = false;
    bool rawPreviewSamplesChanged = false;
    QList<std::pair<AnalysisPhoto, AnalysisPhoto>> replaced;
    QList<AnalysisPhoto> appended;

    // Whether the sidebar's groups differ from before.
    bool changesSidebar() const
    {
        return modeChanged || groupsChanged || ungroupedChanged || rawPreviewSamplesChanged ||
               !replaced.isEmpty() || !appended.isEmpty();
    }
};

class AnalysisInventoryPresentationController
{
public:
    enum class Mode
    {
        // No provisional session: the loaded groups as they are.
        none,
        // The run's photos as one "all_photos" group.
        allPhotos,
        // The open analysis's groups stay; batch photos update them in place and
        // photos they lack collect in "new_photos".
        existingGroups
    };

    static const QString allPhotosGroupID;
    static const QString ungroupedGroupID;
    static const QString newPhotosGroupID;
    static const QString rawPreviewGroupID;

    // Called at the start of every run. isSameSource: the run is for the folder
    // whose workspace is open; hasExistingGroups: the workspace lists groups;
    // existingRawPreviewSamples: those of the open workspace's scan diagnostics.
    AnalysisInventorySessionDisposition
    beginSession(bool isSameSource, bool hasExistingGroups,
                 const QList<SkippedImageSample> &existingRawPreviewSamples);

    // Merges one batch, given the store's current groups and ungrouped photos.
    // Only the batch's photos and RAW-preview samples are used.
    AnalysisInventoryWorkspaceUpdate apply(const AnalysisHelperInventoryBatch &batch,
                                           const QList<AnalysisGroup> &groups,
                                           const QList<AnalysisPhoto> &ungrouped)
    {
        return apply(batch.photos, batch.rawPreviewSamples, groups, ungrouped);
    }
    AnalysisInventoryWorkspaceUpdate apply(const QList<AnalysisPhoto> &batchPhotos,
                                           const QList<SkippedImageSample> &batchRawPreviewSamples,
                                           const QList<AnalysisGroup> &groups,
                                           const QList<AnalysisPhoto> &ungrouped);

    // The same merge made in place on the store's lists, whose locations the caller keeps; its
    // cost follows the batch, not the session.
    AnalysisInventoryMerge merge(const QList<AnalysisPhoto> &batchPhotos,
                                 const QList<SkippedImageSample> &batchRawPreviewSamples,
                                 QList<AnalysisGroup> &groups, QList<AnalysisPhoto> &ungrouped,
                                 const PhotoLocations &locations);

    // After a decision was written: the provisional copies of the photo become it. Returns the
    // copy the sidebar shows (as it was and as it is now), when it changed.
    std::optional<std::pair<AnalysisPhoto, AnalysisPhoto>> replacePhoto(const AnalysisPhoto &photo);
    // The new photos' position of the path (existingGroups).
    bool holdsNewPhoto(const QString &path) const { return m_newPhotoPositions.contains(path); }

    // The groups the sidebar lists, in order; synthetic groups only when not empty.
    QList<AnalysisGroup>
    sidebarGroups(const QList<AnalysisGroup> &groups, const QList<AnalysisPhoto> &ungrouped,
                  const QList<SkippedImageSample> &finalizedRawPreviewSamples) const;
    // Every reviewable photo in sidebar order (never the RAW-preview placeholders).
    QList<AnalysisPhoto> allPhotos(const QList<AnalysisGroup> &groups,
                                   const QList<AnalysisPhoto> &ungrouped) const;
    WorkspaceSummary summary(qint64 total, const QList<AnalysisGroup> &groups,
                             const QList<AnalysisPhoto> &ungrouped) const;

    // An incoming photo whose path is already listed replaces it in place,
    // keeping the earlier decision when it brings none and drawing the original;
    // a new path is appended as it comes.
    static QList<AnalysisPhoto> mergedInventoryPhotos(const QList<AnalysisPhoto> &existing,
                                                      const QList<AnalysisPhoto> &incoming);
    // Samples are told apart by reason and path; existing ones are kept as they are.
    static QList<SkippedImageSample>
    mergedRawPreviewSamples(const QList<SkippedImageSample> &existing,
                            const QList<SkippedImageSample> &incoming);
    // The placeholder photo shown for a camera RAW file that only has a preview.
    static AnalysisPhoto rawPreviewPlaceholder(const SkippedImageSample &sample);

    Mode mode() const { return m_mode; }
    // Where the path sits in provisionalPhotos().
    std::optional<qsizetype> provisionalPosition(const QString &path) const
    {
        const auto position = m_provisionalPositions.constFind(path);
        return position == m_provisionalPositions.cend() ? std::nullopt : std::optional(*position);
    }
    const QList<AnalysisPhoto> &provisionalPhotos() const { return m_provisionalPhotos; }
    const QList<AnalysisPhoto> &provisionalNewPhotos() const { return m_provisionalNewPhotos; }
    const QList<SkippedImageSample> &provisionalRawPreviewSamples() const
    {
        return m_provisionalRawPreviewSamples;
    }

    bool operator==(const AnalysisInventoryPresentationController &other) const
    {
        return m_mode == other.m_mode && m_provisionalPhotos == other.m_provisionalPhotos &&
               m_provisionalNewPhotos == other.m_provisionalNewPhotos &&
               m_provisionalRawPreviewSamples == other.m_provisionalRawPreviewSamples;
    }

private:
    // A list of photos with unique paths and the position of every path, kept
    // alongside so that a batch costs its own size, not the size of the list.
    struct IndexedPhotos
    {
        QList<AnalysisPhoto> *photos;
        QHash<QString, qsizetype> *positions;
        // Records every photo replaced with another value and every photo appended.
        void merge(const QList<AnalysisPhoto> &incoming, AnalysisInventoryMerge *changes = nullptr);
    };

    void resetSession();
    static void rebuildPositions(const QList<AnalysisPhoto> &photos,
                                 QHash<QString, qsizetype> &positions);

    Mode m_mode = Mode::none;
    QList<AnalysisPhoto> m_provisionalPhotos;
    QList<AnalysisPhoto> m_provisionalNewPhotos;
    QList<SkippedImageSample> m_provisionalRawPreviewSamples;
    // Derived from the lists above; not part of the value.
    QHash<QString, qsizetype> m_provisionalPositions;
    QHash<QString, qsizetype> m_newPhotoPositions;
    // The RAW-preview placeholders last built, reused while their samples stay the same.
    mutable QList<SkippedImageSample> m_placeholderSamples;
    mutable std::optional<AnalysisGroup> m_placeholderGroup;
};
