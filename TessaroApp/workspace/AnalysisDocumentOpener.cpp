#include "workspace/AnalysisDocumentOpener.h"

#include "analysis/AnalysisDocumentLoader.h"
#include "common/AppSettings.h"
#include "platform/BackgroundWork.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

AnalysisDocumentOpener::AnalysisDocumentOpener(AnalysisLoading loadAnalysis,
                                               AnalysisIndexing indexAnalysis,
                                               QProcessEnvironment launchEnvironment,
                                               bool opensLaunchFile, QObject *parent)
    : QObject(parent), m_loadAnalysis(std::move(loadAnalysis)),
      m_indexAnalysis(std::move(indexAnalysis)), m_launchEnvironment(std::move(launchEnvironment))
{
    if (opensLaunchFile)
        m_launchAnalysisURL = AppSettings::launchAnalysisURL(m_launchEnvironment);
    // Quitting does not wait for a large file to be decoded to the end.
    if (QCoreApplication *application = QCoreApplication::instance())
        connect(application, &QCoreApplication::aboutToQuit, this, &AnalysisDocumentOpener::drop);
}

AnalysisDocumentOpener::~AnalysisDocumentOpener()
{
    if (m_pendingLoad)
        m_pendingLoad->store(true);
}

void AnalysisDocumentOpener::loadInBackground(std::function<Result<PreparedAnalysis>()> load,
                                              std::function<void(Result<PreparedAnalysis>)> done)
{
    BackgroundWork::run(QCoreApplication::instance(), std::move(load), std::move(done));
}

void AnalysisDocumentOpener::indexInBackground(std::function<OpenedAnalysisIndexes()> build,
                                               std::function<void(OpenedAnalysisIndexes)> done)
{
    // Handed on by moving: an index still shared with the future would be copied whole by the
    // first photo appended to it.
    BackgroundWork::run(QCoreApplication::instance(), std::move(build), std::move(done));
}

void AnalysisDocumentOpener::drop()
{
    if (!m_pendingLoad)
        return;
    m_pendingLoad->store(true);
    m_pendingLoad.reset();
    Q_EMIT loadingChanged();
}

void AnalysisDocumentOpener::open(const QString &analysisURL, Show show)
{
    const bool wasLoading = isLoading();
    if (m_pendingLoad)
        m_pendingLoad->store(true);
    const auto stop = std::make_shared<std::atomic_bool>(false);
    m_pendingLoad = stop;
    if (!wasLoading)
        Q_EMIT loadingChanged();
    const QPointer<AnalysisDocumentOpener> self(this);
    m_loadAnalysis(
        [analysisURL, stop]() -> Result<PreparedAnalysis> {
            Result<AnalysisDocument> document =
                AnalysisDocumentLoader::load(analysisURL, stop.get());
            if (!document)
                return document.error();
            return PreparedAnalysis::of(document.takeValue());
        },
        [self, stop, show = std::move(show)](Result<PreparedAnalysis> document) {
            if (!self || self->m_pendingLoad != stop)
                return;
            self->m_showing = true;
            self->m_pendingLoad.reset();
            Q_EMIT self->loadingChanged();
            show(document);
            // Showing may have closed the workspace.
            if (!self)
                return;
            self->m_showing = false;
            Q_EMIT self->shown();
        });
}

void AnalysisDocumentOpener::openLaunchFileOnce(
    std::function<void(const QString &url, bool remember)> openFile,
    const std::function<void()> &nothingToOpen)
{
    if (!m_launchAnalysisURL) {
        if (nothingToOpen)
            nothingToOpen();
        return;
    }
    // Cleared before the yield, so a second call meanwhile finds nothing to open.
    const QString url = *m_launchAnalysisURL;
    m_launchAnalysisURL.reset();
    // Yield the main thread once.
    QTimer::singleShot(0, this, [this, url, openFile = std::move(openFile)] {
        // The launch file is remembered like any other loaded analysis.
        openFile(url, AppSettings::launchAnalysisURL(m_launchEnvironment).has_value());
    });
}

void AnalysisDocumentOpener::index(const QList<AnalysisGroup> &groups,
                                   const QList<AnalysisPhoto> &ungrouped, TakeIndexes take)
{
    const QPointer<AnalysisDocumentOpener> self(this);
    // The copies share the lists; a change in place meanwhile gives the workspace lists of its
    // own.
    m_indexAnalysis([groups, ungrouped] { return OpenedAnalysisIndexes::of(groups, ungrouped); },
                    [self, take = std::move(take)](OpenedAnalysisIndexes indexes) {
                        if (self)
                            take(indexes);
                        // Indexes of 100,000 photos take tens of milliseconds to free: whatever is
                        // not taken goes back to a pool thread for that.
                        if (indexes.locations || indexes.reviewPositions)
                            QThreadPool::globalInstance()->start([unused = std::move(indexes)] {});
                    });
}
