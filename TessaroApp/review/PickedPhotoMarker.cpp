#include "review/PickedPhotoMarker.h"

#include "common/TessaroLocalization.h"
#include "common/TessaroTheme.h"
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
    setFixedSize(symbol + 14, symbol + 14);
    ReviewViewStyle::addShadow(this, 0.35, 12, 5);
}

void PickedPhotoMarker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    ReviewViewStyle::paintMaterial(painter, QRectF(rect()), width() / 2.0,
                                   ReviewViewStyle::Material::regular, true, 0);
}
