/*
 * held() captures `this`, so the holder must outlive the judging it hands out. arrive() runs a
 * stored job without removing it.
 */
#include "support/HeldFolderJudgements.h"

FolderJudging HeldFolderJudgements::held()
{
    return [this](std::function<FolderJudgement()> judge,
                  std::function<void(const FolderJudgement &)> done) {
        m_jobs.append({std::move(judge), std::move(done)});
    };
}

FolderJudging HeldFolderJudgements::immediate()
{
    return [](std::function<FolderJudgement()> judge,
              std::function<void(const FolderJudgement &)> done) {
        done(judge());
    };
}

void HeldFolderJudgements::arrive(qsizetype index) const
{
    const Job &job = m_jobs.at(index);
    job.done(job.judge());
}
