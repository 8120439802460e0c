#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

// One bundled symbol drawn at a fixed size, in one colour or as a palette of
// two (inner mark over base). Takes no input.
class SymbolView : public QWidget
{
    Q_OBJECT
public:
    SymbolView(const QString &name, double pixelSize, const QColor &colour,
               QWidget *parent = nullptr);

    void setSymbol(const QString &name, const QColor &colour);
    void setPaletteColours(const QColor &inner, const QColor &base);
    QString symbol() const { return m_name; }
    QColor colour() const { return m_colour; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    double m_pixelSize;
    QColor m_colour;
    std::optional<QColor> m_inner;
};
