/*
 * Builds the picked badge as a fixed square that holds one check symbol inside 7-point margins.
 * The badge starts hidden and stays so until the owner calls setShown, which passes the fade to
 * the FadingShadowEffect made in the constructor. paintEvent draws only the round material behind
 * the symbol.
 */
#include "review/PickedPhotoMarker.h"

#include "common/TessaroLocalization.h"
#include "common/TessaroTheme.h"
#include "imaging/FadingShadowEffect.h"
#include "review/ReviewViewStyle.h"
#include "review/SymbolView.h"

#include <QPainter>
#include <QVBoxLayout>

PickedPhotoMarker::PickedPhotoMarker(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("brinvale.picked-photo-marker"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(TessaroLocalization::string(QStringLiteral("Picked photo")));
    const int symbol = int(ReviewViewStyle::symbolSize(font(), 28));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(7, 7, 7, 7);
    auto *check =
        new SymbolView(QStringLiteral("checkmark.circle.fill"), symbol, TessaroTheme::pickAccent());
    check->setPaletteColours(Qt::white, TessaroTheme::pickAccent());
    layout->addWidget(check);
    // The side is the symbol plus both 7-point margins, so a 28-point symbol gives a 42-point
    // square.
    setFixedSize(symbol + 14, symbol + 14);
    // Shown only once its photo's own image is on screen.
    hide();
    m_fade = new FadingShadowEffect(this, 0.35, 12, 5);
}

void PickedPhotoMarker::setShown(bool shown, int milliseconds)
{
    m_fade->setShown(shown, milliseconds);
}

void PickedPhotoMarker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // A radius of half the width turns the square into a disc.
    ReviewViewStyle::paintMaterial(painter, QRectF(rect()), width() / 2.0,
                                   ReviewViewStyle::Material::regular, true, 0);
}
