/*
 * Builds the analytics events from typed values and turns each into a name and a map of attribute
 * texts. The factories wrap one struct in the variant; name indexes a fixed table by the variant's
 * index; payload visits the variant with one lambda per kind. Shared helpers give analysis and
 * export events the same keys, and counts and durations leave only as buckets from
 * ObservabilityBuckets. TessaroHandledIssue reuses the public helpers, so its failure attributes
 * match the analytics ones.
 */
#include "diagnostics/TessaroAnalyticsEvent.h"

#include "diagnostics/ObservabilityBuckets.h"

namespace {

// Merges several lambdas into one callable, so std::visit picks the overload matching the
// alternative's type.
template <class... Ts> struct Overloaded : Ts...
{
    using Ts::operator()...;
};
// Deduction guide that lets Overloaded{...} be built from lambdas, whose types cannot be named.
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

// Every count attribute passes through this bucket, so no exact photo or group count is sent.
QString countValue(qint64 count)
{
    return ObservabilityBuckets::count(count);
}

} // namespace

// The factories store their arguments unchanged; bucketing happens only in payload, so value() and
// equality see the exact numbers.
TessaroAnalyticsEvent TessaroAnalyticsEvent::analysisStarted(AnalysisStorageMode storageMode)
{
    return TessaroAnalyticsEvent(AnalysisStarted{storageMode});
}

TessaroAnalyticsEvent
TessaroAnalyticsEvent::analysisCompleted(AnalysisStorageMode storageMode, double duration,
                                         std::optional<AnalysisStage> lastStage)
{
    return TessaroAnalyticsEvent(AnalysisCompleted{storageMode, duration, lastStage});
}

TessaroAnalyticsEvent
TessaroAnalyticsEvent::analysisCancelled(AnalysisStorageMode storageMode, double duration,
                                         std::optional<AnalysisStage> lastStage)
{
    return TessaroAnalyticsEvent(AnalysisCancelled{storageMode, duration, lastStage});
}

TessaroAnalyticsEvent TessaroAnalyticsEvent::analysisFailed(AnalysisStorageMode storageMode,
                                                            double duration,
                                                            std::optional<AnalysisStage> lastStage,
                                                            AnalysisFailureMetadata metadata)
{
    return TessaroAnalyticsEvent(AnalysisFailed{storageMode, duration, lastStage, metadata});
}

TessaroAnalyticsEvent TessaroAnalyticsEvent::reviewOpened(qint64 photoCount, qint64 groupCount)
{
    return TessaroAnalyticsEvent(ReviewOpened{photoCount, groupCount});
}

TessaroAnalyticsEvent TessaroAnalyticsEvent::pickChanged(bool isPicked)
{
    return TessaroAnalyticsEvent(PickChanged{isPicked});
}

TessaroAnalyticsEvent TessaroAnalyticsEvent::reviewCollectionOpened(ReviewCollectionKind collection,
                                                                    qint64 photoCount)
{
    return TessaroAnalyticsEvent(ReviewCollectionOpened{collection, photoCount});
}

TessaroAnalyticsEvent TessaroAnalyticsEvent::exportStarted(ExportMethod method,
                                                           PhotoExportRule rule, qint64 photoCount)
{
    return TessaroAnalyticsEvent(ExportStarted{method, rule, photoCount});
}

TessaroAnalyticsEvent TessaroAnalyticsEvent::exportCompleted(ExportMethod method,
                                                             PhotoExportRule rule,
                                                             qint64 photoCount, double duration)
{
    return TessaroAnalyticsEvent(ExportCompleted{method, rule, photoCount, duration});
}

TessaroAnalyticsEvent TessaroAnalyticsEvent::exportFailed(ExportMethod method, PhotoExportRule rule,
                                                          qint64 photoCount, double duration)
{
    return TessaroAnalyticsEvent(ExportFailed{method, rule, photoCount, duration});
}

TessaroAnalyticsEvent TessaroAnalyticsEvent::appLaunched()
{
    return TessaroAnalyticsEvent(AppLaunched{});
}

QString TessaroAnalyticsEvent::name() const
{
    // The order must follow Value's alternatives: index 0 is AnalysisStarted, index 10 is
    // AppLaunched. Reordering either side renames events without any error.
    static const char *const names[] = {"analysis.started",
                                        "analysis.completed",
                                        "analysis.cancelled",
                                        "analysis.failed",
                                        "review.opened",
                                        "pick.changed",
                                        "review.collection_opened",
                                        "export.started",
                                        "export.completed",
                                        "export.failed",
                                        "app.launched"};
    // Catches an added or removed alternative at compile time, but not a reordering.
    static_assert(std::size(names) == std::variant_size_v<Value>);
    return QString::fromLatin1(names[m_value.index()]);
}

QString TessaroAnalyticsEvent::methodValue(ExportMethod method)
{
    // Any method other than folder yields the second text.
    return method == ExportMethod::folder ? QStringLiteral("folder") : QStringLiteral("airdrop");
}

QString TessaroAnalyticsEvent::lastStageValue(std::optional<AnalysisStage> lastStage)
{
    // Without a stage the key is still sent, as "none", so every finished analysis payload has the
    // same keys.
    return lastStage ? AnalysisStages::rawValue(*lastStage) : QStringLiteral("none");
}

void TessaroAnalyticsEvent::addFailureAttributes(QMap<QString, QString> &attributes,
                                                 const AnalysisFailureMetadata &metadata)
{
    attributes.insert(QStringLiteral("failure_kind"), metadata.failureKind());
    // The key is added only when the optional holds a value, so an exit code of 0 is still sent as
    // "0".
    if (metadata.exitCode)
        attributes.insert(QStringLiteral("exit_code"), QString::number(*metadata.exitCode));
}

// Shared by completed, cancelled and failed analyses; a started analysis has no duration or stage
// yet and sends only storage_mode.
QMap<QString, QString>
TessaroAnalyticsEvent::analysisAttributes(AnalysisStorageMode storageMode, double duration,
                                          std::optional<AnalysisStage> lastStage)
{
    return {{QStringLiteral("storage_mode"), AnalysisStorageModes::rawValue(storageMode)},
            {QStringLiteral("duration_bucket"), ObservabilityBuckets::duration(duration)},
            {QStringLiteral("last_stage"), lastStageValue(lastStage)}};
}

ObservabilityEventPayload TessaroAnalyticsEvent::payload() const
{
    // The three keys that every export event carries.
    const auto exportAttributes = [](ExportMethod method, PhotoExportRule rule,
                                     qint64 photoCount) -> QMap<QString, QString> {
        return {{QStringLiteral("method"), methodValue(method)},
                {QStringLiteral("rule"), PhotoExportRules::rawValue(rule)},
                {QStringLiteral("photo_count_bucket"), countValue(photoCount)}};
    };
    // Takes the map by value and returns it with duration_bucket added, so completed and failed
    // exports extend the started event's attributes.
    const auto withDuration = [](QMap<QString, QString> attributes, double duration) {
        attributes.insert(QStringLiteral("duration_bucket"),
                          ObservabilityBuckets::duration(duration));
        return attributes;
    };
    // Lambdas that return a braced list declare QMap as their return type, since a braced list
    // cannot be deduced; std::visit also needs every branch to return the same type.
    QMap<QString, QString> attributes = std::visit(
        Overloaded{
            [](const AnalysisStarted &event) -> QMap<QString, QString> {
                return {{QStringLiteral("storage_mode"),
                         AnalysisStorageModes::rawValue(event.storageMode)}};
            },
            [](const AnalysisCompleted &event) {
                return analysisAttributes(event.storageMode, event.duration, event.lastStage);
            },
            [](const AnalysisCancelled &event) {
                return analysisAttributes(event.storageMode, event.duration, event.lastStage);
            },
            [](const AnalysisFailed &event) {
                QMap<QString, QString> attributes =
                    analysisAttributes(event.storageMode, event.duration, event.lastStage);
                // A failed analysis yields up to five keys: storage_mode, duration_bucket,
                // last_stage, failure_kind and, with an exit code, exit_code.
                addFailureAttributes(attributes, event.metadata);
                return attributes;
            },
            [](const ReviewOpened &event) -> QMap<QString, QString> {
                return {{QStringLiteral("photo_count_bucket"), countValue(event.photoCount)},
                        {QStringLiteral("group_count_bucket"), countValue(event.groupCount)}};
            },
            [](const PickChanged &event) -> QMap<QString, QString> {
                return {{QStringLiteral("state"),
                         event.isPicked ? QStringLiteral("picked") : QStringLiteral("unpicked")}};
            },
            [](const ReviewCollectionOpened &event) -> QMap<QString, QString> {
                return {{QStringLiteral("collection"),
                         ReviewCollectionKinds::rawValue(event.collection)},
                        {QStringLiteral("photo_count_bucket"), countValue(event.photoCount)}};
            },
            [&](const ExportStarted &event) {
                return exportAttributes(event.method, event.rule, event.photoCount);
            },
            [&](const ExportCompleted &event) {
                return withDuration(exportAttributes(event.method, event.rule, event.photoCount),
                                    event.duration);
            },
            [&](const ExportFailed &event) {
                return withDuration(exportAttributes(event.method, event.rule, event.photoCount),
                                    event.duration);
            },
            [](const AppLaunched &) { return QMap<QString, QString>(); },
        },
        m_value);
    // The name comes from the same variant index the visit dispatched on.
    return {name(), attributes};
}
