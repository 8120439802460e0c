#pragma once

#include "analysis/WorkspaceState.h"
#include "diagnostics/AnalysisFailureMetadata.h"
#include "diagnostics/ObservabilityPayload.h"

#include <optional>
#include <variant>

// The handled issues reported to the crash-report service.
class TessaroHandledIssue
{
public:
    struct AnalysisFailed
    {
        std::optional<AnalysisStage> lastStage;
        AnalysisFailureMetadata metadata;
        bool operator==(const AnalysisFailed &) const = default;
    };
    // A ready-made issue for checking the crash-report path by hand; nothing raises it.
    struct PrivacySmokeTest
    {
        bool operator==(const PrivacySmokeTest &) const = default;
    };

    using Value = std::variant<AnalysisFailed, PrivacySmokeTest>;

    static TessaroHandledIssue analysisFailed(std::optional<AnalysisStage> lastStage,
                                              AnalysisFailureMetadata metadata);
    static TessaroHandledIssue privacySmokeTest();

    const Value &value() const { return m_value; }
    // "analysis.failed" or "observability.privacy_smoke_test".
    QString name() const;
    ObservabilityIssuePayload payload() const;

    bool operator==(const TessaroHandledIssue &) const = default;

private:
    explicit TessaroHandledIssue(Value value) : m_value(std::move(value)) {}

    Value m_value;
};
