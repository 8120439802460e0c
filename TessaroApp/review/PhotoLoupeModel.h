#pragma once

#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>

// The committed zoom of a loupe: 1 is the photo fitted into the viewport; the
// offset is the pan in viewport points, applied after scaling.
struct PhotoLoupeState
{
    double scale = 1;
    QPointF offset;

    bool operator==(const PhotoLoupeState &) const = default;
};

// Which eased move a committed change is drawn with.
enum class PhotoLoupeTransition
{
    none,
    toggle,  // switching the loupe, double click: 0.16 s
    zoomBar, // a step of the zoom bar: 0.12 s
};

// The zoom and pan of one loupe viewport, without its widget: the committed
// state, the transient pinch and drag that follow the fingers, the bounds that
// keep the magnified photo covering the viewport, and what switching the loupe
// or the photo keeps. Each operation that commits says how it is animated.
class PhotoLoupeModel
{
public:
    static constexpr double minimumScale = 1;
    static constexpr double maximumScale = 4;
    static constexpr double zoomStep = 0.25;
    // How far a press must move before it pans, in viewport points.
    static constexpr double dragThreshold = 2;

    static double clampedScale(double scale);
    // How far the scaled photo overhangs the viewport on each side.
    static QPointF panBound(double scale, QSizeF viewport);
    static QPointF clampedOffset(QPointF offset, double scale, QSizeF viewport);

    explicit PhotoLoupeModel(bool isEnabled = false,
                             const std::optional<QString> &photoID = std::nullopt);

    bool isEnabled() const { return m_isEnabled; }
    const std::optional<QString> &photoID() const { return m_photoID; }
    const PhotoLoupeState &state() const { return m_state; }
    double transientMagnification() const { return m_magnification; }
    QPointF transientTranslation() const { return m_translation; }

    // The committed scale times a running pinch, kept within 1...4.
    double effectiveScale() const;
    QPointF combinedOffset() const;
    // What is drawn: the combined offset kept within the bound of the drawn
    // scale, so a pan stops at the edge before it is committed and a shrunk
    // window never shows past the photo.
    QPointF displayedOffset(QSizeF viewport) const;

    // The viewport comes on screen: 2x when the loupe is on, else 1x, centred.
    void appear();
    // The loupe is switched; returns false when it already was.
    bool setEnabled(bool enabled);
    // Another photo: the magnification stays, the pan returns to the centre.
    void setPhotoID(const std::optional<QString> &photoID);

    // The zoom bar and the double click: scale clamped, pan kept within its new bound.
    void setScale(double scale, QSizeF viewport);
    // Toggles 1x and 2x; nothing while the loupe is off.
    PhotoLoupeTransition doubleClick(QSizeF viewport);

    // A pinch: magnification relative to its start. Ignored while the loupe is off.
    void changeMagnification(double magnification);
    void endMagnification(double magnification, QSizeF viewport);
    // A drag: translation from where it started. Ignored while the loupe is off.
    void changeTranslation(QPointF translation);
    void endTranslation(QPointF translation, QSizeF viewport);
    // A gesture that stops without ending drops its transient value.
    void cancelGestures();

    // The zoom bar.
    bool canZoomOut() const { return m_state.scale > minimumScale; }
    bool canZoomIn() const { return m_state.scale < maximumScale; }
    // The slider's spoken value: the committed scale in whole percent, truncated.
    qint64 zoomPercent() const;

private:
    bool m_isEnabled;
    std::optional<QString> m_photoID;
    PhotoLoupeState m_state;
    double m_magnification = 1;
    QPointF m_translation;
};
