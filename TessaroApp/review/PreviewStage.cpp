#include "review/PreviewStage.h"

#include "common/TessaroLocalization.h"
#include "common/TessaroTheme.h"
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

// The dark canvas behind the mat; it passes its size on to the notices.
class StageBody : public QWidget
{
public:
    std::function<void()> onResize;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), TessaroTheme::canvasBackground());
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        if (onResize)
            onResize();
    }
};

// The rounded photo mat with its soft shadow.
class PhotoMat : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(shape, TessaroTheme::photoMatBackground());
    }
};

// Out of the stage at once; deleted later, as it may be the sender of this update.
void discard(QWidget *widget)
{
    widget->hide();
    widget->setParent(nullptr);
    widget->deleteLater();
}

void clear(QBoxLayout *layout)
{
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            discard(widget);
        delete item;
    }
}

} // namespace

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
    body->onResize = [this] {
        placeNotices();
    };
    m_body = body;
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *matArea = new QVBoxLayout;
    matArea->setContentsMargins(36, 18, 36, 0);
    m_mat = new PhotoMat;
    m_mat->setObjectName(QStringLiteral("brinvale.photo-mat"));
    ReviewViewStyle::addShadow(m_mat, 0.33, 20, 0);
    m_matLayout = new QVBoxLayout(m_mat);
    m_matLayout->setContentsMargins(0, 0, 0, 0);
    matArea->addWidget(m_mat);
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
    if (m_preview)
        m_preview->setExposureWarningMode(mode);
}

void PreviewStage::setValues(const PreviewStageValues &values)
{
    using namespace PreviewStagePresentation;
    if (m_shown == values)
        return;
    const std::optional<PreviewStageValues> previous = m_shown;
    m_shown = values;
    m_values = values;

    // The status bar and the bottom area are cheap and hold nothing: built anew.
    if (!previous || previous->group != values.group || previous->photo != values.photo ||
        previous->isLoupeEnabled != values.isLoupeEnabled) {
        if (m_statusBar)
            discard(m_statusBar);
        m_statusBar = new PreviewStatusBar(
            values.group, values.photo, values.isLoupeEnabled,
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

    // The mat: the empty collection view, else the photo area, which stays
    // from one update to the next and keeps its image and zoom.
    const std::optional<ReviewCollectionKind> empty = emptyCollection(values.group, values.photo);
    if (empty) {
        if (m_preview) {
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
        if (m_emptyView) {
            clear(m_matLayout);
            m_emptyView = nullptr;
        }
        if (!m_preview) {
            m_preview = new LocalPhotoPreview(m_cache);
            m_preview->setExposureWarningMode(m_exposureWarningMode);
            m_matLayout->addWidget(m_preview);
            m_preview->show();
        }
        m_preview->setLoupeEnabled(values.isLoupeEnabled);
        m_preview->setPhoto(values.photo);
    }

    // Below the mat.
    clear(m_bottomLayout);
    switch (bottomContent(values.group, values.photo)) {
    case BottomContent::nothing:
        break;
    case BottomContent::rawPreviewCaption: {
        auto *caption = new QLabel(TessaroLocalization::string(
            QStringLiteral("Preview only · RAW is not analyzed or selectable")));
        caption->setObjectName(QStringLiteral("brinvale.raw-preview-caption"));
        caption->setFont(ReviewViewStyle::font(font(), ReviewViewStyle::TextStyle::callout));
        caption->setContentsMargins(14, 8, 14, 8);
        QPalette colours = caption->palette();
        colours.setColor(QPalette::WindowText, ReviewViewStyle::withOpacity(Qt::white, 0.68));
        caption->setPalette(colours);
        m_bottomLayout->addWidget(caption, 0, Qt::AlignHCenter);
        caption->show();
        break;
    }
    case BottomContent::reviewControls: {
        auto *controls = new ReviewControls(
            values.photo->decision, values.canModifyDecisions,
            [this](std::optional<int> rating) {
                if (m_actions.onSetRating)
                    m_actions.onSetRating(rating);
            },
            [this] {
                if (m_actions.onTogglePick)
                    m_actions.onTogglePick();
            });
        m_bottomLayout->addWidget(controls, 0, Qt::AlignHCenter);
        controls->show();
        break;
    }
    }

    m_navigationNotice->setNotice(values.navigationNotice);
    m_removalNotice->setNotice(values.collectionRemovalNotice);
    placeNotices();
}

void PreviewStage::refreshColours()
{
    QPalette background = m_statusChrome->palette();
    background.setColor(QPalette::Window,
                        TessaroTheme::chromeBackground(ReviewViewStyle::isDark(palette())
                                                           ? ColorScheme::dark
                                                           : ColorScheme::light));
    m_statusChrome->setPalette(background);
}

void PreviewStage::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_statusChrome)
        refreshColours();
}

void PreviewStage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeNotices();
}

void PreviewStage::placeNotices()
{
    const QRect area = m_body->rect();
    if (m_navigationNotice->isVisible()) {
        const QSize card = m_navigationNotice->sizeHint();
        m_navigationNotice->setGeometry(
            QRect(area.center() - QPoint(card.width() / 2, card.height() / 2), card));
        m_navigationNotice->raise();
    }
    if (m_removalNotice->isVisible()) {
        m_removalNotice->placeIn(area);
        m_removalNotice->raise();
    }
}
