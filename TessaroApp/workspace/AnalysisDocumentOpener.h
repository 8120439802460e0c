#pragma once

#include "analysis/AnalysisModels.h"
#include "workspace/OpenedAnalysisIndexes.h"
#include "workspace/PreparedAnalysis.h"

#include <QList>
#include <QObject>
#include <QProcessEnvironment>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// Runs `build` (the indexes of an opened analysis, from copies of its lists) and hands the result
// to `done` on the main thread.
using AnalysisIndexing = std::function<void(std::function<OpenedAnalysisIndexes()> build,
                                            std::function<void(OpenedAnalysisIndexes)> done)>;
// Runs `load` (reading and decoding an analysis file and its decisions, and preparing what the
// window shows of it first) and hands the result to `done` on the main thread.
using AnalysisLoading = std::function<void(std::function<Result<PreparedAnalysis>()> load,
                                           std::function<void(Result<PreparedAnalysis>)> done)>;

// How a workspace opens analysis files: each is read and decoded off the main thread, and only
// the latest one is shown (a later open, drop() or quitting stops the reading of the one before
// and makes its result go unseen); the file named at launch is opened once, after the window is
// up; and the lists of an opened analysis are indexed on a pool thread. It holds nothing of what
// is shown: the workspace puts each result in place. Main thread only.
class AnalysisDocumentOpener final : public QObject
{
    Q_OBJECT

public:
    // `launchEnvironment` names the launch file ("TESSARO_ANALYSIS_JSON"), which is opened only
    // when `opensLaunchFile`.
    AnalysisDocumentOpener(AnalysisLoading loadAnalysis, AnalysisIndexing indexAnalysis,
                           QProcessEnvironment launchEnvironment, bool opensLaunchFile,
                           QObject *parent = nullptr);
    // Stops the reading under way without a signal: nothing is left to show it.
    ~AnalysisDocumentOpener() override;

    // A loading and an indexing for the constructor that work on a pool thread.
    static void loadInBackground(std::function<Result<PreparedAnalysis>()> load,
                                 std::function<void(Result<PreparedAnalysis>)> done);
    static void indexInBackground(std::function<OpenedAnalysisIndexes()> build,
                                  std::function<void(OpenedAnalysisIndexes)> done);

    // Reads `analysisURL` with its saved decisions and render sources applied; `show` puts the
    // result (or its failure) in place once it is read, unless a later open or drop() came
    // first. While `show` runs isShowing() holds; shown() follows it.
    using Show = std::function<void(const Result<PreparedAnalysis> &loaded)>;
    void open(const QString &analysisURL, Show show);
    bool isLoading() const { return m_pendingLoad != nullptr; }
    bool isShowing() const { return m_showing; }
    // Drops the load under way, if any: its reading stops and its result is ignored.
    void drop();

    // The launch file while it waits to be opened.
    const std::optional<QString> &launchAnalysisURL() const { return m_launchAnalysisURL; }
    // Opens the launch file once, after one turn of the event loop, through `openFile` (with
    // whether to remember it like any other loaded analysis); `nothingToOpen` runs at once
    // when there is none.
    void openLaunchFileOnce(std::function<void(const QString &url, bool remember)> openFile,
                            const std::function<void()> &nothingToOpen);

    // Indexes the lists off the main thread; `take` moves out what it still wants of them, and
    // what it leaves is freed on a pool thread. Nothing arrives once the opener is gone.
    using TakeIndexes = std::function<void(OpenedAnalysisIndexes &indexes)>;
    void index(const QList<AnalysisGroup> &groups, const QList<AnalysisPhoto> &ungrouped,
               TakeIndexes take);

Q_SIGNALS:
    // isLoading() changed.
    void loadingChanged();
    // A loaded analysis (or its failure) has been put in place.
    void shown();

private:
    AnalysisLoading m_loadAnalysis;
    AnalysisIndexing m_indexAnalysis;
    QProcessEnvironment m_launchEnvironment;
    std::optional<QString> m_launchAnalysisURL;
    // The load under way: set to stop its reading; its result counts only while it is this one.
    std::shared_ptr<std::atomic_bool> m_pendingLoad;
    bool m_showing = false;
};
