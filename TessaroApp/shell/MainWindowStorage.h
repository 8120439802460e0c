#pragma once

#include "common/AnalysisStorageMode.h"
#include "storage/SourceFolderChangeDetector.h"

#include <QMap>
#include <QString>

#include <optional>

// A chosen folder waiting for the user to pick where its analysis lives, with what each
// place already holds for it.
struct PendingStorageChoice
{
    QString folder;
    QMap<AnalysisStorageMode, ExistingAnalysisStatus> statuses;
};

// Opening a folder as the main window sees it: judging the chosen folder, the storage choice
// it brings, and the answers to that choice.
class MainWindowStorage
{
public:
    virtual ~MainWindowStorage() = default;

    virtual std::optional<PendingStorageChoice> pendingChoice() const = 0;
    // A chosen folder is still being judged, or a session is being read (a large one takes a
    // while) and the window has nothing else to show: the window shows its preparing state.
    virtual bool isPreparing() const = 0;

    virtual void prepareAnalysis(const QString &folder) = 0;
    virtual void openPendingAnalysis(AnalysisStorageMode mode, bool rememberAsDefault) = 0;
    virtual void startPendingAnalysis(AnalysisStorageMode mode, bool rememberAsDefault) = 0;
    // Empties the pending folder, then its statuses.
    virtual void clearPendingAnalysis() = 0;
};
