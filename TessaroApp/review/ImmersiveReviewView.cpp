/*
 * Builds the all-black immersive review as one column: a heads-up bar, the photo preview inside
 * fixed margins, a faint rule and the filmstrip, with navigation and removal notices on top.
 * setValues is the single way in. It skips values equal to those shown and rebuilds the bar only
 * when the group or photo changes. On every other change it hands the values on to the filmstrip
 * model, the preview and both notice presenters. Choices the user makes (a photo in the strip,
 * exit, undo, dismiss) go out through the optional callbacks in ImmersiveReviewActions, and each
 * callback is checked before it is called.
 */
#include "review/ImmersiveReviewView.h"

#include "common/TessaroLocalization.h"
#include "common/TessaroTheme.h"
#include "platform/SystemSymbols.h"
#include "review/FilmstripLayout.h"
#include "review/FilmstripModel.h"
#include "review/FilmstripView.h"
#include "review/ImmersiveReviewPresentation.h"
#include "review/PhotoLoupeViewport.h"
#include "review/PickedPhotoMarker.h"
#include "review/PreviewStatusBar.h"
#include "review/ReviewCollectionRemovalNoticePresenter.h"
#include "review/ReviewNavigationNoticePresenter.h"
#include "review/ReviewViewStyle.h"
#include "review/SymbolView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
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
// Offset in pixels of the picked marker from the loupe's top-left corner, applied in layOut.
constexpr int pickedMarkerInset = 16;
constexpr int markerFadeMilliseconds = 160;

// A caption-sized label whose colour is set through its palette's WindowText role. It is made
// without a parent and becomes a child of the bar when the bar's layout adds it.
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
    // Only the top has a margin; the bar, photo area, rule and strip reach the side and bottom
    // edges.
    m_column->setContentsMargins(0, 8, 0, 0);
    m_column->setSpacing(0);

    auto *photoArea = new QVBoxLayout;
    photoArea->setContentsMargins(44, 22, 44, 22);
    m_preview = new ImmersivePhotoPreview(cache, exposureWarnings);
    photoArea->addWidget(m_preview);
    // Stretch 1 gives the photo area all the height left after the bar, the rule and the
    // fixed-height strip.
    m_column->addLayout(photoArea, 1);
    m_column->addWidget(new Rule);

    m_filmstrip = new FilmstripModel(cache, this);
    // A photo chosen in the strip is only passed on by its ID. The photo the strip shows as
    // selected comes from the values handed to setValues.
    m_filmstrip->setOnSelectPhoto([this](const QString &photoID) {
        if (m_actions.onSelectPhoto)
            m_actions.onSelectPhoto(photoID);
    });
    m_filmstripView = new FilmstripView(m_filmstrip);
    m_filmstripView->setFixedHeight(FilmstripLayout::stripHeight);
    m_column->addWidget(m_filmstripView);

    m_navigationNotice = new ReviewNavigationNoticePresenter(this);
    m_navigationNotice->keepClearOf(m_preview);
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
    // m_shown holds nothing yet, so these empty values still get through the early return and
    // build the first bar at index 0 of the column.
    setValues({});
}

void ImmersiveReviewView::setNoticeScheduler(const ReviewNoticeTimer::Scheduler &scheduler)
{
    m_navigationNotice->timer()->setScheduler(scheduler);
    m_removalNotice->timer()->setScheduler(scheduler);
}

void ImmersiveReviewView::setValues(const ImmersiveReviewValues &values)
{
    // Equal values return at once, so repeated calls leave the bar, strip, preview and notices
    // untouched.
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
        // The old bar is swapped in place, so the new one keeps its position at the top. The old
        // bar is hidden now and deleted later: deleteLater defers the deletion to the event loop,
        // so the bar is not destroyed while one of its own events is still being handled.
        if (m_hud) {
            m_column->replaceWidget(m_hud, hud);
            m_hud->hide();
            m_hud->deleteLater();
        } else {
            m_column->insertWidget(0, hud);
        }
        m_hud = hud;
        // A child added after its parent is visible stays hidden until it is shown.
        m_hud->show();
    }

    // These updates run on every change, not only when the bar is rebuilt. The selection, loupe,
    // warning mode and notices can all change while the group and photo stay the same.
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
    // Adds 4 to the row's spacing of 12, so the gap after the titles is 16 while the gaps between
    // the badges stay 12.
    row->addSpacing(16 - row->spacing());

    const ImmersiveReviewPresentation::Badges badges =
        ImmersiveReviewPresentation::badges(group, photo);
    // Badges follow the order of the Badges struct: preview only, then stars, then pick. For the
    // RAW preview group only the first is set.
    if (badges.previewOnly) {
        row->addWidget(captionLabel(QStringLiteral("brinvale.immersive-preview-only"),
                                    text("Preview only"), font(), secondary));
    }
    if (badges.stars > 0) {
        // The star character 0x2605 is repeated once per point of rating, so a rating of 3 shows
        // three stars in the badge yellow.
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
    // The lambda takes ownership of onExit. If onExit is empty, a click does nothing.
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
    : LocalPhotoPreview(Framing::byView, cache, exposureWarnings, parent),
      m_marker(new PickedPhotoMarker(this))
{
    loupe()->setObjectName(QStringLiteral("brinvale.current-photo"));
    // The frame follows the proportions of what is on screen, and the marker comes and goes
    // with a fade, over the photo it belongs to only.
    const auto follow = [this] {
        m_marker->setShown(showsPickedBadge(), markerFadeMilliseconds);
        layOut();
    };
    connect(this, &LocalPhotoPreview::layersChanged, this, follow);
    follow();
}

QSizeF ImmersivePhotoPreview::fittedPhotoSize(QSizeF available) const
{
    return ImmersiveReviewPresentation::fittedPhotoSize(available, loadState(), photo());
}

void ImmersivePhotoPreview::layOut()
{
    // The photo is fitted to the preview's whole size, with no margin of its own. For example, a
    // 3:2 photo in a 900×900 preview gives a 900×600 loupe at y = 150.
    const QSizeF fitted = fittedPhotoSize(QSizeF(size()));
    const QSize frame(qRound(fitted.width()), qRound(fitted.height()));
    const QRect area = rect();
    // Integer halving of the space left over can put the loupe one pixel nearer the top or left:
    // 101 spare pixels give 50 above and 51 below.
    loupe()->setGeometry(QRect(
        QPoint((area.width() - frame.width()) / 2, (area.height() - frame.height()) / 2), frame));
    // The marker is placed only after the loupe's geometry is set, because its position is read
    // back from that geometry. raise keeps the marker drawn above the loupe.
    m_marker->move(loupe()->geometry().topLeft() + QPoint(pickedMarkerInset, pickedMarkerInset));
    m_marker->raise();
}

void ImmersivePhotoPreview::resizeEvent(QResizeEvent *event)
{
    LocalPhotoPreview::resizeEvent(event);
    layOut();
}
