/*
 * Implements the loupe's zoom and pan arithmetic. Static helpers clamp a scale and an offset. The
 * model keeps a committed state plus a transient pinch factor and drag vector. Reads such as
 * effectiveScale and displayedOffset combine the committed state with the transient values. The
 * end* and setScale calls fold the transient values into the committed state with fresh clamping.
 */
#include "review/PhotoLoupeModel.h"

#include <algorithm>
#include <cmath>

double PhotoLoupeModel::clampedScale(double scale)
{
    // Written as a negated comparison so that a NaN scale also falls to the minimum; 0.5 gives 1
    // and 5 gives 4.
    if (!(scale > minimumScale))
        return minimumScale;
    return std::min(scale, maximumScale);
}

QPointF PhotoLoupeModel::panBound(double scale, QSizeF viewport)
{
    // Half the extra width on each side: at scale 2 in an 800-wide viewport the overhang is 1, so
    // the bound is 800 * 1 / 2 = 400; at 1x or below the photo cannot move off centre.
    const double overhang = scale <= minimumScale ? 0 : std::min(scale, maximumScale) - 1;
    return {std::max(viewport.width() * overhang / 2, 0.0),
            std::max(viewport.height() * overhang / 2, 0.0)};
}

QPointF PhotoLoupeModel::clampedOffset(QPointF offset, double scale, QSizeF viewport)
{
    const QPointF bound = panBound(scale, viewport);
    // Each axis is clamped separately into [-bound, bound], so at 1x any offset becomes zero.
    return {std::min(bound.x(), std::max(offset.x(), -bound.x())),
            std::min(bound.y(), std::max(offset.y(), -bound.y()))};
}

PhotoLoupeModel::PhotoLoupeModel(bool isEnabled, const std::optional<QString> &photoID)
    : m_isEnabled(isEnabled), m_photoID(photoID)
{}

double PhotoLoupeModel::effectiveScale() const
{
    return clampedScale(m_state.scale * m_magnification);
}

QPointF PhotoLoupeModel::combinedOffset() const
{
    return m_state.offset + m_translation;
}

QPointF PhotoLoupeModel::displayedOffset(QSizeF viewport) const
{
    return clampedOffset(combinedOffset(), effectiveScale(), viewport);
}

void PhotoLoupeModel::appear()
{
    // Also resets the pan to the centre, discarding any earlier offset.
    m_state = {m_isEnabled ? 2.0 : 1.0, {}};
}

bool PhotoLoupeModel::setEnabled(bool enabled)
{
    if (enabled == m_isEnabled)
        return false;
    m_isEnabled = enabled;
    // A pinch or drag still under way when the loupe goes off must not land later.
    cancelGestures();
    m_state = {enabled ? 2.0 : 1.0, {}};
    return true;
}

void PhotoLoupeModel::setPhotoID(const std::optional<QString> &photoID)
{
    if (photoID == m_photoID)
        return;
    m_photoID = photoID;
    // Only the pan is reset; the committed scale is left as it was.
    m_state.offset = {};
}

void PhotoLoupeModel::setScale(double scale, QSizeF viewport)
{
    const double clamped = clampedScale(scale);
    m_state = {clamped, clampedOffset(m_state.offset, clamped, viewport)};
}

PhotoLoupeTransition PhotoLoupeModel::doubleClick(QSizeF viewport)
{
    if (!m_isEnabled)
        return PhotoLoupeTransition::none;
    // Any scale above 1 goes back to 1, so 1.5 and 3 both go to 1x; only 1x goes to 2x.
    setScale(m_state.scale > 1 ? 1 : 2, viewport);
    return PhotoLoupeTransition::toggle;
}

void PhotoLoupeModel::changeMagnification(double magnification)
{
    if (m_isEnabled)
        m_magnification = magnification;
}

void PhotoLoupeModel::endMagnification(double magnification, QSizeF viewport)
{
    // Cleared before the enabled check, so a pinch ending after the loupe went off leaves no stale
    // factor behind.
    m_magnification = 1;
    // The pinch multiplies the committed scale: committed 2 with a pinch ending at 1.5 asks for 3,
    // then clamped.
    if (m_isEnabled)
        setScale(magnification * m_state.scale, viewport);
}

void PhotoLoupeModel::changeTranslation(QPointF translation)
{
    if (m_isEnabled)
        m_translation = translation;
}

void PhotoLoupeModel::endTranslation(QPointF translation, QSizeF viewport)
{
    m_translation = {};
    // Clamped against the committed scale, which the transient drag never changes.
    if (m_isEnabled)
        m_state.offset = clampedOffset(m_state.offset + translation, m_state.scale, viewport);
}

void PhotoLoupeModel::cancelGestures()
{
    m_magnification = 1;
    m_translation = {};
}

qint64 PhotoLoupeModel::zoomPercent() const
{
    // Truncated rather than rounded, so the value spoken never exceeds the scale: 1.25 gives 125.
    return qint64(std::trunc(m_state.scale * 100));
}
