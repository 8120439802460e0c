#pragma once

#include "analysis/AnalysisModels.h"
#include "imaging/PhotoInspectionModels.h"
#include "review/PhotoPreviewLoadState.h"

#include <QWidget>

class AsyncPhotoImageLoader;
class ExposureWarningOverlay;
class ExposureWarningRepository;
class ImageCache;
class PhotoLoupeViewport;
class PhotoPreviewFailurePlaceholder;
class PhotoPreviewPlaceholder;
class SymbolView;

// The photo area of the preview stage: the current photo as large as the mat
// allows, inside the loupe. Two layers load the photo's render file: a base
// image of moderate size that stays on screen while the next photo loads, and
// a sharper one (larger while the loupe is on) that covers it once it arrives.
// The picked badge stands in the corner only over an image of the photo itself.
// The exposure warning of the chosen mode lies over the photo as the loupe's top
// layer, so it zooms and pans with it.
class LocalPhotoPreview : public QWidget
{
    Q_OBJECT
public:
    // A null cache or repository is the application's shared one.
    explicit LocalPhotoPreview(ImageCache *cache = nullptr,
                               ExposureWarningRepository *warnings = nullptr,
                               QWidget *parent = nullptr);

    void setPhoto(const std::optional<AnalysisPhoto> &photo);
    void setLoupeEnabled(bool enabled);
    void setExposureWarningMode(ExposureWarningMode mode);

    const PhotoPreviewLoadState &loadState() const { return m_loadState; }
    PhotoLoupeViewport *loupe() const { return m_loupe; }
    AsyncPhotoImageLoader *baseLayer() const { return m_base; }
    AsyncPhotoImageLoader *sharpLayer() const { return m_sharp; }
    ExposureWarningOverlay *exposureWarningOverlay() const { return m_warning; }

Q_SIGNALS:
    // A frame with a new image of the base or sharp layer has been asked for.
    void layersChanged();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void request();
    void refresh();
    void paintLayers(QPainter &painter, const QRectF &frame) const;

    std::optional<AnalysisPhoto> m_photo;
    std::optional<QString> m_renderPath;
    bool m_hasPhotoBeenSet = false;
    bool m_isLoupeEnabled = false;
    PhotoPreviewLoadState m_loadState;

    AsyncPhotoImageLoader *m_base;
    AsyncPhotoImageLoader *m_sharp;
    ExposureWarningOverlay *m_warning;
    PhotoLoupeViewport *m_loupe;
    PhotoPreviewPlaceholder *m_placeholder;
    PhotoPreviewFailurePlaceholder *m_failure;
    // Holds the placeholders over the whole loupe.
    QWidget *m_placeholderLayer;
    QWidget *m_badge;
};

// Shown while the base image loads: the viewfinder symbol, the file name and
// "Loading preview".
class PhotoPreviewPlaceholder : public QWidget
{
    Q_OBJECT
public:
    explicit PhotoPreviewPlaceholder(QWidget *parent = nullptr);
    void setPhoto(const std::optional<AnalysisPhoto> &photo);

private:
    class QLabel *m_title;
};

// Shown when the base image cannot be loaded or the photo has nothing to draw.
class PhotoPreviewFailurePlaceholder : public QWidget
{
    Q_OBJECT
public:
    explicit PhotoPreviewFailurePlaceholder(QWidget *parent = nullptr);
    void setPhoto(const std::optional<AnalysisPhoto> &photo);
    QString title() const { return m_titleText; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elideTitle();
    QString m_titleText;
    class QLabel *m_title;
};
