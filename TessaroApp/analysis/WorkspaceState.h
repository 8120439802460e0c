#pragma once

#include "analysis/AnalysisModels.h"
#include "platform/TessaroError.h"

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

// The small values that say what a review window is doing and what went wrong. Every text
// in them is looked up when the value is built and kept: a later change of language does not
// re-translate a progress or a failure that already exists. Diagnostics texts are plain
// English and never looked up.

// The coarse stage of an analysis run, in the helper's own order.
enum class AnalysisStage
{
    scanning,
    thumbnails,
    embedding,
    clustering,
    writing
};

namespace AnalysisStages {

const QList<AnalysisStage> &all();

QString rawValue(AnalysisStage stage);
std::optional<AnalysisStage> fromRawValue(const QString &raw);

// "Scanning photos", "Building thumbnails", ... in the language in force.
QString displayName(AnalysisStage stage);

// The stage of an exact (case-sensitive) helper stage name such as "embed" or "cluster".
std::optional<AnalysisStage> pipelineStage(const QString &name);

// The stage guessed from the words of a progress message; the fallback is `writing`.
AnalysisStage inferred(const QString &message);

} // namespace AnalysisStages

struct AnalysisProgress
{
    AnalysisStage stage = AnalysisStage::scanning;
    // In the helper's units; completed may exceed total.
    double completed = 0;
    // 1 when the helper gives no usable total.
    double total = 1;
    QString message;
    // True when completed and total are real counts (a bar); else an indeterminate indicator.
    bool isDeterminate = false;

    // 0...100, halves rounded away from zero (0.5 % shows as 1).
    int percentage() const;

    bool operator==(const AnalysisProgress &) const = default;
};

// A failure as the user sees it.
struct AnalysisFailure
{
    QString title;
    QString message;
    // Plain multi-line English for "Copy Diagnostics".
    QString diagnostics;
    // Whether the failure may offer "Retry Analysis".
    bool supportsAnalysisRetry = false;
    // The file or folder the failure is about, shown after the message; empty when it names
    // none.
    QString path = QString();

    bool operator==(const AnalysisFailure &) const = default;

    // The message as a view shows it: at most a few short lines, cut with "…",
    // without control or format characters. `diagnostics` keeps the whole text.
    QString shownMessage() const;

    // The user cancelled a run; built anew (freshly looked up) at each call.
    static AnalysisFailure cancelled();
    // Writing a rating or pick to the review-state file in `sessionFolder` failed. The path of
    // the session the error names moves out of the message into `path`, so the reason leads.
    static AnalysisFailure reviewUpdate(const ErrorPtr &error, const QString &sessionFolder = {});
    // A copy export failed. (`export` itself is a C++ keyword.)
    static AnalysisFailure exportFailure(const ErrorPtr &error);
};

// What a review window is doing.
class WorkspaceState
{
public:
    enum class Kind
    {
        analyzing,
        interrupted,
        failed,
        empty,
        ready
    };

    // The empty state: no session is open.
    WorkspaceState() = default;

    static WorkspaceState analyzing(AnalysisProgress progress);
    // A failure while the workspace still has a photo to show.
    static WorkspaceState interrupted(AnalysisFailure failure);
    // A failure with nothing to review.
    static WorkspaceState failed(AnalysisFailure failure);
    static WorkspaceState empty();
    static WorkspaceState ready();

    Kind kind() const { return m_kind; }
    bool isAnalyzing() const { return m_kind == Kind::analyzing; }
    // The progress of `analyzing`, else none.
    const std::optional<AnalysisProgress> &progress() const { return m_progress; }
    // The failure of `interrupted` and `failed`, else none.
    const std::optional<AnalysisFailure> &failure() const { return m_failure; }

    bool operator==(const WorkspaceState &) const = default;

private:
    Kind m_kind = Kind::empty;
    std::optional<AnalysisProgress> m_progress;
    std::optional<AnalysisFailure> m_failure;
};

// Asked after a run finishes when the photo that was on screen is still in the loaded analysis.
struct AnalysisReviewStartPrompt
{
    // The photo's path, its identity.
    QString currentPhotoID;
    QString currentGroupID;
    QString currentGroupName;

    bool operator==(const AnalysisReviewStartPrompt &) const = default;
};

// A notice shown briefly over the review area.
struct ReviewNavigationNotice
{
    QString title;
    QString message;

    bool operator==(const ReviewNavigationNotice &) const = default;

    // "End of Review", looked up each time in the language then in force.
    static ReviewNavigationNotice endOfReview();
};

// The diagnostics file the helper writes when a folder has no analyzable photos.
struct AnalysisFailureDiagnostics
{
    QString kind;
    QString message;
    std::optional<QString> sourceRoot;
    std::optional<QString> outputDirectory;
    ScanDiagnostics scanDiagnostics;

    bool operator==(const AnalysisFailureDiagnostics &) const = default;

    // Keys exactly as the field names, no aliases; "kind", "message" and "scanDiagnostics" are
    // required, null counts as absent, a present value of the wrong type fails the whole file
    // and unknown keys are ignored. The error is an AnalysisDecodingError.
    static Result<AnalysisFailureDiagnostics> decode(QByteArrayView json);

    // The plain-English summary "Copy Diagnostics" hands out: one line per fact, counts in plain
    // decimal, then the skipped samples by file name and reason; no final line feed.
    QString diagnosticsText() const;
};

// The last run that finished and was loaded.
struct AnalysisCompletion
{
    // File-system paths.
    QString sourceDirectory;
    QString outputDirectory;
    QString analysisURL;
    // The summary right after loading.
    WorkspaceSummary summary;

    bool operator==(const AnalysisCompletion &) const = default;
};
