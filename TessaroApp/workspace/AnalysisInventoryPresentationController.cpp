#include "workspace/AnalysisInventoryPresentationController.h"

#include <QSet>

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
    qsizetype end = path.size();
    while (end > 1 && path.at(end - 1) == QLatin1Char('/'))
        --end;
    const QString trimmed = path.left(end);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    return slash < 0 || trimmed.size() == 1 ? trimmed : trimmed.mid(slash + 1);
}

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

void appendRawPreview(QList<AnalysisGroup> &groups, const QList<SkippedImageSample> &samples)
{
    if (samples.isEmpty())
        return;
    QList<AnalysisPhoto> placeholders;
    placeholders.reserve(samples.size());
    for (const SkippedImageSample &sample : samples)
        placeholders.append(AnalysisInventoryPresentationController::rawPreviewPlaceholder(sample));
    groups.append(syntheticGroup(AnalysisInventoryPresentationController::rawPreviewGroupID,
                                 std::move(placeholders)));
}

void replaceByPath(QList<AnalysisPhoto> &photos, const QHash<QString, qsizetype> &positions,
                   const AnalysisPhoto &photo)
{
    const auto position = positions.constFind(photo.path);
    if (position != positions.cend())
        photos[*position] = photo;
}

} // namespace

void AnalysisInventoryPresentationController::IndexedPhotos::merge(
    const QList<AnalysisPhoto> &incoming)
{
    for (const AnalysisPhoto &photo : incoming) {
        const auto position = positions->constFind(photo.path);
        if (position != positions->cend()) {
            AnalysisPhoto &slot = (*photos)[*position];
            slot = replacement(photo, slot);
        } else {
            positions->insert(photo.path, photos->size());
            photos->append(photo);
        }
    }
}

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
    IndexedPhotos{&result, &positions}.merge(incoming);
    return result;
}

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
    AnalysisPhoto photo;
    photo.path = sample.path;
    photo.filename = lastPathComponent(sample.path);
    photo.renderSource = PhotoRenderSource::original();
    return photo;
}

void AnalysisInventoryPresentationController::resetSession()
{
    m_mode = Mode::allPhotos;
    m_provisionalPhotos.clear();
    m_provisionalNewPhotos.clear();
    m_provisionalRawPreviewSamples.clear();
    m_provisionalPositions.clear();
    m_newPhotoPositions.clear();
}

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
    m_provisionalRawPreviewSamples =
        mergedRawPreviewSamples(m_provisionalRawPreviewSamples, batchRawPreviewSamples);

    switch (m_mode) {
    case Mode::none:
        m_mode = Mode::allPhotos;
        m_provisionalPhotos.clear();
        m_provisionalPositions.clear();
        IndexedPhotos{&m_provisionalPhotos, &m_provisionalPositions}.merge(batchPhotos);
        return {groups, ungrouped};
    case Mode::allPhotos:
        IndexedPhotos{&m_provisionalPhotos, &m_provisionalPositions}.merge(batchPhotos);
        return {groups, ungrouped};
    case Mode::existingGroups:
        break;
    }

    // Within one batch a path is expected once; should it repeat, the later record wins.
    QHash<QString, qsizetype> batchByPath;
    batchByPath.reserve(batchPhotos.size());
    for (qsizetype index = 0; index < batchPhotos.size(); ++index)
        batchByPath.insert(batchPhotos.at(index).path, index);

    QSet<QString> knownBatchPaths;
    auto update = [&](QList<AnalysisPhoto> &photos) {
        for (AnalysisPhoto &photo : photos) {
            const auto match = batchByPath.constFind(photo.path);
            if (match == batchByPath.cend())
                continue;
            photo = replacement(batchPhotos.at(*match), photo);
            knownBatchPaths.insert(photo.path);
        }
    };

    AnalysisInventoryWorkspaceUpdate result{groups, ungrouped};
    if (!batchByPath.isEmpty()) {
        for (AnalysisGroup &group : result.groups)
            update(group.photos);
        update(result.ungrouped);
    }

    QList<AnalysisPhoto> newPhotos;
    for (const AnalysisPhoto &photo : batchPhotos) {
        if (!knownBatchPaths.contains(photo.path))
            newPhotos.append(photo);
    }
    IndexedPhotos{&m_provisionalNewPhotos, &m_newPhotoPositions}.merge(newPhotos);
    return result;
}

void AnalysisInventoryPresentationController::replacePhoto(const AnalysisPhoto &photo)
{
    replaceByPath(m_provisionalPhotos, m_provisionalPositions, photo);
    replaceByPath(m_provisionalNewPhotos, m_newPhotoPositions, photo);
}

QList<AnalysisGroup> AnalysisInventoryPresentationController::sidebarGroups(
    const QList<AnalysisGroup> &groups, const QList<AnalysisPhoto> &ungrouped,
    const QList<SkippedImageSample> &finalizedRawPreviewSamples) const
{
    QList<AnalysisGroup> result;
    switch (m_mode) {
    case Mode::none:
        result = groups;
        appendIfNotEmpty(result, ungroupedGroupID, ungrouped);
        appendRawPreview(result, finalizedRawPreviewSamples);
        break;
    case Mode::allPhotos:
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
