#pragma once

#include "platform/TessaroError.h"

#include <QString>

#include <optional>

// What the diagnostics may say about a failed analysis run: the kind of failure and, for a
// helper that exited with a failure status, that status. Nothing else of the error leaves.
struct AnalysisFailureMetadata
{
    enum class FailureKind
    {
        missingTessaro,
        launchFailed,
        processFailed,
        noAnalyzableImages,
        missingAnalysis,
        invalidHelperOutput,
        unexpected
    };

    FailureKind kind = FailureKind::unexpected;
    // Present only for processFailed.
    std::optional<qint32> exitCode;

    // An AnalysisRunnerError maps case by case; any other error (or none) is `unexpected`.
    static AnalysisFailureMetadata fromError(const ErrorPtr &error);

    // "missing_tessaro", "launch_failed", "process_failed", "no_analyzable_images",
    // "missing_analysis", "invalid_helper_output" or "unexpected".
    QString failureKind() const;

    bool operator==(const AnalysisFailureMetadata &) const = default;
};
