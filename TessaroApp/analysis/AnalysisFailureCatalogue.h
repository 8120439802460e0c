#pragma once

#include "analysis/WorkspaceState.h"
#include "platform/TessaroError.h"

#include <QString>

#include <memory>

struct AnalysisFailureDiagnostics;

// The failures of a run and of opening an analysis document, with their titles, messages,
// diagnostics texts and retry flags (the cancelled, review-update and export failures are
// AnalysisFailure's own factories).
namespace AnalysisFailures {

// Any error of a run; the helper's "nothing to analyze" error becomes noAnalyzableImages().
AnalysisFailure analysis(const ErrorPtr &error);

AnalysisFailure
noAnalyzableImages(const QString &message,
                   const std::shared_ptr<const AnalysisFailureDiagnostics> &diagnostics);

// `analysisPath` is the analysis document that was being opened.
AnalysisFailure documentLoad(const QString &analysisPath, const ErrorPtr &error);

} // namespace AnalysisFailures
