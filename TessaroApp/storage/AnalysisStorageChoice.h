#pragma once

#include "common/AnalysisStorageMode.h"
#include "storage/SourceFolderChangeDetector.h"

#include <QList>
#include <QMap>
#include <QString>

// What the storage choice sheet offers for the judged analysis of one mode:
// plain values, so that the rules hold without a window.
namespace AnalysisStorageChoice {

enum class ButtonAction
{
    openExisting,
    analyze
};

struct Button
{
    QString title; // localized
    ButtonAction action;
    bool isDefault = false; // the Return key presses it
    bool operator==(const Button &) const = default;
};

// A mode without an entry counts as missing.
ExistingAnalysisStatus status(const QMap<AnalysisStorageMode, ExistingAnalysisStatus> &statuses,
                              AnalysisStorageMode mode);

// The buttons after "Cancel", left to right.
QList<Button> buttons(const ExistingAnalysisStatus &status);

// The one-line text of a change summary ("Found 3 new photos", ...).
QString changeSummary(const SourceFolderChangeSummary &summary);

} // namespace AnalysisStorageChoice
