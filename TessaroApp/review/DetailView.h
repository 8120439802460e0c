#pragma once

#include "analysis/AnalysisModels.h"
#include "analysis/WorkspaceState.h"
#include "export/PhotoCopyExportModels.h"
#include "imaging/PhotoInspectionModels.h"
#include "review/DetailPaneContent.h"
#include "review/PreviewStage.h"
#include "review/ReviewReadAhead.h"
#include "workspace/ReviewCollectionRemoval.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class FilmstripView;
class ImageCache;
class QBoxLayout;
class ReviewWorkspaceView;

// What the centre column shows; the window builds it afresh from its stores on every change.
struct DetailViewValues
{
    WorkspaceState state;
    // A chosen folder is still being judged: the pane shows the preparing placeholder.
    bool isJudgingFolder = false;
    std::optional<PhotoCopyExportResult> exportCompletion;
    // None while the immersive review shows the notice itself.
    std::optional<ReviewNavigationNotice> navigationNotice;
    std::optional<AnalysisGroup> currentGroup;
    std::optional<AnalysisPhoto> currentPhoto;
    // The smart-collection groups followed by the sidebar groups, for the read-ahead.
    QList<AnalysisGroup> groups;
    // The read side of the window's photo-selection binding.
    std::optional<QString> selectedPhotoID;
    bool isLoupeEnabled = false;
    ExposureWarningMode exposureWarningMode = ExposureWarningMode::off;
    std::optional<ReviewCollectionRemoval> collectionRemovalNotice;
    bool canRetryAnalysis = false;
    bool canModifyDecisions = false;
};

// Where every user action of the pane goes; the window puts its guards behind each.
struct DetailViewActions
{
    std::function<void()> onAnalyze;
    std::function<void(const QString &folder)> onDropDirectory;
    std::function<void()> onCopyFailureDiagnostics;
    std::function<void()> onRetryAnalysis;
    std::function<void()> onRevealExportDestination;
    std::function<void()> onCopyExportDestinationPath;
    std::function<void()> onDismissExportCompletion;
    // The write side of the window's photo-selection binding.
    std::function<void(const QString &photoID)> onSelectPhoto;
    PreviewStageActions stage;
};

// Builds the state views that the pane places. They belong to the window's
// own layer, so the window hands in how each is made; each gets exactly the
// values and actions the pane hands it.
struct DetailStateViews
{
    std::function<QWidget *(std::function<void()> onAnalyze,
                            std::function<void(const QString &)> onDropDirectory)>
        emptyWorkspace;
    std::function<QWidget *(const AnalysisFailure &failure, bool canRetry,
                            std::function<void()> onRetry, std::function<void()> onChooseFolder,
                            std::function<void()> onCopyDiagnostics)>
        failure;
    std::function<QWidget *()> preparing;
    std::function<QWidget *(const AnalysisFailure &failure, bool canRetry,
                            std::function<void()> onRetry, std::function<void()> onCopyDiagnostics)>
        interruptionBar;
    std::function<QWidget *(const PhotoCopyExportResult &result,
                            std::function<void()> onRevealDestination,
                            std::function<void()> onCopyPath, std::function<void()> onDismiss)>
        exportCompletionBanner;
};

// The centre column of the main window: from the workspace state it shows the
// empty workspace, a failure over the whole pane, the preparing placeholder,
// or the review pane (completion banner, interruption bar, preview stage and
// filmstrip), which reads ahead the photos around the current one. It holds no
// store; the window builds a new pane when the interface language changes.
class DetailView : public QWidget
{
    Q_OBJECT
public:
    // A null cache is the application's shared one; an empty prefetch reads ahead into it.
    DetailView(DetailViewActions actions, DetailStateViews stateViews, ImageCache *cache = nullptr,
               ReviewReadAhead::Prefetch prefetch = {}, QWidget *parent = nullptr);
    ~DetailView() override;

    void setValues(const DetailViewValues &values);
    const DetailPaneContent &content() const { return m_content; }

    // The parts of the review pane while it is shown, else null.
    PreviewStage *previewStage() const;
    FilmstripView *filmstrip() const;

private:
    void showContent(const DetailViewValues &values);

    DetailViewActions m_actions;
    DetailStateViews m_stateViews;
    ImageCache *m_cache;
    ReviewReadAhead::Prefetch m_prefetch;
    QBoxLayout *m_layout;
    DetailPaneContent m_content;
    bool m_canRetry = false;
    bool m_shown = false;
    QPointer<QWidget> m_view;
    QPointer<ReviewWorkspaceView> m_review;
};
