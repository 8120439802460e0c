#pragma once

#include <QString>

#include <optional>

// Asks the user for the folder a copy goes to. Main thread only.
class PhotoExportDestinationChoosing
{
public:
    virtual ~PhotoExportDestinationChoosing() = default;
    // The chosen folder, or none when the user cancels. `initialURL` is where
    // the question starts (see initialDirectory).
    virtual std::optional<QString> chooseDestination(const std::optional<QString> &initialURL) = 0;

    // Where the folder question opens: none without a start; an existing
    // folder itself; anything else (usually the default destination, not yet
    // made) its parent folder, unchecked.
    static std::optional<QString> initialDirectory(const std::optional<QString> &initialURL);
};
