#pragma once

#include "analysis/WorkspaceState.h"

#include <optional>

// What the centre column of the main window shows for a workspace state: the
// empty workspace with its drop target, a failure over the whole pane, the
// placeholder of an analysis that has no photo yet (or of a chosen folder that
// is still being judged), or the review pane, which carries the failure of an
// interrupted run as a bar above the stage.
struct DetailPaneContent
{
    enum class View
    {
        emptyWorkspace,
        failure,
        preparing,
        review
    };

    View view = View::emptyWorkspace;
    // The failure shown over the whole pane, or the interruption of the review pane.
    std::optional<AnalysisFailure> failure;

    // The one place that decides what the pane shows: `hasCurrentPhoto` is
    // whether the workspace has a current photo, `isJudgingFolder` whether a
    // folder the user chose is still being judged.
    static DetailPaneContent forState(const WorkspaceState &state, bool hasCurrentPhoto,
                                      bool isJudgingFolder);

    bool operator==(const DetailPaneContent &) const = default;
};
