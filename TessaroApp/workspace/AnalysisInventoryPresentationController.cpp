/*
 * Holds the photos that a run streams in while an analysis is being built, and decides how the
 * sidebar shows them. beginSession() chooses the mode. In allPhotos mode every batch is collected
 * into one provisional list. In existingGroups mode each batch record is written over matching
 * photos in the workspace's groups and ungrouped list, and the rest become new photos. In none
 * mode the given groups are shown as they are. merge() and apply() fold each batch in, recording
 * replaced and appended photos and which lists changed. sidebarGroups(), allPhotos() and summary()
 * then read the lists for the current mode. Each provisional list changes only together with its
 * path-to-index hash, through IndexedPhotos.
 */
#include "workspace/AnalysisInventoryPresentationController.h"

#include <QSet>

// IDs of the synthetic sidebar groups that this controller builds.
const QString AnalysisInventoryPresentationController::allPhotosGroupID =
    QStringLiteral("all_photos");
const QString AnalysisInventoryPresentationController::ungroupedGroupID =
    QStringLiteral("ungrouped");
const QString AnalysisInventoryPresentationController::newPhotosGroupID =
    QStringLiteral("new_photos");
const QString AnalysisInventoryPresentationController::rawPreviewGroupID =
    QStringLiteral("raw_preview");

namespace {

// A photo listed again: the newer record, the user's decision unless the newer
// record brings one, and the original file to draw (a derivative the older
// record named may not exist yet for this run).
AnalysisPhoto replacement(const AnalysisPhoto &incoming, const AnalysisPhoto &replaced)
{
    AnalysisPhoto photo = incoming;
    if (!photo.decision)
        photo.decision = replaced.decision;
    photo.renderSource = PhotoRenderSource::original();
    return photo;
}

// The last component of a file path, ignoring trailing separators.
QString lastPathComponent(const QString &path)
{
    // The trim stops at length 1, so "/" is kept. For example, "a/b/c.jpg" gives "c.jpg",
    // "/photos/" gives "photos", "/" gives "/" and "name" gives "name".
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == QLatin1Char('/'))
        --end;
    const QString trimmed = path.left(end);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    return slash < 0 || trimmed.size() == 1 ? trimmed : trimmed.mid(slash + 1);
}

// Only the ID and photos are set; every other field keeps its default.
AnalysisGroup syntheticGroup(const QString &id, QList<AnalysisPhoto> photos)
{
    AnalysisGroup group;
    group.id = id;
    group.photos = std::move(photos);
    return group;
}

void appendIfNotEmpty(QList<AnalysisGroup> &groups, const QString &id,
                      const QList<AnalysisPhoto> &photos)
{
    if (!photos.isEmpty())
        groups.append(syntheticGroup(id, photos));
}

// One placeholder per sample, in sample order.
AnalysisGroup rawPreviewGroup(const QList<SkippedImageSample> &samples)
{
    QList<AnalysisPhoto> placeholders;
    placeholders.reserve(samples.size());
    for (const SkippedImageSample &sample : samples)
        placeholders.append(AnalysisInventoryPresentationController::rawPreviewPlaceholder(sample));
    return syntheticGroup(AnalysisInventoryPresentationController::rawPreviewGroupID,
                          std::move(placeholders));
}

// Returns the old and new records only when the path is indexed and the stored record differs. An
// equal record gives nullopt, which lets callers tell a real change from a repeat.
std::optional<std::pair<AnalysisPhoto, AnalysisPhoto>>
replaceByPath(QList<AnalysisPhoto> &photos, const QHash<QString, qsizetype> &positions,
              const AnalysisPhoto &photo)
{
    const auto position = positions.constFind(photo.path);
    if (position == positions.cend() || photos.at(*position) == photo)
        return std::nullopt;
    std::pair<AnalysisPhoto, AnalysisPhoto> change{photos.at(*position), photo};
    photos[*position] = photo;
    return change;
}

} // namespace

// A known path has its slot overwritten through replacement(), and the change is recorded only if
// the record actually differs. An unknown path is appended and indexed at the old size. A path
// repeated within `incoming` is appended once and then replaced by its later record. `changes` may
// be null.
void AnalysisInventoryPresentationController::IndexedPhotos::merge(
    const QList<AnalysisPhoto> &incoming, AnalysisInventoryMerge *changes)
{
    for (const AnalysisPhoto &photo : incoming) {
        const auto position = positions->constFind(photo.path);
        if (position != positions->cend()) {
            AnalysisPhoto &slot = (*photos)[*position];
            AnalysisPhoto next = replacement(photo, slot);
            if (changes && next != slot)
                changes->replaced.append({slot, next});
            slot = std::move(next);
        } else {
            positions->insert(photo.path, photos->size());
            photos->append(photo);
            if (changes)
                changes->appended.append(photo);
        }
    }
}

// QHash::insert overwrites, so for a path listed twice the last index wins.
void AnalysisInventoryPresentationController::rebuildPositions(const QList<AnalysisPhoto> &photos,
                                                               QHash<QString, qsizetype> &positions)
{
    positions.clear();
    positions.reserve(photos.size());
    for (qsizetype index = 0; index < photos.size(); ++index)
        positions.insert(photos.at(index).path, index);
}

QList<AnalysisPhoto>
AnalysisInventoryPresentationController::mergedInventoryPhotos(const QList<AnalysisPhoto> &existing,
                                                               const QList<AnalysisPhoto> &incoming)
{
    QList<AnalysisPhoto> result = existing;
    QHash<QString, qsizetype> positions;
    positions.reserve(existing.size() + incoming.size());
    // The first position of a path wins, as a lookup from the front would find it.
    for (qsizetype index = existing.size() - 1; index >= 0; --index)
        positions.insert(existing.at(index).path, index);
    // Merged without recording changes.
    IndexedPhotos{&result, &positions}.merge(incoming);
    return result;
}

// Deduplicates by sample id. Existing samples keep their order, including duplicates among
// themselves. An incoming sample is appended only if its id is new, so of two incoming samples
// with the same id only the first is kept.
QList<SkippedImageSample> AnalysisInventoryPresentationController::mergedRawPreviewSamples(
    const QList<SkippedImageSample> &existing, const QList<SkippedImageSample> &incoming)
{
    QList<SkippedImageSample> result = existing;
    if (incoming.isEmpty())
        return result;
    QSet<QString> identities;
    identities.reserve(existing.size() + incoming.size());
    for (const SkippedImageSample &sample : existing)
        identities.insert(sample.id());
    for (const SkippedImageSample &sample : incoming) {
        const QString identity = sample.id();
        if (identities.contains(identity))
            continue;
        identities.insert(identity);
        result.append(sample);
    }
    return result;
}

AnalysisPhoto
AnalysisInventoryPresentationController::rawPreviewPlaceholder(const SkippedImageSample &sample)
{
    // A placeholder carries no decision, so summary() counts it as neither picked nor rated.
    AnalysisPhoto photo;
    photo.path = sample.path;
    photo.filename = lastPathComponent(sample.path);
    photo.renderSource = PhotoRenderSource::original();
    return photo;
}

// Resets to allPhotos, not none, with every provisional list and index emptied.
void AnalysisInventoryPresentationController::resetSession()
{
    m_mode = Mode::allPhotos;
    m_provisionalPhotos.clear();
    m_provisionalNewPhotos.clear();
    m_provisionalRawPreviewSamples.clear();
    m_provisionalPositions.clear();
    m_newPhotoPositions.clear();
}

// The same source in allPhotos mode with photos collected keeps them. The same source with
// existing groups switches to existingGroups, keeping earlier new photos only if already in that
// mode and taking the existing RAW samples. Anything else, including the same source with no
// groups, starts fresh.
AnalysisInventorySessionDisposition AnalysisInventoryPresentationController::beginSession(
    bool isSameSource, bool hasExistingGroups,
    const QList<SkippedImageSample> &existingRawPreviewSamples)
{
    if (isSameSource) {
        if (m_mode == Mode::allPhotos && !m_provisionalPhotos.isEmpty())
            return AnalysisInventorySessionDisposition::keepProvisional;
        if (hasExistingGroups) {
            // A run of the open folder keeps its groups; photos the earlier run
            // found outside them stay only while that earlier run's view is kept.
            if (m_mode != Mode::existingGroups) {
                m_provisionalNewPhotos.clear();
                m_newPhotoPositions.clear();
            }
            m_mode = Mode::existingGroups;
            m_provisionalRawPreviewSamples = existingRawPreviewSamples;
            return AnalysisInventorySessionDisposition::reuseExistingGroups;
        }
    }
    resetSession();
    return AnalysisInventorySessionDisposition::startFresh;
}

AnalysisInventoryWorkspaceUpdate AnalysisInventoryPresentationController::apply(
    const QList<AnalysisPhoto> &batchPhotos,
    const QList<SkippedImageSample> &batchRawPreviewSamples, const QList<AnalysisGroup> &groups,
    const QList<AnalysisPhoto> &ungrouped)
{
    // Works on copies of the lists. Locations are computed only in existingGroups mode, the only
    // mode whose merge uses them.
    AnalysisInventoryWorkspaceUpdate result{groups, ungrouped};
    const PhotoLocations locations =
        m_mode == Mode::existingGroups ? PhotoLocations::of(groups, ungrouped) : PhotoLocations();
    merge(batchPhotos, batchRawPreviewSamples, result.groups, result.ungrouped, locations);
    return result;
}

AnalysisInventoryMerge AnalysisInventoryPresentationController::merge(
    const QList<AnalysisPhoto> &batchPhotos,
    const QList<SkippedImageSample> &batchRawPreviewSamples, QList<AnalysisGroup> &groups,
    QList<AnalysisPhoto> &ungrouped, const PhotoLocations &locations)
{
    AnalysisInventoryMerge changes;
    // Samples are merged in every mode. The flag is set only when the merged list grew, since
    // already-known ids are not added.
    if (!batchRawPreviewSamples.isEmpty()) {
        const qsizetype before = m_provisionalRawPreviewSamples.size();
        m_provisionalRawPreviewSamples =
            mergedRawPreviewSamples(m_provisionalRawPreviewSamples, batchRawPreviewSamples);
        changes.rawPreviewSamplesChanged = m_provisionalRawPreviewSamples.size() != before;
    }

    switch (m_mode) {
    // The first batch after none switches to collecting all photos and reports the mode change.
    case Mode::none:
        m_mode = Mode::allPhotos;
        m_provisionalPhotos.clear();
        m_provisionalPositions.clear();
        changes.modeChanged = true;
        IndexedPhotos{&m_provisionalPhotos, &m_provisionalPositions}.merge(batchPhotos, &changes);
        return changes;
    case Mode::allPhotos:
        IndexedPhotos{&m_provisionalPhotos, &m_provisionalPositions}.merge(batchPhotos, &changes);
        return changes;
    case Mode::existingGroups:
        break;
    }

    // Within one batch a path is expected once; should a listed one repeat, its later record
    // wins. Paths the lists lack go to the new photos in the order they came.
    QHash<QString, qsizetype> lastRecord;
    lastRecord.reserve(batchPhotos.size());
    // Later inserts overwrite, so each path maps to the index of its last occurrence in the batch.
    for (qsizetype index = 0; index < batchPhotos.size(); ++index)
        lastRecord.insert(batchPhotos.at(index).path, index);

    QList<AnalysisPhoto> newPhotos;
    for (qsizetype index = 0; index < batchPhotos.size(); ++index) {
        const AnalysisPhoto &photo = batchPhotos.at(index);
        // Every occurrence of an unlisted path goes to the new photos, and IndexedPhotos then lets
        // the later record replace the earlier.
        if (!locations.contains(photo.path)) {
            newPhotos.append(photo);
            continue;
        }
        // An earlier duplicate of a listed path is skipped, so only its last record is applied.
        if (lastRecord.value(photo.path) != index)
            continue;
        // A path may sit in several places, and each one is replaced. A negative group index marks
        // the ungrouped list.
        for (const PhotoLocations::Location location : locations.find(photo.path)) {
            AnalysisPhoto &slot = PhotoLocations::at(groups, ungrouped, location);
            AnalysisPhoto next = replacement(photo, slot);
            if (next == slot)
                continue;
            changes.replaced.append({slot, next});
            (location.group < 0 ? changes.ungroupedChanged : changes.groupsChanged) = true;
            slot = std::move(next);
        }
    }
    IndexedPhotos{&m_provisionalNewPhotos, &m_newPhotoPositions}.merge(newPhotos, &changes);
    return changes;
}

// Both provisional lists are updated whatever the mode, but only the change in the current mode's
// list is returned; none returns nothing.
std::optional<std::pair<AnalysisPhoto, AnalysisPhoto>>
AnalysisInventoryPresentationController::replacePhoto(const AnalysisPhoto &photo)
{
    const auto provisional = replaceByPath(m_provisionalPhotos, m_provisionalPositions, photo);
    const auto fresh = replaceByPath(m_provisionalNewPhotos, m_newPhotoPositions, photo);
    switch (m_mode) {
    case Mode::allPhotos:
        return provisional;
    case Mode::existingGroups:
        return fresh;
    case Mode::none:
        break;
    }
    return std::nullopt;
}

QList<AnalysisGroup> AnalysisInventoryPresentationController::sidebarGroups(
    const QList<AnalysisGroup> &groups, const QList<AnalysisPhoto> &ungrouped,
    const QList<SkippedImageSample> &finalizedRawPreviewSamples) const
{
    // Built on every batch and decision: the placeholders are made again only when their
    // samples change.
    const auto appendRawPreview = [this](QList<AnalysisGroup> &result,
                                         const QList<SkippedImageSample> &samples) {
        if (samples.isEmpty())
            return;
        // Placeholders are rebuilt when first needed or when the samples differ from those cached.
        // The cache lives in members that the const method is allowed to change.
        if (!m_placeholderGroup || m_placeholderSamples != samples) {
            m_placeholderSamples = samples;
            m_placeholderGroup = rawPreviewGroup(samples);
        }
        result.append(*m_placeholderGroup);
    };
    QList<AnalysisGroup> result;
    switch (m_mode) {
    case Mode::none:
        result = groups;
        appendIfNotEmpty(result, ungroupedGroupID, ungrouped);
        appendRawPreview(result, finalizedRawPreviewSamples);
        break;
    case Mode::allPhotos:
        // In this mode the groups passed in are ignored; only the collected photos and samples
        // show.
        appendIfNotEmpty(result, allPhotosGroupID, m_provisionalPhotos);
        appendRawPreview(result, m_provisionalRawPreviewSamples);
        break;
    case Mode::existingGroups:
        result = groups;
        appendIfNotEmpty(result, ungroupedGroupID, ungrouped);
        appendIfNotEmpty(result, newPhotosGroupID, m_provisionalNewPhotos);
        appendRawPreview(result, m_provisionalRawPreviewSamples);
        break;
    }
    return result;
}

QList<AnalysisPhoto>
AnalysisInventoryPresentationController::allPhotos(const QList<AnalysisGroup> &groups,
                                                   const QList<AnalysisPhoto> &ungrouped) const
{
    // Returns the collected list as is, ignoring the given groups.
    if (m_mode == Mode::allPhotos)
        return m_provisionalPhotos;

    QList<AnalysisPhoto> result;
    qsizetype count = ungrouped.size();
    for (const AnalysisGroup &group : groups)
        count += group.photos.size();
    result.reserve(count + (m_mode == Mode::existingGroups ? m_provisionalNewPhotos.size() : 0));
    for (const AnalysisGroup &group : groups)
        result.append(group.photos);
    result.append(ungrouped);

    // New photos follow the listed ones, skipping any path already in the groups or the ungrouped
    // list.
    if (m_mode == Mode::existingGroups && !m_provisionalNewPhotos.isEmpty()) {
        QSet<QString> listed;
        listed.reserve(result.size());
        for (const AnalysisPhoto &photo : std::as_const(result))
            listed.insert(photo.path);
        for (const AnalysisPhoto &photo : m_provisionalNewPhotos) {
            if (!listed.contains(photo.path))
                result.append(photo);
        }
    }
    return result;
}

WorkspaceSummary
AnalysisInventoryPresentationController::summary(qint64 total, const QList<AnalysisGroup> &groups,
                                                 const QList<AnalysisPhoto> &ungrouped) const
{
    // The total is the larger of `total` and the photos gathered. Grouped and ungrouped counts
    // stay zero outside existingGroups mode, and a rating counts only when it is above zero.
    const QList<AnalysisPhoto> photos = allPhotos(groups, ungrouped);
    WorkspaceSummary result;
    result.totalPhotos = std::max<qint64>(total, photos.size());
    result.groupedCount = 0;
    result.ungroupedCount = 0;
    if (m_mode == Mode::existingGroups) {
        for (const AnalysisGroup &group : groups)
            result.groupedCount += group.photos.size();
        result.ungroupedCount = ungrouped.size();
    }
    result.pickedCount = 0;
    result.ratedCount = 0;
    for (const AnalysisPhoto &photo : photos) {
        if (photo.decision && photo.decision->pick)
            ++result.pickedCount;
        if (photo.decision && photo.decision->rating && *photo.decision->rating > 0)
            ++result.ratedCount;
    }
    return result;
}
