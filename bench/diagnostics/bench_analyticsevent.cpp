// What tracking one anonymous event costs the main thread with analytics sharing on: the
// schema check, the adapter, merging the privacy overrides, queueing and handing the queue to
// its writer thread. Also reports the size of the queue file once it holds its 500 signals.
#include "diagnostics/AnalyticsClient.h"
#include "diagnostics/AnalyticsPrivacy.h"
#include "diagnostics/AnalyticsService.h"
#include "diagnostics/ObservabilityCenter.h"
#include "diagnostics/RemoteAnalyticsSender.h"
#include "platform/HttpsUploading.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

namespace {

// Nothing leaves the machine: the batch is never posted while the benchmark runs.
class NoUploader final : public HttpsUploading
{
public:
    void post(const QUrl &, const QByteArray &, const QByteArray &, Completion) override {}
    void cancelAll() override {}
};

struct TrackingSetup
{
    TrackingSetup()
        : service(folder.filePath(QStringLiteral("analytics-queue.json")),
                  QUrl(QStringLiteral("https://analytics.invalid/signals")), uploader),
          center([] {
              return ObservabilityConsent{true, true};
          })
    {
        // Long enough that no batch is due during a run.
        service.setSendDelay(3600 * 1000);
        center.setAnalytics(std::make_shared<RemoteAnalyticsSender>(
            QStringLiteral("bench-app"), std::make_shared<AnalyticsClient>(service)));
        center.refreshConsent();
    }

    QTemporaryDir folder;
    NoUploader uploader;
    AnalyticsService service;
    ObservabilityCenter center;
};

// One event and the event-loop pass that hands the queue to the writer, as in the program.
void BM_TrackEvent(benchmark::State &state)
{
    TrackingSetup setup;
    const TessaroAnalyticsEvent event = TessaroAnalyticsEvent::reviewOpened(240, 31);
    for (auto _ : state) {
        setup.center.track(event);
        QCoreApplication::processEvents();
    }
    setup.service.waitForWrites();
}
BENCHMARK(BM_TrackEvent)->Unit(benchmark::kMicrosecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_QueueFileAt500(benchmark::State &state)
{
    for (auto _ : state) {
        TrackingSetup setup;
        for (int i = 0; i < 500; ++i)
            setup.center.track(TessaroAnalyticsEvent::reviewOpened(240, 31));
        setup.service.waitForWrites();
        state.counters["queue_file_bytes"] =
            double(QFileInfo(setup.folder.filePath(QStringLiteral("analytics-queue.json"))).size());
        state.counters["queued"] = double(setup.service.queuedCount());
    }
}
BENCHMARK(BM_QueueFileAt500)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
