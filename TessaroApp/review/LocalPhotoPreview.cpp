#include "review/LocalPhotoPreview.h"

#include "analysis/HelperThumbnails.h"
#include "common/TessaroLocalization.h"
#include "common/TessaroTheme.h"
#include "imaging/AsyncPhotoImageLoader.h"
#include "imaging/ExposureWarningOverlay.h"
#include "platform/SystemSymbols.h"
#include "review/PhotoLoupeViewport.h"
#include "review/PickedPhotoMarker.h"
#include "review/PreviewStagePresentation.h"
#include "review/ReviewImageSizes.h"
#include "review/ReviewViewStyle.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QString text(const char *english)
{
    return TessaroLocalization::string(QString::fromUtf8(english));
}

using ReviewViewStyle::TextStyle;

// Between the symbol, the title and the caption of a placeholder.
constexpr int spacing = 14;

} // namespace

LocalPhotoPreview::LocalPhotoPreview(ImageCache *cache, ExposureWarningRepository *warnings,
                                     QWidget *parent)
    : LocalPhotoPreview(Framing::withinMargins, cache, warnings, parent)
{}

LocalPhotoPreview::LocalPhotoPreview(Framing framing, ImageCache *cache,
                                     ExposureWarningRepository *warnings, QWidget *parent)
    : QWidget(parent), m_thumbnail(new AsyncPhotoImageLoader(cache, this)),
      m_base(new AsyncPhotoImageLoader(cache, this)),
      m_warning(new ExposureWarningOverlay(warnings, this)), m_loupe(new PhotoLoupeViewport(this)),
      m_placeholder(new PhotoPreviewPlaceholder(m_loupe)),
      m_failure(new PhotoPreviewFailurePlaceholder(m_loupe)),
      m_placeholderLayer(new QWidget(m_loupe))
{
    setObjectName(QStringLiteral("brinvale.photo-preview"));
    // The base layer keeps the previous photo until the next one arrives and
    // shows the failure placeholder; the sharp layer is transparent until loaded.
    m_base->setPreservesPreviousImage(true);
    m_base->setHasFailurePlaceholder(true);
    m_layers = {m_base};
    if (framing == Framing::withinMargins) {
        m_sharp = new AsyncPhotoImageLoader(cache, this);
        m_sharp->setPreservesPreviousImage(false);
        // The sharp image waits for the base images of this photo and the next
        // ones: when stepping fast, a base on time matters more than a sharp one.
        m_sharp->setUrgency(DecodeUrgency::Refinement);
        m_layers.append(m_sharp);

        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(18, 18, 18, 18);
        layout->addWidget(m_loupe);
    }

    // The placeholders lie on a layer of their own that the loupe places over itself by hand:
    // with no layout on the loupe, a placeholder showing, hiding or taking the next photo's
    // name lays out that layer alone, not every layout around the stage up to the window.
    m_placeholderLayer->setObjectName(QStringLiteral("brinvale.photo-preview-placeholders"));
    m_placeholderLayer->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *placeholders = new QStackedLayout(m_placeholderLayer);
    placeholders->setStackingMode(QStackedLayout::StackAll);
    placeholders->addWidget(m_placeholder);
    placeholders->addWidget(m_failure);
    m_loupe->installEventFilter(this);
    // The zoom bar stays above the placeholders.
    m_loupe->controls()->raise();
    if (framing == Framing::withinMargins) {
        // 10 inside the loupe's top-leading corner; it neither zooms nor pans. On the loupe,
        // which has no layout, its coming and going lays nothing out.
        m_badge = new PickedPhotoMarker(m_loupe);
        m_badge->move(10, 10);
    }
    m_loupe->setContentPainter(
        [this](QPainter &painter, const QRectF &frame) { paintLayers(painter, frame); });
    // The loupe draws the warning inside its zoom and pan; the overlay's own
    // widget, which could not follow them, stays hidden and only loads the mask.
    m_warning->hide();
    m_loupe->setOverlayPainter(
        [this](QPainter &painter, const QRectF &frame) { m_warning->paint(painter, frame); });
    connect(m_warning, &ExposureWarningOverlay::maskChanged, m_loupe,
            qOverload<>(&QWidget::update));

    for (AsyncPhotoImageLoader *layer : std::as_const(m_layers)) {
        connect(layer, &AsyncPhotoImageLoader::imageLoaded, this,
                [this](const QString &path, const QImage &image) {
                    m_loadState.recordLoaded(path, image.deviceIndependentSize());
                    refresh();
                });
    }
    connect(m_base, &AsyncPhotoImageLoader::imageFailed, this, [this](const QString &path) {
        m_loadState.baseFailed(path);
        refresh();
    });
    // A sharp image that fails changes nothing: the base stays visible under it.
    for (AsyncPhotoImageLoader *layer : std::as_const(m_layers))
        connect(layer, &AsyncPhotoImageLoader::contentChanged, this, &LocalPhotoPreview::refresh);
    // The thumbnail is only a stand-in: it never counts as the photo loaded. It keeps the last
    // photo's until the next one's is there: while keys come faster than base images, the
    // stand-in of the photo just left is nearer to the keys than the last base that came.
    m_thumbnail->setPreservesPreviousImage(true);
    connect(m_thumbnail, &AsyncPhotoImageLoader::contentChanged, this, &LocalPhotoPreview::refresh);
    connect(m_thumbnail, &AsyncPhotoImageLoader::imageLoaded, this,
            [this] { m_standInIsNewest = true; });
    connect(m_base, &AsyncPhotoImageLoader::imageLoaded, this,
            [this] { m_standInIsNewest = false; });
    request();
    refresh();
}

void LocalPhotoPreview::setPhoto(const std::optional<AnalysisPhoto> &photo)
{
    const std::optional<QString> renderPath = photo ? photo->renderPath() : std::nullopt;
    if (m_hasPhotoBeenSet && renderPath != m_renderPath)
        m_loadState.renderPathChanged(renderPath);
    m_hasPhotoBeenSet = true;
    m_photo = photo;
    m_renderPath = renderPath;
    m_thumbnailPath = photo ? HelperThumbnails::of(*photo) : std::nullopt;
    m_thumbnailSize = ReviewImageSizes::helperThumbnail;
    // Without the helper's thumbnail, a JPEG's own first picture, cheap to read, stands in.
    if (!m_thumbnailPath && m_renderPath && ReviewImageSizes::hasCheapFirstPaint(*m_renderPath)) {
        m_thumbnailPath = m_renderPath;
        m_thumbnailSize = ReviewImageSizes::firstPaint;
    }
    m_placeholder->setPhoto(photo);
    m_failure->setPhoto(photo);
    m_warning->setPhoto(photo);
    m_loupe->setPhotoID(photo ? std::optional(photo->path) : std::nullopt);
    request();
    refresh();
}

void LocalPhotoPreview::setLoupeEnabled(bool enabled)
{
    m_isLoupeEnabled = enabled;
    m_loupe->setLoupeEnabled(enabled);
    request();
}

void LocalPhotoPreview::setExposureWarningMode(ExposureWarningMode mode)
{
    m_warning->setMode(mode);
}

bool LocalPhotoPreview::showsPickedBadge() const
{
    return PhotoPreviewLoadState::showsPickedBadge(m_photo, m_loadState);
}

bool LocalPhotoPreview::showsPhoto(const std::optional<AnalysisPhoto> &photo) const
{
    if (photo.has_value() != m_photo.has_value() || (photo && photo->path != m_photo->path))
        return false;
    if (!m_photo || !m_renderPath || showsThumbnail())
        return true;
    using Content = AsyncPhotoImageLoader::Content;
    const auto showsImage = [this](const AsyncPhotoImageLoader *layer) {
        return layer && layer->content() == Content::Image &&
               layer->displayedPath() == m_renderPath;
    };
    return showsImage(m_base) || showsImage(m_sharp) || m_base->failedPath() == m_renderPath;
}

void LocalPhotoPreview::request()
{
    const QSize sharp = ReviewImageSizes::previewSharpSize(m_isLoupeEnabled);
    // Asked first, so its read goes ahead of the larger ones.
    m_thumbnail->setRequest(m_thumbnailPath, QSizeF(m_thumbnailSize));
    if (!m_sharp) {
        m_base->setRequest(m_renderPath, QSizeF(sharp));
    } else {
        m_base->setRequest(m_renderPath, QSizeF(ReviewImageSizes::previewBase));
        m_sharp->setRequest(m_renderPath, QSizeF(sharp));
    }
    // A first picture of the photo's own file is dropped, before it is read, when an image
    // of the file itself is on screen already (read ahead, or a step back).
    if (m_thumbnailPath && m_thumbnailPath == m_renderPath && showsOwnImage())
        m_thumbnail->setRequest(std::nullopt, QSizeF(m_thumbnailSize));
}

bool LocalPhotoPreview::showsOwnImage() const
{
    using Content = AsyncPhotoImageLoader::Content;
    return m_renderPath && std::any_of(m_layers.cbegin(), m_layers.cend(),
                                       [this](const AsyncPhotoImageLoader *layer) {
                                           return layer->content() == Content::Image &&
                                                  layer->displayedPath() == m_renderPath;
                                       });
}

void LocalPhotoPreview::refresh()
{
    using Content = AsyncPhotoImageLoader::Content;
    const bool covered = (m_sharp && m_sharp->content() == Content::Image) || showsThumbnail();
    const Content base = m_base->content();
    m_placeholder->setVisible(base == Content::Placeholder && !covered);
    if (base == Content::FailurePlaceholder)
        m_failure->setPhoto(m_photo, m_base->failedFileExists());
    m_failure->setVisible(base == Content::FailurePlaceholder && !covered);
    if (m_badge) {
        m_badge->setVisible(showsPickedBadge());
        m_badge->raise();
    }
    m_loupe->update();
    noteFailureMessage();
    Q_EMIT layersChanged();
}

QRect LocalPhotoPreview::failureMessageRect() const
{
    if (!m_photo || m_failure->isHidden())
        return {};
    const QRect parts = m_failure->occupiedRect();
    return {m_failure->mapTo(this, parts.topLeft()), parts.size()};
}

void LocalPhotoPreview::noteFailureMessage()
{
    const QRect message = failureMessageRect();
    if (message == m_failureMessage)
        return;
    m_failureMessage = message;
    Q_EMIT failureMessageChanged();
}

bool LocalPhotoPreview::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_loupe && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        m_placeholderLayer->setGeometry(m_loupe->rect());
        noteFailureMessage();
    }
    return QWidget::eventFilter(watched, event);
}

bool LocalPhotoPreview::showsThumbnail() const
{
    return m_thumbnailPath && m_thumbnail->displayedPath() == m_thumbnailPath &&
           !m_thumbnail->image().isNull();
}

void LocalPhotoPreview::paintLayers(QPainter &painter, const QRectF &frame) const
{
    const auto draw = [&](const QImage &image) {
        if (image.isNull())
            return;
        const QSizeF fitted = QSizeF(image.size()).scaled(frame.size(), Qt::KeepAspectRatio);
        const QRectF target(frame.center() - QPointF(fitted.width() / 2, fitted.height() / 2),
                            fitted);
        painter.drawImage(target, image);
    };
    // The current photo's thumbnail, until an image of its own render file is
    // there: the base then may still hold the previous photo, which must not
    // cover this one.
    const bool ownImageShown =
        m_renderPath &&
        std::any_of(m_layers.cbegin(), m_layers.cend(), [&](const AsyncPhotoImageLoader *layer) {
            return layer->displayedPath() == m_renderPath;
        });
    if (!ownImageShown && (showsThumbnail() ||
                           (m_standInIsNewest && m_renderPath && !m_thumbnail->image().isNull()))) {
        draw(m_thumbnail->image());
        return;
    }
    // An opaque sharp image of the photo the base shows hides all of the base:
    // drawing the base too would double the cost of every frame for nothing.
    const QImage sharp = m_sharp ? m_sharp->image() : QImage();
    const bool baseHidden = !sharp.isNull() && !sharp.hasAlphaChannel() &&
                            m_sharp->displayedPath() == m_base->displayedPath();
    for (const AsyncPhotoImageLoader *layer : m_layers) {
        if (layer == m_base && baseHidden)
            continue;
        draw(layer->image());
    }
}

void LocalPhotoPreview::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_thumbnail->setActive(true);
    for (AsyncPhotoImageLoader *layer : std::as_const(m_layers))
        layer->setActive(true);
}

void LocalPhotoPreview::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_thumbnail->setActive(false);
    for (AsyncPhotoImageLoader *layer : std::as_const(m_layers))
        layer->setActive(false);
}

PhotoPreviewMessage::PhotoPreviewMessage(const QString &objectName, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(objectName);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void PhotoPreviewMessage::setLook(Look look)
{
    m_look = std::move(look);
    m_titleHeights.clear();
    m_captionHeights.clear();
    updateGeometry();
    update();
}

void PhotoPreviewMessage::setTexts(const QString &title, const QString &caption)
{
    if (title == m_title && caption == m_caption)
        return;
    if (caption != m_caption)
        m_captionHeights.clear();
    m_title = title;
    m_caption = caption;
    setAccessibleName(title);
    setAccessibleDescription(caption);
    update();
}

int PhotoPreviewMessage::titleHeight() const
{
    // Shaping a text to measure it costs more than drawing it: heights are kept per title,
    // and per width for the caption, until the texts or the look change.
    const QString title = shownTitle();
    if (const auto known = m_titleHeights.constFind(title); known != m_titleHeights.cend())
        return *known;
    if (m_titleHeights.size() >= 64)
        m_titleHeights.clear();
    // Measured from the top as a label measures itself: centred in a tall box, the text
    // would straddle a pixel and come out one taller.
    const int height =
        QFontMetrics(m_look.titleFont)
            .boundingRect(QRect(0, 0, 2000, 2000), Qt::AlignTop | Qt::AlignHCenter, title)
            .height();
    m_titleHeights.insert(title, height);
    return height;
}

int PhotoPreviewMessage::captionHeight(int width) const
{
    if (!m_look.captionWraps)
        width = 2000;
    if (const auto known = m_captionHeights.constFind(width); known != m_captionHeights.cend())
        return *known;
    if (m_captionHeights.size() >= 16)
        m_captionHeights.clear();
    const int flags =
        Qt::AlignTop | Qt::AlignHCenter | (m_look.captionWraps ? Qt::TextWordWrap : 0);
    const int height = QFontMetrics(m_look.captionFont)
                           .boundingRect(QRect(0, 0, std::max(width, 1), 2000), flags, m_caption)
                           .height();
    m_captionHeights.insert(width, height);
    return height;
}

PhotoPreviewMessage::Column PhotoPreviewMessage::column() const
{
    const QRect area =
        rect().adjusted(m_look.margin, m_look.margin, -m_look.margin, -m_look.margin);
    const int side = int(std::ceil(m_look.symbolSize));
    const int title = titleHeight();
    const int caption = captionHeight(area.width());
    // The room left over goes half above and half below, the odd pixel above.
    const int spare = std::max(0, area.height() - (side + spacing + title + spacing + caption));
    int y = area.top() + (spare + 1) / 2;
    Column column;
    column.symbol = QRect(area.left() + (area.width() - side) / 2, y, side, side);
    y += side + spacing;
    column.title = QRect(area.left(), y, area.width(), title);
    y += title + spacing;
    column.caption = QRect(area.left(), y, area.width(), caption);
    return column;
}

QRect PhotoPreviewMessage::occupiedRect() const
{
    const Column parts = column();
    return parts.symbol.united(parts.title).united(parts.caption);
}

QSize PhotoPreviewMessage::sizeHint() const
{
    return minimumSizeHint();
}

QSize PhotoPreviewMessage::minimumSizeHint() const
{
    const int side = int(std::ceil(m_look.symbolSize));
    return {side + 2 * m_look.margin,
            side + spacing + titleHeight() + spacing + captionHeight(side) + 2 * m_look.margin};
}

void PhotoPreviewMessage::paintEvent(QPaintEvent *)
{
    const Column parts = column();
    QPainter painter(this);
    SystemSymbols::paint(painter, m_look.symbol, QRectF(parts.symbol), m_look.symbolColour);
    // Drawn as centred labels draw them, the title cut off at the sides when wider.
    painter.setFont(m_look.titleFont);
    painter.setPen(Qt::white);
    m_lines.draw(painter, parts.title, Qt::AlignCenter, shownTitle());
    painter.setFont(m_look.captionFont);
    painter.setPen(m_look.captionColour);
    if (m_look.captionWraps)
        painter.drawText(parts.caption, Qt::AlignCenter | Qt::TextWordWrap, m_caption);
    else
        m_lines.draw(painter, parts.caption, Qt::AlignCenter, m_caption);
}

PhotoPreviewPlaceholder::PhotoPreviewPlaceholder(QWidget *parent)
    : PhotoPreviewMessage(QStringLiteral("brinvale.photo-preview-placeholder"), parent)
{
    setLook({QStringLiteral("camera.viewfinder"), ReviewViewStyle::symbolSize(font(), 58),
             Qt::white, ReviewViewStyle::font(font(), TextStyle::title3, QFont::Medium),
             ReviewViewStyle::font(font(), TextStyle::caption),
             ReviewViewStyle::withOpacity(Qt::white, 0.62), false, 0});
    setPhoto(std::nullopt);
}

void PhotoPreviewPlaceholder::setPhoto(const std::optional<AnalysisPhoto> &photo)
{
    setTexts(photo ? photo->filename : text("No Photo"), text("Loading preview"));
}

PhotoPreviewFailurePlaceholder::PhotoPreviewFailurePlaceholder(QWidget *parent)
    : PhotoPreviewMessage(QStringLiteral("brinvale.photo-preview-failure"), parent)
{
    setLook({QStringLiteral("exclamationmark.triangle"), ReviewViewStyle::symbolSize(font(), 54),
             TessaroTheme::warningAccent(),
             ReviewViewStyle::font(font(), TextStyle::title3, QFont::Medium),
             ReviewViewStyle::font(font(), TextStyle::caption),
             ReviewViewStyle::withOpacity(Qt::white, 0.62), true, 28});
    setPhoto(std::nullopt);
}

void PhotoPreviewFailurePlaceholder::setPhoto(const std::optional<AnalysisPhoto> &photo,
                                              bool fileExists)
{
    setTexts(photo ? photo->filename : text("Preview Unavailable"),
             PreviewStagePresentation::failureCaption(photo, fileExists));
}

QString PhotoPreviewFailurePlaceholder::shownTitle() const
{
    const int available = std::min(420, std::max(1, width() - 56));
    if (m_shownFor != title() || m_shownWidth != available) {
        m_shown = QFontMetrics(titleFont()).elidedText(title(), Qt::ElideMiddle, available);
        m_shownFor = title();
        m_shownWidth = available;
    }
    return m_shown;
}
