#pragma once

#include "helper/AnalysisOutputFolder.h"
#include "helper/DecodingMemoryBudget.h"
#include "helper/FolderScanner.h"
#include "helper/HelperCommandLine.h"
#include "helper/HelperEventWriter.h"
#include "helper/HelperStages.h"
#include "helper/PhotoRecordCache.h"
#include "helper/RunProgress.h"
#include "helper/ScanDiagnosticsTally.h"

#include <QJsonArray>

#include <atomic>
#include <functional>
#include <semaphore>

// One run of the helper on one folder, in stages: scan (the folder is walked
// and each photo file's header looked at; then the photos are listed in the
// order the analysis will have them), convert and embed (every photo that the
// cache does not know is read once, on all cores: metadata, analysis image,
// thumbnail, derivative, description and quality), cluster, report (the
// recommended photo of each group, the manifest and analysis.json), done.
// Exit statuses: 0 done, 1 failed, 3 nothing to analyse, 143 stopped.
class HelperPipeline
{
public:
    struct Entry
    {
        ScannedPhoto scanned;
        std::optional<double> probedCaptureSeconds; // from the header, before the photo is read
        qint64 id = 0;
        PhotoRecord record;
        bool fromCache = false;
        bool cacheable = true; // false when the failure was ours (an output write), not the file's
    };

    // Milliseconds since the run began; it paces the inventory and progress lines.
    using Clock = std::function<qint64()>;

    // Without a clock the run's own elapsed time is used; `fileSystem` makes the
    // output folder's files durable.
    HelperPipeline(HelperOptions options, HelperStages stages, HelperEventWriter &events,
                   const std::atomic<bool> &stop, Clock clock = {},
                   std::shared_ptr<FileSystemCalls> fileSystem = FileSystemCalls::system());

    // Runs to the end; gives the exit status.
    int run();

    static constexpr int failedExitStatus = 1;
    static constexpr int nothingToAnalyseExitStatus = 3;

    // How many photos this run decoded, and how many came from the cache.
    qint64 decodedCount() const { return m_decoded.load(); }
    qint64 cachedCount() const { return m_cached; }

private:
    bool stopping() const;
    void progress(RunProgress::Stage stage, qint64 completed, qint64 total);
    bool scan();
    // Drops what the photos' headers show cannot be read, counting it.
    bool probeScanned();
    void listScanned();
    // Adds a photo that has been read to the next inventory line: as a photo,
    // or as a RAW preview when that is all it can be.
    void listRead(const Entry &entry);
    void flushInventory(bool complete);
    // Takes what the cache knows of unchanged photos, listing them again with
    // it, and numbers each photo: an unchanged one keeps its number of the
    // last manifest, one to be read gets a new number, claimed before any of
    // its files is written. False (the failure reported) when the claim
    // cannot be written.
    bool matchEarlierRuns(const QHash<QString, qint64> &previousIds);
    bool readPhotos();
    void readOne(Entry &entry, std::counting_semaphore<> &writers);
    int finish();
    int failNothingToAnalyse();
    int fail(const QString &message);
    QJsonObject photoJson(const Entry &entry) const;

    HelperOptions m_options;
    HelperStages m_stages;
    // What the photos being read hold together, whatever the number of cores.
    DecodingMemoryBudget m_decodingMemory{DecodingMemoryBudget::runCapacity};
    HelperEventWriter &m_events;
    const std::atomic<bool> &m_stop;
    Clock m_clock;

    AnalysisOutputFolder m_output;
    OwnedFolder m_cacheFolder;
    PhotoRecordCache m_cache;
    ScanDiagnosticsTally m_tally;
    QList<Entry> m_entries;
    QJsonArray m_pendingPhotos;
    QJsonArray m_pendingRawSamples;
    qint64 m_lastInventoryAt = 0;
    RunProgress m_progress;
    std::atomic<qint64> m_decoded{0};
    qint64 m_cached = 0;
};
