/*
 * Builds the two handled issues sent to the crash-report service and their payloads, reusing
 * TessaroAnalyticsEvent's helpers so an analysis failure gets the same last_stage, failure_kind
 * and exit_code texts as the analytics event.
 */
#include "diagnostics/TessaroHandledIssue.h"

#include "diagnostics/TessaroAnalyticsEvent.h"

TessaroHandledIssue TessaroHandledIssue::analysisFailed(std::optional<AnalysisStage> lastStage,
                                                        AnalysisFailureMetadata metadata)
{
    return TessaroHandledIssue(AnalysisFailed{lastStage, metadata});
}

TessaroHandledIssue TessaroHandledIssue::privacySmokeTest()
{
    return TessaroHandledIssue(PrivacySmokeTest{});
}

QString TessaroHandledIssue::name() const
{
    // With only two alternatives, anything that is not a failure is the smoke test.
    return std::holds_alternative<AnalysisFailed>(m_value)
               ? QStringLiteral("analysis.failed")
               : QStringLiteral("observability.privacy_smoke_test");
}

ObservabilityIssuePayload TessaroHandledIssue::payload() const
{
    QMap<QString, QString> attributes;
    // Unlike the analytics failure, no storage mode or duration bucket is added.
    if (const auto *failed = std::get_if<AnalysisFailed>(&m_value)) {
        attributes.insert(QStringLiteral("last_stage"),
                          TessaroAnalyticsEvent::lastStageValue(failed->lastStage));
        TessaroAnalyticsEvent::addFailureAttributes(attributes, failed->metadata);
    } else {
        // The smoke test's only attribute, which sets it apart from a real failure.
        attributes.insert(QStringLiteral("source"), QStringLiteral("internal_acceptance"));
    }
    return {name(), attributes};
}
