#pragma once

#include "review/PhotoLoupeModel.h"

#include <QWidget>

#include <functional>

class PhotoLoupeControls;
class QVariantAnimation;

// The zoom and pan container around a photo's layers: draws them scaled by the
// loupe and moved by its pan, clipped to itself. While the loupe is on it takes
// Ctrl + wheel and the desktop's pinch for magnification, drags of 2 points or
// more for panning, a double click for 1x/2x, and shows the zoom bar in its
// bottom-trailing corner. All the rules live in PhotoLoupeModel.
class PhotoLoupeViewport : public QWidget
{
    Q_OBJECT
public:
    // Draws into `frame`, the viewport's own rectangle before zoom and pan.
    using LayerPainter = std::function<void(QPainter &painter, const QRectF &frame)>;

    explicit PhotoLoupeViewport(QWidget *parent = nullptr);

    // The photo layers.
    void setContentPainter(LayerPainter painter);
    // The top layer inside the zoom and pan, drawn over the photo layers with
    // the same transform and never taking input: the place of the exposure
    // warning overlay, which must zoom and pan with the photo. Empty: none.
    void setOverlayPainter(LayerPainter painter);

    void setLoupeEnabled(bool enabled);
    void setPhotoID(const std::optional<QString> &photoID);
    // Eased moves in milliseconds; 0 switches at once (tests).
    void setAnimationDurations(int toggle, int zoomBar);

    const PhotoLoupeModel &model() const { return m_model; }
    // Viewport coordinates of the drawn content, as the next frame draws it.
    QTransform contentTransform() const;
    PhotoLoupeControls *controls() const { return m_controls; }

    // The photo takes whatever room the stage gives it, so the wrapped lines of
    // a placeholder laid over it never make its height depend on its width:
    // otherwise every layout around the stage measures that text again each
    // time a placeholder shows, hides or takes the next photo's name.
    bool hasHeightForWidth() const override { return false; }

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void commit(PhotoLoupeTransition transition, const PhotoLoupeState &from);
    void refreshControls();
    QSizeF viewportSize() const { return QSizeF(size()); }

    PhotoLoupeModel m_model;
    bool m_appeared = false;
    bool m_hasFlag = false;
    LayerPainter m_content;
    LayerPainter m_overlay;
    PhotoLoupeControls *m_controls;
    QVariantAnimation *m_animation;
    int m_toggleDuration = 160;
    int m_zoomBarDuration = 120;
    // The state the running animation starts from; the model holds where it ends.
    PhotoLoupeState m_animationFrom;

    std::optional<QPointF> m_pressPosition;
    bool m_dragging = false;
    std::optional<double> m_pinch;
};

// The floating zoom bar: zoom out, a slider over 1x...4x in steps of 0.25,
// zoom in and fit. It shows the committed scale and asks the viewport for a
// new one.
class PhotoLoupeControls : public QWidget
{
    Q_OBJECT
public:
    explicit PhotoLoupeControls(QWidget *parent = nullptr);

    void setScale(double scale, qint64 percent);
    // Fades the bar in or out over `milliseconds` (0: at once), as the loupe is switched.
    void setShown(bool shown, int milliseconds);
    void setOnSetScale(std::function<void(double)> onSetScale)
    {
        m_onSetScale = std::move(onSetScale);
    }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void(double)> m_onSetScale;
    double m_scale = 1;
    class QToolButton *m_zoomOut;
    class QSlider *m_slider;
    class QToolButton *m_zoomIn;
    class QToolButton *m_fit;
    class FadingShadowEffect *m_fade;
};
