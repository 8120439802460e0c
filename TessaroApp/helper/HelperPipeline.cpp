#include "helper/HelperPipeline.h"

#include "helper/DecodingLimits.h"
#include "helper/ExifReader.h"
#include "helper/HelperProcessGuard.h"
#include "helper/JpegCodec.h"
#include "helper/PhotoHeaderProbe.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Inventory lines carry at most this many photos, and go out at least this often.
constexpr qsizetype inventoryBatchSize = 100;
constexpr qint64 inventoryIntervalMs = 100;
constexpr qint64 progressIntervalMs = 100;
constexpr int thumbnailQuality = 85;

double captureKey(const HelperPipeline::Entry &entry)
{
    return entry.record.captureSeconds.value_or(entry.scanned.modifiedSeconds());
}

std::optional<double> unitScore(std::optional<double> value)
{
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    return std::clamp(*value, 0.0, 1.0);
}

// Before a photo is read, its capture time is what its header gave.
double probedCaptureKey(const HelperPipeline::Entry &entry)
{
    return entry.probedCaptureSeconds.value_or(entry.scanned.modifiedSeconds());
}

// Photos are listed and written in capture order, and by path where the
// capture times are equal, so the order is the same in every run.
bool capturedBefore(double a, const QString &pathA, double b, const QString &pathB)
{
    return a != b ? a < b : pathA < pathB;
}

// A camera RAW file that has nothing the analysis can read: listed as a RAW
// preview instead of a photo.
bool isRawPreviewOnly(const HelperPipeline::Entry &entry)
{
    return entry.scanned.kind == PhotoKind::cameraRaw &&
           entry.record.failure == QLatin1String("no embedded preview");
}

QJsonObject rawPreviewJson(const QString &path, const QString &detail)
{
    return ScanDiagnosticsTally::sampleJson(
        ScanDiagnosticsTally::sample(path, ScanDiagnosticsTally::rawPreviewOnlyReason()), detail);
}

} // namespace

HelperPipeline::HelperPipeline(HelperOptions options, HelperStages stages,
                               HelperEventWriter &events, const std::atomic<bool> &stop,
                               Clock clock, std::shared_ptr<FileSystemCalls> fileSystem)
    : m_options(std::move(options)), m_stages(std::move(stages)), m_events(events), m_stop(stop),
      m_clock(std::move(clock)), m_output(m_options.output, std::move(fileSystem))
{
    if (!m_clock) {
        QElapsedTimer timer;
        timer.start();
        m_clock = [timer] {
            return timer.elapsed();
        };
    }
}

bool HelperPipeline::stopping() const
{
    return m_stop.load(std::memory_order_relaxed) || m_events.failed() ||
           HelperProcessGuard::parentGone();
}

int HelperPipeline::fail(const QString &message)
{
    m_events.error(message, QString(), QString());
    return failedExitStatus;
}

QJsonObject HelperPipeline::photoJson(const Entry &entry) const
{
    QJsonObject photo{{QStringLiteral("path"), entry.scanned.path},
                      {QStringLiteral("filename"), entry.scanned.filename},
                      {QStringLiteral("fileSize"), entry.scanned.fileSize},
                      {QStringLiteral("modifiedAt"), entry.scanned.modifiedSeconds()}};
    const PhotoRecord &record = entry.record;
    if (record.width > 0 && record.height > 0) {
        photo.insert(QStringLiteral("width"), record.width);
        photo.insert(QStringLiteral("height"), record.height);
    }
    if (!record.captureText.isEmpty())
        photo.insert(QStringLiteral("captureTime"), record.captureText);
    static const QString clocks[] = {QStringLiteral("cameraWithOffset"),
                                     QStringLiteral("cameraLocal"), QStringLiteral("fileTime")};
    photo.insert(
        QStringLiteral("captureClock"),
        clocks[int(ExifReader::clockOf(record.captureSeconds ? record.captureText : QString()))]);
    return photo;
}

void HelperPipeline::progress(RunProgress::Stage stage, qint64 completed, qint64 total)
{
    m_events.progress(RunProgress::name(stage), RunProgress::message(stage),
                      m_progress.advance(stage, completed, total), RunProgress::scale);
}

void HelperPipeline::listRead(const Entry &entry)
{
    if (entry.record.failure.isEmpty())
        m_pendingPhotos.append(photoJson(entry));
    else if (isRawPreviewOnly(entry))
        m_pendingRawSamples.append(rawPreviewJson(entry.scanned.path, entry.record.failure));
}

void HelperPipeline::flushInventory(bool complete)
{
    const qint64 found = m_entries.size();
    m_events.inventory(m_options.folder, m_output.reviewStatePath(), m_pendingPhotos,
                       m_pendingRawSamples, found, found, complete);
    m_pendingPhotos = QJsonArray();
    m_pendingRawSamples = QJsonArray();
    m_lastInventoryAt = m_clock();
}

bool HelperPipeline::scan()
{
    // How long the walk takes is not known before it ends: no counts.
    m_events.progress(RunProgress::name(RunProgress::Stage::scan),
                      RunProgress::message(RunProgress::Stage::scan));
    FolderScanner scanner(m_options.folder,
                          {[&](ScannedPhoto &&photo) {
                               Entry entry;
                               entry.scanned = std::move(photo);
                               m_entries.append(std::move(entry));
                           },
                           [&](SkipCategory category, const QString &path, const QString &reason) {
                               m_tally.skip(category, path, reason);
                           }});
    scanner.excludeFolder(m_options.output);
    scanner.excludeFolder(m_options.cacheRoot);
    // The output can be the photo folder itself: its thumbnails are no photos.
    for (const QString &own : m_output.assetFolderPaths())
        scanner.excludeFolder(own);
    if (!scanner.run(m_stop)) {
        fail(QStringLiteral("Cannot read the photo folder %1: %2")
                 .arg(m_options.folder, scanner.error()));
        return false;
    }
    return !stopping();
}

bool HelperPipeline::probeScanned()
{
    // Only what will be analysed is listed: a file whose header already shows
    // that it cannot be read is counted here and never offered for review. A
    // photo the cache holds as read, unchanged since, needs no second look.
    QList<Entry> kept;
    kept.reserve(m_entries.size());
    for (Entry &entry : m_entries) {
        if (stopping())
            return false;
        const ScannedPhoto &photo = entry.scanned;
        if (const PhotoRecord *cached =
                m_cache.find(photo.path, photo.fileSize, photo.modifiedNanoseconds);
            cached && cached->failure.isEmpty()) {
            entry.probedCaptureSeconds = cached->captureSeconds;
            kept.append(std::move(entry));
            continue;
        }
        const HeaderProbeResult probed = PhotoHeaderProbe::probe(photo.path, photo.kind);
        switch (probed.verdict) {
        case HeaderProbeResult::Verdict::photo:
            entry.probedCaptureSeconds = probed.captureSeconds;
            kept.append(std::move(entry));
            break;
        case HeaderProbeResult::Verdict::unreadable:
            m_tally.skip(PhotoReader::categoryOf(photo.kind), photo.path, probed.detail);
            break;
        case HeaderProbeResult::Verdict::rawPreviewOnly:
            m_tally.skipRawPreviewOnly(photo.path, probed.detail);
            m_pendingRawSamples.append(rawPreviewJson(photo.path, probed.detail));
            break;
        }
    }
    m_entries = std::move(kept);
    return true;
}

void HelperPipeline::listScanned()
{
    // The walk's order depends on the file system; the analysis's does not.
    std::sort(m_entries.begin(), m_entries.end(), [](const Entry &a, const Entry &b) {
        return capturedBefore(probedCaptureKey(a), a.scanned.path, probedCaptureKey(b),
                              b.scanned.path);
    });
    for (const Entry &entry : std::as_const(m_entries)) {
        m_pendingPhotos.append(photoJson(entry));
        if (m_pendingPhotos.size() >= inventoryBatchSize) {
            // A stopped run lists nothing more: its starter is gone or has
            // moved on, and a full pipe would only hold the stop up.
            if (stopping())
                return;
            flushInventory(false);
        }
    }
    if (!stopping())
        flushInventory(true);
}

bool HelperPipeline::matchEarlierRuns(const QHash<QString, qint64> &previousIds)
{
    m_output.readClaims(m_entries.size());
    qint64 nextId = 1;
    for (qint64 id : previousIds)
        nextId = std::max(nextId, id + 1);
    // A new photo never takes the name of a file that is already there.
    nextId = m_output.firstFreeId(nextId);
    QSet<qint64> claimed;
    for (Entry &entry : m_entries) {
        const auto previous = previousIds.constFind(entry.scanned.path);
        const PhotoRecord *cached = m_cache.find(entry.scanned.path, entry.scanned.fileSize,
                                                 entry.scanned.modifiedNanoseconds);
        const bool converted =
            entry.scanned.kind == PhotoKind::heic || entry.scanned.kind == PhotoKind::cameraRaw;
        // A known photo is taken from the cache only while its files are still here.
        entry.fromCache =
            cached && (!cached->failure.isEmpty() ||
                       (previous != previousIds.constEnd() && m_output.hasThumbnail(*previous) &&
                        (!converted || m_output.hasDerivative(*previous))));
        // A photo that is read again gets files of a new name: the ones of the
        // last complete analysis stay as they are until this run's analysis
        // replaces it, however this run ends.
        if (entry.fromCache && previous != previousIds.constEnd()) {
            entry.id = *previous;
        } else {
            entry.id = nextId;
            nextId = m_output.firstFreeId(nextId + 1);
            if (!entry.fromCache)
                claimed.insert(entry.id);
        }
        if (!entry.fromCache)
            continue;
        entry.record = *cached;
        listRead(entry);
        if (m_pendingPhotos.size() + m_pendingRawSamples.size() >= inventoryBatchSize)
            flushInventory(true);
    }
    if (!m_pendingPhotos.isEmpty() || !m_pendingRawSamples.isEmpty())
        flushInventory(true);
    QString error;
    if (!m_output.claim(claimed, &error)) {
        fail(QStringLiteral("Cannot note the thumbnails this run writes: ") + error);
        return false;
    }
    return true;
}

void HelperPipeline::readOne(Entry &entry, std::counting_semaphore<> &writers)
{
    PhotoReading reading = PhotoReader::read(entry.scanned.path, entry.scanned.kind,
                                             DecodingLimits(), &m_decodingMemory);
    m_decoded.fetch_add(1);
    PhotoRecord &record = entry.record;
    record = PhotoRecord();
    record.path = entry.scanned.path;
    record.fileSize = entry.scanned.fileSize;
    record.modifiedNanoseconds = entry.scanned.modifiedNanoseconds;
    record.failure = reading.failure;
    record.failureCategory = reading.failureCategory;
    // Running out of time says as much about how busy the machine was as about
    // the file: the next run tries it again rather than remembering the refusal.
    if (reading.failure == DecodingLimits().overTime())
        entry.cacheable = false;
    if (!reading.failure.isEmpty())
        return;
    record.width = reading.width;
    record.height = reading.height;
    record.captureText = reading.captureText;
    record.captureSeconds = reading.captureSeconds;
    record.features = m_stages.embedder->describe(reading.analysisImage);
    record.quality = m_stages.scorer->score(reading.analysisImage, record.features);

    const QByteArray thumbnail = JpegCodec::encode(reading.analysisImage, thumbnailQuality);
    const auto cancelled = [this] {
        return m_stop.load(std::memory_order_relaxed);
    };
    writers.acquire();
    bool written = !thumbnail.isEmpty() && m_output.writeThumbnail(entry.id, thumbnail, cancelled);
    if (written && !reading.derivativeJpeg.isEmpty())
        written = m_output.writeDerivative(entry.id, reading.derivativeJpeg, cancelled);
    writers.release();
    if (!written) {
        record.failure = QStringLiteral("its thumbnail could not be written");
        record.failureCategory = SkipCategory::corrupt;
        entry.cacheable = false;
    }
}

bool HelperPipeline::readPhotos()
{
    // Conversions first: they take longest, and their stage is reported first.
    QList<qsizetype> work;
    qsizetype conversions = 0;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const Entry &entry = m_entries[i];
        if (entry.fromCache) {
            ++m_cached;
            continue;
        }
        if (entry.scanned.kind == PhotoKind::heic || entry.scanned.kind == PhotoKind::cameraRaw) {
            work.insert(conversions, i);
            ++conversions;
        } else {
            work.append(i);
        }
    }
    const qint64 total = m_entries.size();
    if (work.isEmpty()) {
        progress(RunProgress::Stage::embed, total, total);
        return !stopping();
    }

    std::counting_semaphore<> writers(std::max(1, m_options.thumbnailWorkers));
    std::atomic<qsizetype> next{0};
    // Raised for any reason to stop (also a closed event pipe): no worker
    // takes another photo.
    std::atomic<bool> abandon{false};
    std::mutex mutex;
    std::condition_variable changed;
    QList<qsizetype> finished;
    qsizetype finishedCount = 0;
    qsizetype running = 0;
    const int threads = std::max(1, int(std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    running = threads;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&] {
            for (;;) {
                const qsizetype slot = next.fetch_add(1);
                if (slot >= work.size() || abandon.load() || m_stop.load(std::memory_order_relaxed))
                    break;
                readOne(m_entries[work[slot]], writers);
                std::lock_guard lock(mutex);
                finished.append(work[slot]);
                changed.notify_one();
            }
            std::lock_guard lock(mutex);
            --running;
            changed.notify_one();
        });
    }

    qint64 lastProgressAt = -progressIntervalMs;
    bool stopped = false;
    for (;;) {
        QList<qsizetype> done;
        bool allDone = false;
        {
            std::unique_lock lock(mutex);
            changed.wait_for(lock, std::chrono::milliseconds(20));
            done.swap(finished);
            allDone = running == 0;
        }
        if (stopping()) {
            abandon.store(true);
            HelperProcessGuard::requestStop();
            stopped = true;
            break;
        }
        for (qsizetype index : done) {
            ++finishedCount;
            listRead(m_entries[index]);
            if (m_pendingPhotos.size() + m_pendingRawSamples.size() >= inventoryBatchSize)
                flushInventory(true);
        }
        const qint64 now = m_clock();
        if ((!m_pendingPhotos.isEmpty() || !m_pendingRawSamples.isEmpty()) &&
            (allDone || now - m_lastInventoryAt >= inventoryIntervalMs))
            flushInventory(true);
        if (allDone || now - lastProgressAt >= progressIntervalMs) {
            lastProgressAt = now;
            // One scale for both: the bar goes on from the conversions.
            progress(finishedCount < conversions ? RunProgress::Stage::convert
                                                 : RunProgress::Stage::embed,
                     m_cached + finishedCount, total);
        }
        if (allDone)
            break;
    }
    // Every worker uses this frame and the entries, so this returns only once
    // all of them are joined. After a stop a worker finishes the photo in
    // hand, renames no file, and takes no other photo; a decode can take
    // longer than a stop may, and then the stop deadline (armed by main)
    // ends the process while this still waits, before anything is freed.
    for (std::thread &thread : pool)
        thread.join();
    return !stopped;
}

int HelperPipeline::failNothingToAnalyse()
{
    const QString message =
        QStringLiteral("No analyzable images were found in %1").arg(m_options.folder);
    const QJsonObject diagnostics{{QStringLiteral("kind"), QStringLiteral("no_analyzable_images")},
                                  {QStringLiteral("message"), message},
                                  {QStringLiteral("sourceRoot"), m_options.folder},
                                  {QStringLiteral("outputDirectory"), m_output.path()},
                                  {QStringLiteral("scanDiagnostics"), m_tally.toJson()}};
    QString error;
    const bool written = m_output.writeDiagnostics(diagnostics, &error);
    m_events.error(message, QStringLiteral("no_analyzable_images"),
                   written ? m_output.diagnosticsPath() : QString());
    return nothingToAnalyseExitStatus;
}

int HelperPipeline::finish()
{
    QList<const Entry *> photos;
    QList<PhotoRecord> records;
    for (const Entry &entry : std::as_const(m_entries)) {
        if (entry.cacheable)
            records.append(entry.record);
        if (!entry.record.failure.isEmpty()) {
            if (isRawPreviewOnly(entry))
                m_tally.skipRawPreviewOnly(entry.scanned.path, entry.record.failure);
            else
                m_tally.skip(entry.record.failureCategory, entry.scanned.path,
                             entry.record.failure);
            continue;
        }
        m_tally.countSupported(entry.scanned.kind);
        photos.append(&entry);
    }
    // The cache is worth keeping even when nothing could be analysed.
    PhotoRecordCache::save(m_cacheFolder, m_stages.version(), records);
    if (photos.isEmpty())
        return failNothingToAnalyse();

    std::stable_sort(photos.begin(), photos.end(), [](const Entry *a, const Entry *b) {
        return capturedBefore(captureKey(*a), a->scanned.path, captureKey(*b), b->scanned.path);
    });
    progress(RunProgress::Stage::cluster, 0, photos.size());
    QList<ClusterPhoto> clusterInput;
    clusterInput.reserve(photos.size());
    for (const Entry *entry : std::as_const(photos))
        clusterInput.append({captureKey(*entry), entry->record.features, entry->record.quality});
    const QList<PhotoCluster> clusters =
        m_stages.clusterer->cluster(clusterInput, m_options.maxTimeGapMinutes * 60.0);
    // The thumbnails were made while the photos were read; what is left is
    // writing: the manifest, the recommendations and the analysis.
    progress(RunProgress::Stage::report, 0, 3);
    QJsonArray manifest;
    QSet<qint64> keep;
    for (const Entry *entry : std::as_const(photos)) {
        QJsonObject item{{QStringLiteral("id"), entry->id},
                         {QStringLiteral("path"), entry->scanned.path}};
        if (entry->scanned.kind == PhotoKind::heic || entry->scanned.kind == PhotoKind::cameraRaw)
            item.insert(QStringLiteral("analysis_path"),
                        AnalysisOutputFolder::derivativeRelativePath(entry->id));
        manifest.append(item);
        keep.insert(entry->id);
    }
    if (stopping())
        return HelperProcessGuard::stoppedExitStatus;
    m_output.syncAll();
    QString error;
    if (!m_output.writeManifest(manifest, &error))
        return fail(QStringLiteral("Cannot write the thumbnail manifest: ") + error);
    progress(RunProgress::Stage::report, 1, 3);
    // JSON has no infinity or NaN: a score that is not a number is left out.
    const auto qualityJson = [](const PhotoQuality &quality) {
        QJsonObject object{{QStringLiteral("score"), unitScore(quality.score).value_or(0)}};
        if (const std::optional<double> sharpness = unitScore(quality.sharpness))
            object.insert(QStringLiteral("sharpness"), *sharpness);
        if (const std::optional<double> exposure = unitScore(quality.exposure))
            object.insert(QStringLiteral("exposure"), *exposure);
        return object;
    };
    const auto fullPhotoJson = [&](const Entry *entry) {
        QJsonObject photo = photoJson(*entry);
        photo.insert(QStringLiteral("quality"), qualityJson(entry->record.quality));
        return photo;
    };
    QList<bool> grouped(photos.size(), false);
    QJsonArray groups;
    qint64 groupedCount = 0;
    for (const PhotoCluster &cluster : clusters) {
        QList<qsizetype> members;
        for (qsizetype member : cluster.members) {
            if (member >= 0 && member < photos.size() && !grouped[member])
                members.append(member);
        }
        if (members.size() < 2)
            continue;
        std::sort(members.begin(), members.end());
        QJsonArray groupPhotos;
        const Entry *best = nullptr;
        for (qsizetype member : members) {
            grouped[member] = true;
            const Entry *entry = photos[member];
            groupPhotos.append(fullPhotoJson(entry));
            if (!best || entry->record.quality.score > best->record.quality.score)
                best = entry;
        }
        if (members.contains(cluster.representative))
            best = photos[cluster.representative];
        groupedCount += members.size();
        groups.append(
            QJsonObject{{QStringLiteral("id"), QStringLiteral("group_%1").arg(groups.size() + 1)},
                        {QStringLiteral("photos"), groupPhotos},
                        {QStringLiteral("representative_filename"), best->scanned.filename},
                        // The name alone is not enough where two card folders
                        // hold photos of the same name.
                        {QStringLiteral("representative_path"), best->scanned.path},
                        {QStringLiteral("confidence"), unitScore(cluster.confidence).value_or(0)}});
    }
    QJsonArray ungrouped;
    for (qsizetype i = 0; i < photos.size(); ++i) {
        if (!grouped[i])
            ungrouped.append(fullPhotoJson(photos[i]));
    }
    progress(RunProgress::Stage::report, 2, 3);
    const QJsonObject analysis{
        {QStringLiteral("sourceRoot"), m_options.folder},
        {QStringLiteral("reviewStatePath"), m_output.reviewStatePath()},
        {QStringLiteral("summary"),
         QJsonObject{{QStringLiteral("total_photos"), qint64(photos.size())},
                     {QStringLiteral("grouped_count"), groupedCount},
                     {QStringLiteral("ungrouped_count"), qint64(ungrouped.size())},
                     {QStringLiteral("picked_count"), 0},
                     {QStringLiteral("rated_count"), 0}}},
        {QStringLiteral("scanDiagnostics"), m_tally.toJson()},
        {QStringLiteral("groups"), groups},
        {QStringLiteral("ungrouped"), ungrouped}};
    if (stopping())
        return HelperProcessGuard::stoppedExitStatus;
    if (!m_output.writeAnalysis(analysis, &error))
        return fail(QStringLiteral("Cannot write the analysis: ") + error);
    m_output.removeUnlisted(keep);

    m_events.progress(RunProgress::name(RunProgress::Stage::done),
                      QStringLiteral("Analysed %1 photos: %2 decoded, %3 from the cache")
                          .arg(photos.size())
                          .arg(decodedCount())
                          .arg(cachedCount()),
                      m_progress.advance(RunProgress::Stage::done, 1, 1), RunProgress::scale);
    m_events.result(m_output.analysisPath(), m_output.reviewStatePath());
    return 0;
}

int HelperPipeline::run()
{
    if (!QFileInfo(m_options.folder).isDir())
        return fail(QStringLiteral("The photo folder %1 does not exist").arg(m_options.folder));
    // Before anything is written, every folder and file of the output and the
    // cache is checked: they may have come with the photos.
    QString error;
    if (!m_output.open(m_options.folder, &error))
        return fail(error);
    std::optional<OwnedFolder> cacheFolder =
        OwnedFolder::open(m_options.cacheRoot, m_options.folder, &error);
    if (!cacheFolder ||
        !cacheFolder->check(PhotoRecordCache::fileName(), OwnedFolder::Kind::file, &error))
        return fail(error);
    m_cacheFolder = std::move(*cacheFolder);
    if (!m_output.createAssetFolders(&error))
        return fail(error);
    // The scan starts at once; what earlier runs left (the cache, the last
    // manifest, half-written files) is looked at beside it.
    std::thread preparation([&] {
        m_output.prepare();
        m_cache = PhotoRecordCache::load(m_cacheFolder, m_stages.version());
    });
    const bool scanned = scan();
    preparation.join();
    if (!scanned || !probeScanned())
        return stopping() ? HelperProcessGuard::stoppedExitStatus : failedExitStatus;
    listScanned();
    // Nothing to read: no stage after the scan is begun.
    if (m_entries.isEmpty())
        return failNothingToAnalyse();
    if (!matchEarlierRuns(m_output.previousThumbnailIds()))
        return failedExitStatus;
    if (!readPhotos())
        return stopping() ? HelperProcessGuard::stoppedExitStatus : failedExitStatus;
    return finish();
}
