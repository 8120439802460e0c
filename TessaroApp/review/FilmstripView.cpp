#include "review/FilmstripView.h"

#include "common/TessaroAppearance.h"
#include "common/TessaroTheme.h"
#include "platform/SystemSymbols.h"
#include "review/ElidedTextCache.h"
#include "review/FilmstripLayout.h"
#include "review/FilmstripModel.h"
#include "review/ReviewViewStyle.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

using namespace FilmstripLayout;
using ReviewViewStyle::withOpacity;

namespace {

// The platform's standard yellow, for the stars.
const QColor starYellow(255, 204, 0);
// Black at 60 %: the stars keep a contrast of more than 3:1 over any photo,
// white included.
const QColor starBacking(0, 0, 0, 153);

QFont captionFont(const QFont &base)
{
    return ReviewViewStyle::font(base, ReviewViewStyle::TextStyle::caption2);
}

// A marker: the symbol at 12 points, semibold, on a translucent circle.
void paintMarker(QPainter &painter, const QString &symbol, const QColor &tint, QPointF topLeft,
                 const QFont &base, bool dark)
{
    const double symbolSize = ReviewViewStyle::symbolSize(base, 12);
    const QRectF circle(topLeft, QSizeF(symbolSize + 6, symbolSize + 6));
    ReviewViewStyle::paintMaterial(painter, circle, circle.width() / 2,
                                   ReviewViewStyle::Material::regular, dark, 0);
    SystemSymbols::paint(painter, symbol, circle.adjusted(3, 3, -3, -3), tint);
}

// One cell as assistive technology sees it: the photo's label, whether it is
// selected, and the action that selects it, as a click on the cell does.
class FilmstripCellAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    FilmstripCellAccessible(FilmstripView *view, int row) : m_view(view), m_row(row) {}

    bool isValid() const override { return m_view && m_row < m_view->filmstripModel()->rowCount(); }
    QObject *object() const override { return nullptr; }
    QAccessibleInterface *parent() const override
    {
        return QAccessible::queryAccessibleInterface(m_view);
    }
    QAccessibleInterface *child(int) const override { return nullptr; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QString text(QAccessible::Text kind) const override
    {
        if (kind != QAccessible::Name || !isValid())
            return {};
        return index().data(Qt::AccessibleTextRole).toString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect cell = m_view->visualRect(index());
        return {m_view->viewport()->mapToGlobal(cell.topLeft()), cell.size()};
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid())
            return state;
        state.selectable = true;
        state.selected = index().data(FilmstripModel::SelectedRole).toBool();
        state.invisible = !m_view->viewport()->rect().intersects(m_view->visualRect(index()));
        return state;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        return nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &name) override
    {
        if (name == pressAction() && isValid())
            m_view->filmstripModel()->activate(m_row);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

    int row() const { return m_row; }
    const FilmstripView *view() const { return m_view; }

private:
    QModelIndex index() const { return m_view->filmstripModel()->index(m_row); }

    QPointer<FilmstripView> m_view;
    int m_row;
};

// The strip as a list of its cells, in place of the generic table of an item
// view, whose cells offer only a selection toggle that a strip without a
// selection of its own ignores.
class FilmstripAccessible : public QAccessibleWidget
{
public:
    explicit FilmstripAccessible(FilmstripView *view) : QAccessibleWidget(view, QAccessible::List)
    {}
    ~FilmstripAccessible() override
    {
        for (const QAccessible::Id id : std::as_const(m_cells))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return strip()->filmstripModel()->rowCount(); }
    QAccessibleInterface *child(int row) const override
    {
        if (row < 0 || row >= childCount())
            return nullptr;
        if (const auto found = m_cells.constFind(row); found != m_cells.cend())
            return QAccessible::accessibleInterface(*found);
        QAccessibleInterface *cell = new FilmstripCellAccessible(strip(), row);
        m_cells.insert(row, QAccessible::registerAccessibleInterface(cell));
        return cell;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        const auto *cell = dynamic_cast<const FilmstripCellAccessible *>(child);
        return cell && cell->view() == strip() ? cell->row() : -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QModelIndex index =
            strip()->indexAt(strip()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(index.row()) : nullptr;
    }

private:
    FilmstripView *strip() const { return static_cast<FilmstripView *>(widget()); }

    mutable QHash<int, QAccessible::Id> m_cells;
};

QAccessibleInterface *filmstripAccessible(const QString &, QObject *object)
{
    if (auto *view = qobject_cast<FilmstripView *>(object))
        return new FilmstripAccessible(view);
    return nullptr;
}

} // namespace

// Draws one cell: the tile, the thumbnail or its placeholder, the markers, the
// outline and the file name, vertically centred in the slot.
class FilmstripItemDelegate final : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    int slotHeight = stripHeight - 2 * verticalPadding;

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return {slotWidth, slotHeight};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const QPalette &palette = option.palette;
        const bool dark = ReviewViewStyle::isDark(palette);
        const QColor secondary = ReviewViewStyle::secondaryText(palette);
        const QFont caption = captionFont(option.font);
        const int captionHeight = QFontMetrics(caption).height();
        const int cellHeight = thumbnailSize.height() + captionSpacing + captionHeight;
        const QRectF thumb(option.rect.left() + spacing / 2,
                           option.rect.top() + (option.rect.height() - cellHeight) / 2,
                           thumbnailSize.width(), thumbnailSize.height());

        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        paintTileShape(*painter, thumb, 0, withOpacity(secondary, 0.12));

        const QImage image = index.data(Qt::DecorationRole).value<QImage>();
        if (!image.isNull()) {
            // Scaled to fill the tile and clipped to its rounded shape.
            const QSizeF scaled =
                QSizeF(image.size()).scaled(thumb.size(), Qt::KeepAspectRatioByExpanding);
            QPainterPath shape;
            shape.addRoundedRect(thumb, cornerRadius, cornerRadius);
            painter->save();
            painter->setClipPath(shape);
            painter->drawImage(QRectF(thumb.center().x() - scaled.width() / 2,
                                      thumb.center().y() - scaled.height() / 2, scaled.width(),
                                      scaled.height()),
                               image);
            painter->restore();
        } else {
            const double size = ReviewViewStyle::symbolSize(option.font, 18);
            SystemSymbols::paint(
                *painter, QStringLiteral("photo"),
                QRectF(thumb.center().x() - size / 2, thumb.center().y() - size / 2, size, size),
                secondary);
        }

        const double markerSize = ReviewViewStyle::symbolSize(option.font, 12) + 6;
        if (index.data(FilmstripModel::RecommendedRole).toBool()) {
            paintMarker(*painter, QStringLiteral("sparkles"), TessaroTheme::selectionAccent(),
                        thumb.topLeft() + QPointF(markerPadding, markerPadding), option.font, dark);
        }
        if (index.data(FilmstripModel::PickedRole).toBool()) {
            paintMarker(
                *painter, QStringLiteral("checkmark.circle.fill"), TessaroTheme::pickAccent(),
                QPointF(thumb.right() - markerPadding - markerSize, thumb.top() + markerPadding),
                option.font, dark);
        }
        // Ratings are kept at 1 to 5; anything above draws five stars.
        const qint64 rating =
            std::min<qint64>(index.data(FilmstripModel::RatingRole).toLongLong(), 5);
        if (rating > 0) {
            QFont starFont = option.font;
            starFont.setPointSizeF(
                ReviewViewStyle::font(option.font, ReviewViewStyle::TextStyle::body).pointSizeF() *
                9.0 / 13);
            const QString starText(int(rating), QChar(0x2605));
            const QRectF stars(thumb.left(), thumb.top(), thumb.width(), thumb.height() - 4);
            // A dark capsule behind them: yellow alone all but vanishes on a
            // warm or bright photo.
            const QFontMetricsF metrics(starFont);
            const QSizeF backing(metrics.horizontalAdvance(starText) + 8, metrics.height());
            painter->setPen(Qt::NoPen);
            painter->setBrush(starBacking);
            painter->drawRoundedRect(QRectF(QPointF(stars.center().x() - backing.width() / 2,
                                                    stars.bottom() - backing.height()),
                                            backing),
                                     backing.height() / 2, backing.height() / 2);
            painter->setFont(starFont);
            painter->setPen(starYellow);
            m_texts.draw(*painter, stars, Qt::AlignHCenter | Qt::AlignBottom, starText);
        }

        const bool selected = index.data(FilmstripModel::SelectedRole).toBool();
        const double stroke = selected ? 2 : 1;
        paintTileShape(*painter, thumb, stroke,
                       selected ? TessaroTheme::selectionAccent() : withOpacity(secondary, 0.22));

        painter->setFont(caption);
        painter->setPen(palette.color(QPalette::WindowText));
        const QRectF name(thumb.left(), thumb.bottom() + captionSpacing, thumb.width(),
                          captionHeight);
        // Cut in the middle: frames of one burst share the start of their names and differ at
        // the end ("Brautpaar - Kuss (12).jpg"), which a cut at the end would hide.
        m_texts.draw(*painter, name, Qt::AlignHCenter | Qt::AlignVCenter,
                     index.data(Qt::DisplayRole).toString(), int(name.width()), Qt::ElideMiddle);
        painter->restore();
    }

private:
    // The tile's rounded shape: filled when `stroke` is 0, else its outline.
    static void drawTileShape(QPainter &painter, const QRectF &tile, double stroke,
                              const QColor &colour)
    {
        if (stroke <= 0) {
            QPainterPath shape;
            shape.addRoundedRect(tile, cornerRadius, cornerRadius);
            painter.fillPath(shape, colour);
            return;
        }
        painter.setPen(QPen(colour, stroke));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(tile.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2),
                                cornerRadius, cornerRadius);
    }

    // The tile's fill and outline. Filling and stroking an antialiased rounded
    // rectangle is most of a cell's paint, and each takes one of a few looks, so
    // each look is drawn once into an image that is then only copied, on whole
    // device pixels as it was drawn.
    void paintTileShape(QPainter &painter, const QRectF &tile, double stroke,
                        const QColor &colour) const
    {
        const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        const QTransform &transform = painter.worldTransform();
        const QPointF origin = transform.map(tile.topLeft()) * ratio;
        const bool onWholePixels =
            transform.type() <= QTransform::TxTranslate &&
            origin == QPointF(std::round(origin.x()), std::round(origin.y()));
        if (!onWholePixels) {
            drawTileShape(painter, tile, stroke, colour);
            return;
        }
        const OutlineLook look{tile.size(), stroke, colour.rgba64(), ratio};
        auto found = std::find_if(m_outlines.begin(), m_outlines.end(),
                                  [&](const Outline &outline) { return outline.look == look; });
        if (found == m_outlines.end()) {
            // A handful of looks live at once (fill, selected or not, per appearance).
            if (m_outlines.size() >= 12)
                m_outlines.clear();
            QImage image((tile.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::transparent);
            QPainter imagePainter(&image);
            imagePainter.setRenderHint(QPainter::Antialiasing);
            drawTileShape(imagePainter, QRectF(QPointF(0, 0), tile.size()), stroke, colour);
            imagePainter.end();
            m_outlines.append({look, image});
            found = m_outlines.end() - 1;
        }
        painter.drawImage(tile.topLeft(), found->image);
    }

    struct OutlineLook
    {
        QSizeF tile;
        double stroke = 0;
        QRgba64 colour;
        qreal ratio = 1;

        bool operator==(const OutlineLook &other) const
        {
            return tile == other.tile && stroke == other.stroke && colour == other.colour &&
                   ratio == other.ratio;
        }
    };
    struct Outline
    {
        OutlineLook look;
        QImage image;
    };

    // The names and stars of the cells: a move of the selection redraws two
    // cells, and shaping their text again would be most of that.
    mutable ElidedTextCache m_texts;
    mutable QList<Outline> m_outlines;
};

FilmstripView::FilmstripView(FilmstripModel *model, QWidget *parent)
    : QListView(parent), m_model(model), m_delegate(new FilmstripItemDelegate(this)),
      m_centring(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("brinvale.filmstrip"));
    static const bool accessible = [] {
        QAccessible::installFactory(filmstripAccessible);
        return true;
    }();
    Q_UNUSED(accessible);
    setFlow(QListView::LeftToRight);
    setWrapping(false);
    setUniformItemSizes(true);
    setSpacing(0);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The single review keys belong to the window, not to the strip.
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(false);
    setItemDelegate(m_delegate);
    setModel(model);
    // The edge padding beyond the slots' own half gaps.
    setViewportMargins(edgeMargin, 0, edgeMargin, 0);
    // The strip and its padding lie on the chrome colour, kept in the base role
    // so that the window role still tells the appearance.
    setBackgroundRole(QPalette::Base);
    setAutoFillBackground(true);

    m_centring->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_centring, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { horizontalScrollBar()->setValue(value.toInt()); });
    connect(this, &QListView::clicked, this,
            [this](const QModelIndex &index) { m_model->activate(index.row()); });
    connect(model, &FilmstripModel::centreRequested, this, &FilmstripView::centre);
    refreshColours();
}

bool FilmstripView::isCentringAnimated() const
{
    return m_centring->state() == QAbstractAnimation::Running;
}

void FilmstripView::centre(int row, bool animated)
{
    // The row's extent must be known before it can be centred.
    executeDelayedItemsLayout();
    m_centringTarget = centredOffset(row, m_model->rowCount(), viewport()->width());
    QScrollBar *bar = horizontalScrollBar();
    m_centring->stop();
    if (!animated || m_centringDuration <= 0 || !isVisible() || bar->value() == m_centringTarget) {
        bar->setValue(m_centringTarget);
        return;
    }
    m_centring->setDuration(m_centringDuration);
    m_centring->setStartValue(bar->value());
    m_centring->setEndValue(m_centringTarget);
    m_centring->start();
}

void FilmstripView::showEvent(QShowEvent *event)
{
    QListView::showEvent(event);
    m_model->appeared();
}

void FilmstripView::resizeEvent(QResizeEvent *event)
{
    QListView::resizeEvent(event);
    // Slots are as high as the viewport, so each cell sits vertically centred.
    const int height = std::max(1, viewport()->height());
    if (height != m_delegate->slotHeight) {
        m_delegate->slotHeight = height;
        Q_EMIT m_delegate->sizeHintChanged(m_model->index(0));
    }
}

void FilmstripView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                                const QList<int> &roles)
{
    // Every cell is a slot of the same size whatever it shows, so a row's new
    // data never moves a cell: only the changed cells are redrawn. The list
    // view's own handling would lay every cell out again and repaint the whole
    // strip on each move of the selection.
    QAbstractItemView::dataChanged(topLeft, bottomRight, roles);
}

void FilmstripView::changeEvent(QEvent *event)
{
    QListView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        refreshColours();
}

void FilmstripView::refreshColours()
{
    const QColor background = TessaroTheme::chromeBackground(
        ReviewViewStyle::isDark(palette()) ? ColorScheme::dark : ColorScheme::light);
    if (palette().color(QPalette::Base) == background)
        return;
    QPalette colours = palette();
    colours.setColor(QPalette::Base, background);
    setPalette(colours);
}
