#pragma once

#include "analysis/AnalysisModels.h"
#include "common/PhotoExportRule.h"
#include "export/PhotoCopyExportModels.h"

#include <QList>
#include <QString>

#include <optional>

// How the export sheet hands the photos on: copied into a folder, or sent to a
// device with KDE Connect. Each presentation starts with copy.
enum class PhotoExportMode
{
    copy,
    airDrop
};

// What the main window hands the export sheet on every change.
struct PhotoExportSheetInputs
{
    QList<AnalysisPhoto> photos; // those matching the rule, in review order
    qint64 totalPhotoCount = 0;
    qint64 ratedPhotoCount = 0;
    PhotoExportRule selectedRule = PhotoExportRule::picks;
    std::optional<QString> airDropErrorMessage;
    std::optional<QString> destinationURL;
    std::optional<PhotoCopyExportProgress> progress;
    bool isCopying = false;
    // Why the last copy failed, shown in the sheet's alert.
    std::optional<QString> copyErrorMessage = std::nullopt;
};

// The footer's left side.
enum class PhotoExportFooterStatus
{
    none,
    progress,
    readyCount
};

// Which of the sheet's controls are enabled or shown, from its inputs.
struct PhotoExportSheetControls
{
    bool closeEnabled = true;
    bool pickersEnabled = true;
    bool changeShown = true;
    bool changeEnabled = true;
    bool parentPathShown = false;
    bool emptyStateShown = false;
    PhotoExportFooterStatus footerStatus = PhotoExportFooterStatus::none;
    bool cancelEnabled = true;
    bool primaryEnabled = false;

    static PhotoExportSheetControls of(PhotoExportMode mode, qsizetype photoCount,
                                       bool hasDestination, bool hasProgress, bool isCopying);
    bool operator==(const PhotoExportSheetControls &) const = default;
};

namespace PhotoExportSheetLayout {

inline constexpr int sheetWidth = 780;
inline constexpr int sheetHeight = 570;
inline constexpr int gridPadding = 20;
inline constexpr int minimumColumnWidth = 142;
inline constexpr int maximumColumnWidth = 178;
inline constexpr int columnGap = 12;
inline constexpr int rowGap = 12;
// The thumbnail's decode size in pixels, shared with the other views' cache.
inline constexpr int thumbnailPixelWidth = 320;
inline constexpr int thumbnailPixelHeight = 240;

// The most 142-point columns with 12-point gaps that fit `contentWidth`
// (at least one), and the width each then takes, at most 178.
int columnCount(double contentWidth);
double columnWidth(double contentWidth);

// "3 matching photos · 10 photos · 0 rated", each part a plural text.
QString matchSummary(qint64 matchCount, qint64 totalCount, qint64 ratedCount);
// "2 of 5 · 1 copied, 1 skipped · IMG_2.jpg": the position, the counts (the
// skipped part only when above zero) and the file handled last when known.
QString progressText(const PhotoCopyExportProgress &progress);
// processed / total, 0 when there is nothing to copy.
double progressFraction(const PhotoCopyExportProgress &progress);
// The AirDrop alert's message: the error, or a fallback text.
QString alertMessage(const std::optional<QString> &error);

} // namespace PhotoExportSheetLayout
