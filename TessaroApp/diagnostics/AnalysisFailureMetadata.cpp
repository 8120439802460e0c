/*
 * Reduces an error to its failure kind and exit code; only an AnalysisRunnerError contributes, and
 * anything else keeps "unexpected" with no exit code.
 */
#include "diagnostics/AnalysisFailureMetadata.h"

#include "analysis/AnalysisRunnerError.h"

AnalysisFailureMetadata AnalysisFailureMetadata::fromError(const ErrorPtr &error)
{
    AnalysisFailureMetadata metadata;
    if (const AnalysisRunnerError *runnerError = errorAs<AnalysisRunnerError>(error)) {
        metadata.m_failureKind = runnerError->diagnosticKind();
        metadata.exitCode = runnerError->exitCode();
    }
    return metadata;
}
