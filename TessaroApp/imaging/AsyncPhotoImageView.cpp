/*
 * Puts the loader's state on screen. contentChanged shows one placeholder child or neither and
 * repaints, and paintEvent draws the loader's image scaled and centred. Show and hide events
 * switch the loader's active flag, so a hidden view does not load a changed request. Both
 * placeholders are owned children kept at the view's full size.
 */
#include "imaging/AsyncPhotoImageView.h"

#include <QPainter>

AsyncPhotoImageView::AsyncPhotoImageView(ImageCache *cache, QWidget *parent)
    : QWidget(parent), m_loader(new AsyncPhotoImageLoader(cache, this))
{
    connect(m_loader, &AsyncPhotoImageLoader::contentChanged, this,
            &AsyncPhotoImageView::showContent);
    connect(m_loader, &AsyncPhotoImageLoader::imageLoaded, this, &AsyncPhotoImageView::imageLoaded);
    connect(m_loader, &AsyncPhotoImageLoader::imageFailed, this, &AsyncPhotoImageView::imageFailed);
}

void AsyncPhotoImageView::setRequest(const std::optional<QString> &path, QSizeF targetPixelSize)
{
    m_loader->setRequest(path, targetPixelSize);
}

void AsyncPhotoImageView::setPreservesPreviousImage(bool preserves)
{
    m_loader->setPreservesPreviousImage(preserves);
}

void AsyncPhotoImageView::replaceChild(QPointer<QWidget> &slot, QWidget *widget)
{
    // Deleting a null pointer does nothing, so an empty slot or an already destroyed child is
    // handled too.
    delete slot.data();
    slot = widget;
    if (widget) {
        widget->setParent(this);
        widget->setGeometry(rect());
    }
}

void AsyncPhotoImageView::setPlaceholder(QWidget *placeholder)
{
    replaceChild(m_placeholder, placeholder);
    showContent();
}

void AsyncPhotoImageView::setFailurePlaceholder(QWidget *failurePlaceholder)
{
    replaceChild(m_failurePlaceholder, failurePlaceholder);
    // The loader reports FailurePlaceholder only when told that failure content exists.
    m_loader->setHasFailurePlaceholder(failurePlaceholder != nullptr);
    showContent();
}

void AsyncPhotoImageView::setAspectRatioMode(Qt::AspectRatioMode mode)
{
    m_aspectRatioMode = mode;
    update();
}

void AsyncPhotoImageView::showContent()
{
    const auto content = m_loader->content();
    if (m_placeholder)
        m_placeholder->setVisible(content == AsyncPhotoImageLoader::Content::Placeholder);
    if (m_failurePlaceholder)
        m_failurePlaceholder->setVisible(content ==
                                         AsyncPhotoImageLoader::Content::FailurePlaceholder);
    update();
}

void AsyncPhotoImageView::paintEvent(QPaintEvent *)
{
    const QImage image = m_loader->image();
    if (image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setClipRect(rect());
    // With KeepAspectRatio, a 4000x3000 image in an 800x800 view becomes 800x600, centred with
    // 100-pixel bands; with KeepAspectRatioByExpanding it becomes about 1067x800, clipped to the
    // view.
    const QSizeF drawn = QSizeF(image.size()).scaled(size(), m_aspectRatioMode);
    QRectF target(QPointF(), drawn);
    target.moveCenter(QRectF(rect()).center());
    painter.drawImage(target, image);
}

void AsyncPhotoImageView::resizeEvent(QResizeEvent *event)
{
    for (QWidget *child : {m_placeholder.data(), m_failurePlaceholder.data()}) {
        if (child)
            child->setGeometry(rect());
    }
    QWidget::resizeEvent(event);
}

void AsyncPhotoImageView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_loader->setActive(true);
}

void AsyncPhotoImageView::hideEvent(QHideEvent *event)
{
    // setActive(false) keeps the image and any pending decode; it only makes later request changes
    // withdraw instead of load.
    m_loader->setActive(false);
    QWidget::hideEvent(event);
}
