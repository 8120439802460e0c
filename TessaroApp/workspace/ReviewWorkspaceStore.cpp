#include "workspace/ReviewWorkspaceStore.h"

#include "analysis/AnalysisDocumentLoader.h"
#include "analysis/AnalysisFailureCatalogue.h"
#include "common/TessaroLocalization.h"
#include "diagnostics/ObservabilityReporting.h"
#include "export/PhotoExportMatching.h"
#include "export/PhotoExportStore.h"
#include "platform/DurableFileWriter.h"
#include "platform/FileManager.h"
#include "storage/AnalysisSessionSource.h"
#include "workspace/ReviewSessionController.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QUrl>

namespace {

ReviewWorkspaceStore::Environment withDefaults(ReviewWorkspaceStore::Environment environment)
{
    if (!environment.copyText) {
        environment.copyText = [](const QString &text) {
            if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
                return;
            QClipboard *clipboard = QGuiApplication::clipboard();
            clipboard->clear();
            clipboard->setText(text);
        };
    }
    if (!environment.revealFolder) {
        environment.revealFolder = [](const QString &folderPath) {
            QDesktopServices::openUrl(QUrl::fromLocalFile(folderPath));
        };
    }
    if (!environment.showItem)
        environment.showItem = &FileManager::showItem;
    if (!environment.now)
        environment.now = &QDateTime::currentDateTimeUtc;
    if (!environment.reviewStateFileCalls)
        environment.reviewStateFileCalls = FileSystemCalls::system();
    if (!environment.selectionMemory)
        environment.selectionMemory = ReviewSelectionMemory::shared();
    if (!environment.judgeFolder)
        environment.judgeFolder = &AnalysisRunSession::judgeFolderInBackground;
    if (!environment.indexAnalysis)
        environment.indexAnalysis = &AnalysisDocumentOpener::indexInBackground;
    if (!environment.loadAnalysis)
        environment.loadAnalysis = &AnalysisDocumentOpener::loadInBackground;
    return environment;
}

bool hasRating(const std::optional<ReviewDecision> &decision)
{
    return decision && decision->rating && *decision->rating > 0;
}

bool isReviewable(const WorkspaceState &state)
{
    switch (state.kind()) {
    case WorkspaceState::Kind::analyzing:
    case WorkspaceState::Kind::interrupted:
    case WorkspaceState::Kind::ready:
        return true;
    case WorkspaceState::Kind::failed:
    case WorkspaceState::Kind::empty:
        return false;
    }
    return false;
}

const AnalysisPhoto *findPhoto(const QList<AnalysisPhoto> &photos, const QString &path)
{
    for (const AnalysisPhoto &photo : photos) {
        if (photo.path == path)
            return &photo;
    }
    return nullptr;
}

template <typename Value> bool assignIfChanged(Value &field, const Value &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

ReviewWorkspaceStore::ReviewWorkspaceStore(std::shared_ptr<TessaroAnalysisHelper> analysisHelper,
                                           AnalysisStorageResolver analysisStorageResolver,
                                           SourceFolderChangeDetector sourceFolderChangeDetector,
                                           ReviewSessionController &sessionController,
                                           PhotoExportStore &photoExportStore,
                                           ObservabilityReporting &observability,
                                           bool defersInitialAnalysisLoad, Environment environment,
                                           QObject *parent)
    : QObject(parent), m_sourceLabel(noSessionLabel()), m_photoExportStore(photoExportStore),
      m_sessionController(sessionController), m_observability(observability),
      m_environment(withDefaults(std::move(environment))),
      m_runSession(std::move(analysisHelper), std::move(analysisStorageResolver),
                   std::move(sourceFolderChangeDetector), m_environment.judgeFolder, observability,
                   m_environment.now),
      m_opener(m_environment.loadAnalysis, m_environment.indexAnalysis,
               m_environment.processEnvironment, defersInitialAnalysisLoad),
      m_decisionRecorder(*this, m_environment.now, m_environment.reviewStateFileCalls)
{
    // The folder choice is the run session's; the window reads it here.
    connect(&m_runSession, &AnalysisRunSession::judgingSourceDirectoryChanged, this,
            &ReviewWorkspaceStore::judgingAnalysisSourceDirectoryChanged);
    connect(&m_runSession, &AnalysisRunSession::pendingSourceDirectoryChanged, this,
            &ReviewWorkspaceStore::pendingAnalysisSourceDirectoryChanged);
    connect(&m_runSession, &AnalysisRunSession::pendingStatusesChanged, this,
            &ReviewWorkspaceStore::pendingAnalysisStatusesChanged);
    connect(&m_runSession, &AnalysisRunSession::progressed, this,
            &ReviewWorkspaceStore::showRunProgress);
    connect(&m_runSession, &AnalysisRunSession::inventoryListed, this,
            &ReviewWorkspaceStore::applyAnalysisInventory);
    connect(&m_runSession, &AnalysisRunSession::finished, this,
            &ReviewWorkspaceStore::openCompletedAnalysis);
    connect(&m_runSession, &AnalysisRunSession::failed, this, [this](const ErrorPtr &error) {
        transitionToRecoverableFailure(AnalysisFailures::analysis(error));
    });
    connect(&m_opener, &AnalysisDocumentOpener::loadingChanged, this,
            &ReviewWorkspaceStore::loadingAnalysisChanged);
    connect(&m_opener, &AnalysisDocumentOpener::shown, this,
            &ReviewWorkspaceStore::loadedAnalysisShown);
}

ReviewWorkspaceStore::~ReviewWorkspaceStore() = default;

QString ReviewWorkspaceStore::noSessionLabel()
{
    return TessaroLocalization::string(QStringLiteral("No session"));
}

QString ReviewWorkspaceStore::folderName(const QString &path)
{
    return QFileInfo(QDir::cleanPath(path)).fileName();
}

void ReviewWorkspaceStore::setState(const WorkspaceState &state)
{
    if (assignIfChanged(m_state, state))
        Q_EMIT stateChanged();
}

void ReviewWorkspaceStore::setSummary(const WorkspaceSummary &summary)
{
    if (assignIfChanged(m_summary, summary))
        Q_EMIT summaryChanged();
}

void ReviewWorkspaceStore::setScanDiagnostics(const std::optional<ScanDiagnostics> &diagnostics)
{
    if (assignIfChanged(m_scanDiagnostics, diagnostics))
        Q_EMIT scanDiagnosticsChanged();
}

void ReviewWorkspaceStore::setGroups(QList<AnalysisGroup> groups)
{
    if (m_groups == groups)
        return;
    m_groups = std::move(groups);
    m_groupLocations.reset();
    invalidateDerivedPhotos();
    Q_EMIT groupsChanged();
}

void ReviewWorkspaceStore::setUngrouped(QList<AnalysisPhoto> ungrouped)
{
    if (m_ungrouped == ungrouped)
        return;
    m_ungrouped = std::move(ungrouped);
    m_groupLocations.reset();
    invalidateDerivedPhotos();
    Q_EMIT ungroupedChanged();
}

void ReviewWorkspaceStore::setSidebarGroups(QList<AnalysisGroup> groups)
{
    if (m_sidebarGroups == groups)
        return;
    m_sidebarGroups = std::move(groups);
    m_reviewGroupsCache.reset();
    Q_EMIT sidebarGroupsChanged();
}

void ReviewWorkspaceStore::setSourceLabel(const QString &label)
{
    if (assignIfChanged(m_sourceLabel, label))
        Q_EMIT sourceLabelChanged();
}

void ReviewWorkspaceStore::setReviewStateURL(const std::optional<QString> &url)
{
    if (!assignIfChanged(m_reviewStateURL, url))
        return;
    if (m_reviewStateURL)
        m_decisionRecorder.openSession(*m_reviewStateURL);
    Q_EMIT reviewStateURLChanged();
}

void ReviewWorkspaceStore::setSourceRoot(const std::optional<QString> &root)
{
    if (assignIfChanged(m_sourceRoot, root))
        Q_EMIT sourceRootChanged();
}

void ReviewWorkspaceStore::setAnalysisURL(const std::optional<QString> &url)
{
    if (assignIfChanged(m_analysisURL, url))
        Q_EMIT analysisURLChanged();
}

void ReviewWorkspaceStore::setAnalysisCompletion(
    const std::optional<AnalysisCompletion> &completion)
{
    if (assignIfChanged(m_analysisCompletion, completion))
        Q_EMIT analysisCompletionChanged();
}

void ReviewWorkspaceStore::setAnalysisReviewStartPrompt(
    const std::optional<AnalysisReviewStartPrompt> &prompt)
{
    if (assignIfChanged(m_analysisReviewStartPrompt, prompt))
        Q_EMIT analysisReviewStartPromptChanged();
}

void ReviewWorkspaceStore::setPendingAnalysisSourceDirectory(const std::optional<QString> &folder)
{
    m_runSession.setPendingSourceDirectory(folder);
}

void ReviewWorkspaceStore::setPendingAnalysisStatuses(
    const QMap<AnalysisStorageMode, ExistingAnalysisStatus> &statuses)
{
    m_runSession.setPendingStatuses(statuses);
}

void ReviewWorkspaceStore::judgeFolderInBackground(
    std::function<FolderJudgement()> judge, std::function<void(const FolderJudgement &)> done)
{
    AnalysisRunSession::judgeFolderInBackground(std::move(judge), std::move(done));
}

void ReviewWorkspaceStore::changeSelection(
    const std::function<void(ReviewSelectionController &)> &change)
{
    change(m_selection);
    Q_EMIT selectionChanged();
}

void ReviewWorkspaceStore::changeDecisionHistory(
    const std::function<void(ReviewDecisionHistory &)> &change)
{
    change(m_decisionHistory);
    Q_EMIT decisionHistoryChanged();
}

void ReviewWorkspaceStore::changeCollectionPresentation(
    const std::function<void(ReviewCollectionPresentationController &)> &change)
{
    change(m_collectionPresentation);
    m_collectionGroupsCache.reset();
    m_reviewGroupsCache.reset();
    Q_EMIT collectionPresentationChanged();
}

void ReviewWorkspaceStore::changeCollectionPresentation(
    const QString &photoID,
    const std::function<void(ReviewCollectionPresentationController &)> &change)
{
    change(m_collectionPresentation);
    followCollectionMembership(photoID);
    Q_EMIT collectionPresentationChanged();
}

void ReviewWorkspaceStore::changeAnalysisPresentation(
    const std::function<void(AnalysisInventoryPresentationController &)> &change)
{
    change(m_analysisPresentation);
    invalidateDerivedPhotos();
    Q_EMIT analysisPresentationChanged();
}

AnalysisInventorySessionDisposition ReviewWorkspaceStore::beginPresentationSession(
    bool isSameSource, bool hasExistingGroups,
    const QList<SkippedImageSample> &existingRawPreviewSamples)
{
    const bool wasProvisional =
        m_analysisPresentation.mode() == AnalysisInventoryPresentationController::Mode::allPhotos;
    const AnalysisInventorySessionDisposition disposition = m_analysisPresentation.beginSession(
        isSameSource, hasExistingGroups, existingRawPreviewSamples);
    const bool keepsPhotos =
        disposition == AnalysisInventorySessionDisposition::keepProvisional ||
        (disposition == AnalysisInventorySessionDisposition::reuseExistingGroups &&
         !wasProvisional);
    if (!keepsPhotos)
        invalidateDerivedPhotos();
    Q_EMIT analysisPresentationChanged();
    return disposition;
}

void ReviewWorkspaceStore::invalidateDerivedPhotos()
{
    m_openedIndexes.reset();
    ++m_listsGeneration;
    m_allPhotosCache.reset();
    m_allPhotosPositions.reset();
    m_allPhotosRepeatPaths = false;
    m_collectionGroupsCache.reset();
    m_reviewGroupsCache.reset();
}

void ReviewWorkspaceStore::releaseDerivedShares()
{
    m_sidebarGroups.clear();
    m_reviewGroupsCache.reset();
}

void ReviewWorkspaceStore::reassembleSidebarGroups()
{
    m_sidebarGroups = assembledSidebarGroups();
    m_reviewGroupsCache.reset();
}

QList<AnalysisGroup> ReviewWorkspaceStore::assembledSidebarGroups() const
{
    return m_analysisPresentation.sidebarGroups(
        m_groups, m_ungrouped,
        m_scanDiagnostics ? m_scanDiagnostics->rawPreviewSamples : QList<SkippedImageSample>());
}

void ReviewWorkspaceStore::releaseReviewGroup(qsizetype index)
{
    if (!m_reviewGroupsCache)
        return;
    if (index >= m_reviewGroupsCache->groups.size()) {
        m_reviewGroupsCache.reset();
        return;
    }
    m_reviewGroupsCache->groups[index].photos = QList<AnalysisPhoto>();
    m_reviewGroupsCache->released.append(index);
}

std::optional<QList<qsizetype>>
ReviewWorkspaceStore::reviewGroupsAt(const QList<PhotoLocations::Location> &locations) const
{
    if (!m_reviewGroupsCache || !m_collectionGroupsCache ||
        m_analysisPresentation.mode() != AnalysisInventoryPresentationController::Mode::none)
        return std::nullopt;
    const QList<AnalysisGroup> &groups = m_reviewGroupsCache->groups;
    const qsizetype first = m_collectionGroupsCache->groups().size();
    if (groups.size() != first + m_sidebarGroups.size())
        return std::nullopt;
    QList<qsizetype> indexes;
    for (const PhotoLocations::Location location : locations) {
        const bool ungrouped = location.group < 0;
        const qsizetype index = first + (ungrouped ? m_groups.size() : location.group);
        const QString &id = ungrouped ? AnalysisInventoryPresentationController::ungroupedGroupID
                                      : m_groups.at(location.group).id;
        if (index >= groups.size() || groups.at(index).id != id)
            return std::nullopt;
        indexes.append(index);
    }
    return indexes;
}

const PhotoLocations &ReviewWorkspaceStore::groupLocations() const
{
    if (!m_groupLocations) {
        if (m_openedIndexes && m_openedIndexes->locations)
            m_groupLocations = std::exchange(m_openedIndexes->locations, std::nullopt);
        else
            m_groupLocations = PhotoLocations::of(m_groups, m_ungrouped);
    }
    return *m_groupLocations;
}

std::optional<qsizetype> ReviewWorkspaceStore::reviewPosition(const QString &path) const
{
    if (m_analysisPresentation.mode() == AnalysisInventoryPresentationController::Mode::allPhotos)
        return m_analysisPresentation.provisionalPosition(path);
    if (!m_allPhotosPositions) {
        const QList<AnalysisPhoto> &photos = allPhotos();
        // The loaded lists' positions, while the review holds just those lists' photos.
        if (m_openedIndexes && m_openedIndexes->reviewPositions &&
            m_openedIndexes->reviewCount == photos.size()) {
            m_allPhotosPositions = std::exchange(m_openedIndexes->reviewPositions, std::nullopt);
            m_allPhotosRepeatPaths = m_openedIndexes->repeatPaths;
        }
    }
    if (!m_allPhotosPositions) {
        const QList<AnalysisPhoto> &photos = allPhotos();
        m_allPhotosPositions.emplace();
        m_allPhotosPositions->reserve(photos.size());
        m_allPhotosRepeatPaths = false;
        for (qsizetype position = 0; position < photos.size(); ++position) {
            if (m_allPhotosPositions->contains(photos.at(position).path))
                m_allPhotosRepeatPaths = true;
            else
                m_allPhotosPositions->insert(photos.at(position).path, position);
        }
    }
    if (m_allPhotosRepeatPaths)
        return std::nullopt;
    const auto position = m_allPhotosPositions->constFind(path);
    return position == m_allPhotosPositions->cend() ? std::nullopt : std::optional(*position);
}

std::pair<qint64, qint64>
ReviewWorkspaceStore::followPhotoChanges(const PhotoReplacements &replaced,
                                         const QList<AnalysisPhoto> &appended)
{
    std::pair<qint64, qint64> counts{0, 0};
    const auto count = [&counts](const AnalysisPhoto &photo, qint64 sign) {
        counts.first += photo.decision && photo.decision->pick ? sign : 0;
        counts.second += hasRating(photo.decision) ? sign : 0;
    };
    for (const AnalysisPhoto &photo : appended)
        count(photo, 1);
    for (const auto &[before, after] : replaced) {
        count(before, -1);
        count(after, 1);
    }

    // New photos may add groups; changed ones are followed into the review groups one group
    // at a time.
    if (!appended.isEmpty() || !m_collectionGroupsCache)
        m_reviewGroupsCache.reset();
    // In the allPhotos mode the presentation's own list is the review's, already changed.
    const bool ownList =
        m_analysisPresentation.mode() != AnalysisInventoryPresentationController::Mode::allPhotos;
    if (ownList && m_allPhotosCache) {
        if (!m_allPhotosPositions)
            reviewPosition(QString());
        for (const AnalysisPhoto &photo : appended) {
            if (m_allPhotosPositions->contains(photo.path))
                m_allPhotosRepeatPaths = true;
            else
                m_allPhotosPositions->insert(photo.path, m_allPhotosCache->size());
            m_allPhotosCache->append(photo);
        }
        // A repeated path cannot tell its copies apart by position: build everything again.
        if (m_allPhotosRepeatPaths) {
            invalidateDerivedPhotos();
            return counts;
        }
        for (const auto &change : replaced)
            (*m_allPhotosCache)[m_allPhotosPositions->value(change.second.path)] = change.second;
    }
    if (m_collectionGroupsCache) {
        for (const AnalysisPhoto &photo : appended)
            followCollectionMembership(photo.path);
        for (const auto &change : replaced)
            followCollectionMembership(change.second.path);
    }
    return counts;
}

void ReviewWorkspaceStore::followCollectionMembership(const QString &photoID)
{
    if (!m_collectionGroupsCache) {
        m_reviewGroupsCache.reset();
        return;
    }
    const std::optional<qsizetype> position = reviewPosition(photoID);
    if (!position) {
        m_reviewGroupsCache.reset();
        // Not in the review (nothing to follow) or at more than one place (rebuilt on read).
        if (m_allPhotosRepeatPaths)
            m_collectionGroupsCache.reset();
        return;
    }
    // The collections lead the review groups, which let go of them first: a collection list
    // shared there would be copied whole by the change of a single photo.
    const qsizetype collections = m_collectionGroupsCache->groups().size();
    if (collections == 0)
        m_reviewGroupsCache.reset();
    for (qsizetype collection = 0; collection < collections; ++collection)
        releaseReviewGroup(collection);
    m_collectionGroupsCache->update(allPhotos().at(*position), *position,
                                    m_collectionPresentation.membership());
}

WorkspaceSummary
ReviewWorkspaceStore::summaryWithCountChange(std::pair<qint64, qint64> change) const
{
    WorkspaceSummary summary = m_summary;
    summary.pickedCount += change.first;
    summary.ratedCount += change.second;
    return summary;
}

bool ReviewWorkspaceStore::sidebarGroupHolds(
    qsizetype index, const AnalysisGroup &group, const QString &photoID,
    std::optional<QList<PhotoLocations::Location>> &places) const
{
    using Presentation = AnalysisInventoryPresentationController;
    switch (m_analysisPresentation.mode()) {
    case Presentation::Mode::allPhotos:
        if (group.id == Presentation::allPhotosGroupID)
            return m_analysisPresentation.provisionalPosition(photoID).has_value();
        break;
    case Presentation::Mode::existingGroups:
        if (group.id == Presentation::newPhotosGroupID)
            return m_analysisPresentation.holdsNewPhoto(photoID);
        [[fallthrough]];
    case Presentation::Mode::none: {
        // The sidebar lists the stored groups first, then the ungrouped photos.
        const bool ungrouped =
            index == m_groups.size() && group.id == Presentation::ungroupedGroupID;
        if (index >= m_groups.size() && !ungrouped)
            break;
        const qsizetype wanted = ungrouped ? -1 : index;
        if (!places)
            places = groupLocations().find(photoID);
        return std::any_of(places->cbegin(), places->cend(),
                           [wanted](const PhotoLocations::Location &location) {
                               return location.group == wanted;
                           });
    }
    }
    return std::any_of(group.photos.cbegin(), group.photos.cend(),
                       [&](const AnalysisPhoto &photo) { return photo.path == photoID; });
}

AnalysisInventoryMerge
ReviewWorkspaceStore::mergeInventory(const AnalysisHelperInventoryBatch &batch,
                                     std::pair<qint64, qint64> &countChange)
{
    // Only photos already listed in the stored groups are looked up there.
    static const PhotoLocations none;
    const bool existingGroups = m_analysisPresentation.mode() ==
                                AnalysisInventoryPresentationController::Mode::existingGroups;
    const PhotoLocations &locations = existingGroups ? groupLocations() : none;
    releaseDerivedShares();
    AnalysisInventoryMerge merge = m_analysisPresentation.merge(
        batch.photos, batch.rawPreviewSamples, m_groups, m_ungrouped, locations);
    reassembleSidebarGroups();
    countChange = followPhotoChanges(merge.replaced, merge.appended);
    Q_EMIT analysisPresentationChanged();
    if (merge.groupsChanged)
        Q_EMIT groupsChanged();
    if (merge.ungroupedChanged)
        Q_EMIT ungroupedChanged();
    return merge;
}

const QList<AnalysisPhoto> &ReviewWorkspaceStore::allPhotos() const
{
    // While the helper lists a new folder the presentation's list is the review's: shared, not
    // copied, so that the next batch can extend it in place.
    if (m_analysisPresentation.mode() == AnalysisInventoryPresentationController::Mode::allPhotos)
        return m_analysisPresentation.provisionalPhotos();
    if (!m_allPhotosCache)
        m_allPhotosCache = m_analysisPresentation.allPhotos(m_groups, m_ungrouped);
    return *m_allPhotosCache;
}

const QList<AnalysisGroup> &ReviewWorkspaceStore::smartCollectionGroups() const
{
    if (!m_collectionGroupsCache)
        m_collectionGroupsCache =
            ReviewCollectionGroups::build(allPhotos(), m_collectionPresentation.membership());
    return m_collectionGroupsCache->groups();
}

const QList<AnalysisGroup> &ReviewWorkspaceStore::reviewGroups() const
{
    const QList<AnalysisGroup> &collections = smartCollectionGroups();
    if (m_reviewGroupsCache && !m_reviewGroupsCache->released.isEmpty()) {
        // Only the groups a decision changed are taken again; every other one is as it was.
        QList<AnalysisGroup> &groups = m_reviewGroupsCache->groups;
        const bool sameShape = groups.size() == collections.size() + m_sidebarGroups.size();
        for (const qsizetype index : std::as_const(m_reviewGroupsCache->released)) {
            const AnalysisGroup *source = !sameShape ? nullptr
                                          : index < collections.size()
                                              ? &collections.at(index)
                                              : &m_sidebarGroups.at(index - collections.size());
            if (!source || source->id != groups.at(index).id) {
                m_reviewGroupsCache.reset();
                break;
            }
            groups[index] = *source;
        }
        if (m_reviewGroupsCache)
            m_reviewGroupsCache->released.clear();
    }
    if (!m_reviewGroupsCache)
        m_reviewGroupsCache = ReviewGroups{collections + m_sidebarGroups, {}};
    return m_reviewGroupsCache->groups;
}

std::optional<AnalysisGroup> ReviewWorkspaceStore::currentGroup() const
{
    const AnalysisGroup *group = m_selection.currentGroup(reviewGroups());
    return group ? std::optional<AnalysisGroup>(*group) : std::nullopt;
}

std::optional<AnalysisPhoto> ReviewWorkspaceStore::currentPhoto() const
{
    const AnalysisPhoto *photo = m_selection.currentPhoto(reviewGroups());
    return photo ? std::optional<AnalysisPhoto>(*photo) : std::nullopt;
}

bool ReviewWorkspaceStore::canNavigateCurrentPhoto() const
{
    return isReviewable(m_state) && m_selection.currentPhoto(reviewGroups()) != nullptr;
}

bool ReviewWorkspaceStore::canReviewCurrentPhoto() const
{
    if (!canNavigateCurrentPhoto())
        return false;
    const AnalysisGroup *group = m_selection.currentGroup(reviewGroups());
    return !group || group->id != AnalysisInventoryPresentationController::rawPreviewGroupID;
}

bool ReviewWorkspaceStore::canUndoDecision() const
{
    return isReviewable(m_state) && m_decisionHistory.canUndo();
}

bool ReviewWorkspaceStore::canRedoDecision() const
{
    return isReviewable(m_state) && m_decisionHistory.canRedo();
}

QList<AnalysisPhoto> ReviewWorkspaceStore::exportablePhotos() const
{
    const PhotoExportRule rule = m_photoExportStore.selectedRule();
    QList<AnalysisPhoto> photos;
    for (const AnalysisPhoto &photo : allPhotos()) {
        if (PhotoExportRules::matches(rule, photo))
            photos.append(photo);
    }
    return photos;
}

qint64 ReviewWorkspaceStore::ratedPhotosCount() const
{
    return std::count_if(allPhotos().cbegin(), allPhotos().cend(),
                         [](const AnalysisPhoto &photo) { return hasRating(photo.decision); });
}

bool ReviewWorkspaceStore::canRetryLastAnalysis() const
{
    return m_analysisCompletion.has_value() ||
           m_sessionController.lastSourceDirectory().has_value();
}

void ReviewWorkspaceStore::rebuildSidebarGroups()
{
    setSidebarGroups(m_analysisPresentation.sidebarGroups(
        m_groups, m_ungrouped,
        m_scanDiagnostics ? m_scanDiagnostics->rawPreviewSamples : QList<SkippedImageSample>()));
}

void ReviewWorkspaceStore::resetCollectionPresentation()
{
    m_collectionPresentation.stopRemovalTimers();
    changeCollectionPresentation(
        [](ReviewCollectionPresentationController &presentation) { presentation.reset(); });
}

void ReviewWorkspaceStore::transitionToRecoverableFailure(const AnalysisFailure &failure)
{
    if (m_selection.currentPhoto(reviewGroups()))
        setState(WorkspaceState::interrupted(failure));
    else
        setState(WorkspaceState::failed(failure));
}

void ReviewWorkspaceStore::refreshLocalizedState()
{
    // An empty window has no session.
    if (m_state.kind() == WorkspaceState::Kind::empty) {
        setSourceLabel(noSessionLabel());
        return;
    }
    // A known photo folder names the session.
    if (m_sourceRoot) {
        setSourceLabel(folderName(*m_sourceRoot));
        return;
    }
    // A failure keeps whatever label it showed.
    if (m_state.kind() == WorkspaceState::Kind::failed)
        return;
    // An analysis without a folder.
    setSourceLabel(TessaroLocalization::string(QStringLiteral("Loaded analysis")));
}

void ReviewWorkspaceStore::revealSourceFolder()
{
    if (!m_sourceRoot || m_sourceRoot->isEmpty() || !QFileInfo::exists(*m_sourceRoot))
        return;
    // The analysis names its source; only a folder is ever opened, since a file
    // would go to whatever application the desktop picks for it.
    if (QFileInfo(QFileInfo(*m_sourceRoot).canonicalFilePath()).isDir())
        m_environment.revealFolder(*m_sourceRoot);
    else
        m_environment.showItem(*m_sourceRoot);
}

void ReviewWorkspaceStore::copyFailureDiagnostics()
{
    const auto kind = m_state.kind();
    if (kind != WorkspaceState::Kind::interrupted && kind != WorkspaceState::Kind::failed)
        return;
    if (m_state.failure())
        m_environment.copyText(m_state.failure()->diagnostics);
}

void ReviewWorkspaceStore::rememberCurrentSessionSelection()
{
    const auto kind = m_state.kind();
    if (kind == WorkspaceState::Kind::failed || kind == WorkspaceState::Kind::empty)
        return;
    if (m_analysisReviewStartPrompt || !m_analysisURL)
        return;
    m_environment.selectionMemory->remember(*m_analysisURL, m_selection.selectedGroupID,
                                            m_selection.selectedPhotoID);
}

void ReviewWorkspaceStore::restoreSessionSelection(const QString &analysisURL)
{
    const std::optional<RecentSessionSelection> remembered =
        m_environment.selectionMemory->restore(analysisURL);
    if (!remembered)
        return;
    const QList<AnalysisGroup> &groups = reviewGroups();
    changeSelection([&](ReviewSelectionController &selection) {
        selection.restore(remembered->selectedGroupID, remembered->selectedPhotoID, groups);
    });
}

void ReviewWorkspaceStore::loadAnalysisDocument(const QString &analysisURL, bool remember,
                                                bool preservePhotoExportState,
                                                bool rememberSelection, AnalysisLoaded loaded)
{
    // Held before it is read, so a deletion can neither start under the
    // window nor have left half of it.
    m_sessionController.holdSession(QFileInfo(analysisURL).absolutePath());
    m_opener.open(analysisURL,
                  [this, analysisURL, remember, preservePhotoExportState, rememberSelection,
                   loaded = std::move(loaded)](const Result<PreparedAnalysis> &document) {
                      const std::optional<QString> photoOnScreen = m_selection.selectedPhotoID;
                      showLoadedAnalysis(analysisURL, document, remember, preservePhotoExportState,
                                         rememberSelection);
                      if (loaded)
                          loaded(photoOnScreen);
                  });
}

void ReviewWorkspaceStore::showLoadedAnalysis(const QString &analysisURL,
                                              const Result<PreparedAnalysis> &loaded, bool remember,
                                              bool preservePhotoExportState, bool rememberSelection)
{
    // A failure changes nothing but the state (and lets Retry find a damaged session's
    // folder).
    if (!loaded) {
        const auto *loadError = errorAs<AnalysisDocumentLoadError>(loaded.error());
        if (loadError && loadError->kind() == AnalysisDocumentLoadError::Kind::reviewState &&
            loadError->sourceRoot())
            m_sessionController.setLastSourceDirectory(QDir::cleanPath(*loadError->sourceRoot()));
        setState(
            WorkspaceState::failed(AnalysisFailures::documentLoad(analysisURL, loaded.error())));
        return;
    }
    const AnalysisDocument &document = loaded.value().document;

    // Remember the session (storage mode, last folder, bookmark).
    m_sessionController.registerLoadedAnalysis(analysisURL, document.sourceRoot, remember);

    load(loaded.value(), analysisURL, true, preservePhotoExportState, rememberSelection);

    setSourceLabel(document.sourceRoot ? folderName(*document.sourceRoot)
                                       : QFileInfo(analysisURL).absoluteDir().dirName());
}

void ReviewWorkspaceStore::load(const PreparedAnalysis &analysis,
                                const std::optional<QString> &analysisURL, bool restoreSelection,
                                bool preservePhotoExportState, bool rememberSelection)
{
    const AnalysisDocument &document = analysis.document;
    m_runSession.stopFollowing();
    changeDecisionHistory([](ReviewDecisionHistory &history) { history.clear(); });
    changeAnalysisPresentation([](AnalysisInventoryPresentationController &presentation) {
        presentation = AnalysisInventoryPresentationController();
    });
    resetCollectionPresentation();
    setAnalysisCompletion(std::nullopt);
    setAnalysisReviewStartPrompt(std::nullopt);
    setSummary(analysis.summary);
    setScanDiagnostics(document.scanDiagnostics);
    setGroups(document.groups);
    setUngrouped(document.ungrouped);
    // Nothing listed by a helper run and nothing leaving a collection: the review's photos and
    // collections are the prepared ones.
    m_allPhotosCache = analysis.reviewPhotos;
    m_collectionGroupsCache = analysis.collections;
    rebuildSidebarGroups();
    // The loader already confined the declared location to the session folder.
    setReviewStateURL(document.reviewStatePath);
    setSourceRoot(document.sourceRoot);
    setAnalysisURL(analysisURL);
    // Export reads only from the folder the session belongs to, whatever
    // the document says (a received photo folder may name a wider one).
    const AnalysisSessionSource exportSource =
        analysisURL ? AnalysisSessionSource::of(m_runSession.analysisStorageResolver(),
                                                *analysisURL, document.sourceRoot,
                                                m_sessionController.lastSourceDirectory())
                    : AnalysisSessionSource{};
    m_photoExportStore.configure(exportSource.photoFolder, m_reviewStateURL,
                                 preservePhotoExportState, exportSource.refusedSourceRoot);
    changeSelection(
        [this](ReviewSelectionController &selection) { selection.reset(m_sidebarGroups); });
    if (restoreSelection && analysisURL)
        restoreSessionSelection(*analysisURL);
    setState(WorkspaceState::ready());
    if (rememberSelection)
        rememberCurrentSessionSelection();
    indexLoadedLists();
    m_observability.track(
        TessaroAnalyticsEvent::reviewOpened(document.summary.totalPhotos, m_sidebarGroups.size()));
}

void ReviewWorkspaceStore::indexLoadedLists()
{
    const quint64 generation = m_listsGeneration;
    m_opener.index(m_groups, m_ungrouped, [this, generation](OpenedAnalysisIndexes &indexes) {
        // Indexes of lists that gained, lost or moved a photo meanwhile describe other lists.
        if (generation != m_listsGeneration)
            return;
        // What was built on the main thread meanwhile stays; the opener frees what is left.
        OpenedAnalysisIndexes unused;
        if (m_groupLocations)
            std::swap(unused.locations, indexes.locations);
        if (m_allPhotosPositions)
            std::swap(unused.reviewPositions, indexes.reviewPositions);
        m_openedIndexes = std::exchange(indexes, std::move(unused));
    });
}

void ReviewWorkspaceStore::loadDeferredInitialAnalysisIfNeeded(std::function<void()> finished)
{
    m_opener.openLaunchFileOnce(
        [this, finished](const QString &url, bool remember) {
            loadAnalysisDocument(url, remember, false, true,
                                 [finished](const std::optional<QString> &) {
                                     if (finished)
                                         finished();
                                 });
        },
        finished);
}

void ReviewWorkspaceStore::prepareAnalysis(const QString &folder)
{
    m_runSession.prepare(folder);
}

void ReviewWorkspaceStore::openPendingAnalysis(AnalysisStorageMode storageMode,
                                               bool rememberAsDefault)
{
    const std::optional<QString> folder = m_runSession.pendingSourceDirectory();
    if (!folder)
        return;
    const std::optional<QString> existing =
        analysisStorageResolver().existingAnalysisURL(*folder, storageMode);
    if (!existing) {
        startPendingAnalysis(storageMode, rememberAsDefault);
        return;
    }
    m_sessionController.rememberStorageChoice(*folder, storageMode, rememberAsDefault);
    m_runSession.clearPending();
    loadAnalysisDocument(*existing, true, false, true);
}

void ReviewWorkspaceStore::startPendingAnalysis(AnalysisStorageMode storageMode,
                                                bool rememberAsDefault)
{
    const std::optional<QString> folder = m_runSession.pendingSourceDirectory();
    if (!folder)
        return;
    m_sessionController.rememberStorageChoice(*folder, storageMode, rememberAsDefault);
    m_runSession.clearPending();
    startAnalysis(*folder, storageMode);
}

void ReviewWorkspaceStore::startAnalysis(const QString &folder, AnalysisStorageMode storageMode)
{
    // An analysis still being opened is not shown over the new run.
    m_opener.drop();
    m_sessionController.setLastSourceDirectory(folder);
    m_sessionController.setStorageMode(storageMode);
    beginAnalysisSession(folder);
    const AnalysisRunFiles files = m_runSession.files(folder, storageMode);
    m_sessionController.holdSession(files.outputDirectory);
    setReviewStateURL(files.reviewStateURL);
    m_photoExportStore.configure(folder, m_reviewStateURL, false);
    m_runSession.start(folder, storageMode);
}

void ReviewWorkspaceStore::showRunProgress(const AnalysisProgress &progress)
{
    if (m_state.isAnalyzing())
        setState(WorkspaceState::analyzing(progress));
}

void ReviewWorkspaceStore::beginAnalysisSession(const QString &folder)
{
    m_runSession.beginSession();
    // Compared before sourceRoot changes.
    const bool isSameSource = m_sourceRoot && AnalysisRunSession::sameFolder(*m_sourceRoot, folder);
    const QList<SkippedImageSample> rawSamples =
        m_scanDiagnostics ? m_scanDiagnostics->rawPreviewSamples : QList<SkippedImageSample>();
    const bool hasExistingGroups = !m_sidebarGroups.isEmpty();
    const AnalysisInventorySessionDisposition disposition =
        beginPresentationSession(isSameSource, hasExistingGroups, rawSamples);
    changeDecisionHistory([](ReviewDecisionHistory &history) { history.clear(); });
    if (disposition == AnalysisInventorySessionDisposition::startFresh) {
        setSummary({});
        setScanDiagnostics(std::nullopt);
        setGroups({});
        setUngrouped({});
        setSidebarGroups({});
        resetCollectionPresentation();
        setReviewStateURL(std::nullopt);
        setAnalysisURL(std::nullopt);
        changeSelection([](ReviewSelectionController &selection) { selection = {}; });
        m_photoExportStore.reset();
    }
    setSourceRoot(folder);
    setAnalysisCompletion(std::nullopt);
    setAnalysisReviewStartPrompt(std::nullopt);
    setSourceLabel(folderName(folder));
    AnalysisProgress starting;
    starting.stage = AnalysisStage::scanning;
    starting.completed = 0;
    starting.total = 1;
    starting.isDeterminate = true;
    starting.message = TessaroLocalization::format(QStringLiteral("Starting analysis for %@"),
                                                   {folderName(folder)});
    setState(WorkspaceState::analyzing(starting));
}

void ReviewWorkspaceStore::applyAnalysisInventory(const AnalysisHelperInventoryBatch &batch)
{
    Q_EMIT inventoryBatchStarted();
    m_applyingInventory = true;
    const std::optional<QString> reviewStateURL =
        m_sourceRoot ? m_runSession.batchReviewStateURL(batch, *m_sourceRoot,
                                                        m_sessionController.storageMode())
                     : std::nullopt;
    if (reviewStateURL)
        mergeInventoryBatch(batch, *reviewStateURL);
    m_applyingInventory = false;
    Q_EMIT inventoryBatchApplied();
}

void ReviewWorkspaceStore::mergeInventoryBatch(const AnalysisHelperInventoryBatch &batch,
                                               const QString &reviewStateURL)
{
    const std::optional<QString> notedPhotoID = m_selection.selectedPhotoID;
    if (m_reviewStateURL != reviewStateURL) {
        setReviewStateURL(reviewStateURL);
        m_photoExportStore.configure(batch.sourceRoot, reviewStateURL, false);
    }
    // A batch into a loaded analysis starts the provisional view: everything is built anew.
    // Later batches change the lists in place, at the cost of the batch.
    const bool startsProvisionalView =
        m_analysisPresentation.mode() == AnalysisInventoryPresentationController::Mode::none;
    std::pair<qint64, qint64> countChange{0, 0};
    bool sidebarChanged = false;
    if (startsProvisionalView) {
        AnalysisInventoryWorkspaceUpdate update;
        changeAnalysisPresentation([&](AnalysisInventoryPresentationController &presentation) {
            update =
                presentation.apply(batch.photos, batch.rawPreviewSamples, m_groups, m_ungrouped);
        });
        setGroups(std::move(update.groups));
        setUngrouped(std::move(update.ungrouped));
    } else {
        sidebarChanged = mergeInventory(batch, countChange).changesSidebar();
    }
    // Provisional diagnostics while the folder is listed.
    ScanDiagnostics diagnostics;
    diagnostics.supportedCount = batch.total;
    diagnostics.rawPreviewSamples = m_analysisPresentation.provisionalRawPreviewSamples();
    diagnostics.skippedTotalCount = diagnostics.rawPreviewSamples.size();
    diagnostics.skippedRawCount = diagnostics.rawPreviewSamples.size();
    setScanDiagnostics(diagnostics);
    if (startsProvisionalView) {
        rebuildSidebarGroups();
        setSummary(m_analysisPresentation.summary(batch.total, m_groups, m_ungrouped));
    } else {
        if (sidebarChanged)
            Q_EMIT sidebarGroupsChanged();
        setSummary(provisionalSummary(batch.total, countChange));
    }
    // Keep the photo on screen, else start at the first provisional photo.
    changeSelection([&](ReviewSelectionController &selection) {
        std::optional<QList<PhotoLocations::Location>> places;
        const auto holds = [this, &places](qsizetype index, const AnalysisGroup &group,
                                           const QString &photoID) {
            return sidebarGroupHolds(index, group, photoID, places);
        };
        if (notedPhotoID && selection.selectPhoto(*notedPhotoID, m_sidebarGroups, holds))
            return;
        selection.reset(m_sidebarGroups);
    });
}

WorkspaceSummary
ReviewWorkspaceStore::provisionalSummary(qint64 total, std::pair<qint64, qint64> countChange) const
{
    WorkspaceSummary summary = summaryWithCountChange(countChange);
    summary.totalPhotos = std::max<qint64>(total, allPhotos().size());
    summary.groupedCount = 0;
    summary.ungroupedCount = 0;
    if (m_analysisPresentation.mode() ==
        AnalysisInventoryPresentationController::Mode::existingGroups) {
        for (const AnalysisGroup &group : m_groups)
            summary.groupedCount += group.photos.size();
        summary.ungroupedCount = m_ungrouped.size();
    }
    return summary;
}

void ReviewWorkspaceStore::openCompletedAnalysis(const AnalysisRunResult &result,
                                                 const QString &sourceDirectory)
{
    // The analysis is read and decoded off the main thread; the run's state shows meanwhile.
    loadAnalysisDocument(
        result.analysisURL, true, true, false,
        [this, result, sourceDirectory](const std::optional<QString> &photoOnScreen) {
            showCompletedAnalysis(result, sourceDirectory, photoOnScreen);
        });
}

void ReviewWorkspaceStore::showCompletedAnalysis(const AnalysisRunResult &result,
                                                 const QString &sourceDirectory,
                                                 const std::optional<QString> &notedPhotoID)
{
    if (m_state.kind() != WorkspaceState::Kind::ready)
        return;
    // Ask whether to stay with the photo on screen.
    bool asked = false;
    if (notedPhotoID) {
        bool found = false;
        changeSelection([&](ReviewSelectionController &selection) {
            found = selection.selectPhoto(*notedPhotoID, m_sidebarGroups);
        });
        const AnalysisGroup *group = found ? m_selection.currentGroup(reviewGroups()) : nullptr;
        if (group) {
            setAnalysisReviewStartPrompt(
                AnalysisReviewStartPrompt{*notedPhotoID, group->id, group->displayName()});
            asked = true;
        }
    }
    if (!asked) {
        changeSelection(
            [this](ReviewSelectionController &selection) { selection.reset(m_sidebarGroups); });
        rememberCurrentSessionSelection();
    }
    setAnalysisCompletion(
        AnalysisCompletion{sourceDirectory, result.outputDirectory, result.analysisURL, m_summary});
}

void ReviewWorkspaceStore::cancelAnalysis()
{
    m_opener.drop();
    m_runSession.cancel();
    if (canReviewCurrentPhoto()) {
        setState(WorkspaceState::interrupted(AnalysisFailure::cancelled()));
        return;
    }
    setState(WorkspaceState::empty());
    setSourceLabel(noSessionLabel());
}

void ReviewWorkspaceStore::retryLastAnalysis()
{
    const std::optional<QString> folder =
        m_analysisCompletion ? std::optional<QString>(m_analysisCompletion->sourceDirectory)
                             : m_sessionController.lastSourceDirectory();
    if (!folder)
        return;
    startAnalysis(*folder, m_sessionController.storageMode());
}

void ReviewWorkspaceStore::startReviewFromFirstGroup()
{
    if (!m_analysisReviewStartPrompt)
        return;
    setAnalysisReviewStartPrompt(std::nullopt);
    changeSelection(
        [this](ReviewSelectionController &selection) { selection.reset(m_sidebarGroups); });
    rememberCurrentSessionSelection();
}

void ReviewWorkspaceStore::continueReviewFromCurrentGroup()
{
    if (!m_analysisReviewStartPrompt)
        return;
    const AnalysisReviewStartPrompt prompt = *m_analysisReviewStartPrompt;
    setAnalysisReviewStartPrompt(std::nullopt);
    changeSelection([&](ReviewSelectionController &selection) {
        if (!selection.selectPhoto(prompt.currentPhotoID, m_sidebarGroups))
            selection.selectGroup(prompt.currentGroupID, m_sidebarGroups);
    });
    rememberCurrentSessionSelection();
}

void ReviewWorkspaceStore::setRating(std::optional<qint64> rating)
{
    m_decisionRecorder.setRating(rating);
}

void ReviewWorkspaceStore::togglePick()
{
    m_decisionRecorder.togglePick();
}

void ReviewWorkspaceStore::adoptDecision(const AnalysisPhoto &updated)
{
    const auto [sidebarChanged, counts] = replacePhotoInWorkspace(updated);
    cancelSatisfiedCollectionRemovals(updated);
    if (sidebarChanged)
        Q_EMIT sidebarGroupsChanged();
    setSummary(summaryWithCountChange(counts));
}

const AnalysisPhoto *ReviewWorkspaceStore::photoInWorkspace(const QString &path) const
{
    return findPhoto(allPhotos(), path);
}

std::pair<bool, std::pair<qint64, qint64>>
ReviewWorkspaceStore::replacePhotoInWorkspace(const AnalysisPhoto &photo)
{
    const QList<PhotoLocations::Location> locations = groupLocations().find(photo.path);
    // The review groups keep every group the decision leaves alone: putting thousands of them
    // together again costs more than the change.
    const std::optional<QList<qsizetype>> reviewGroupsChanged = reviewGroupsAt(locations);
    if (reviewGroupsChanged) {
        m_sidebarGroups.clear();
        for (const qsizetype index : *reviewGroupsChanged)
            releaseReviewGroup(index);
    } else {
        releaseDerivedShares();
    }
    // The stored groups are the review's photos unless the helper lists a new folder.
    const bool storedListsInReview =
        m_analysisPresentation.mode() != AnalysisInventoryPresentationController::Mode::allPhotos;
    PhotoReplacements replaced;
    bool groupsChanged = false;
    bool ungroupedChanged = false;
    for (const PhotoLocations::Location location : locations) {
        AnalysisPhoto &slot = PhotoLocations::at(m_groups, m_ungrouped, location);
        if (slot == photo)
            continue;
        if (storedListsInReview)
            replaced.append({slot, photo});
        (location.group < 0 ? ungroupedChanged : groupsChanged) = true;
        slot = photo;
    }
    const auto provisional = m_analysisPresentation.replacePhoto(photo);
    if (provisional)
        replaced.append(*provisional);
    if (reviewGroupsChanged)
        m_sidebarGroups = assembledSidebarGroups();
    else
        reassembleSidebarGroups();
    const std::pair<qint64, qint64> counts = followPhotoChanges(replaced, {});
    if (groupsChanged)
        Q_EMIT this->groupsChanged();
    if (ungroupedChanged)
        Q_EMIT this->ungroupedChanged();
    Q_EMIT analysisPresentationChanged();
    const bool sidebarChanged =
        provisional.has_value() || (storedListsInReview && (groupsChanged || ungroupedChanged));
    return {sidebarChanged, counts};
}

void ReviewWorkspaceStore::undoLastDecision()
{
    m_decisionRecorder.undo();
}

void ReviewWorkspaceStore::redoLastDecision()
{
    m_decisionRecorder.redo();
}

ReviewCollectionRemoval
ReviewWorkspaceStore::scheduleCollectionRemoval(ReviewCollectionKind collection,
                                                const AnalysisPhoto &photo,
                                                const ReviewDecision &previousDecision)
{
    const ReviewCollectionRemoval removal =
        ReviewCollectionRemoval::make(collection, photo.path, previousDecision);
    changeCollectionPresentation(photo.path,
                                 [&](ReviewCollectionPresentationController &presentation) {
                                     presentation.schedule(removal);
                                 });
    // The timer is the store's child, so it ends with the store.
    m_collectionPresentation.startRemovalTimer(removal, m_environment.collectionRemovalGracePeriod,
                                               this,
                                               [this](const ReviewCollectionRemoval &elapsed) {
                                                   collectionRemovalGracePeriodElapsed(elapsed);
                                               });
    return removal;
}

void ReviewWorkspaceStore::collectionRemovalGracePeriodElapsed(
    const ReviewCollectionRemoval &removal)
{
    const ReviewCollectionRemoval *pending = m_collectionPresentation.pendingRemoval(removal.key);
    if (!pending || pending->id != removal.id)
        return;
    // Still looking at it: it leaves when the selection does.
    if (m_selection.selectedGroupID == ReviewCollectionKinds::groupID(removal.key.collection) &&
        m_selection.selectedPhotoID == removal.key.photoID)
        return;
    commitCollectionRemoval(removal);
}

void ReviewWorkspaceStore::commitCollectionRemoval(const ReviewCollectionRemoval &removal)
{
    bool committed = false;
    changeCollectionPresentation(removal.key.photoID,
                                 [&](ReviewCollectionPresentationController &presentation) {
                                     committed = presentation.commit(removal);
                                 });
    if (committed)
        m_collectionPresentation.stopRemovalTimer(removal.key);
}

void ReviewWorkspaceStore::cancelCollectionRemoval(const ReviewCollectionRemoval &removal)
{
    const ReviewCollectionRemoval *pending = m_collectionPresentation.pendingRemoval(removal.key);
    if (pending && pending->id == removal.id)
        cancelCollectionRemoval(removal.key.collection, removal.key.photoID);
}

void ReviewWorkspaceStore::cancelCollectionRemoval(ReviewCollectionKind collection,
                                                   const QString &photoID)
{
    const ReviewCollectionRemovalKey key{collection, photoID};
    m_collectionPresentation.stopRemovalTimer(key);
    changeCollectionPresentation(
        photoID,
        [&](ReviewCollectionPresentationController &presentation) { presentation.cancel(key); });
}

void ReviewWorkspaceStore::cancelSatisfiedCollectionRemovals(const AnalysisPhoto &photo)
{
    for (ReviewCollectionKind kind : ReviewCollectionKinds::all()) {
        if (ReviewCollectionKinds::qualifies(kind, photo))
            cancelCollectionRemoval(kind, photo.path);
    }
}

std::optional<ReviewCollectionRemoval>
ReviewWorkspaceStore::pendingCollectionRemoval(const AnalysisGroup &group,
                                               const AnalysisPhoto &photo) const
{
    const std::optional<ReviewCollectionKind> kind = ReviewCollectionKinds::fromGroupID(group.id);
    if (!kind)
        return std::nullopt;
    const ReviewCollectionRemoval *pending =
        m_collectionPresentation.pendingRemoval({*kind, photo.path});
    return pending ? std::optional(*pending) : std::nullopt;
}

void ReviewWorkspaceStore::commitPendingRemovalWhenLeaving(const std::optional<QString> &groupID,
                                                           const std::optional<QString> &photoID)
{
    if (!groupID || !photoID)
        return;
    const std::optional<ReviewCollectionKind> kind = ReviewCollectionKinds::fromGroupID(*groupID);
    if (!kind)
        return;
    const ReviewCollectionRemoval *pending =
        m_collectionPresentation.pendingRemoval({*kind, *photoID});
    if (pending)
        commitCollectionRemoval(ReviewCollectionRemoval(*pending));
}

void ReviewWorkspaceStore::undoCollectionRemoval(const ReviewCollectionRemoval &removal)
{
    const AnalysisPhoto *found = findPhoto(allPhotos(), removal.key.photoID);
    if (!found) {
        changeCollectionPresentation([&](ReviewCollectionPresentationController &presentation) {
            presentation.dismissNotice(removal.id);
        });
        return;
    }
    const AnalysisPhoto photo = *found;
    cancelCollectionRemoval(removal);
    const bool isPicked = removal.key.collection == ReviewCollectionKind::picked;
    if (!m_decisionRecorder.apply(removal.previousDecision, photo,
                                  isPicked ? ReviewDecisionChangeKind::pick
                                           : ReviewDecisionChangeKind::rating))
        return;
    if (m_selection.selectedGroupID == ReviewCollectionKinds::groupID(removal.key.collection)) {
        changeSelection([&](ReviewSelectionController &selection) {
            selection.selectedPhotoID = removal.key.photoID;
        });
        rememberCurrentSessionSelection();
    }
    if (isPicked)
        m_observability.track(TessaroAnalyticsEvent::pickChanged(true));
}

void ReviewWorkspaceStore::dismissCollectionRemovalNotice(const QUuid &id)
{
    changeCollectionPresentation([&](ReviewCollectionPresentationController &presentation) {
        presentation.dismissNotice(id);
    });
}

void ReviewWorkspaceStore::copyExportablePhotosToDestination()
{
    const QPointer<ReviewWorkspaceStore> self(this);
    m_photoExportStore.copy(exportablePhotos(), [self](const ErrorPtr &error) {
        if (self)
            self->transitionToRecoverableFailure(AnalysisFailure::exportFailure(error));
    });
}

void ReviewWorkspaceStore::selectGroup(const std::optional<QString> &groupID)
{
    const auto fromGroupID = m_selection.selectedGroupID;
    const auto fromPhotoID = m_selection.selectedPhotoID;
    const QList<AnalysisGroup> &groups = reviewGroups();
    changeSelection(
        [&](ReviewSelectionController &selection) { selection.selectGroup(groupID, groups); });
    completeSelectionChange(fromGroupID, fromPhotoID);
}

void ReviewWorkspaceStore::selectPhoto(const std::optional<QString> &photoID)
{
    if (!photoID)
        return;
    const AnalysisGroup *group = m_selection.currentGroup(reviewGroups());
    if (!group || !findPhoto(group->photos, *photoID))
        return;
    const auto fromGroupID = m_selection.selectedGroupID;
    const auto fromPhotoID = m_selection.selectedPhotoID;
    changeSelection(
        [&](ReviewSelectionController &selection) { selection.selectedPhotoID = photoID; });
    completeSelectionChange(fromGroupID, fromPhotoID);
}

void ReviewWorkspaceStore::selectNextPhoto()
{
    movePhoto(ReviewMoveDirection::next);
}

void ReviewWorkspaceStore::selectPreviousPhoto()
{
    movePhoto(ReviewMoveDirection::previous);
}

void ReviewWorkspaceStore::selectNextGroup()
{
    const auto fromGroupID = m_selection.selectedGroupID;
    const auto fromPhotoID = m_selection.selectedPhotoID;
    const QList<AnalysisGroup> &groups = reviewGroups();
    changeSelection(
        [&](ReviewSelectionController &selection) { selection.selectNextGroup(groups); });
    completeSelectionChange(fromGroupID, fromPhotoID);
}

void ReviewWorkspaceStore::selectPreviousGroup()
{
    const auto fromGroupID = m_selection.selectedGroupID;
    const auto fromPhotoID = m_selection.selectedPhotoID;
    const QList<AnalysisGroup> &groups = reviewGroups();
    changeSelection(
        [&](ReviewSelectionController &selection) { selection.selectPreviousGroup(groups); });
    completeSelectionChange(fromGroupID, fromPhotoID);
}

void ReviewWorkspaceStore::dismissNavigationNotice()
{
    changeSelection(
        [](ReviewSelectionController &selection) { selection.navigationNotice.reset(); });
}

void ReviewWorkspaceStore::movePhoto(ReviewMoveDirection direction)
{
    // The resolved group and photo, not the raw ids.
    const std::optional<AnalysisGroup> group = currentGroup();
    const std::optional<AnalysisPhoto> photo = currentPhoto();
    const std::optional<QString> groupID = group ? std::optional(group->id) : std::nullopt;
    const std::optional<QString> photoID = photo ? std::optional(photo->path) : std::nullopt;

    // Inside a smart collection a photo move never leaves it.
    const bool inCollection = group && ReviewCollectionKinds::fromGroupID(group->id).has_value();
    const QList<AnalysisGroup> moveList =
        inCollection ? QList<AnalysisGroup>{*group} : m_sidebarGroups;
    changeSelection([&](ReviewSelectionController &selection) {
        if (direction == ReviewMoveDirection::next)
            selection.selectNextPhoto(moveList);
        else
            selection.selectPreviousPhoto(moveList);
    });

    const bool changed =
        m_selection.selectedGroupID != groupID || m_selection.selectedPhotoID != photoID;

    // Standing at an end of a collection on a photo that is leaving it: step off it.
    if (!changed && group && photo) {
        if (const auto pending = pendingCollectionRemoval(*group, *photo)) {
            // Looked up before the commit: the group's photos still hold the leaving photo.
            const std::optional<QString> fallback =
                ReviewSelectionController::fallbackPhotoID(photo->path, *group, direction);
            commitCollectionRemoval(*pending);
            const QList<AnalysisGroup> &groups = reviewGroups();
            changeSelection([&](ReviewSelectionController &selection) {
                selection.stepOffLeavingPhoto(fallback, group->id, groups);
            });
        }
    }
    completeSelectionChange(groupID, photoID);
}

void ReviewWorkspaceStore::completeSelectionChange(const std::optional<QString> &fromGroupID,
                                                   const std::optional<QString> &fromPhotoID)
{
    const bool groupChanged = fromGroupID != m_selection.selectedGroupID;
    const bool photoChanged = fromPhotoID != m_selection.selectedPhotoID;
    // A photo that was leaving a collection goes once the selection leaves it.
    if (groupChanged || photoChanged)
        commitPendingRemovalWhenLeaving(fromGroupID, fromPhotoID);
    if (groupChanged) {
        const AnalysisGroup *group = m_selection.currentGroup(reviewGroups());
        const std::optional<ReviewCollectionKind> kind =
            group ? ReviewCollectionKinds::fromGroupID(group->id) : std::nullopt;
        if (kind)
            m_observability.track(
                TessaroAnalyticsEvent::reviewCollectionOpened(*kind, group->photos.size()));
    }
    rememberCurrentSessionSelection();
}
