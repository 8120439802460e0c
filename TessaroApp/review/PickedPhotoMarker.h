#pragma once

#include <QWidget>

// The picked photo's badge over its image: a white check on the pick accent's
// disc, on a round material with a soft shadow. It takes no clicks.
class PickedPhotoMarker : public QWidget
{
    Q_OBJECT
public:
    explicit PickedPhotoMarker(QWidget *parent = nullptr);

    // Fades the badge in or out over `milliseconds` (0: at once).
    void setShown(bool shown, int milliseconds);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    class FadingShadowEffect *m_fade;
};
