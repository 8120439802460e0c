#pragma once

#include <QString>

#include <optional>

// Where the analysis helper is and what it says, as one progress line reports
// it. A plain value: safe to hand from the reading thread to the main thread.
struct AnalysisHelperProgress
{
    // The helper's stage name as sent ("scan", "embed", ...).
    QString stage;
    // The helper's own words; the user sees localizedMessage() instead.
    QString message;
    std::optional<qint64> current;
    std::optional<qint64> total;

    // The message the user reads, in the current language: chosen by the stage
    // name, falling back on the stage guessed from the helper's message.
    QString localizedMessage() const;

    bool operator==(const AnalysisHelperProgress &) const = default;
};
