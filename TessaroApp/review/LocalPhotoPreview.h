#pragma once

#include "analysis/AnalysisModels.h"
#include "imaging/PhotoInspectionModels.h"
#include "review/ElidedTextCache.h"
#include "review/PhotoPreviewLoadState.h"

#include <QHash>
#include <QList>
#include <QWidget>

#include <optional>

class AsyncPhotoImageLoader;
class ExposureWarningOverlay;
class ExposureWarningRepository;
class ImageCache;
class PhotoLoupeViewport;
class PhotoPreviewFailurePlaceholder;
class PhotoPreviewPlaceholder;

// The photo area of the preview stage: the current photo as large as the mat
// allows, inside the loupe. Under its layers lies the helper's thumbnail of the
// photo, quick to read, so that a photo reached at a key is on screen within a
// frame; two layers load the photo's render file over it: a base image of
// moderate size that stays on screen while the next photo loads (unless the
// next photo's thumbnail is there), and a sharper one (larger while the loupe
// is on) that covers it once it arrives.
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

    const std::optional<AnalysisPhoto> &photo() const { return m_photo; }
    const PhotoPreviewLoadState &loadState() const { return m_loadState; }
    // Whether the picked badge belongs over what is on screen now.
    bool showsPickedBadge() const;
    // Whether `photo` is the one set and something of it is on screen: its
    // thumbnail, an image of its file, or the words that it cannot be drawn.
    bool showsPhoto(const std::optional<AnalysisPhoto> &photo) const;
    PhotoLoupeViewport *loupe() const { return m_loupe; }
    AsyncPhotoImageLoader *thumbnailLayer() const { return m_thumbnail; }
    AsyncPhotoImageLoader *baseLayer() const { return m_base; }
    // Null where the base layer is the only one.
    AsyncPhotoImageLoader *sharpLayer() const { return m_sharp; }
    ExposureWarningOverlay *exposureWarningOverlay() const { return m_warning; }
    // Where the words about the photo that cannot be drawn stand, in this
    // widget's coordinates; empty while they are not shown or without a photo.
    QRect failureMessageRect() const;

Q_SIGNALS:
    // A frame with a new image of the base or sharp layer has been asked for.
    void layersChanged();
    // failureMessageRect() changed: the message came, went or moved.
    void failureMessageChanged();

protected:
    enum class Framing
    {
        // The loupe fills the view inside its margins, over a base and a sharp layer, with
        // the picked badge in the loupe's corner.
        withinMargins,
        // One layer, asked for at the sharp layer's sizes, which keeps the previous image
        // on screen until the next arrives. The view places the loupe and its own marker.
        byView,
    };
    LocalPhotoPreview(Framing framing, ImageCache *cache, ExposureWarningRepository *warnings,
                      QWidget *parent);

    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void request();
    void refresh();
    void paintLayers(QPainter &painter, const QRectF &frame) const;
    void noteFailureMessage();

    std::optional<AnalysisPhoto> m_photo;
    std::optional<QString> m_renderPath;
    bool m_hasPhotoBeenSet = false;
    bool m_isLoupeEnabled = false;
    // Whether the thumbnail layer's image came after the base layer's last one.
    bool m_standInIsNewest = false;
    PhotoPreviewLoadState m_loadState;

    // Whether the thumbnail layer holds the current photo's thumbnail.
    bool showsThumbnail() const;
    // Whether a layer shows an image of the photo's own render file.
    bool showsOwnImage() const;

    // The helper's thumbnail, else a first picture of a JPEG's own file (firstPaint).
    std::optional<QString> m_thumbnailPath;
    QSize m_thumbnailSize;
    AsyncPhotoImageLoader *m_thumbnail;
    AsyncPhotoImageLoader *m_base;
    AsyncPhotoImageLoader *m_sharp = nullptr;
    // The base layer, then the sharp one if there is one: the order they are drawn in.
    QList<AsyncPhotoImageLoader *> m_layers;
    ExposureWarningOverlay *m_warning;
    PhotoLoupeViewport *m_loupe;
    PhotoPreviewPlaceholder *m_placeholder;
    PhotoPreviewFailurePlaceholder *m_failure;
    // Holds the placeholders over the whole loupe.
    QWidget *m_placeholderLayer;
    QWidget *m_badge = nullptr;
    QRect m_failureMessage;
};

// A symbol over a title and a caption, centred in the widget, which draws them
// itself. The placeholders come and go with every photo that is not ready yet:
// a column of child widgets would be laid out and shown anew each time.
class PhotoPreviewMessage : public QWidget
{
    Q_OBJECT
public:
    QString title() const { return m_title; }
    QString caption() const { return m_caption; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The part of the widget its symbol, title and caption take up.
    QRect occupiedRect() const;

protected:
    struct Look
    {
        QString symbol;
        double symbolSize = 0;
        QColor symbolColour;
        QFont titleFont;
        QFont captionFont;
        QColor captionColour;
        // The caption breaks into lines; otherwise it is one line.
        bool captionWraps = false;
        // Room left free on every side.
        int margin = 0;
    };

    PhotoPreviewMessage(const QString &objectName, QWidget *parent);
    void setLook(Look look);
    void setTexts(const QString &title, const QString &caption);
    // The title as drawn at the current width.
    virtual QString shownTitle() const { return m_title; }
    const QFont &titleFont() const { return m_look.titleFont; }
    void paintEvent(QPaintEvent *event) override;

private:
    struct Column
    {
        QRect symbol;
        QRect title;
        QRect caption;
    };
    // Where the column's parts lie, as a vertical box layout with a stretch above
    // and below places them: 14 apart, each label as wide as the widget.
    Column column() const;
    int titleHeight() const;
    int captionHeight(int width) const;

    Look m_look;
    QString m_title;
    QString m_caption;
    ElidedTextCache m_lines{8};
    mutable QHash<QString, int> m_titleHeights;
    mutable QHash<int, int> m_captionHeights;
};

// Shown while the base image loads: the viewfinder symbol, the file name and
// "Loading preview".
class PhotoPreviewPlaceholder : public PhotoPreviewMessage
{
    Q_OBJECT
public:
    explicit PhotoPreviewPlaceholder(QWidget *parent = nullptr);
    void setPhoto(const std::optional<AnalysisPhoto> &photo);
};

// Shown when the base image cannot be loaded or the photo has nothing to draw.
class PhotoPreviewFailurePlaceholder : public PhotoPreviewMessage
{
    Q_OBJECT
public:
    explicit PhotoPreviewFailurePlaceholder(QWidget *parent = nullptr);
    // `fileExists`: the photo's render file was there when it failed to draw.
    void setPhoto(const std::optional<AnalysisPhoto> &photo, bool fileExists = false);

protected:
    // One line at most 420 wide, cut in the middle so the extension stays.
    QString shownTitle() const override;

private:
    mutable QString m_shown;
    mutable QString m_shownFor;
    mutable int m_shownWidth = -1;
};
