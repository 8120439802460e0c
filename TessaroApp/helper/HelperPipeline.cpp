#include "helper/HelperPipeline.h"

#include "helper/DecodingLimits.h"
#include "helper/ExifReader.h"
#include "helper/HelperProcessGuard.h"
#include "helper/JpegCodec.h"
#include "helper/PhotoHeaderProbe.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QJsonObject>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <sys/stat.h>

namespace {

// Whether two open descriptors are one folder.
bool sameFolder(int first, int second)
{
    struct stat a;
    struct stat b;
    return ::fstat(first, &a) == 0 && ::fstat(second, &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

constexpr qint64 progressIntervalMs = 100;
// Found files a worker looks at in one turn.
constexpr qsizetype checkChunk = 8;
// Numbers are claimed for at least this many photos at once (a shoot's worth:
// one claim, before the first line, for most folders), and at most this many.
constexpr qsizetype smallestClaim = 4096;
constexpr qsizetype largestClaim = 65536;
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

// A photo whose files could not be written is left out of the analysis, and
// read again by the next run: the failure was the output's, not the photo's.
void leaveUnwrittenOut(HelperPipeline::Entry &entry)
{
    entry.record.failure = QStringLiteral("its thumbnail could not be written");
    entry.record.failureCategory = SkipCategory::corrupt;
    entry.cacheable = false;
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

void HelperPipeline::walk()
{
    FolderScanner scanner(m_options.folder,
                          {[&](ScannedPhoto &&photo) {
                               if (m_walkObserver)
                                   m_walkObserver(photo.path);
                               {
                                   std::lock_guard lock(m_mutex);
                                   m_found.push_back({std::move(photo), {}, false});
                               }
                               m_workChanged.notify_one();
                           },
                           [&](SkipCategory category, const QString &path, const QString &reason) {
                               std::lock_guard lock(m_mutex);
                               m_walkSkips.append({category, path, reason});
                           }});
    scanner.excludeFolder(m_options.output);
    scanner.excludeFolder(m_options.cacheRoot);
    // The output can be the photo folder itself: its thumbnails are no photos.
    for (const QString &own : m_output.assetFolderPaths())
        scanner.excludeFolder(own);
    const bool walked = scanner.run(m_abandon);
    {
        std::lock_guard lock(m_mutex);
        if (!walked)
            m_walkError = scanner.error();
        m_walkDone = true;
    }
    m_workChanged.notify_all();
    m_resultsChanged.notify_one();
}

void HelperPipeline::check(Found &found) const
{
    // Only what will be analysed is listed: a file whose content already
    // shows that it cannot be read is counted and never offered for review.
    // A photo the cache holds as read, unchanged since, needs no second look.
    const ScannedPhoto &photo = found.scanned;
    if (const PhotoRecord *cached =
            m_cache.find(photo.path, photo.fileSize, photo.modifiedNanoseconds);
        cached && cached->failure.isEmpty()) {
        found.probed.captureSeconds = cached->captureSeconds;
        return;
    }
    found.probed = PhotoHeaderProbe::probe(photo.path, photo.kind, &m_decodingMemory);
}

void HelperPipeline::work(std::counting_semaphore<> &writers)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        if (m_abandon.load() || m_stop.load(std::memory_order_relaxed))
            break;
        const bool canRead = m_nextRead < m_toRead.size();
        const qsizetype unchecked = qsizetype(m_found.size()) - m_nextCheck;
        // Reading begins with the first photos listed, while the others are
        // still looked at; the looks go first on the other workers, as the
        // window waits for them.
        if (canRead && (m_reading == 0 || unchecked == 0)) {
            Entry *entry = m_toRead[m_nextRead++];
            ++m_reading;
            lock.unlock();
            readOne(*entry, writers);
            lock.lock();
            --m_reading;
            m_read.push_back(entry);
            m_resultsChanged.notify_one();
            continue;
        }
        if (unchecked > 0) {
            Found *chunk[checkChunk];
            const qsizetype count = std::min(unchecked, checkChunk);
            for (qsizetype i = 0; i < count; ++i)
                chunk[i] = &m_found[size_t(m_nextCheck + i)];
            m_nextCheck += count;
            // Each is listed as soon as it is looked at, not once the turn ends.
            for (qsizetype i = 0; i < count; ++i) {
                lock.unlock();
                check(*chunk[i]);
                lock.lock();
                chunk[i]->checked = true;
                m_resultsChanged.notify_one();
            }
            continue;
        }
        if (m_listingDone && !canRead)
            break;
        m_workChanged.wait(lock);
    }
}

std::optional<qint64> HelperPipeline::newClaimedId(QString *error)
{
    if (m_claimedFree.isEmpty()) {
        const qsizetype count = std::clamp(m_claimedCount, smallestClaim, largestClaim);
        QList<qint64> block;
        QSet<qint64> ids;
        for (qsizetype i = 0; i < count && m_nextId <= AnalysisOutputFolder::largestId; ++i) {
            block.append(m_nextId);
            ids.insert(m_nextId);
            m_nextId = m_output.firstFreeId(m_nextId + 1);
        }
        if (block.isEmpty()) {
            *error = QStringLiteral("no thumbnail numbers are left");
            return std::nullopt;
        }
        if (!m_output.claim(ids, error))
            return std::nullopt;
        m_claimedCount += block.size();
        m_claimedFree = std::move(block);
    }
    return m_claimedFree.takeFirst();
}

bool HelperPipeline::take(Found &found)
{
    const ScannedPhoto &photo = found.scanned;
    switch (found.probed.verdict) {
    case HeaderProbeResult::Verdict::photo:
        break;
    case HeaderProbeResult::Verdict::unreadable:
        m_tally.skip(PhotoReader::categoryOf(photo.kind), photo.path, found.probed.detail,
                     found.probed.noPermission);
        return true;
    case HeaderProbeResult::Verdict::rawPreviewOnly:
        break;
    }
    if (++m_listedPhotos > m_mostPhotos) {
        fail(QStringLiteral("The folder %1 holds more than %L2 photos, more than Brinvale opens "
                            "in one session; nothing was analysed. Choose one of its subfolders.")
                 .arg(QDir::toNativeSeparators(m_options.folder))
                 .arg(m_mostPhotos));
        return false;
    }
    // Paths long enough that the analysis's texts would pass what the
    // application reads of one: refused as the count is.
    m_listedText += photo.path.size() + photo.filename.size();
    if (m_listedText > m_mostText) {
        fail(QStringLiteral("The paths of the photos in %1 are together longer than Brinvale "
                            "opens in one session; nothing was analysed. Choose one of its "
                            "subfolders.")
                 .arg(QDir::toNativeSeparators(m_options.folder)));
        return false;
    }
    if (found.probed.verdict == HeaderProbeResult::Verdict::rawPreviewOnly) {
        m_tally.skipRawPreviewOnly(photo.path, found.probed.detail);
        m_pendingRawSamples.append(rawPreviewJson(photo.path, found.probed.detail));
        return true;
    }
    Entry &entry = m_entries.emplace_back();
    entry.scanned = photo;
    entry.probedCaptureSeconds = found.probed.captureSeconds;
    const auto previous = m_previousIds.constFind(photo.path);
    const PhotoRecord *cached = m_cache.find(photo.path, photo.fileSize, photo.modifiedNanoseconds);
    const bool converted = photo.kind == PhotoKind::heic || photo.kind == PhotoKind::cameraRaw;
    // A known photo is taken from the cache only while its files are still here.
    entry.fromCache =
        cached && (!cached->failure.isEmpty() ||
                   (previous != m_previousIds.constEnd() && m_output.hasThumbnail(*previous) &&
                    (!converted || m_output.hasDerivative(*previous))));
    if (entry.fromCache) {
        ++m_cached;
        // A photo that is read again gets files of a new name: the ones of the
        // last complete analysis stay as they are until this run's analysis
        // replaces it, however this run ends.
        if (previous != m_previousIds.constEnd()) {
            entry.id = *previous;
        } else {
            entry.id = m_nextId;
            m_nextId = m_output.firstFreeId(m_nextId + 1);
        }
        entry.record = *cached;
        listRead(entry);
        return true;
    }
    QString error;
    const std::optional<qint64> id = newClaimedId(&error);
    if (!id) {
        fail(QStringLiteral("Cannot note the thumbnails this run writes: ") + error);
        return false;
    }
    entry.id = *id;
    if (converted)
        ++m_conversions;
    m_pendingPhotos.append(photoJson(entry));
    {
        std::lock_guard lock(m_mutex);
        m_toRead.push_back(&entry);
    }
    m_workChanged.notify_one();
    return true;
}

bool HelperPipeline::scanAndRead()
{
    // How long the walk takes is not known before it ends: no counts.
    m_events.progress(RunProgress::name(RunProgress::Stage::scan),
                      RunProgress::message(RunProgress::Stage::scan));
    std::thread walker([this] { walk(); });
    // What earlier runs left (half-written files, the last manifest, the
    // cache) is looked at while the walk begins; the looks and the numbering
    // need it.
    m_output.prepare();
    // How many photos the folder holds is not known yet: a run claims at most
    // twice its largest block beyond the files it has written.
    m_output.readClaims(2 * largestClaim);
    m_cache = PhotoRecordCache::load(m_cacheFolder, m_stages.version());
    m_previousIds = m_output.previousThumbnailIds();
    for (qint64 id : std::as_const(m_previousIds))
        m_nextId = std::max(m_nextId, id + 1);
    // A new photo never takes the name of a file that is already there.
    m_nextId = m_output.firstFreeId(m_nextId);

    std::counting_semaphore<> writers(std::max(1, m_options.thumbnailWorkers));
    const int threads = std::max(1, int(std::thread::hardware_concurrency()));
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&] { work(writers); });
    }

    qint64 lastProgressAt = -progressIntervalMs;
    qsizetype readCount = 0;
    qsizetype conversionsRead = 0;
    bool embedReported = false;
    bool listingDone = false;
    bool failed = false;
    bool stopped = false;
    for (;;) {
        std::vector<Found *> checked;
        std::vector<Entry *> read;
        QList<std::tuple<SkipCategory, QString, QString>> skips;
        bool walkDone = false;
        QString walkError;
        {
            std::unique_lock lock(m_mutex);
            m_resultsChanged.wait_for(lock, std::chrono::milliseconds(20), [&] {
                return (m_nextListed < m_nextCheck && m_found[size_t(m_nextListed)].checked) ||
                       !m_read.empty() || !m_walkError.isEmpty() ||
                       (m_walkDone && !m_listingDone && m_nextListed == qsizetype(m_found.size()));
            });
            // In the walk's order: a photo is listed once those found before it are.
            while (m_nextListed < m_nextCheck && m_found[size_t(m_nextListed)].checked)
                checked.push_back(&m_found[size_t(m_nextListed++)]);
            read.swap(m_read);
            skips.swap(m_walkSkips);
            walkDone = m_walkDone && m_nextListed == qsizetype(m_found.size());
            walkError = m_walkError;
        }
        if (stopping()) {
            stopped = true;
            break;
        }
        if (!walkError.isEmpty()) {
            fail(QStringLiteral("Cannot read the photo folder %1: %2")
                     .arg(m_options.folder, walkError));
            failed = true;
            break;
        }
        for (const auto &[category, path, reason] : std::as_const(skips))
            m_tally.skip(category, path, reason);
        for (Found *found : checked) {
            if (!take(*found)) {
                failed = true;
                break;
            }
            if (m_pendingPhotos.size() + m_pendingRawSamples.size() >= inventoryBatchSize)
                flushInventory(listingDone);
        }
        if (failed)
            break;
        for (Entry *entry : read) {
            ++readCount;
            if (entry->scanned.kind == PhotoKind::heic ||
                entry->scanned.kind == PhotoKind::cameraRaw)
                ++conversionsRead;
            listRead(*entry);
            if (m_pendingPhotos.size() + m_pendingRawSamples.size() >= inventoryBatchSize)
                flushInventory(listingDone);
        }
        bool listingEnds = false;
        if (walkDone && !listingDone) {
            listingDone = listingEnds = true;
            {
                std::lock_guard lock(m_mutex);
                m_listingDone = true;
            }
            m_workChanged.notify_all();
        }
        const qsizetype toRead = qsizetype(m_entries.size()) - m_cached;
        const bool allDone = listingDone && readCount == toRead;
        const qint64 now = m_clock();
        if (listingEnds ||
            (pendingInventory() && (allDone || now - m_lastInventoryAt >= inventoryIntervalMs)))
            flushInventory(listingDone);
        if (listingDone && !m_entries.empty() &&
            (allDone || now - lastProgressAt >= progressIntervalMs)) {
            lastProgressAt = now;
            // One scale for both: the bar goes on from the conversions.
            embedReported = embedReported || conversionsRead == m_conversions;
            const qint64 total = qint64(m_entries.size());
            progress(embedReported ? RunProgress::Stage::embed : RunProgress::Stage::convert,
                     m_cached + readCount, total);
        }
        if (allDone)
            break;
    }
    {
        std::lock_guard lock(m_mutex);
        if (stopped || failed) {
            m_abandon.store(true);
            m_listingDone = true;
        }
    }
    m_workChanged.notify_all();
    if (stopped)
        HelperProcessGuard::requestStop();
    // Every worker uses this frame and the entries, so this returns only once
    // all of them are joined. After a stop a worker finishes the photo in
    // hand, renames no file, and takes no other photo; a decode can take
    // longer than a stop may, and then the stop deadline (armed by main)
    // ends the process while this still waits, before anything is freed.
    for (std::thread &thread : pool)
        thread.join();
    walker.join();
    return !stopped && !failed;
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
    record.features = m_stages.embedder->describe(reading.analysisImage, reading.fullScaleBand,
                                                  reading.saveQuality);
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
    if (!written)
        leaveUnwrittenOut(entry);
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
    // The thumbnails were flushed to the device while the photos were read;
    // a photo whose files did not get there is left out like one whose
    // thumbnail could not be written.
    const QSet<qint64> unflushed = m_output.flushWrittenAssets();
    QList<const Entry *> photos;
    QList<PhotoRecord> records;
    for (Entry &entry : m_entries) {
        if (!entry.fromCache && entry.record.failure.isEmpty() && unflushed.contains(entry.id))
            leaveUnwrittenOut(entry);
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
    QString error;
    if (!m_output.flushAssetFolders())
        return fail(QStringLiteral("Cannot flush the thumbnails to the disk"));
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
    const auto fullPhotoJson = [&](const Entry *entry, std::optional<double> rankedScore) {
        QJsonObject photo = photoJson(*entry);
        PhotoQuality quality = entry->record.quality;
        if (rankedScore)
            quality.score = *rankedScore;
        photo.insert(QStringLiteral("quality"), qualityJson(quality));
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
        // The scores the clusterer ranked the members by, where it did: the
        // representative is then the first of them ranked best, as published.
        const bool ranked = cluster.scores.size() == cluster.members.size();
        QHash<qsizetype, double> rankedScores;
        if (ranked)
            for (qsizetype k = 0; k < cluster.members.size(); ++k)
                rankedScores.insert(cluster.members[k], cluster.scores[k]);
        QJsonArray groupPhotos;
        const Entry *best = nullptr;
        double bestScore = 0;
        for (qsizetype member : members) {
            grouped[member] = true;
            const Entry *entry = photos[member];
            const std::optional<double> rankedScore =
                ranked ? std::optional(rankedScores.value(member)) : std::nullopt;
            const double score = rankedScore.value_or(entry->record.quality.score);
            groupPhotos.append(fullPhotoJson(entry, rankedScore));
            if (!best || score > bestScore) {
                best = entry;
                bestScore = score;
            }
        }
        if (!ranked && members.contains(cluster.representative))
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
            ungrouped.append(fullPhotoJson(photos[i], std::nullopt));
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
    if (m_lockedOutputFolder >= 0 && !sameFolder(m_lockedOutputFolder, m_output.descriptor()))
        return fail(QStringLiteral("The analysis folder %1 was replaced by another folder while "
                                   "the analysis started; nothing was written there.")
                        .arg(QDir::toNativeSeparators(m_options.output)));
    std::optional<OwnedFolder> cacheFolder =
        OwnedFolder::open(m_options.cacheRoot, m_options.folder, &error);
    if (!cacheFolder ||
        !cacheFolder->check(PhotoRecordCache::fileName(), OwnedFolder::Kind::file, &error))
        return fail(error);
    m_cacheFolder = std::move(*cacheFolder);
    if (!m_output.createAssetFolders(&error))
        return fail(error);
    if (!scanAndRead())
        return stopping() ? HelperProcessGuard::stoppedExitStatus : failedExitStatus;
    // Nothing to read: no stage after the scan is begun.
    if (m_entries.empty())
        return failNothingToAnalyse();
    return finish();
}
