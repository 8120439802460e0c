/*
 * Wraps the process controller as a QObject that turns run callbacks into signals, guarded by a
 * QPointer so that late callbacks after teardown do nothing. Before a run, prepare() judges a
 * folder through m_judgeFolder; a ticket discards every judgement except the latest. The judging
 * and pending properties emit their change signals only when a value really changes. Output file
 * locations come from the storage resolver, and the review-state URL for inventory batches is
 * cached against every input it depends on.
 */
#include "workspace/AnalysisRunSession.h"

#include "analysis/ReviewStateLocation.h"
#include "platform/BackgroundWork.h"
#include "platform/FilePaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

namespace {

QString resolvedFolder(const QString &path)
{
    // canonicalFilePath() is empty for a path that does not exist, so the cleaned and standardized
    // path is used instead.
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? FilePaths::standardized(QDir::cleanPath(path)) : canonical;
}

// Returns true only when the value differs, so each setter emits only on a real change.
template <typename Value> bool assignIfChanged(Value &field, const Value &value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

AnalysisRunSession::AnalysisRunSession(std::shared_ptr<TessaroAnalysisHelper> analysisHelper,
                                       AnalysisStorageResolver analysisStorageResolver,
                                       SourceFolderChangeDetector sourceFolderChangeDetector,
                                       FolderJudging judgeFolder,
                                       ObservabilityReporting &observability,
                                       std::function<QDateTime()> now, QObject *parent)
    : QObject(parent), m_resolver(std::move(analysisStorageResolver)),
      m_detector(std::move(sourceFolderChangeDetector)), m_judgeFolder(std::move(judgeFolder)),
      m_processController(std::make_unique<AnalysisProcessController>(
          std::move(analysisHelper), observability, std::move(now)))
{}

bool AnalysisRunSession::sameFolder(const QString &a, const QString &b)
{
    // Compares resolved forms, so a link and its target, or paths that differ only in "." or "..",
    // count as the same folder.
    return resolvedFolder(a) == resolvedFolder(b);
}

void AnalysisRunSession::judgeFolderInBackground(std::function<FolderJudgement()> judge,
                                                 std::function<void(const FolderJudgement &)> done)
{
    BackgroundWork::run(QCoreApplication::instance(), std::move(judge), std::move(done));
}

void AnalysisRunSession::setJudgingSourceDirectory(const std::optional<QString> &folder)
{
    if (assignIfChanged(m_judgingSourceDirectory, folder))
        Q_EMIT judgingSourceDirectoryChanged();
}

void AnalysisRunSession::setPendingSourceDirectory(const std::optional<QString> &folder)
{
    if (assignIfChanged(m_pendingSourceDirectory, folder))
        Q_EMIT pendingSourceDirectoryChanged();
}

void AnalysisRunSession::setPendingStatuses(const FolderJudgement &statuses)
{
    if (assignIfChanged(m_pendingStatuses, statuses))
        Q_EMIT pendingStatusesChanged();
}

void AnalysisRunSession::prepare(const QString &folder)
{
    // For example, prepare(A) takes ticket 1 and prepare(B) takes ticket 2; when A's judgement
    // arrives with 1 it is dropped.
    const quint64 ticket = ++m_judgementTicket;
    setJudgingSourceDirectory(folder);
    // The judgement works on its own copies: the walk and the decodes may run on any thread.
    const QPointer<AnalysisRunSession> self(this);
    // The detector and resolver are captured by value, so the work does not touch the session's
    // members.
    m_judgeFolder([detector = m_detector, resolver = m_resolver,
                   folder] { return detector.existingAnalysisStatuses(resolver, folder); },
                  [self, ticket, folder](const FolderJudgement &judgement) {
                      // The QPointer is null if the session was deleted before the judgement
                      // returned.
                      if (self && ticket == self->m_judgementTicket)
                          self->judged(folder, judgement);
                  });
}

void AnalysisRunSession::judged(const QString &folder, const FolderJudgement &judgement)
{
    // The statuses go first: the window opens the storage choice as soon as a folder is pending,
    // and a judgement from the background arrives outside any grouped change of the window.
    setPendingStatuses(judgement);
    setJudgingSourceDirectory(std::nullopt);
    setPendingSourceDirectory(folder);
}

void AnalysisRunSession::clearPending()
{
    setPendingSourceDirectory(std::nullopt);
    setPendingStatuses({});
}

AnalysisRunFiles AnalysisRunSession::files(const QString &folder,
                                           AnalysisStorageMode storageMode) const
{
    // For an output directory "/x/out", this gives "/x/out/analysis.json" and
    // "/x/out/review-state.json".
    const QString output = m_resolver.locations(folder, storageMode).outputDirectory;
    return {output, FilePaths::appending(output, QStringLiteral("analysis.json")),
            FilePaths::appending(output, QStringLiteral("review-state.json"))};
}

void AnalysisRunSession::start(const QString &folder, AnalysisStorageMode storageMode)
{
    // Recorded so that batchReviewStateURL anchors batches to this run's analysis file.
    m_runAnalysisURL = files(folder, storageMode).analysisURL;
    // The controller ends with the session, and nothing of its runs is delivered after that;
    // the guard keeps a late event of a run from a session being torn down.
    const QPointer<AnalysisRunSession> self(this);
    m_processController->start(
        folder, storageMode,
        [self](const AnalysisProgress &progress) {
            if (self)
                Q_EMIT self->progressed(progress);
        },
        [self](const AnalysisHelperInventoryBatch &batch) {
            if (self)
                Q_EMIT self->inventoryListed(batch);
        },
        [self, folder](const AnalysisRunResult &result) {
            if (self)
                Q_EMIT self->finished(result, folder);
        },
        [self](const ErrorPtr &error) {
            if (self)
                Q_EMIT self->failed(error);
        });
}

void AnalysisRunSession::beginSession()
{
    // Drops the cached batch paths so the next batch resolves them again.
    m_batchPaths.reset();
}

void AnalysisRunSession::cancel()
{
    m_processController->cancel();
}

void AnalysisRunSession::stopFollowing()
{
    m_processController->stopFollowing();
    // Without the run's URL, later batches anchor to the resolver's location for their source
    // root.
    m_runAnalysisURL.reset();
    m_batchPaths.reset();
}

std::optional<QString>
AnalysisRunSession::batchReviewStateURL(const AnalysisHelperInventoryBatch &batch,
                                        const QString &openSourceRoot,
                                        AnalysisStorageMode storageMode)
{
    // When all five inputs match the cached ones, the cached result is returned as is, including
    // an empty one.
    if (m_batchPaths && m_batchPaths->batchSourceRoot == batch.sourceRoot &&
        m_batchPaths->openSourceRoot == openSourceRoot &&
        m_batchPaths->declaredStateURL == batch.stateURL &&
        m_batchPaths->runAnalysisURL == m_runAnalysisURL &&
        m_batchPaths->storageMode == storageMode)
        return m_batchPaths->reviewStateURL;
    // Starts with no review-state URL, so a batch from another folder caches and returns nullopt.
    BatchPaths paths{batch.sourceRoot, openSourceRoot, batch.stateURL,
                     m_runAnalysisURL, storageMode,    std::nullopt};
    // Only batches of the open folder, in any state.
    if (sameFolder(batch.sourceRoot, openSourceRoot)) {
        // The helper's state path is trusted only inside the session folder of the run.
        const QString anchor =
            m_runAnalysisURL ? *m_runAnalysisURL : files(batch.sourceRoot, storageMode).analysisURL;
        // The anchor is the run's own analysis file when a run was started, and otherwise the file
        // the resolver gives for the batch's source root.
        paths.reviewStateURL = ReviewStateLocation::confined(batch.stateURL, anchor);
    }
    m_batchPaths = std::move(paths);
    return m_batchPaths->reviewStateURL;
}
