#include "review/DetailPaneContent.h"

DetailPaneContent DetailPaneContent::forState(const WorkspaceState &state, bool hasCurrentPhoto,
                                              bool isJudgingFolder)
{
    // The folder chosen last is on its way: whatever was shown before gives way to it.
    if (isJudgingFolder)
        return {View::preparing, std::nullopt};
    switch (state.kind()) {
    case WorkspaceState::Kind::empty:
        return {View::emptyWorkspace, std::nullopt};
    case WorkspaceState::Kind::ready:
        return {View::review, std::nullopt};
    case WorkspaceState::Kind::analyzing:
        return {hasCurrentPhoto ? View::review : View::preparing, std::nullopt};
    case WorkspaceState::Kind::interrupted:
        // Provisional photos that can still be reviewed keep the review under a bar.
        return {hasCurrentPhoto ? View::review : View::failure, state.failure()};
    case WorkspaceState::Kind::failed:
        return {View::failure, state.failure()};
    }
    return {View::emptyWorkspace, std::nullopt};
}
