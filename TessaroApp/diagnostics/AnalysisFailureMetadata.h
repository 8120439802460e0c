#pragma once

#include "platform/TessaroError.h"

#include <QString>

#include <optional>

// What the diagnostics may say about a failed analysis run: the kind of failure and, for a
// helper that exited with a failure status, that status. Nothing else of the error leaves.
struct AnalysisFailureMetadata
{
    // An AnalysisRunnerError gives its own kind; any other error (or none) is "unexpected".
    static AnalysisFailureMetadata fromError(const ErrorPtr &error);

    // The runner error's diagnostic kind ("missing_tessaro", "launch_failed",
    // "process_failed", "no_analyzable_images", "missing_analysis",
    // "invalid_helper_output"), else "unexpected".
    QString failureKind() const { return m_failureKind; }

    // Present only for "process_failed".
    std::optional<qint32> exitCode;

    bool operator==(const AnalysisFailureMetadata &) const = default;

private:
    QString m_failureKind = QStringLiteral("unexpected");
};
