#pragma once

#include "imaging/AsyncPhotoImageLoader.h"

#include <QPointer>
#include <QWidget>

class ImageCache;

// Shows one photo file through AsyncPhotoImageLoader: the decoded image drawn
// over the whole widget (the caller sizes the widget and picks how the image
// fits), else the caller's placeholder or failure widget. Loading starts when
// the widget is shown and whenever the path or requested size changes.
class AsyncPhotoImageView : public QWidget
{
    Q_OBJECT

public:
    explicit AsyncPhotoImageView(ImageCache *cache = nullptr, QWidget *parent = nullptr);

    void setRequest(const std::optional<QString> &path, QSizeF targetPixelSize);
    void setPreservesPreviousImage(bool preserves);
    // The view takes ownership; null removes it.
    void setPlaceholder(QWidget *placeholder);
    void setFailurePlaceholder(QWidget *failurePlaceholder);
    // Stretch (the default), fit inside or fill and clip.
    void setAspectRatioMode(Qt::AspectRatioMode mode);

    AsyncPhotoImageLoader *loader() const { return m_loader; }

Q_SIGNALS:
    void imageLoaded(const QString &path, const QImage &image);
    void imageFailed(const QString &path);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void replaceChild(QPointer<QWidget> &slot, QWidget *widget);
    void showContent();

    AsyncPhotoImageLoader *m_loader;
    QPointer<QWidget> m_placeholder;
    QPointer<QWidget> m_failurePlaceholder;
    Qt::AspectRatioMode m_aspectRatioMode = Qt::IgnoreAspectRatio;
};
