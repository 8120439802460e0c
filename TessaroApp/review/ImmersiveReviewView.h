#pragma once

#include "analysis/AnalysisModels.h"
#include "analysis/WorkspaceState.h"
#include "imaging/PhotoInspectionModels.h"
#include "review/LocalPhotoPreview.h"
#include "review/ReviewNoticeTimer.h"
#include "workspace/ReviewCollectionRemoval.h"

#include <QWidget>

#include <functional>
#include <optional>

class AsyncPhotoImageLoader;
class ExposureWarningOverlay;
class ExposureWarningRepository;
class FilmstripModel;
class FilmstripView;
class ImageCache;
class ImmersivePhotoPreview;
class ImmersiveReviewHUD;
class PickedPhotoMarker;
class QBoxLayout;
class ReviewCollectionRemovalNoticePresenter;
class ReviewNavigationNoticePresenter;

// What the immersive review shows; it keeps nothing of it between updates.
struct ImmersiveReviewValues
{
    std::optional<AnalysisGroup> group;
    std::optional<AnalysisPhoto> photo;
    // The selected photo's path, as the filmstrip marks it.
    std::optional<QString> selectedPhotoID;
    bool isLoupeEnabled = false;
    ExposureWarningMode exposureWarningMode = ExposureWarningMode::off;
    std::optional<ReviewNavigationNotice> navigationNotice;
    std::optional<ReviewCollectionRemoval> collectionRemovalNotice;

    bool operator==(const ImmersiveReviewValues &) const = default;
};

// Where every user action of the immersive review goes.
struct ImmersiveReviewActions
{
    // The filmstrip chose a photo (the selection binding's setter).
    std::function<void(const std::optional<QString> &)> onSelectPhoto;
    std::function<void()> onDismissNavigationNotice;
    std::function<void(const ReviewCollectionRemoval &)> onUndoCollectionRemoval;
    std::function<void(const QUuid &)> onDismissCollectionRemovalNotice;
    std::function<void()> onExit;
};

// Full-screen culling: the current photo as large as the screen allows on
// black, a thin heads-up bar above it and the group's filmstrip below, with
// the two notices on top. A pure view: it handles no keys (the window's
// single keys reach the review through the window) and calls only the
// actions it is handed. The photo area stays from one update to the next,
// so the image on screen and the loupe's zoom carry over between photos.
class ImmersiveReviewView : public QWidget
{
    Q_OBJECT
public:
    // The removal card stands above the filmstrip.
    static constexpr double removalNoticeBottomPadding = 148;

    // Null cache and repository: the application's shared ones.
    explicit ImmersiveReviewView(ImmersiveReviewActions actions, ImageCache *cache = nullptr,
                                 ExposureWarningRepository *exposureWarnings = nullptr,
                                 QWidget *parent = nullptr);

    void setValues(const ImmersiveReviewValues &values);
    const ImmersiveReviewValues &values() const { return m_values; }
    // Timers of the two notices (tests hand in their own).
    void setNoticeScheduler(const ReviewNoticeTimer::Scheduler &scheduler);

    ImmersiveReviewHUD *hud() const { return m_hud; }
    ImmersivePhotoPreview *photoPreview() const { return m_preview; }
    FilmstripView *filmstrip() const { return m_filmstripView; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ImmersiveReviewActions m_actions;
    std::optional<ImmersiveReviewValues> m_shown;
    ImmersiveReviewValues m_values;

    QBoxLayout *m_column;
    ImmersiveReviewHUD *m_hud = nullptr;
    ImmersivePhotoPreview *m_preview;
    FilmstripModel *m_filmstrip;
    FilmstripView *m_filmstripView;
    ReviewNavigationNoticePresenter *m_navigationNotice;
    ReviewCollectionRemovalNoticePresenter *m_removalNotice;
};

// The bar above the photo: group title and the photo's position and name, the
// "Preview only" or star and pick badges, and the exit button.
class ImmersiveReviewHUD : public QWidget
{
    Q_OBJECT
public:
    ImmersiveReviewHUD(const std::optional<AnalysisGroup> &group,
                       const std::optional<AnalysisPhoto> &photo, std::function<void()> onExit,
                       QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QString statusText() const { return m_statusText; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    QString m_statusText;
};

// The photo, one image per photo, framed to the photo's proportions inside
// the loupe, with the exposure-warning overlay zooming and panning with it
// and the picked marker in the frame's corner once the photo's own image is
// on screen. The previous image stays, at its size, while the next one loads.
class ImmersivePhotoPreview : public LocalPhotoPreview
{
    Q_OBJECT
public:
    ImmersivePhotoPreview(ImageCache *cache, ExposureWarningRepository *exposureWarnings,
                          QWidget *parent = nullptr);

    QSizeF fittedPhotoSize(QSizeF available) const;
    AsyncPhotoImageLoader *imageLayer() const { return baseLayer(); }
    ExposureWarningOverlay *exposureWarnings() const { return exposureWarningOverlay(); }
    PickedPhotoMarker *pickedMarker() const { return m_marker; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layOut();

    PickedPhotoMarker *m_marker;
};
