/*
 * Declares the anonymous usage event as a closed variant of eleven plain structs, one per kind,
 * each holding raw typed values. The constructor is private, so every event comes from a static
 * factory. The public static helpers turn parts of these values into attribute texts and are
 * shared with the handled-issue payload. Defaulted equality on every struct and on the class lets
 * two events compare by kind and fields.
 */
#pragma once

#include "analysis/ReviewCollectionKind.h"
#include "analysis/WorkspaceState.h"
#include "common/AnalysisStorageMode.h"
#include "common/PhotoExportRule.h"
#include "diagnostics/AnalysisFailureMetadata.h"
#include "diagnostics/ObservabilityPayload.h"

#include <optional>
#include <variant>

// The anonymous usage events. Each carries typed values; its payload turns them into the
// closed vocabulary of attribute texts (counts and durations as buckets).
class TessaroAnalyticsEvent
{
public:
    // The export destinations; methodValue maps each to its attribute text.
    enum class ExportMethod
    {
        folder,
        airDrop
    };

    struct AnalysisStarted
    {
        // Sent through AnalysisStorageModes::rawValue in every analysis event.
        AnalysisStorageMode storageMode;
        bool operator==(const AnalysisStarted &) const = default;
    };
    struct AnalysisCompleted
    {
        AnalysisStorageMode storageMode;
        double duration; // seconds
        std::optional<AnalysisStage> lastStage;
        bool operator==(const AnalysisCompleted &) const = default;
    };
    struct AnalysisCancelled
    {
        AnalysisStorageMode storageMode;
        // Seconds, as in AnalysisCompleted; only its bucket is sent.
        double duration;
        std::optional<AnalysisStage> lastStage;
        bool operator==(const AnalysisCancelled &) const = default;
    };
    struct AnalysisFailed
    {
        AnalysisStorageMode storageMode;
        double duration;
        // An empty stage is sent as "none".
        std::optional<AnalysisStage> lastStage;
        // Supplies failure_kind and an optional exit_code to the payload.
        AnalysisFailureMetadata metadata;
        bool operator==(const AnalysisFailed &) const = default;
    };
    struct ReviewOpened
    {
        // Raw counts; the payload sends only their buckets.
        qint64 photoCount;
        qint64 groupCount;
        bool operator==(const ReviewOpened &) const = default;
    };
    struct PickChanged
    {
        bool isPicked; // the new state
        bool operator==(const PickChanged &) const = default;
    };
    struct ReviewCollectionOpened
    {
        ReviewCollectionKind collection;
        // Raw count, sent only as photo_count_bucket.
        qint64 photoCount;
        bool operator==(const ReviewCollectionOpened &) const = default;
    };
    struct ExportStarted
    {
        ExportMethod method;
        PhotoExportRule rule;
        // Raw count, sent only as photo_count_bucket.
        qint64 photoCount;
        bool operator==(const ExportStarted &) const = default;
    };
    struct ExportCompleted
    {
        ExportMethod method;
        PhotoExportRule rule;
        qint64 photoCount;
        // Passed through the same duration buckets as the analysis durations.
        double duration;
        bool operator==(const ExportCompleted &) const = default;
    };
    struct ExportFailed
    {
        ExportMethod method;
        PhotoExportRule rule;
        qint64 photoCount;
        // Passed through the same duration buckets, as in ExportCompleted.
        double duration;
        bool operator==(const ExportFailed &) const = default;
    };
    // Has no fields, so its payload has no attributes.
    struct AppLaunched
    {
        bool operator==(const AppLaunched &) const = default;
    };

    using Value = std::variant<AnalysisStarted, AnalysisCompleted, AnalysisCancelled,
                               AnalysisFailed, ReviewOpened, PickChanged, ReviewCollectionOpened,
                               ExportStarted, ExportCompleted, ExportFailed, AppLaunched>;

    // The only public way to build an event; each wraps its arguments unchanged in one
    // alternative.
    static TessaroAnalyticsEvent analysisStarted(AnalysisStorageMode storageMode);
    static TessaroAnalyticsEvent analysisCompleted(AnalysisStorageMode storageMode, double duration,
                                                   std::optional<AnalysisStage> lastStage);
    static TessaroAnalyticsEvent analysisCancelled(AnalysisStorageMode storageMode, double duration,
                                                   std::optional<AnalysisStage> lastStage);
    static TessaroAnalyticsEvent analysisFailed(AnalysisStorageMode storageMode, double duration,
                                                std::optional<AnalysisStage> lastStage,
                                                AnalysisFailureMetadata metadata);
    static TessaroAnalyticsEvent reviewOpened(qint64 photoCount, qint64 groupCount);
    static TessaroAnalyticsEvent pickChanged(bool isPicked);
    static TessaroAnalyticsEvent reviewCollectionOpened(ReviewCollectionKind collection,
                                                        qint64 photoCount);
    static TessaroAnalyticsEvent exportStarted(ExportMethod method, PhotoExportRule rule,
                                               qint64 photoCount);
    static TessaroAnalyticsEvent exportCompleted(ExportMethod method, PhotoExportRule rule,
                                                 qint64 photoCount, double duration);
    static TessaroAnalyticsEvent exportFailed(ExportMethod method, PhotoExportRule rule,
                                              qint64 photoCount, double duration);
    static TessaroAnalyticsEvent appLaunched();

    // The typed, unbucketed values, for callers that need more than the attribute texts.
    const Value &value() const { return m_value; }
    // "analysis.started", "review.opened", ...
    QString name() const;
    // The event name together with its bucketed attribute texts.
    ObservabilityEventPayload payload() const;

    // "storage_mode", "duration_bucket" and "last_stage" ("none" without a stage).
    static QMap<QString, QString> analysisAttributes(AnalysisStorageMode storageMode,
                                                     double duration,
                                                     std::optional<AnalysisStage> lastStage);
    // "folder" or "airdrop".
    static QString methodValue(ExportMethod method);
    // The stage's raw value, or "none".
    static QString lastStageValue(std::optional<AnalysisStage> lastStage);
    // "failure_kind" and, only with an exit code, "exit_code" (decimal).
    static void addFailureAttributes(QMap<QString, QString> &attributes,
                                     const AnalysisFailureMetadata &metadata);

    // Two events are equal when they hold the same alternative with equal fields.
    bool operator==(const TessaroAnalyticsEvent &) const = default;

private:
    // Private, so an event always holds one of the alternatives a factory built.
    explicit TessaroAnalyticsEvent(Value value) : m_value(std::move(value)) {}

    Value m_value;
};
