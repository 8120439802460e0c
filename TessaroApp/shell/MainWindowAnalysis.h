#pragma once

#include "analysis/WorkspaceState.h"

#include <optional>

// The analysis run as the main window sees it: its state and failure, retrying it, and the
// question the window asks when a run ends under a photo the user was viewing.
class MainWindowAnalysis
{
public:
    virtual ~MainWindowAnalysis() = default;

    virtual WorkspaceState state() const = 0;
    virtual bool canRetryLastAnalysis() const = 0;
    virtual std::optional<AnalysisReviewStartPrompt> analysisReviewStartPrompt() const = 0;

    virtual void cancelAnalysis() = 0;
    virtual void retryLastAnalysis() = 0;
    virtual void copyFailureDiagnostics() = 0;
    virtual void revealSourceFolder() = 0;
    // The state's texts follow a new language.
    virtual void refreshLocalizedState() = 0;
    // The two answers to the review start prompt; either clears it.
    virtual void startReviewFromFirstGroup() = 0;
    virtual void continueReviewFromCurrentGroup() = 0;
};
