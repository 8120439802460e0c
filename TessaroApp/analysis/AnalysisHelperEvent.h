#pragma once

#include "analysis/AnalysisHelperInventoryBatch.h"
#include "analysis/AnalysisHelperProgress.h"

#include <QString>

#include <optional>
#include <variant>

// The helper's last word on a successful run: where it wrote the analysis.
struct AnalysisHelperResult
{
    QString analysisURL;
    std::optional<QString> stateURL;
    std::optional<QString> reportURL;

    bool operator==(const AnalysisHelperResult &) const = default;
};

// What the helper says went wrong.
struct AnalysisHelperErrorEvent
{
    QString message;
    // The helper's machine kind; only "no_analyzable_images" means anything here.
    std::optional<QString> kind;
    // A diagnostics JSON file that explains the error.
    std::optional<QString> diagnosticsURL;

    bool operator==(const AnalysisHelperErrorEvent &) const = default;
};

// One decoded event line of the helper.
class AnalysisHelperEvent
{
public:
    enum class Kind
    {
        progress,
        inventory,
        result,
        error
    };

    AnalysisHelperEvent(AnalysisHelperProgress progress) : m_value(std::move(progress)) {}
    AnalysisHelperEvent(AnalysisHelperInventoryBatch batch) : m_value(std::move(batch)) {}
    AnalysisHelperEvent(AnalysisHelperResult result) : m_value(std::move(result)) {}
    AnalysisHelperEvent(AnalysisHelperErrorEvent error) : m_value(std::move(error)) {}

    Kind kind() const { return static_cast<Kind>(m_value.index()); }

    // The payload of the matching kind, else null.
    const AnalysisHelperProgress *progress() const { return std::get_if<0>(&m_value); }
    const AnalysisHelperInventoryBatch *inventory() const { return std::get_if<1>(&m_value); }
    const AnalysisHelperResult *result() const { return std::get_if<2>(&m_value); }
    const AnalysisHelperErrorEvent *error() const { return std::get_if<3>(&m_value); }

    bool operator==(const AnalysisHelperEvent &) const = default;

private:
    std::variant<AnalysisHelperProgress, AnalysisHelperInventoryBatch, AnalysisHelperResult,
                 AnalysisHelperErrorEvent>
        m_value;
};
