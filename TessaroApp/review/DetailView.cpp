/*
 * Builds the main window's centre column and swaps what it holds as the workspace state changes.
 * DetailView::setValues asks DetailPaneContent which view applies, rebuilds through showContent
 * only when that choice or the values it shows differ, and then hands every update to the review
 * pane while one is up. The empty, failure and preparing views come from factories in
 * DetailStateViews, and a missing factory leaves the pane blank. The review pane is built here and
 * keeps its stage and strip, swapping only its banner and bar. Replaced widgets go through
 * discard, so none is deleted inside the call that replaced it.
 */
#include "review/DetailView.h"

#include "imaging/ImageCache.h"
#include "review/FilmstripLayout.h"
#include "review/FilmstripModel.h"
#include "review/FilmstripView.h"

#include <QFrame>
#include <QVBoxLayout>

namespace {

// A plain horizontal rule in the palette's mid colour; it has no parent until a layout takes it.
QWidget *divider()
{
    auto *line = new QFrame;
    line->setObjectName(QStringLiteral("brinvale.review-divider"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// Out of the pane at once; deleted later, as it may hold the sender of this update.
void discard(QWidget *widget)
{
    // Null when nothing was built yet, or when a QPointer's widget is already gone.
    if (!widget)
        return;
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

} // namespace

// The review pane: the completion banner and the interruption bar while there
// is one, each over a divider, then the preview stage, a divider and the
// filmstrip. The stage and the strip stay while the pane is shown, so the image
// on screen and the strip's scroll position carry over from photo to photo.
class ReviewWorkspaceView : public QWidget
{
public:
    // The stage takes the layout's stretch, so the strip keeps its fixed height below the divider;
    // placeHeader later inserts the banner and bar above the stage.
    ReviewWorkspaceView(const DetailViewActions &actions, const DetailStateViews &stateViews,
                        ImageCache *cache, const ReviewReadAhead::Prefetch &prefetch)
        : m_actions(actions), m_stateViews(stateViews), m_readAhead(prefetch),
          m_layout(new QVBoxLayout(this)), m_stage(new PreviewStage(actions.stage, cache)),
          m_strip(new FilmstripModel(cache, this)), m_stripView(new FilmstripView(m_strip))
    {
        setObjectName(QStringLiteral("brinvale.review-workspace"));
        m_layout->setContentsMargins(0, 0, 0, 0);
        m_layout->setSpacing(0);
        m_layout->addWidget(m_stage, 1);
        m_layout->addWidget(divider());
        m_stripView->setFixedHeight(FilmstripLayout::stripHeight);
        m_layout->addWidget(m_stripView);
        // The callback is checked at each selection, so actions without onSelectPhoto leave clicks
        // in the strip doing nothing.
        m_strip->setOnSelectPhoto([select = actions.onSelectPhoto](const QString &id) {
            if (select)
                select(id);
        });
    }

    PreviewStage *stage() const { return m_stage; }
    FilmstripView *strip() const { return m_stripView; }

    void setValues(const DetailViewValues &values,
                   const std::optional<AnalysisFailure> &interruption)
    {
        placeHeader(values.exportCompletion, interruption, values.canRetryAnalysis);

        PreviewStageValues stage;
        stage.group = values.currentGroup;
        stage.photo = values.currentPhoto;
        stage.isLoupeEnabled = values.isLoupeEnabled;
        stage.navigationNotice = values.navigationNotice;
        stage.collectionRemovalNotice = values.collectionRemovalNotice;
        stage.canModifyDecisions = values.canModifyDecisions;
        m_stage->setValues(stage);
        m_stage->setExposureWarningMode(values.exposureWarningMode);
        m_strip->setValues(FilmstripValues::forGroup(values.currentGroup, values.selectedPhotoID));
        // After the stage has asked for its own images, which go ahead of these.
        m_readAhead.update(values.currentGroup, values.currentPhoto, values.groups);
    }

private:
    // Rebuilds the banner and the bar only when what they show changes.
    void placeHeader(const std::optional<PhotoCopyExportResult> &completion,
                     const std::optional<AnalysisFailure> &interruption, bool canRetry)
    {
        // Repeated updates with the same export result keep the same banner widget and whatever
        // state it holds.
        if (completion != m_completion) {
            m_completion = completion;
            discard(m_banner);
            discard(m_bannerDivider);
            // A cleared completion or a missing banner factory leaves no banner.
            if (completion && m_stateViews.exportCompletionBanner) {
                m_banner = m_stateViews.exportCompletionBanner(
                    *completion, m_actions.onRevealExportDestination,
                    m_actions.onCopyExportDestinationPath, m_actions.onDismissExportCompletion);
                m_bannerDivider = divider();
                // Index 0 puts the banner above any bar already shown, whichever of the two was
                // built first.
                m_layout->insertWidget(0, m_banner);
                m_layout->insertWidget(1, m_bannerDivider);
                // Shown at once, not on the next pass of the event loop.
                m_banner->setVisible(true);
                m_bannerDivider->setVisible(true);
            }
        }
        // A change in canRetry alone also rebuilds the bar, because the factory takes it only when
        // building.
        if (interruption != m_interruption || canRetry != m_canRetry) {
            m_interruption = interruption;
            m_canRetry = canRetry;
            discard(m_bar);
            discard(m_barDivider);
            if (interruption && m_stateViews.interruptionBar) {
                m_bar =
                    m_stateViews.interruptionBar(*interruption, canRetry, m_actions.onRetryAnalysis,
                                                 m_actions.onCopyFailureDiagnostics);
                m_barDivider = divider();
                const int at = m_banner ? 2 : 0;
                m_layout->insertWidget(at, m_bar);
                m_layout->insertWidget(at + 1, m_barDivider);
                m_bar->setVisible(true);
                m_barDivider->setVisible(true);
            }
        }
    }

    DetailViewActions m_actions;
    DetailStateViews m_stateViews;
    ReviewReadAhead m_readAhead;
    QBoxLayout *m_layout;
    PreviewStage *m_stage;
    FilmstripModel *m_strip;
    FilmstripView *m_stripView;
    // What the banner and bar were last built from; they start empty and false, so a first update
    // with nothing to show builds nothing.
    std::optional<PhotoCopyExportResult> m_completion;
    std::optional<AnalysisFailure> m_interruption;
    bool m_canRetry = false;
    // QPointer, so a banner or bar deleted elsewhere reads as null instead of dangling.
    QPointer<QWidget> m_banner;
    QPointer<QWidget> m_bannerDivider;
    QPointer<QWidget> m_bar;
    QPointer<QWidget> m_barDivider;
};

// A null cache falls back to the shared ImageCache.
DetailView::DetailView(DetailViewActions actions, DetailStateViews stateViews, ImageCache *cache,
                       ReviewReadAhead::Prefetch prefetch, QWidget *parent)
    : QWidget(parent), m_actions(std::move(actions)), m_stateViews(std::move(stateViews)),
      m_cache(cache ? cache : &ImageCache::shared()), m_prefetch(std::move(prefetch)),
      m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("brinvale.detail-pane"));
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // The default replaces the cache's read-ahead with an urgency taken from the requested size;
    // it captures the cache pointer, not this view.
    if (!m_prefetch) {
        m_prefetch = [cache = m_cache](const QStringList &paths, QSize size) {
            cache->replaceReadAhead(paths, size, ReviewReadAhead::urgencyOf(size));
        };
    }
}

DetailView::~DetailView() = default;

// Null whenever the pane shows anything but the review, including before the first setValues.
PreviewStage *DetailView::previewStage() const
{
    return m_review ? m_review->stage() : nullptr;
}

FilmstripView *DetailView::filmstrip() const
{
    return m_review ? m_review->strip() : nullptr;
}

// Analyzing with no current photo shows preparing; once a photo arrives the view turns to review
// and is built, and later updates reuse it. Two failure updates with the same failure and retry
// flag keep the failure view, while a change in either rebuilds it.
void DetailView::setValues(const DetailViewValues &values)
{
    const DetailPaneContent content = DetailPaneContent::forState(
        values.state, values.currentPhoto.has_value(), values.isJudgingFolder);
    const bool isReview = content.view == DetailPaneContent::View::review;
    // The review pane stays across its own changes; the other views are built
    // anew when what they show changes.
    const bool sameView =
        m_shown && content.view == m_content.view &&
        (isReview || (content == m_content && values.canRetryAnalysis == m_canRetry));
    // Stored before showContent, which reads m_content to choose the view.
    m_content = content;
    m_canRetry = values.canRetryAnalysis;
    m_shown = true;
    if (!sameView)
        showContent(values);
    // Runs after a rebuild too, so a review pane just built gets its first values, with an
    // interruption as its bar, in the same call.
    if (m_review)
        m_review->setValues(values, content.failure);
}

void DetailView::showContent(const DetailViewValues &values)
{
    // The previous view goes even when the new choice has no factory, which leaves the pane empty.
    discard(m_view);
    // m_review points into the view just discarded, so it is cleared before anything new is built.
    m_review = nullptr;
    const DetailViewActions &a = m_actions;
    QWidget *view = nullptr;
    switch (m_content.view) {
    case DetailPaneContent::View::emptyWorkspace:
        if (m_stateViews.emptyWorkspace)
            view = m_stateViews.emptyWorkspace(a.onAnalyze, a.onDropDirectory);
        break;
    case DetailPaneContent::View::failure:
        if (m_stateViews.failure)
            view = m_stateViews.failure(*m_content.failure, values.canRetryAnalysis,
                                        a.onRetryAnalysis, a.onAnalyze, a.onCopyFailureDiagnostics);
        break;
    case DetailPaneContent::View::preparing:
        if (m_stateViews.preparing)
            view = m_stateViews.preparing();
        break;
    case DetailPaneContent::View::review:
        // Built only when the view turns to review from another view or on the first update; later
        // review updates go through setValues instead.
        m_review = new ReviewWorkspaceView(m_actions, m_stateViews, m_cache, m_prefetch);
        view = m_review;
        break;
    }
    if (!view)
        return;
    m_view = view;
    // Stretch 1 lets the view take the column's full height.
    m_layout->addWidget(view, 1);
    view->setVisible(true);
}
