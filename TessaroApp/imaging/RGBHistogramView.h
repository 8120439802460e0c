#pragma once

#include "imaging/PhotoInspectionModels.h"

#include <QWidget>

// The three channels of a histogram on black, added together where they
// overlap (screen blending), all on one square-root scale.
class RGBHistogramView : public QWidget
{
    Q_OBJECT
public:
    explicit RGBHistogramView(const PhotoHistogram &histogram, QWidget *parent = nullptr);
    const PhotoHistogram &histogram() const { return m_histogram; }
    // Redraws only when the histogram differs from the one shown.
    void setHistogram(const PhotoHistogram &histogram);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PhotoHistogram m_histogram;
};
