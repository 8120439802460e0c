#pragma once

#include "workspace/AnalysisRunSession.h"

#include <QList>

#include <memory>

// Stand-ins for the pool thread that judges a chosen folder. `held()` keeps every judgement
// until the test lets it arrive, in any order; `immediate()` lets each arrive before the choice
// returns. Both go through the store's own judging path: only the thread differs.
class HeldFolderJudgements
{
public:
    // The judging to put in ReviewWorkspaceEnvironment::judgeFolder; it refers to this object.
    FolderJudging held();
    static FolderJudging immediate();

    qsizetype size() const { return m_jobs.size(); }
    // Runs the judgement of the choice at `index` (in the order they were made) and hands its
    // result to the store, as the main thread receives it.
    void arrive(qsizetype index) const;

private:
    struct Job
    {
        std::function<FolderJudgement()> judge;
        std::function<void(const FolderJudgement &)> done;
    };
    QList<Job> m_jobs;
};
