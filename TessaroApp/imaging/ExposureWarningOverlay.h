#pragma once

#include "imaging/PhotoInspectionModels.h"

#include <QImage>
#include <QWidget>

#include <optional>

class ExposureWarningRepository;
class QPainter;

// Marks the clipped highlights or shadows of the photo beneath it. It lies
// over a view that draws the same photo scaled to fit, fills the same frame,
// and draws its mask scaled to fit likewise, so the two line up at any zoom.
// It takes no clicks and draws nothing while the mode is off, the photo has
// nothing to draw, or its mask has not arrived; a mask made for another photo
// or mode is never shown. A view that zooms and pans its photo draws the mask
// itself through paint(), inside its own transform, and repaints on
// maskChanged(); the widget then stays hidden and only loads the mask.
class ExposureWarningOverlay : public QWidget
{
    Q_OBJECT
public:
    // A null repository is the shared one.
    explicit ExposureWarningOverlay(ExposureWarningRepository *repository = nullptr,
                                    QWidget *parent = nullptr);

    void setPhoto(const std::optional<AnalysisPhoto> &photo);
    void setMode(ExposureWarningMode mode);

    const ExposureWarningLoadState &loadState() const { return m_loadState; }
    // What is drawn: the mask's image, null while there is none to show.
    const QImage &maskImage() const { return m_maskImage; }
    // Draws the mask scaled to fit `frame`, as a photo drawn to fit the same frame.
    void paint(QPainter &painter, const QRectF &frame) const;

Q_SIGNALS:
    // maskImage() changed: a view that draws the mask itself (under a zoom) repaints.
    void maskChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void requestChanged();

    ExposureWarningRepository *m_repository;
    std::optional<AnalysisPhoto> m_photo;
    ExposureWarningMode m_mode = ExposureWarningMode::off;
    ExposureWarningLoadState m_loadState;
    QImage m_maskImage;
    bool m_started = false;
    quint64 m_requestNumber = 0;
    // The request asked for and not answered yet; withdrawn when another replaces it.
    std::optional<ExposureWarningRequest> m_pending;
};
