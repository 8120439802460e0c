/*
 * Draws an exposure-warning mask over a photo, ignoring the mouse and focus. setPhoto and setMode
 * each rebuild the request; requestChanged drops the shown mask, withdraws a read still pending
 * and asks the repository for the new mask. A reply is applied only when its number is still the
 * latest, and the mask is coloured into m_maskImage once. paint fits that image inside a frame,
 * keeping its aspect ratio and centring it.
 */
#include "imaging/ExposureWarningOverlay.h"

#include "imaging/ExposureWarningProvider.h"

#include <QPainter>

ExposureWarningOverlay::ExposureWarningOverlay(ExposureWarningRepository *repository,
                                               QWidget *parent)
    : QWidget(parent), m_repository(repository ? repository : &ExposureWarningRepository::shared())
{
    setObjectName(QStringLiteral("brinvale.exposure-warning-overlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

void ExposureWarningOverlay::setPhoto(const std::optional<AnalysisPhoto> &photo)
{
    m_photo = photo;
    requestChanged();
}

void ExposureWarningOverlay::setMode(ExposureWarningMode mode)
{
    m_mode = mode;
    requestChanged();
}

void ExposureWarningOverlay::requestChanged()
{
    const std::optional<ExposureWarningRequest> request =
        ExposureWarningRequest::of(m_photo, m_mode);
    // m_started lets the first call through even when the request equals the initial state, so the
    // load state is always set once.
    if (m_started && request == m_loadState.request)
        return;
    m_started = true;
    // The old mask goes at once; the new one shows when its render ends.
    m_loadState.requestDidChange(request);
    m_maskImage = QImage();
    update();
    Q_EMIT maskChanged();
    // Each request gets a new number, so a reply to an earlier one can be recognised and ignored.
    const quint64 number = ++m_requestNumber;
    // The mask of a photo no longer beneath is not worth a read that has not begun.
    if (m_pending)
        m_repository->withdraw(*std::exchange(m_pending, std::nullopt), this);
    if (!request)
        return;
    m_pending = request;
    m_repository->mask(
        *request, this,
        [this, number, asked = *request](const std::optional<ExposureWarningMask> &mask) {
            // A reply to a superseded request arrives after a newer one was made and must not
            // replace its mask.
            if (number != m_requestNumber)
                return;
            m_pending.reset();
            m_loadState.maskDidLoad(mask, asked);
            // Coloured once per mask, not at every repaint.
            m_maskImage = ExposureWarningMaskRenderer::maskImage(m_loadState.mask);
            update();
            Q_EMIT maskChanged();
        });
}

void ExposureWarningOverlay::paintEvent(QPaintEvent *)
{
    if (m_maskImage.isNull())
        return;
    QPainter painter(this);
    paint(painter, QRectF(rect()));
}

void ExposureWarningOverlay::paint(QPainter &painter, const QRectF &frame) const
{
    if (m_maskImage.isNull())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // A 400 x 300 mask in an 800 x 800 frame becomes 800 x 600, drawn from y = 100 so it is
    // centred.
    const QSizeF fitted = QSizeF(m_maskImage.size()).scaled(frame.size(), Qt::KeepAspectRatio);
    painter.drawImage(
        QRectF(frame.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted),
        m_maskImage);
    painter.restore();
}
