/*
 * Maps a progress line to the message the user sees. The stage-name table is tried first, then the
 * done stage, which tells a RAW preview-only run apart by the helper's exact message. Anything
 * else falls back on the stage inferred from the message text.
 */
#include "analysis/AnalysisHelperProgress.h"

#include "analysis/WorkspaceState.h"
#include "common/TessaroLocalization.h"

#include <array>

namespace {

struct StageMessage
{
    const char *stage;
    const char *message;
};

// Two stage names can share one message; the first entry that matches wins.
constexpr std::array<StageMessage, 11> kStageMessages{{
    {"scan", "Scanning photos"},
    {"manifest", "Scanning photos"},
    {"convert", "Preparing photo previews"},
    {"embed", "Analyzing visual similarity"},
    {"neighbors", "Finding similar photos"},
    {"cluster", "Grouping similar photos"},
    {"assets", "Building thumbnails"},
    {"score", "Scoring photos and recommending picks"},
    {"symlinks", "Exporting group links"},
    {"report", "Writing report"},
    // Not the helper's: a run whose launch waits for the previous helper to stop.
    {"stopping", "Stopping the previous analysis"},
}};

} // namespace

QString AnalysisHelperProgress::localizedMessage() const
{
    for (const StageMessage &entry : kStageMessages) {
        if (stage == QLatin1String(entry.stage))
            return TessaroLocalization::string(QString::fromLatin1(entry.message));
    }
    // Only this exact helper message selects the RAW preview text; any other done message gets the
    // general completion text.
    if (stage == QLatin1String("done")) {
        return TessaroLocalization::string(message ==
                                                   QLatin1String("RAW preview-only analysis ready")
                                               ? QStringLiteral("RAW preview is ready")
                                               : QStringLiteral("Analysis pipeline complete"));
    }
    return AnalysisStages::displayName(AnalysisStages::inferred(message));
}
