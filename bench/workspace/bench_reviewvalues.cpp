// What one key press costs in a large session: a selection move, a history
// record, and the values the store rebuilds around them. Sessions have 50
// photos per group; the photo count is the benchmark argument, so the time per
// size shows which step grows with the number of photos.
#include "workspace/AnalysisInventoryPresentationController.h"
#include "workspace/ReviewCollectionPresentationController.h"
#include "workspace/ReviewDecisionHistory.h"
#include "workspace/ReviewSelectionController.h"

#include <benchmark/benchmark.h>

namespace {

constexpr int photosPerGroup = 50;

AnalysisPhoto makePhoto(int index)
{
    AnalysisPhoto photo;
    photo.path =
        QStringLiteral("/Volumes/Shoot/2024-06-01/DSC_%1.NEF").arg(index, 5, 10, QLatin1Char('0'));
    photo.filename = photo.path.section(QLatin1Char('/'), -1);
    photo.fileSize = 25'000'000;
    photo.width = 6000;
    photo.height = 4000;
    if (index % 7 == 0) {
        ReviewDecision decision;
        decision.rating = index % 5 + 1;
        decision.pick = index % 3 == 0;
        photo.decision = decision;
    }
    return photo;
}

QList<AnalysisGroup> makeGroups(int photoCount)
{
    QList<AnalysisGroup> groups;
    for (int index = 0; index < photoCount; ++index) {
        if (index % photosPerGroup == 0) {
            AnalysisGroup group;
            group.id = QStringLiteral("group_%1").arg(index / photosPerGroup);
            groups.append(group);
        }
        groups.last().photos.append(makePhoto(index));
    }
    return groups;
}

QList<AnalysisPhoto> flatten(const QList<AnalysisGroup> &groups)
{
    QList<AnalysisPhoto> photos;
    for (const AnalysisGroup &group : groups)
        photos.append(group.photos);
    return photos;
}

// The review list as the store builds it: the two collections, then the sidebar groups.
QList<AnalysisGroup> reviewList(const QList<AnalysisGroup> &groups)
{
    QList<AnalysisGroup> list =
        ReviewCollectionPresentationController().collectionGroups(flatten(groups));
    list.append(groups);
    return list;
}

// Next photo from the middle of the last group: the group lookup walks the whole list.
void BM_SelectNextPhoto(benchmark::State &state)
{
    const QList<AnalysisGroup> list = reviewList(makeGroups(int(state.range(0))));
    const AnalysisGroup &last = list.last();
    ReviewSelectionController selection;
    for (auto _ : state) {
        selection.selectedGroupID = last.id;
        selection.selectedPhotoID = last.photos.at(photosPerGroup / 2).path;
        selection.selectNextPhoto(list);
        benchmark::DoNotOptimize(selection);
    }
}

void BM_SelectPreviousPhotoAcrossGroups(benchmark::State &state)
{
    const QList<AnalysisGroup> list = reviewList(makeGroups(int(state.range(0))));
    const AnalysisGroup &last = list.last();
    ReviewSelectionController selection;
    for (auto _ : state) {
        selection.selectedGroupID = last.id;
        selection.selectedPhotoID = last.photos.first().path;
        selection.selectPreviousPhoto(list);
        benchmark::DoNotOptimize(selection);
    }
}

void BM_SelectNextGroup(benchmark::State &state)
{
    const QList<AnalysisGroup> list = reviewList(makeGroups(int(state.range(0))));
    ReviewSelectionController selection;
    for (auto _ : state) {
        selection.selectedGroupID = list.at(list.size() - 2).id;
        selection.selectNextGroup(list);
        benchmark::DoNotOptimize(selection);
    }
}

// A record into a full history (capacity 500): the oldest entry is dropped each time.
void BM_HistoryRecord(benchmark::State &state)
{
    const QList<AnalysisPhoto> photos = flatten(makeGroups(int(state.range(0))));
    ReviewDecisionHistory history;
    ReviewDecision before;
    ReviewDecision after;
    after.rating = 4;
    for (int index = 0; index < 500; ++index)
        history.record({photos.at(index).path, before, after, ReviewDecisionChangeKind::rating});
    qsizetype next = 0;
    for (auto _ : state) {
        history.record({photos.at(next).path, before, after, ReviewDecisionChangeKind::rating});
        next = (next + 1) % photos.size();
        benchmark::DoNotOptimize(history);
    }
}

// The Picked and Rated groups over every photo, rebuilt by the store whenever it
// reads its review list.
void BM_CollectionGroups(benchmark::State &state)
{
    const QList<AnalysisPhoto> photos = flatten(makeGroups(int(state.range(0))));
    ReviewCollectionPresentationController presentation;
    presentation.schedule(
        ReviewCollectionRemoval::make(ReviewCollectionKind::picked, photos.at(7).path, {}));
    for (auto _ : state)
        benchmark::DoNotOptimize(presentation.collectionGroups(photos));
}

// One inventory batch of 100 photos (half of them already listed) into a run
// that already lists the given number of photos.
void BM_InventoryBatch(benchmark::State &state)
{
    const int count = int(state.range(0));
    QList<AnalysisPhoto> listed;
    for (int index = 0; index < count; ++index)
        listed.append(makePhoto(index));
    QList<AnalysisPhoto> batch;
    for (int index = count - 50; index < count + 50; ++index)
        batch.append(makePhoto(index));
    AnalysisInventoryPresentationController controller;
    controller.apply(listed, {}, {}, {});
    for (auto _ : state) {
        benchmark::DoNotOptimize(controller.apply(batch, {}, {}, {}));
    }
}

constexpr int sizes[] = {2'000, 10'000, 50'000};

void sessionSizes(benchmark::internal::Benchmark *benchmark)
{
    for (int size : sizes)
        benchmark->Arg(size);
}

} // namespace

BENCHMARK(BM_SelectNextPhoto)->Apply(sessionSizes);
BENCHMARK(BM_SelectPreviousPhotoAcrossGroups)->Apply(sessionSizes);
BENCHMARK(BM_SelectNextGroup)->Apply(sessionSizes);
BENCHMARK(BM_HistoryRecord)->Apply(sessionSizes);
BENCHMARK(BM_CollectionGroups)->Apply(sessionSizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InventoryBatch)->Apply(sessionSizes)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
