#pragma once

#include "analysis/AnalysisModels.h"
#include "review/ElidedTextCache.h"

#include <QWidget>

#include <functional>
#include <optional>

class StatusBarText;
class QToolButton;
class StatusPill;

// The one-line bar above the photo: group title, the photo's position in the
// group, its file name, the "Recommended" and "Preview only" pills, and the
// loupe and immersive-review buttons. The file name gets its width first; the
// group title is cut at its end when room runs out. The bar stays from photo to
// photo: new values change its texts, pills and loupe button in place.
class PreviewStatusBar : public QWidget
{
    Q_OBJECT
public:
    PreviewStatusBar(const std::optional<AnalysisGroup> &group,
                     const std::optional<AnalysisPhoto> &photo, bool isLoupeEnabled,
                     std::function<void()> onToggleLoupe,
                     std::function<void()> onToggleImmersiveMode, QWidget *parent = nullptr);

    void setValues(const std::optional<AnalysisGroup> &group,
                   const std::optional<AnalysisPhoto> &photo, bool isLoupeEnabled);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layOut();
    void setPills(bool recommended, bool previewOnly);
    void setLoupeEnabled(bool enabled);

    StatusBarText *m_title;
    StatusBarText *m_position;
    QWidget *m_divider;
    StatusBarText *m_photoName;
    QList<StatusPill *> m_pills;
    QToolButton *m_loupe;
    QToolButton *m_immersive;
    // The colour of the secondary texts and symbols, taken when the bar is made.
    QColor m_secondary;
    // What the pills and the loupe button show now; unset until the first values.
    std::optional<std::pair<bool, bool>> m_shownPills;
    std::optional<bool> m_isLoupeEnabled;
};

// A small rounded tag: symbol and text in one tint.
class StatusPill : public QWidget
{
    Q_OBJECT
public:
    StatusPill(const QString &title, const QString &systemImage, const QColor &tint,
               QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QString title() const { return m_title; }
    QString systemImage() const { return m_systemImage; }
    QColor tint() const { return m_tint; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    QString m_systemImage;
    QColor m_tint;
};

// One line of text, cut with an ellipsis where its width ends.
class StatusBarText : public QWidget
{
    Q_OBJECT
public:
    StatusBarText(const QString &text, Qt::TextElideMode mode, const QFont &font,
                  const QColor &colour, QWidget *parent = nullptr);
    QString text() const { return m_text; }
    void setText(const QString &text);
    QString shownText() const;
    // Every digit as wide as the widest, so a position keeps its width while stepping.
    void setMonospacedDigits(bool monospaced);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString m_text;
    Qt::TextElideMode m_mode;
    QColor m_colour;
    bool m_monospacedDigits = false;
    // Measured once per text and font: the bar lays itself out on every new photo.
    mutable std::optional<QSize> m_size;
    // The text as last cut to the width it had.
    mutable QString m_shown;
    mutable int m_shownWidth = -1;
    ElidedTextCache m_lines{8};
};
