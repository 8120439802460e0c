#pragma once

#include "analysis/AnalysisModels.h"
#include "analysis/WorkspaceState.h"
#include "imaging/PhotoInspectionModels.h"
#include "review/PreviewStagePresentation.h"
#include "review/ReviewNoticeTimer.h"
#include "workspace/ReviewCollectionRemoval.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class ImageCache;
class LocalPhotoPreview;
class PreviewStatusBar;
class QBoxLayout;
class ReviewCollectionRemovalNoticePresenter;
class ReviewControls;
class ReviewNavigationNoticePresenter;

// What the preview stage shows; it keeps nothing of it between updates.
struct PreviewStageValues
{
    std::optional<AnalysisGroup> group;
    std::optional<AnalysisPhoto> photo;
    bool isLoupeEnabled = false;
    std::optional<ReviewNavigationNotice> navigationNotice;
    std::optional<ReviewCollectionRemoval> collectionRemovalNotice;
    bool canModifyDecisions = false;

    bool operator==(const PreviewStageValues &) const = default;
};

// Where every user action of the stage goes; the window puts its guards behind each.
struct PreviewStageActions
{
    std::function<void()> onDismissNavigationNotice;
    std::function<void(const ReviewCollectionRemoval &)> onUndoCollectionRemoval;
    std::function<void(const QUuid &)> onDismissCollectionRemovalNotice;
    std::function<void(std::optional<int>)> onSetRating;
    std::function<void()> onTogglePick;
    std::function<void()> onToggleLoupe;
    std::function<void()> onToggleImmersiveMode;
};

// The centre of the review: the status bar over the dark canvas, the photo on
// its rounded mat (or the empty Picked/Rated view), the rating and pick
// controls or the RAW caption below it, and the two notices on top. A pure
// view: it draws the values it is handed and calls the actions it is handed.
// The photo area stays while the stage is updated, so the image on screen and
// the loupe's zoom carry over from one photo to the next.
class PreviewStage : public QWidget
{
    Q_OBJECT
public:
    // A null cache is the application's shared one.
    explicit PreviewStage(PreviewStageActions actions, ImageCache *cache = nullptr,
                          QWidget *parent = nullptr);

    void setValues(const PreviewStageValues &values);
    const PreviewStageValues &values() const { return m_values; }
    // Which exposure warning the photo area draws over the photo.
    void setExposureWarningMode(ExposureWarningMode mode);
    // Timers of the two notices (tests hand in their own).
    void setNoticeScheduler(const ReviewNoticeTimer::Scheduler &scheduler);

    // The photo area, while it is shown; its loupe holds the slot of the exposure-warning overlay.
    LocalPhotoPreview *photoPreview() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    void refreshColours();
    void buildStatusBar();
    void showBottom(PreviewStagePresentation::BottomContent content,
                    const PreviewStageValues &values);

    PreviewStageActions m_actions;
    ImageCache *m_cache;
    std::optional<PreviewStageValues> m_shown;
    PreviewStageValues m_values;
    ExposureWarningMode m_exposureWarningMode = ExposureWarningMode::off;

    QBoxLayout *m_layout;
    QWidget *m_statusChrome = nullptr;
    QBoxLayout *m_statusLayout = nullptr;
    PreviewStatusBar *m_statusBar = nullptr;
    QWidget *m_body;
    QWidget *m_mat;
    QBoxLayout *m_matLayout;
    QPointer<LocalPhotoPreview> m_preview;
    QPointer<QWidget> m_emptyView;
    QWidget *m_bottom;
    QBoxLayout *m_bottomLayout;
    std::optional<PreviewStagePresentation::BottomContent> m_bottomContent;
    QPointer<ReviewControls> m_controls;
    ReviewNavigationNoticePresenter *m_navigationNotice;
    ReviewCollectionRemovalNoticePresenter *m_removalNotice;
};
