#include "diagnostics/AnalysisFailureMetadata.h"

#include "analysis/AnalysisRunnerError.h"

AnalysisFailureMetadata AnalysisFailureMetadata::fromError(const ErrorPtr &error)
{
    const AnalysisRunnerError *runnerError = errorAs<AnalysisRunnerError>(error);
    if (!runnerError)
        return {};
    switch (runnerError->kind()) {
    case AnalysisRunnerError::Kind::missingTessaro:
        return {FailureKind::missingTessaro, std::nullopt};
    case AnalysisRunnerError::Kind::launchFailed:
        return {FailureKind::launchFailed, std::nullopt};
    case AnalysisRunnerError::Kind::failed:
        return {FailureKind::processFailed, runnerError->exitCode()};
    case AnalysisRunnerError::Kind::noAnalyzableImages:
        return {FailureKind::noAnalyzableImages, std::nullopt};
    case AnalysisRunnerError::Kind::missingAnalysis:
        return {FailureKind::missingAnalysis, std::nullopt};
    case AnalysisRunnerError::Kind::invalidHelperOutput:
        return {FailureKind::invalidHelperOutput, std::nullopt};
    }
    return {};
}

QString AnalysisFailureMetadata::failureKind() const
{
    switch (kind) {
    case FailureKind::missingTessaro:
        return QStringLiteral("missing_tessaro");
    case FailureKind::launchFailed:
        return QStringLiteral("launch_failed");
    case FailureKind::processFailed:
        return QStringLiteral("process_failed");
    case FailureKind::noAnalyzableImages:
        return QStringLiteral("no_analyzable_images");
    case FailureKind::missingAnalysis:
        return QStringLiteral("missing_analysis");
    case FailureKind::invalidHelperOutput:
        return QStringLiteral("invalid_helper_output");
    case FailureKind::unexpected:
        break;
    }
    return QStringLiteral("unexpected");
}
