#pragma once

#include "analysis/AnalysisModels.h"
#include "helper/AnalysisOutputFolder.h"
#include "helper/FolderScanner.h"
#include "helper/HelperCommandLine.h"
#include "helper/HelperEventWriter.h"
#include "helper/HelperStages.h"
#include "helper/PhotoHeaderProbe.h"
#include "helper/PhotoRecordCache.h"
#include "helper/RunProgress.h"
#include "helper/ScanDiagnosticsTally.h"
#include "imaging/DecodingMemoryBudget.h"

#include <QHash>
#include <QJsonArray>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <semaphore>
#include <tuple>
#include <vector>

// One run of the helper on one folder, in stages: scan (the folder is walked
// on a thread of its own while every core looks at the content of each photo
// file found; the photos are listed as they pass, in the walk's order, which
// does not change while the run goes on), convert and embed (every photo that
// the cache does not know is read once, on all cores, from the first ones
// found on: metadata, analysis image, thumbnail, derivative, description and
// quality), cluster, report (the recommended photo of each group, the
// manifest and analysis.json, in capture order), done. A listed photo that
// cannot be read after all is left out of the analysis with its reason in the
// scan diagnostics. Exit statuses: 0 done, 1 failed, 3 nothing to analyse,
// 143 stopped.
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

    // Inventory lines carry at most this many photos, and go out at most
    // about this often (a full line at once).
    static constexpr qsizetype inventoryBatchSize = 100;
    static constexpr qint64 inventoryIntervalMs = 100;

    // Without a clock the run's own elapsed time is used; `fileSystem` makes the
    // output folder's files durable.
    HelperPipeline(HelperOptions options, HelperStages stages, HelperEventWriter &events,
                   const std::atomic<bool> &stop, Clock clock = {},
                   std::shared_ptr<FileSystemCalls> fileSystem = FileSystemCalls::system());

    // Runs to the end; gives the exit status.
    int run();

    // Told of each photo file the walk finds, on the walk's thread, before it
    // is looked at: a test holds the walk here to see what is listed meanwhile.
    void setWalkObserver(std::function<void(const QString &path)> observer)
    {
        m_walkObserver = std::move(observer);
    }

    // The output folder the run holds its lock on, opened by the caller: the
    // run writes only when the folder it opens itself is that one, so a folder
    // swapped for another between the lock and the run is not written in.
    void setLockedOutputFolder(int descriptor) { m_lockedOutputFolder = descriptor; }

    // The most photos (RAW previews counted) a run lists: the most a session
    // the application opens can hold. A folder with more is refused as soon as
    // the listing passes this, before its reading would take hours for an
    // analysis no window could open.
    void setMostPhotos(qsizetype most) { m_mostPhotos = most; }
    // The same for the characters of their paths and names together.
    void setMostText(qsizetype characters) { m_mostText = characters; }

    static constexpr int failedExitStatus = 1;
    static constexpr int nothingToAnalyseExitStatus = 3;

    // How many photos this run decoded, and how many came from the cache.
    qint64 decodedCount() const { return m_decoded.load(); }
    qint64 cachedCount() const { return m_cached; }

private:
    // A photo file the walk found, and what the look at its content said.
    struct Found
    {
        ScannedPhoto scanned;
        HeaderProbeResult probed;
        bool checked = false;
    };

    bool stopping() const;
    void progress(RunProgress::Stage stage, qint64 completed, qint64 total);
    void walk();
    // A worker of the scan and the reading: looks at found files first,
    // keeping one worker reading while there are photos to read.
    void work(std::counting_semaphore<> &writers);
    void check(Found &found) const;
    // Lists a photo that passed its look, or counts why it is not one; false
    // (the failure reported) when its number cannot be claimed.
    bool take(Found &found);
    // A number for a photo to be read, claimed before any of its files is
    // written (in blocks, so that few claims are written).
    std::optional<qint64> newClaimedId(QString *error);
    // Adds a photo that has been read to the next inventory line: as a photo,
    // or as a RAW preview when that is all it can be.
    void listRead(const Entry &entry);
    void flushInventory(bool complete);
    bool pendingInventory() const
    {
        return !m_pendingPhotos.isEmpty() || !m_pendingRawSamples.isEmpty();
    }
    // Walks, looks, lists and reads until every photo found is read.
    bool scanAndRead();
    void readOne(Entry &entry, std::counting_semaphore<> &writers);
    int finish();
    int failNothingToAnalyse();
    int fail(const QString &message);
    QJsonObject photoJson(const Entry &entry) const;

    HelperOptions m_options;
    HelperStages m_stages;
    // What the photos being read hold together, whatever the number of cores.
    // Shared by the readings and the looks at the files that read them whole.
    mutable DecodingMemoryBudget m_decodingMemory{DecodingMemoryBudget::runCapacity};
    HelperEventWriter &m_events;
    const std::atomic<bool> &m_stop;
    Clock m_clock;

    AnalysisOutputFolder m_output;
    OwnedFolder m_cacheFolder;
    PhotoRecordCache m_cache;
    ScanDiagnosticsTally m_tally;
    std::function<void(const QString &)> m_walkObserver;
    int m_lockedOutputFolder = -1;
    qsizetype m_mostPhotos = AnalysisDecoding::maximumEntries;
    qsizetype m_listedPhotos = 0;
    qsizetype m_mostText = AnalysisDecoding::maximumKeptText;
    qsizetype m_listedText = 0;

    // Shared by the walk, the workers and the run's own thread.
    std::mutex m_mutex;
    std::condition_variable m_workChanged;    // workers wait on it
    std::condition_variable m_resultsChanged; // the run's thread waits on it
    std::deque<Found> m_found;                // in the walk's order
    qsizetype m_nextCheck = 0;
    bool m_walkDone = false;
    QString m_walkError;
    QList<std::tuple<SkipCategory, QString, QString>> m_walkSkips;
    std::vector<Entry *> m_toRead;
    size_t m_nextRead = 0;
    int m_reading = 0;
    bool m_listingDone = false;
    std::vector<Entry *> m_read;
    std::atomic<bool> m_abandon{false};

    // The run's own thread only.
    qsizetype m_nextListed = 0;
    std::deque<Entry> m_entries; // in the walk's order; never moved once added
    QHash<QString, qint64> m_previousIds;
    qint64 m_nextId = 1;
    QList<qint64> m_claimedFree; // claimed numbers not yet given out
    qsizetype m_claimedCount = 0;
    qsizetype m_conversions = 0; // HEIC and RAW photos to read
    QJsonArray m_pendingPhotos;
    QJsonArray m_pendingRawSamples;
    // The first line goes out as soon as there is something to list.
    qint64 m_lastInventoryAt = -inventoryIntervalMs;
    RunProgress m_progress;
    std::atomic<qint64> m_decoded{0};
    qint64 m_cached = 0;
};
