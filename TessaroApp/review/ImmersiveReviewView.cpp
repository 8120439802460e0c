#include "review/ImmersiveReviewView.h"

#include "common/TessaroLocalization.h"
#include "common/TessaroTheme.h"
#include "imaging/AsyncPhotoImageLoader.h"
#include "imaging/ExposureWarningOverlay.h"
#include "platform/SystemSymbols.h"
#include "review/FilmstripLayout.h"
#include "review/FilmstripModel.h"
#include "review/FilmstripView.h"
#include "review/ImmersiveReviewPresentation.h"
#include "review/LocalPhotoPreview.h"
#include "review/PhotoLoupeViewport.h"
#include "review/PickedPhotoMarker.h"
#include "review/PreviewStatusBar.h"
#include "review/ReviewCollectionRemovalNoticePresenter.h"
#include "review/ReviewImageSizes.h"
#include "review/ReviewNavigationNoticePresenter.h"
#include "review/ReviewViewStyle.h"
#include "review/SymbolView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QString text(const char *english)
{
    return TessaroLocalization::string(QString::fromUtf8(english));
}

using ReviewViewStyle::TextStyle;

// The platform's yellow of the star badge, as drawn on black.
const QColor starYellow(255, 214, 10);
constexpr int pickedMarkerInset = 16;
constexpr int markerFadeMilliseconds = 160;

QLabel *captionLabel(const QString &objectName, const QString &caption, const QFont &base,
                     const QColor &colour)
{
    auto *label = new QLabel(caption);
    label->setObjectName(objectName);
    label->setFont(ReviewViewStyle::font(base, TextStyle::caption));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// Draws `image` scaled to fit and centred in `frame`.
void drawFitted(QPainter &painter, const QImage &image, const QRectF &frame)
{
    if (image.isNull())
        return;
    const QSizeF fitted = QSizeF(image.size()).scaled(frame.size(), Qt::KeepAspectRatio);
    painter.drawImage(
        QRectF(frame.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), image);
}

// The 1-point rule between the photo and the filmstrip.
class Rule : public QWidget
{
public:
    Rule()
    {
        setFixedHeight(1);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), ReviewViewStyle::withOpacity(Qt::white, 0.06));
    }
};

void paintBlack(QWidget *widget)
{
    QPainter(widget).fillRect(widget->rect(), Qt::black);
}

} // namespace

ImmersiveReviewView::ImmersiveReviewView(ImmersiveReviewActions actions, ImageCache *cache,
                                         ExposureWarningRepository *exposureWarnings,
                                         QWidget *parent)
    : QWidget(parent), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("brinvale.immersive-review"));
    // It paints every pixel black first, so nothing beneath needs painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // White content on black, whatever the window's appearance.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::black);
    colours.setColor(QPalette::WindowText, Qt::white);
    colours.setColor(QPalette::Text, Qt::white);
    colours.setColor(QPalette::ButtonText, Qt::white);
    setPalette(colours);

    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 8, 0, 0);
    m_column->setSpacing(0);

    auto *photoArea = new QVBoxLayout;
    photoArea->setContentsMargins(44, 22, 44, 22);
    m_preview = new ImmersivePhotoPreview(cache, exposureWarnings);
    photoArea->addWidget(m_preview);
    m_column->addLayout(photoArea, 1);
    m_column->addWidget(new Rule);

    m_filmstrip = new FilmstripModel(cache, this);
    m_filmstrip->setOnSelectPhoto([this](const QString &photoID) {
        if (m_actions.onSelectPhoto)
            m_actions.onSelectPhoto(photoID);
    });
    m_filmstripView = new FilmstripView(m_filmstrip);
    m_filmstripView->setFixedHeight(FilmstripLayout::stripHeight);
    m_column->addWidget(m_filmstripView);

    m_navigationNotice = new ReviewNavigationNoticePresenter(this);
    m_navigationNotice->setOnDismiss([this] {
        if (m_actions.onDismissNavigationNotice)
            m_actions.onDismissNavigationNotice();
    });
    m_removalNotice = new ReviewCollectionRemovalNoticePresenter(removalNoticeBottomPadding, this);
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

void ImmersiveReviewView::setNoticeScheduler(const ReviewNoticeTimer::Scheduler &scheduler)
{
    m_navigationNotice->timer()->setScheduler(scheduler);
    m_removalNotice->timer()->setScheduler(scheduler);
}

void ImmersiveReviewView::setValues(const ImmersiveReviewValues &values)
{
    if (m_shown == values)
        return;
    const std::optional<ImmersiveReviewValues> previous = m_shown;
    m_shown = values;
    m_values = values;

    // The bar holds nothing: built anew for every group and photo.
    if (!previous || previous->group != values.group || previous->photo != values.photo) {
        auto *hud = new ImmersiveReviewHUD(values.group, values.photo, [this] {
            if (m_actions.onExit)
                m_actions.onExit();
        });
        if (m_hud) {
            m_column->replaceWidget(m_hud, hud);
            m_hud->hide();
            m_hud->deleteLater();
        } else {
            m_column->insertWidget(0, hud);
        }
        m_hud = hud;
        m_hud->show();
    }

    m_filmstrip->setValues(FilmstripValues::forGroup(values.group, values.selectedPhotoID));
    m_preview->setLoupeEnabled(values.isLoupeEnabled);
    m_preview->setExposureWarningMode(values.exposureWarningMode);
    m_preview->setPhoto(values.photo);

    m_navigationNotice->setNotice(values.navigationNotice);
    m_removalNotice->setNotice(values.collectionRemovalNotice);
}

void ImmersiveReviewView::paintEvent(QPaintEvent *)
{
    paintBlack(this);
}

ImmersiveReviewHUD::ImmersiveReviewHUD(const std::optional<AnalysisGroup> &group,
                                       const std::optional<AnalysisPhoto> &photo,
                                       std::function<void()> onExit, QWidget *parent)
    : QWidget(parent), m_title(ImmersiveReviewPresentation::title(group)),
      m_statusText(ImmersiveReviewPresentation::statusText(group, photo))
{
    setObjectName(QStringLiteral("brinvale.immersive-hud"));
    const QColor secondary = ReviewViewStyle::withOpacity(Qt::white, 0.62);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(18, 10, 18, 10);
    row->setSpacing(12);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto *title = new StatusBarText(
        m_title, Qt::ElideRight,
        ReviewViewStyle::font(font(), TextStyle::subheadline, QFont::DemiBold), Qt::white);
    title->setObjectName(QStringLiteral("brinvale.immersive-title"));
    titles->addWidget(title);
    auto *status = new StatusBarText(m_statusText, Qt::ElideMiddle,
                                     ReviewViewStyle::font(font(), TextStyle::caption), secondary);
    status->setObjectName(QStringLiteral("brinvale.immersive-status"));
    titles->addWidget(status);
    row->addLayout(titles, 1);
    row->addSpacing(16 - row->spacing());

    const ImmersiveReviewPresentation::Badges badges =
        ImmersiveReviewPresentation::badges(group, photo);
    if (badges.previewOnly) {
        row->addWidget(captionLabel(QStringLiteral("brinvale.immersive-preview-only"),
                                    text("Preview only"), font(), secondary));
    }
    if (badges.stars > 0) {
        row->addWidget(captionLabel(QStringLiteral("brinvale.immersive-rating"),
                                    QString(badges.stars, QChar(0x2605)), font(), starYellow));
    }
    if (badges.picked) {
        auto *pick =
            new SymbolView(QStringLiteral("checkmark.circle.fill"),
                           ReviewViewStyle::symbolSize(font(), 13), TessaroTheme::pickAccent());
        pick->setObjectName(QStringLiteral("brinvale.immersive-pick"));
        row->addWidget(pick);
    }

    auto *exit = new QToolButton;
    exit->setObjectName(QStringLiteral("brinvale.immersive-exit"));
    exit->setAutoRaise(true);
    exit->setFocusPolicy(Qt::NoFocus);
    exit->setFixedSize(30, 30);
    const int side = int(ReviewViewStyle::symbolSize(font(), 14));
    exit->setIconSize(QSize(side, side));
    exit->setIcon(
        SystemSymbols::icon(QStringLiteral("xmark"), Qt::white, side, devicePixelRatioF()));
    exit->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    exit->setToolTip(text("Exit immersive review"));
    exit->setAccessibleName(text("Exit immersive review"));
    connect(exit, &QToolButton::clicked, this, [onExit = std::move(onExit)] {
        if (onExit)
            onExit();
    });
    row->addWidget(exit);
}

void ImmersiveReviewHUD::paintEvent(QPaintEvent *)
{
    paintBlack(this);
}

ImmersivePhotoPreview::ImmersivePhotoPreview(ImageCache *cache,
                                             ExposureWarningRepository *exposureWarnings,
                                             QWidget *parent)
    : QWidget(parent), m_image(new AsyncPhotoImageLoader(cache, this)),
      m_exposure(new ExposureWarningOverlay(exposureWarnings, this)),
      m_loupe(new PhotoLoupeViewport(this)), m_placeholder(new PhotoPreviewPlaceholder(m_loupe)),
      m_failure(new PhotoPreviewFailurePlaceholder(m_loupe)), m_marker(new PickedPhotoMarker(this))
{
    setObjectName(QStringLiteral("brinvale.photo-preview"));
    m_loupe->setObjectName(QStringLiteral("brinvale.current-photo"));
    // The previous photo stays on screen until the next one has loaded.
    m_image->setPreservesPreviousImage(true);
    m_image->setHasFailurePlaceholder(true);
    // The overlay widget only loads the mask; the loupe draws it with the
    // photo's zoom and pan.
    m_exposure->hide();

    auto *placeholders = new QStackedLayout(m_loupe);
    placeholders->setStackingMode(QStackedLayout::StackAll);
    placeholders->addWidget(m_placeholder);
    placeholders->addWidget(m_failure);
    m_loupe->controls()->raise();
    m_loupe->setContentPainter([this](QPainter &painter, const QRectF &frame) {
        drawFitted(painter, m_image->image(), frame);
    });
    m_loupe->setOverlayPainter([this](QPainter &painter, const QRectF &frame) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        drawFitted(painter, m_exposure->maskImage(), frame);
    });

    connect(m_image, &AsyncPhotoImageLoader::imageLoaded, this,
            [this](const QString &path, const QImage &image) {
                m_loadState.recordLoaded(path, image.deviceIndependentSize());
                refresh();
            });
    connect(m_image, &AsyncPhotoImageLoader::imageFailed, this, [this](const QString &path) {
        m_loadState.baseFailed(path);
        refresh();
    });
    connect(m_image, &AsyncPhotoImageLoader::contentChanged, this, &ImmersivePhotoPreview::refresh);
    connect(m_exposure, &ExposureWarningOverlay::maskChanged, m_loupe,
            qOverload<>(&QWidget::update));
    request();
    refresh();
}

QSizeF ImmersivePhotoPreview::fittedPhotoSize(QSizeF available) const
{
    return ImmersiveReviewPresentation::fittedPhotoSize(available, m_loadState, m_photo);
}

void ImmersivePhotoPreview::setPhoto(const std::optional<AnalysisPhoto> &photo)
{
    const std::optional<QString> renderPath = photo ? photo->renderPath() : std::nullopt;
    if (m_hasPhotoBeenSet && renderPath != m_renderPath)
        m_loadState.renderPathChanged(renderPath);
    m_hasPhotoBeenSet = true;
    m_photo = photo;
    m_renderPath = renderPath;
    m_placeholder->setPhoto(photo);
    m_failure->setPhoto(photo);
    m_loupe->setPhotoID(photo ? std::optional(photo->path) : std::nullopt);
    m_exposure->setPhoto(photo);
    request();
    refresh();
}

void ImmersivePhotoPreview::setLoupeEnabled(bool enabled)
{
    m_isLoupeEnabled = enabled;
    m_loupe->setLoupeEnabled(enabled);
    request();
}

void ImmersivePhotoPreview::setExposureWarningMode(ExposureWarningMode mode)
{
    m_exposure->setMode(mode);
}

void ImmersivePhotoPreview::request()
{
    m_image->setRequest(m_renderPath, QSizeF(ReviewImageSizes::previewSharpSize(m_isLoupeEnabled)));
}

void ImmersivePhotoPreview::refresh()
{
    using Content = AsyncPhotoImageLoader::Content;
    const Content content = m_image->content();
    m_placeholder->setVisible(content == Content::Placeholder);
    m_failure->setVisible(content == Content::FailurePlaceholder);
    // The marker comes and goes with a fade, over the photo it belongs to only.
    m_marker->setShown(PhotoPreviewLoadState::showsPickedBadge(m_photo, m_loadState),
                       markerFadeMilliseconds);
    layOut();
    m_loupe->update();
    Q_EMIT imageChanged();
}

void ImmersivePhotoPreview::layOut()
{
    const QSizeF fitted = fittedPhotoSize(QSizeF(size()));
    const QSize frame(qRound(fitted.width()), qRound(fitted.height()));
    const QRect area = rect();
    m_loupe->setGeometry(QRect(
        QPoint((area.width() - frame.width()) / 2, (area.height() - frame.height()) / 2), frame));
    m_marker->move(m_loupe->geometry().topLeft() + QPoint(pickedMarkerInset, pickedMarkerInset));
    m_marker->raise();
}

void ImmersivePhotoPreview::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_image->setActive(true);
}

void ImmersivePhotoPreview::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_image->setActive(false);
}

void ImmersivePhotoPreview::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layOut();
}
