/*
 * Assembles the review's centre: status chrome, then a body that paints the mat's fill and shadow,
 * the mat holding either the photo area or an empty-collection view, a bottom strip, and two
 * notice presenters on the body. setValues is the only path for new data. It skips equal values,
 * updates the status bar in place, swaps the mat's content only when the empty-or-photo choice
 * changes, and remakes the bottom strip only when needed. Removed widgets go through discard, so a
 * widget whose signal started the update outlives its handler. Each user action reaches the window
 * through a PreviewStageActions callback, called only when set.
 */
#include "review/PreviewStage.h"

#include "common/TessaroLocalization.h"
#include "common/TessaroTheme.h"
#include "imaging/LayoutBoundary.h"
#include "review/LocalPhotoPreview.h"
#include "review/PreviewStagePresentation.h"
#include "review/PreviewStatusBar.h"
#include "review/ReviewCollectionEmptyView.h"
#include "review/ReviewCollectionRemovalNoticePresenter.h"
#include "review/ReviewControls.h"
#include "review/ReviewNavigationNoticePresenter.h"
#include "review/ReviewViewStyle.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace {

// The dark canvas behind the mat, with the mat's rounded fill and soft shadow:
// drawn here from an image made once per mat size, so that a new photo on the
// mat is not followed by rendering and blurring the whole mat again.
class StageBody : public QWidget
{
public:
    // The body paints the mat through this pointer on each paint, and the filter keeps that
    // painting in step with the mat's geometry.
    void setMat(QWidget *mat)
    {
        m_mat = mat;
        mat->installEventFilter(this);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), TessaroTheme::canvasBackground());
        if (!m_mat || m_mat->isHidden())
            return;
        const qreal ratio = devicePixelRatioF();
        // The shadowed image is remade only when the mat's size or the device pixel ratio changes.
        // A move alone redraws the cached image at the new position.
        if (m_matImage.isNull() || m_matImageSize != m_mat->size() ||
            m_matImage.devicePixelRatio() != ratio) {
            QPainterPath shape;
            shape.addRoundedRect(QRectF(QPointF(), QSizeF(m_mat->size())), 8, 8);
            m_matImage = ReviewViewStyle::shadowedShape(shape, TessaroTheme::photoMatBackground(),
                                                        0.33, 20, 0, ratio, &m_matImageOrigin);
            m_matImageSize = m_mat->size();
        }
        // The origin that shadowedShape reports offsets the image from the mat's position, so the
        // shadow can spill around the mat.
        painter.drawImage(QPointF(m_mat->pos()) + m_matImageOrigin, m_matImage);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The shadow reaches past the mat, where its own repaint does not.
        if (watched == m_mat && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
            update();
        // Returning false lets the mat still handle its own move and resize.
        return false;
    }

private:
    // As a QPointer it reads null once the mat is deleted, and the paint then fills only the
    // canvas.
    QPointer<QWidget> m_mat;
    QImage m_matImage;
    QSize m_matImageSize;
    QPointF m_matImageOrigin;
};

// Out of the stage at once; deleted later, as it may be the sender of this update.
void discard(QWidget *widget)
{
    widget->hide();
    // Unparenting removes the widget from the stage at once, before deleteLater runs on a later
    // pass of the event loop.
    widget->setParent(nullptr);
    widget->deleteLater();
}

void clear(QBoxLayout *layout)
{
    // takeAt(0) until it returns null empties the layout front to back. Items that carry a widget
    // have it discarded, and other items are deleted on their own.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            discard(widget);
        delete item;
    }
}

} // namespace

// Builds the fixed frame once: status chrome on top and the body taking all other height, with the
// mat inset 36 left and right and 18 at the top, and the bottom strip under it. m_shown starts
// empty, so the closing setValues({}) always goes through and builds the status bar and the mat's
// first content.
PreviewStage::PreviewStage(PreviewStageActions actions, ImageCache *cache, QWidget *parent)
    : QWidget(parent), m_actions(std::move(actions)), m_cache(cache)
{
    setObjectName(QStringLiteral("brinvale.preview-stage"));
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    m_statusChrome = new QWidget;
    m_statusChrome->setObjectName(QStringLiteral("brinvale.preview-status-bar-background"));
    m_statusChrome->setAutoFillBackground(true);
    m_statusLayout = new QVBoxLayout(m_statusChrome);
    m_statusLayout->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_statusChrome);
    refreshColours();

    auto *body = new StageBody;
    body->setObjectName(QStringLiteral("brinvale.preview-stage-body"));
    m_body = body;
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *matArea = new QVBoxLayout;
    matArea->setContentsMargins(36, 18, 36, 0);
    // The body draws the mat's fill and shadow; the mat only holds what lies on it.
    m_mat = new QWidget;
    m_mat->setObjectName(QStringLiteral("brinvale.photo-mat"));
    body->setMat(m_mat);
    m_matLayout = new QVBoxLayout(m_mat);
    m_matLayout->setContentsMargins(0, 0, 0, 0);
    matArea->addWidget(m_mat);
    // Stretch 1 gives the mat every pixel of height the bottom strip does not take. The body gets
    // the same stretch over the status chrome below.
    column->addLayout(matArea, 1);

    m_bottom = new QWidget;
    m_bottom->setObjectName(QStringLiteral("brinvale.preview-stage-bottom"));
    m_bottomLayout = new QVBoxLayout(m_bottom);
    m_bottomLayout->setContentsMargins(0, 0, 0, 18);
    column->addWidget(m_bottom);
    m_layout->addWidget(m_body, 1);

    m_navigationNotice = new ReviewNavigationNoticePresenter(m_body);
    m_navigationNotice->setOnDismiss([this] {
        if (m_actions.onDismissNavigationNotice)
            m_actions.onDismissNavigationNotice();
    });
    m_removalNotice = new ReviewCollectionRemovalNoticePresenter(72, m_body);
    m_removalNotice->setOnUndo([this](const ReviewCollectionRemoval &removal) {
        if (m_actions.onUndoCollectionRemoval)
            m_actions.onUndoCollectionRemoval(removal);
    });
    m_removalNotice->setOnDismiss([this](const QUuid &id) {
        if (m_actions.onDismissCollectionRemovalNotice)
            m_actions.onDismissCollectionRemovalNotice(id);
    });
    setValues({});
}

LocalPhotoPreview *PreviewStage::photoPreview() const
{
    return m_preview;
}

void PreviewStage::setNoticeScheduler(const ReviewNoticeTimer::Scheduler &scheduler)
{
    m_navigationNotice->timer()->setScheduler(scheduler);
    m_removalNotice->timer()->setScheduler(scheduler);
}

void PreviewStage::setExposureWarningMode(ExposureWarningMode mode)
{
    m_exposureWarningMode = mode;
    // The mode is stored as well, so a photo area made later in setValues starts in it.
    if (m_preview)
        m_preview->setExposureWarningMode(mode);
}

void PreviewStage::setValues(const PreviewStageValues &values)
{
    using namespace PreviewStagePresentation;
    // Equal values do nothing. The first call always passes, since an empty m_shown never equals a
    // value.
    if (m_shown == values)
        return;
    // previous is empty only on the first call, and that call builds the status bar. The
    // previous-> reads in the else-if below therefore always have a value.
    const std::optional<PreviewStageValues> previous = m_shown;
    m_shown = values;
    // m_values is what values() returns and what buildStatusBar reads when it remakes the bar.
    m_values = values;

    // The status bar and the controls stay from one photo to the next and take
    // the new values in place: building them anew on every key cost more than a frame.
    if (!m_statusBar)
        buildStatusBar();
    else if (previous->group != values.group || previous->photo != values.photo ||
             previous->isLoupeEnabled != values.isLoupeEnabled)
        m_statusBar->setValues(values.group, values.photo, values.isLoupeEnabled);

    // The mat: the empty collection view, else the photo area, which stays
    // from one update to the next and keeps its image and zoom.
    const std::optional<ReviewCollectionKind> empty = emptyCollection(values.group, values.photo);
    // Going empty discards the photo area, after the navigation notice stops keeping clear of it.
    // The empty view is remade unless the group equals the previous one and a view still exists.
    // For example, one empty group across two updates keeps its view, while moving between two
    // different empty groups remakes it.
    if (empty) {
        if (m_preview) {
            m_navigationNotice->keepClearOf(nullptr);
            discard(m_preview);
            m_preview = nullptr;
        }
        const bool sameKind = previous && previous->group == values.group && m_emptyView;
        if (!sameKind) {
            clear(m_matLayout);
            m_emptyView = new ReviewCollectionEmptyView(*empty);
            m_matLayout->addWidget(m_emptyView);
            m_emptyView->show();
        }
    } else {
        // Leaving the empty view clears the mat before the photo area goes in.
        if (m_emptyView) {
            clear(m_matLayout);
            m_emptyView = nullptr;
        }
        // The photo area is made once and then reused, so a new photo only calls setPhoto. The
        // warning mode is set before the area is added.
        if (!m_preview) {
            m_preview = new LocalPhotoPreview(m_cache);
            m_preview->setExposureWarningMode(m_exposureWarningMode);
            m_matLayout->addWidget(m_preview);
            m_preview->show();
            m_navigationNotice->keepClearOf(m_preview);
        }
        m_preview->setLoupeEnabled(values.isLoupeEnabled);
        m_preview->setPhoto(values.photo);
    }

    // Below the mat.
    const BottomContent bottom = bottomContent(values.group, values.photo);
    // Existing controls take the new decision in place. Otherwise the strip is remade when its
    // kind changes, or when controls are wanted but m_controls is null. For example, caption to
    // caption keeps the label, and caption to controls clears the strip and builds the controls.
    if (bottom == BottomContent::reviewControls && m_controls) {
        // photo is always set here, because bottomContent returns reviewControls only when there
        // is a photo.
        m_controls->setValues(values.photo->decision, values.canModifyDecisions);
    } else if (bottom != m_bottomContent || bottom == BottomContent::reviewControls) {
        clear(m_bottomLayout);
        m_controls = nullptr;
        showBottom(bottom, values);
    }
    m_bottomContent = bottom;

    m_navigationNotice->setNotice(values.navigationNotice);
    m_removalNotice->setNotice(values.collectionRemovalNotice);
}

void PreviewStage::buildStatusBar()
{
    // On a palette change the old bar is discarded first, and the new one reads its values from
    // m_values.
    if (m_statusBar)
        discard(m_statusBar);
    m_statusBar = new PreviewStatusBar(
        m_values.group, m_values.photo, m_values.isLoupeEnabled,
        [this] {
            if (m_actions.onToggleLoupe)
                m_actions.onToggleLoupe();
        },
        [this] {
            if (m_actions.onToggleImmersiveMode)
                m_actions.onToggleImmersiveMode();
        });
    m_statusLayout->addWidget(m_statusBar);
    // Widgets added to a stage already on screen show only when told to.
    m_statusBar->show();
}

// Fills a strip the caller has just cleared; nothing leaves it empty.
void PreviewStage::showBottom(PreviewStagePresentation::BottomContent content,
                              const PreviewStageValues &values)
{
    using PreviewStagePresentation::BottomContent;
    switch (content) {
    case BottomContent::nothing:
        break;
    case BottomContent::rawPreviewCaption: {
        auto *caption = new QLabel(TessaroLocalization::string(
            QStringLiteral("Preview only · RAW is not analyzed or selectable")));
        caption->setObjectName(QStringLiteral("brinvale.raw-preview-caption"));
        caption->setFont(ReviewViewStyle::font(font(), ReviewViewStyle::TextStyle::callout));
        caption->setContentsMargins(14, 8, 14, 8);
        QPalette colours = caption->palette();
        // The caption is white at 68 percent opacity whatever the palette, to stand on the canvas.
        colours.setColor(QPalette::WindowText, ReviewViewStyle::withOpacity(Qt::white, 0.68));
        caption->setPalette(colours);
        m_bottomLayout->addWidget(caption, 0, Qt::AlignHCenter);
        caption->show();
        break;
    }
    case BottomContent::reviewControls:
        // m_controls points at these controls while the strip holds them, so later updates can
        // call setValues on them instead of rebuilding.
        m_controls = new ReviewControls(
            values.photo->decision, values.canModifyDecisions,
            [this](std::optional<int> rating) {
                if (m_actions.onSetRating)
                    m_actions.onSetRating(rating);
            },
            [this] {
                if (m_actions.onTogglePick)
                    m_actions.onTogglePick();
            });
        // A pick that changes restyles its button on every photo; the size stays.
        m_bottomLayout->addWidget(new LayoutBoundary(m_controls), 0, Qt::AlignHCenter);
        m_controls->show();
        break;
    }
}

void PreviewStage::refreshColours()
{
    QPalette background = m_statusChrome->palette();
    // The chrome's window colour follows whether the stage's own palette is dark.
    background.setColor(QPalette::Window,
                        TessaroTheme::chromeBackground(ReviewViewStyle::isDark(palette())
                                                           ? ColorScheme::dark
                                                           : ColorScheme::light));
    m_statusChrome->setPalette(background);
}

void PreviewStage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The null check covers a change event that arrives before the constructor has made the
    // chrome.
    if (event->type() == QEvent::PaletteChange && m_statusChrome) {
        refreshColours();
        // The bar takes its text colours when it is made.
        if (m_statusBar)
            buildStatusBar();
    }
}
