#pragma once

#include "analysis/TessaroAnalysisHelper.h"

#include <memory>

// A helper that accepts every run and never reports anything: for store tests
// that feed batches and outcomes themselves or never start a run.
class IdleAnalysisHelper final : public TessaroAnalysisHelper
{
public:
    std::shared_ptr<AnalysisRunTask> run(const QString &, AnalysisStorageMode, ProgressHandler,
                                         InventoryHandler, CompletionHandler) override
    {
        return std::make_shared<AnalysisRunTask>();
    }
};
