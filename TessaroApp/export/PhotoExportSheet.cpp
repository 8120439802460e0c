/*
 * Builds the export dialog as a column of sections: a header, a tinted configuration section, a
 * selection header, a stack holding either an empty state or the photo grid, and a footer. The
 * owner pushes inputs through setInputs. refresh then works out every label, enabled state and
 * visibility from those inputs and the current mode, through PhotoExportSheetControls::of. User
 * actions are only forwarded to the Actions callbacks, and each callback is checked for being set.
 * Symbols are drawn again on each refresh and palette change, and the grid's column width is
 * recomputed on every resize. Two error messages in the inputs are shown as alerts, which clear
 * their error when closed.
 */
#include "export/PhotoExportSheet.h"

#include "common/TessaroLocalization.h"
#include "common/TessaroTheme.h"
#include "export/PhotoExportGridModel.h"
#include "platform/SystemSymbols.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using namespace PhotoExportSheetLayout;

constexpr int closeSymbolSize = 14;

// Looks the English source text up through the localization table; the argument is read as UTF-8.
QString text(const char *english)
{
    return TessaroLocalization::string(QString::fromUtf8(english));
}

// Passes a localization key stem and a count; choosing the plural form is left to
// TessaroLocalization.
QString plural(const char *stem, qint64 count)
{
    return TessaroLocalization::plural(QString::fromUtf8(stem), count);
}

ColorScheme schemeOf(const QWidget *widget)
{
    // A window colour with lightness below 128 counts as dark: lightness 127 picks the dark scheme
    // and 128 the light one.
    return widget->palette().color(QPalette::Window).lightness() < 128 ? ColorScheme::dark
                                                                       : ColorScheme::light;
}

QColor secondary(const QPalette &palette, double opacity)
{
    // The text colour at reduced alpha, so tints follow the palette. Opacity 0.13 gives a faint
    // dark line on light themes and a faint light line on dark ones.
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(opacity);
    return colour;
}

QFont sized(QFont font, double factor, QFont::Weight weight = QFont::Normal)
{
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

QLabel *label(const QString &string, double factor = 1.0, QFont::Weight weight = QFont::Normal,
              bool secondaryText = false)
{
    auto *result = new QLabel(string);
    // Plain text, so file names containing markup characters show as typed.
    result->setTextFormat(Qt::PlainText);
    result->setFont(sized(result->font(), factor, weight));
    // Secondary text takes the palette's placeholder colour.
    if (secondaryText)
        result->setForegroundRole(QPalette::PlaceholderText);
    return result;
}

// Lays `section` out as a row or a column padded alike on the left and right
// and alike on the top and bottom, as every part of the sheet is.
template <typename Box> Box *padded(QWidget *section, int horizontal, int vertical, int spacing)
{
    auto *box = new Box(section);
    box->setContentsMargins(horizontal, vertical, horizontal, vertical);
    box->setSpacing(spacing);
    return box;
}

// A label that tests and the accessibility tree find by its name.
QLabel *named(QLabel *label, const char *objectName)
{
    label->setObjectName(QString::fromLatin1(objectName));
    return label;
}

// A title over its detail line, leading-aligned.
QVBoxLayout *titled(QLabel *title, QLabel *detail, int spacing)
{
    auto *texts = new QVBoxLayout;
    texts->setSpacing(spacing);
    texts->addWidget(title);
    texts->addWidget(detail);
    return texts;
}

// The pick mark: a disc in `colour` with its check cut in black, or only the
// outlined circle.
QPixmap checkSymbol(const QColor &colour, bool filled, int size, qreal ratio)
{
    if (!filled)
        return SystemSymbols::pixmap(QStringLiteral("checkmark.circle"), size, colour, ratio);
    // Rendered at size times the ratio, then tagged with that ratio, so it covers `size` logical
    // pixels but stays sharp. At size 14 and ratio 2 the image is 28 by 28.
    QPixmap pixmap = QPixmap::fromImage(SystemSymbols::paletteImage(
        QStringLiteral("checkmark.circle.fill"), QSize(size, size) * ratio, Qt::black, colour));
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

// A symbol for a checkable button: in `off` while unchecked, in `on` while checked
// (the checked segment is filled with the accent).
QIcon toggleIcon(const QString &name, const QColor &off, const QColor &on, int size, qreal ratio)
{
    QIcon icon = SystemSymbols::icon(name, off, size, ratio);
    const QIcon checked = SystemSymbols::icon(name, on, size, ratio);
    // The checked state gets the `on` pixmaps for both the normal and the disabled mode, so a
    // disabled checked segment still shows the checked colour.
    for (QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled})
        icon.addPixmap(checked.pixmap(QSize(size, size), ratio, mode), mode, QIcon::On);
    return icon;
}

// The symbol of the method that sends the photos.
QString methodSymbol(PhotoExportMode mode)
{
    return mode == PhotoExportMode::copy ? QStringLiteral("folder") : QStringLiteral("smartphone");
}

// Draws one photo tile: thumbnail with its badges, then the file name.
class PhotoTileDelegate final : public QStyledItemDelegate
{
public:
    static constexpr int padding = 6;
    static constexpr int thumbnailHeight = 104;
    static constexpr int spacing = 7;

    explicit PhotoTileDelegate(QObject *parent) : QStyledItemDelegate(parent) {}

    // Set by layoutGrid from the sheet's width; starts at the layout's minimum column width.
    double tileWidth = minimumColumnWidth;

    static int tileHeight(const QFontMetrics &metrics)
    {
        // For a font 15 pixels high: 6 + 104 + 7 + 15 + 6 = 138.
        return padding + thumbnailHeight + spacing + metrics.height() + padding;
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // A font set in pixels reports a non-positive point size, so its scaled copy would not be
        // usable. In that case the option's own metrics are used.
        return {int(tileWidth), tileHeight(sized(option.font, 0.85).pointSizeF() > 0
                                               ? QFontMetrics(sized(option.font, 0.85))
                                               : option.fontMetrics)};
    }

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const QWidget *view = option.widget;
        const QPalette &palette = option.palette;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // Inset by half a pixel so the 1-pixel outline falls on whole pixels instead of straddling
        // two.
        const QRectF tile = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(tile, 7, 7);
        painter->fillPath(shape, TessaroTheme::raisedBackground(schemeOf(view)));
        painter->setPen(QPen(secondary(palette, 0.13), 1));
        painter->drawPath(shape);

        const QRectF thumb(tile.left() + padding, tile.top() + padding, tile.width() - 2 * padding,
                           thumbnailHeight);
        QPainterPath thumbShape;
        thumbShape.addRoundedRect(thumb, 5, 5);
        // A nested save, so the clip to the rounded thumbnail is dropped again before the name is
        // drawn below it.
        painter->save();
        painter->setClipPath(thumbShape);
        painter->fillRect(thumb, secondary(palette, 0.1));
        // Asking for the decoration is what makes the model create this row's loader.
        const QImage image = index.data(Qt::DecorationRole).value<QImage>();
        if (!image.isNull()) {
            // Scaled to fill the rectangle and clipped to it.
            const QSizeF scaledSize =
                QSizeF(image.size()).scaled(thumb.size(), Qt::KeepAspectRatioByExpanding);
            const QRectF target(thumb.center().x() - scaledSize.width() / 2,
                                thumb.center().y() - scaledSize.height() / 2, scaledSize.width(),
                                scaledSize.height());
            painter->setRenderHint(QPainter::SmoothPixmapTransform);
            painter->drawImage(target, image);
        } else {
            // Until an image arrives, a 28-pixel placeholder symbol sits in the middle of the
            // slot.
            SystemSymbols::paint(*painter, QStringLiteral("photo"),
                                 QRectF(thumb.center().x() - 14, thumb.center().y() - 14, 28, 28),
                                 secondary(palette, 0.5));
        }
        // Drawn while the clip is still set, so a badge never spills past the thumbnail's rounded
        // corners.
        drawBadges(painter, option, index, thumb);
        painter->restore();

        QFont font = sized(option.font, 0.85);
        painter->setFont(font);
        painter->setPen(palette.color(QPalette::WindowText));
        const QRectF nameRect(thumb.left(), thumb.bottom() + spacing, thumb.width(),
                              QFontMetrics(font).height());
        // Elided in the middle so both the start and the extension of a long name stay visible.
        painter->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                          QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(),
                                                        Qt::ElideMiddle, int(nameRect.width())));
        painter->restore();
    }

private:
    static void drawBadges(QPainter *painter, const QStyleOptionViewItem &option,
                           const QModelIndex &index, const QRectF &thumb)
    {
        const qint64 rating = index.data(PhotoExportGridModel::RatingRole).toLongLong();
        const bool picked = index.data(PhotoExportGridModel::PickedRole).toBool();
        // No badge at all when the photo has neither a rating of at least 1 nor a pick.
        if (rating < 1 && !picked)
            return;
        QFont font = sized(option.font, 0.85, QFont::DemiBold);
        const QFontMetrics metrics(font);
        const int symbol = metrics.height();
        const QString digits = rating >= 1 ? QString::number(rating) : QString();
        int width = 0;
        if (!digits.isEmpty())
            width += metrics.horizontalAdvance(digits) + 2 + symbol;
        if (picked)
            width += (width > 0 ? 5 : 0) + symbol;
        // The badge has 6 pixels of padding on each side, hence +12, and sits 6 pixels in from the
        // thumbnail's top-right corner.
        const QRectF badge(thumb.right() - 6 - width - 12, thumb.top() + 6, width + 12,
                           symbol + 12);
        QPainterPath background;
        background.addRoundedRect(badge, 4, 4);
        painter->fillPath(background, QColor(0, 0, 0, 110));
        qreal x = badge.left() + 6;
        const qreal y = badge.top() + 6;
        painter->setFont(font);
        if (!digits.isEmpty()) {
            painter->setPen(Qt::white);
            painter->drawText(QRectF(x, y, metrics.horizontalAdvance(digits), symbol),
                              Qt::AlignVCenter, digits);
            x += metrics.horizontalAdvance(digits) + 2;
            SystemSymbols::paint(*painter, QStringLiteral("star.fill"),
                                 QRectF(x, y, symbol, symbol), QColor(255, 204, 0));
            x += symbol + 5;
        }
        if (picked)
            painter->drawPixmap(QPointF(x, y), checkSymbol(TessaroTheme::pickAccent(), true, symbol,
                                                           painter->device()->devicePixelRatioF()));
    }
};

// The grid's padding lies outside its scrolled viewport. A letter typed at it
// does not jump to a photo whose name starts with that letter: the grid shows
// what is exported and has nothing to choose, and in the window single letters
// are review commands.
class PhotoGridView final : public QListView
{
public:
    // Viewport margins lie outside the scrolled area, so the padding does not scroll with the
    // tiles.
    void setPadding(int padding) { setViewportMargins(padding, padding, padding, padding); }
    void keyboardSearch(const QString &) override {}
};

} // namespace

PhotoExportSheet::PhotoExportSheet(Actions actions, ImageCache *cache, QWidget *parent)
    : QDialog(parent), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("brinvale.export-sheet"));
    setWindowTitle(text("Export Photos"));
    // Window modal: blocks only the parent window, not the rest of the application.
    setWindowModality(Qt::WindowModal);
    setFixedSize(sheetWidth, sheetHeight);
    m_model = new PhotoExportGridModel(cache, this);

    // Zero margins and spacing, so sections and dividers touch; each section pads itself.
    auto *column = padded<QVBoxLayout>(this, 0, 0, 0);
    const auto divider = [] {
        auto *line = new QFrame;
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Plain);
        line->setForegroundRole(QPalette::Mid);
        return line;
    };
    column->addWidget(buildHeader());
    column->addWidget(divider());
    column->addWidget(buildConfiguration());
    column->addWidget(divider());
    column->addWidget(buildSelectionHeader());
    column->addWidget(divider());

    // Page 0 is the empty state and page 1 the grid; refresh selects between them by these
    // indices.
    m_content = new QStackedWidget;
    auto *empty = new QWidget;
    empty->setObjectName(QStringLiteral("brinvale.export-empty-state"));
    auto *emptyColumn = padded<QVBoxLayout>(empty, 32, 32, 12);
    emptyColumn->addStretch();
    m_emptySymbol = new QLabel;
    m_emptySymbol->setObjectName(QStringLiteral("brinvale.export-empty-symbol"));
    m_emptySymbol->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(m_emptySymbol);
    m_emptyTitle = named(label(QString(), 1.25, QFont::DemiBold), "brinvale.export-empty-title");
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    emptyColumn->addWidget(m_emptyTitle);
    m_emptyMessage =
        named(label(QString(), 1.0, QFont::Normal, true), "brinvale.export-empty-message");
    m_emptyMessage->setAlignment(Qt::AlignCenter);
    m_emptyMessage->setWordWrap(true);
    m_emptyMessage->setMaximumWidth(430);
    // Centred by stretches, not by an alignment: a widget placed with an
    // alignment gets the height of its size hint, one line, not the height its
    // wrapped text needs at the width it is given.
    auto *messageRow = new QHBoxLayout;
    messageRow->addStretch(1);
    // A stretch factor of 1000 against 1 on each side lets the message take almost all the width,
    // up to its 430 maximum, while the two stretches keep it centred.
    messageRow->addWidget(m_emptyMessage, 1000);
    messageRow->addStretch(1);
    emptyColumn->addLayout(messageRow);
    emptyColumn->addStretch();
    m_content->addWidget(empty);

    m_grid = new PhotoGridView;
    m_grid->setObjectName(QStringLiteral("brinvale.export-photo-grid"));
    m_grid->setViewMode(QListView::IconMode);
    m_grid->setFlow(QListView::LeftToRight);
    m_grid->setWrapping(true);
    m_grid->setResizeMode(QListView::Adjust);
    m_grid->setMovement(QListView::Static);
    // Every tile has the same size, so the view does not measure each item.
    m_grid->setUniformItemSizes(true);
    // No selection and no focus: the grid only displays photos and treats no click or key as a
    // choice.
    m_grid->setSelectionMode(QAbstractItemView::NoSelection);
    m_grid->setFocusPolicy(Qt::NoFocus);
    m_grid->setFrameShape(QFrame::NoFrame);
    m_grid->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The scroll bar is always shown, so layoutGrid always subtracts its width and the column
    // count does not jump when scrolling becomes possible.
    m_grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Parented to the grid; layoutGrid later reaches it through itemDelegate() with a static_cast
    // that relies on this exact type.
    m_grid->setItemDelegate(new PhotoTileDelegate(m_grid));
    m_grid->setModel(m_model);
    m_content->addWidget(m_grid);
    column->addWidget(m_content, 1);
    column->addWidget(divider());
    column->addWidget(buildFooter());
    // Runs only now because layoutGrid and refreshSymbols need every widget built; later resizes
    // lay the grid out again.
    layoutGrid();
    // The first symbols are drawn before any inputs arrive, from an empty photo list.
    refreshSymbols();
}

PhotoExportSheet::~PhotoExportSheet() = default;

QWidget *PhotoExportSheet::buildHeader()
{
    auto *header = new QWidget;
    auto *row = padded<QHBoxLayout>(header, 24, 18, 14);
    m_headerSymbol = new QLabel;
    m_headerSymbol->setObjectName(QStringLiteral("brinvale.export-symbol"));
    m_headerSymbol->setFixedWidth(32);
    m_headerSymbol->setAlignment(Qt::AlignCenter);
    row->addWidget(m_headerSymbol);
    m_summary = named(label(QString(), 0.95, QFont::Normal, true), "brinvale.export-match-summary");
    row->addLayout(
        titled(named(label(text("Export Photos"), 1.45, QFont::DemiBold), "brinvale.export-title"),
               m_summary, 3));
    // The stretch pushes the close button to the trailing edge.
    row->addStretch();
    m_close = new QToolButton;
    m_close->setObjectName(QStringLiteral("brinvale.export-close"));
    m_close->setAutoRaise(true);
    m_close->setFixedSize(24, 24);
    m_close->setIconSize(QSize(closeSymbolSize, closeSymbolSize));
    m_close->setToolTip(text("Close"));
    // Forwards to the cancel action; the button does not close the dialog itself.
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (m_actions.cancel)
            m_actions.cancel();
    });
    row->addWidget(m_close);
    return header;
}

QWidget *PhotoExportSheet::buildConfiguration()
{
    auto *section = new QFrame;
    // Without autoFillBackground the tinted Window colour would not be painted.
    section->setAutoFillBackground(true);
    QPalette tinted = section->palette();
    // The window colour is mixed 4.5% toward the text colour. A white window with black text gives
    // int(255 × 0.955) = 243 in each channel.
    const QColor base = palette().color(QPalette::Window);
    const QColor tint = secondary(palette(), 1.0);
    const auto mix = [](int a, int b) {
        return int(a * (1 - 0.045) + b * 0.045);
    };
    tinted.setColor(QPalette::Window,
                    QColor(mix(base.red(), tint.red()), mix(base.green(), tint.green()),
                           mix(base.blue(), tint.blue())));
    section->setPalette(tinted);
    auto *column = padded<QVBoxLayout>(section, 24, 18, 16);

    m_pickers = new QWidget;
    auto *pickers = padded<QHBoxLayout>(m_pickers, 0, 0, 20);
    const auto caption = [](const char *english) {
        return label(text(english), 0.85, QFont::Medium, true);
    };

    auto *methodColumn = new QVBoxLayout;
    methodColumn->setSpacing(7);
    methodColumn->addWidget(caption("Export Method"));
    auto *segments = new QWidget;
    segments->setFixedWidth(320);
    auto *segmentRow = padded<QHBoxLayout>(segments, 0, 0, 0);
    // Parented to the sheet. A QButtonGroup is exclusive by default, so exactly one segment stays
    // checked.
    auto *group = new QButtonGroup(this);
    const auto segment = [&](const QString &title, const char *name) {
        auto *button = new QToolButton;
        button->setObjectName(QString::fromLatin1(name));
        button->setText(title);
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setCheckable(true);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group->addButton(button);
        segmentRow->addWidget(button);
        return button;
    };
    m_copyMethod = segment(text("Copy to Folder"), "brinvale.export-method-copy");
    m_airDropMethod = segment(text("KDE Connect"), "brinvale.export-method-airdrop");
    // Copy is checked at the start; refresh later sets both segments from m_mode.
    m_copyMethod->setChecked(true);
    m_copyMethod->setProperty("segment", QStringLiteral("first"));
    m_airDropMethod->setProperty("segment", QStringLiteral("last"));
    segments->setStyleSheet(TessaroTheme::segmentedControlStyleSheet(palette()));
    // Connected to clicked, not toggled, so only user clicks change the mode and the setChecked
    // calls in refresh do not feed back.
    connect(m_copyMethod, &QAbstractButton::clicked, this,
            [this] { setMode(PhotoExportMode::copy); });
    connect(m_airDropMethod, &QAbstractButton::clicked, this,
            [this] { setMode(PhotoExportMode::airDrop); });
    methodColumn->addWidget(segments);
    pickers->addLayout(methodColumn);

    auto *ruleColumn = new QVBoxLayout;
    ruleColumn->setSpacing(7);
    ruleColumn->addWidget(caption("Rule"));
    m_rule = new QComboBox;
    m_rule->setObjectName(QStringLiteral("brinvale.export-rule"));
    m_rule->setFixedWidth(220);
    // Each item stores its rule as int data, which the activated handler converts back.
    for (PhotoExportRule rule : PhotoExportRules::all())
        m_rule->addItem(PhotoExportRules::title(rule), int(rule));
    // activated fires only on a user's choice, not on setCurrentIndex in refresh, so showing the
    // inputs is never sent back as a rule change.
    connect(m_rule, &QComboBox::activated, this, [this](int index) {
        if (m_actions.setRule)
            m_actions.setRule(PhotoExportRule(m_rule->itemData(index).toInt()));
    });
    ruleColumn->addWidget(m_rule);
    pickers->addLayout(ruleColumn);
    pickers->addStretch();
    pickers->setAlignment(Qt::AlignBottom);
    column->addWidget(m_pickers);

    auto *target = new QFrame;
    target->setObjectName(QStringLiteral("brinvale.export-target"));
    target->setMinimumHeight(58);
    const QColor raised = TessaroTheme::raisedBackground(schemeOf(this));
    const QColor outline = secondary(palette(), 0.16);
    // The ID selector, with its dot escaped, matches only this frame, so the background and border
    // are not applied to the labels and button inside it.
    target->setStyleSheet(
        QStringLiteral("#brinvale\\.export-target { background: %1; border: 1px solid rgba(%2, "
                       "%3, %4, %5); border-radius: 6px; }")
            .arg(raised.name())
            .arg(outline.red())
            .arg(outline.green())
            .arg(outline.blue())
            .arg(outline.alphaF()));
    auto *targetRow = padded<QHBoxLayout>(target, 14, 11, 12);
    m_targetSymbol = new QLabel;
    m_targetSymbol->setObjectName(QStringLiteral("brinvale.export-target-symbol"));
    m_targetSymbol->setFixedWidth(28);
    m_targetSymbol->setAlignment(Qt::AlignCenter);
    targetRow->addWidget(m_targetSymbol);
    m_targetTitle = named(label(QString(), 1.0, QFont::Medium), "brinvale.export-target-title");
    m_targetDetail =
        named(label(QString(), 0.85, QFont::Normal, true), "brinvale.export-target-detail");
    targetRow->addLayout(titled(m_targetTitle, m_targetDetail, 2), 1);
    m_change = new QPushButton(text("Change"));
    m_change->setObjectName(QStringLiteral("brinvale.export-change-destination"));
    // Not auto-default, so Enter reaches the primary button instead.
    m_change->setAutoDefault(false);
    connect(m_change, &QPushButton::clicked, this, [this] {
        if (m_actions.chooseDestination)
            m_actions.chooseDestination();
    });
    targetRow->addWidget(m_change);
    column->addWidget(target);
    return section;
}

QWidget *PhotoExportSheet::buildSelectionHeader()
{
    auto *header = new QWidget;
    auto *row = padded<QHBoxLayout>(header, 24, 12, 12);
    m_ruleTitle = named(label(QString(), 0.85, QFont::Normal, true), "brinvale.export-rule-title");
    row->addLayout(titled(label(text("Photo Preview"), 1.0, QFont::DemiBold), m_ruleTitle, 2));
    row->addStretch();
    m_matchSymbol = new QLabel;
    m_matchSymbol->setObjectName(QStringLiteral("brinvale.export-match-symbol"));
    row->addWidget(m_matchSymbol);
    m_matchCount = named(label(QString(), 0.95), "brinvale.export-match-count");
    row->addWidget(m_matchCount);
    return header;
}

QWidget *PhotoExportSheet::buildFooter()
{
    auto *footer = new QWidget;
    auto *row = padded<QHBoxLayout>(footer, 24, 16, 14);

    m_progressBlock = new QWidget;
    auto *progressColumn = padded<QVBoxLayout>(m_progressBlock, 0, 0, 4);
    m_progressBar = new QProgressBar;
    m_progressBar->setObjectName(QStringLiteral("brinvale.export-progress"));
    m_progressBar->setFixedWidth(240);
    m_progressBar->setFixedHeight(6);
    m_progressBar->setTextVisible(false);
    // A range of 0 to 1000 gives the progress fraction steps of a tenth of a percent.
    m_progressBar->setRange(0, 1000);
    progressColumn->addWidget(m_progressBar);
    m_progressText =
        named(label(QString(), 0.85, QFont::Normal, true), "brinvale.export-progress-text");
    progressColumn->addWidget(m_progressText);
    row->addWidget(m_progressBlock);

    m_readyCount =
        named(label(QString(), 0.95, QFont::Normal, true), "brinvale.export-ready-count");
    row->addWidget(m_readyCount);
    row->addStretch();

    m_cancel = new QPushButton(text("Cancel"));
    m_cancel->setObjectName(QStringLiteral("brinvale.export-cancel"));
    // Not auto-default, so Enter stays with the primary button.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_actions.cancel)
            m_actions.cancel();
    });
    row->addWidget(m_cancel);
    m_primary = new QPushButton;
    m_primary->setObjectName(QStringLiteral("brinvale.export-primary"));
    // The default button: Enter presses the primary action.
    m_primary->setDefault(true);
    connect(m_primary, &QPushButton::clicked, this, &PhotoExportSheet::pressPrimary);
    row->addWidget(m_primary);
    return footer;
}

void PhotoExportSheet::pressPrimary()
{
    // The method in force at the moment of the press decides.
    const std::function<void()> &action =
        m_mode == PhotoExportMode::copy ? m_actions.copy : m_actions.airDrop;
    if (action)
        action();
}

void PhotoExportSheet::setMode(PhotoExportMode mode)
{
    // Clicking the segment that is already checked returns here, so a send error is not cleared
    // and nothing is refreshed.
    if (mode == m_mode)
        return;
    m_mode = mode;
    // Any send error is cleared through the owner before refreshing for the new mode.
    if (m_actions.clearAirDropError)
        m_actions.clearAirDropError();
    refresh();
}

void PhotoExportSheet::reject()
{
    // Escape and closing the window both go through reject. While a copy runs they are ignored and
    // the sheet stays open.
    if (m_inputs.isCopying)
        return;
    QDialog::reject();
    // Emitted after QDialog::reject has hidden the dialog.
    Q_EMIT closedBySystem();
}

void PhotoExportSheet::setInputs(const PhotoExportSheetInputs &inputs)
{
    // The inputs replace the whole state at once; refresh derives everything shown from them.
    m_inputs = inputs;
    refresh();
}

void PhotoExportSheet::refresh()
{
    const PhotoExportSheetInputs &in = m_inputs;
    const qsizetype count = in.photos.size();
    const bool copying = m_mode == PhotoExportMode::copy;
    // Enabled and shown states all come from this one function of the mode, match count,
    // destination, progress and copying flag.
    const PhotoExportSheetControls controls = PhotoExportSheetControls::of(
        m_mode, count, in.destinationURL.has_value(), in.progress.has_value(), in.isCopying);

    m_summary->setText(matchSummary(count, in.totalPhotoCount, in.ratedPhotoCount));
    m_close->setEnabled(controls.closeEnabled);
    m_pickers->setEnabled(controls.pickersEnabled);
    m_copyMethod->setChecked(copying);
    m_airDropMethod->setChecked(!copying);
    // The index is the rule's position in all(). A rule missing from the list gives -1, which
    // leaves the combo box with no current item.
    m_rule->setCurrentIndex(int(PhotoExportRules::all().indexOf(in.selectedRule)));

    const QFontMetrics titleMetrics(m_targetTitle->font());
    const QFontMetrics detailMetrics(m_targetDetail->font());
    // Names and paths are elided in the middle to 520 pixels, keeping both ends of the path
    // visible.
    constexpr int targetTextWidth = 520;
    if (copying) {
        if (in.destinationURL) {
            // cleanPath first drops any trailing separator, which would otherwise leave fileName
            // empty. For /a/b/Exports the title is Exports and the detail is /a/b.
            const QFileInfo folder(QDir::cleanPath(*in.destinationURL));
            m_targetTitle->setText(
                titleMetrics.elidedText(folder.fileName(), Qt::ElideMiddle, targetTextWidth));
            m_targetDetail->setText(
                detailMetrics.elidedText(folder.path(), Qt::ElideMiddle, targetTextWidth));
            m_targetDetail->setTextInteractionFlags(Qt::TextSelectableByMouse);
        } else {
            m_targetTitle->setText(text("No destination folder selected"));
        }
        // The tooltip carries the full, unelided path, or nothing without a destination.
        m_targetTitle->setToolTip(in.destinationURL.value_or(QString()));
    } else {
        m_targetTitle->setText(text("KDE Connect"));
        m_targetTitle->setToolTip(QString());
        m_targetDetail->setText(plural("photo.ready.count", count));
        m_targetDetail->setTextInteractionFlags(Qt::NoTextInteraction);
    }
    // The detail line always shows for the send method; for copy it shows only when the controls
    // say so.
    m_targetDetail->setVisible(controls.parentPathShown || !copying);
    m_change->setVisible(controls.changeShown);
    m_change->setEnabled(controls.changeEnabled);

    m_ruleTitle->setText(PhotoExportRules::title(in.selectedRule));
    m_matchCount->setText(plural("photo.match.count", count));
    QPalette matchPalette = m_matchCount->palette();
    // The match count is drawn in the pick accent when anything matches, otherwise in the
    // placeholder colour.
    matchPalette.setColor(QPalette::WindowText, count > 0
                                                    ? TessaroTheme::pickAccent()
                                                    : palette().color(QPalette::PlaceholderText));
    m_matchCount->setPalette(matchPalette);

    m_emptyTitle->setText(PhotoExportRules::emptyTitle(in.selectedRule));
    m_emptyMessage->setText(PhotoExportRules::emptyMessage(in.selectedRule));
    // The same photos keep the grid and its loaders (see setPhotos).
    m_model->setPhotos(in.photos);
    m_content->setCurrentIndex(controls.emptyStateShown ? 0 : 1);

    m_progressBlock->setVisible(controls.footerStatus == PhotoExportFooterStatus::progress);
    // The bar and its text are updated only while progress exists; once progress ends, the block
    // is hidden with its last values.
    if (in.progress) {
        // A fraction of 0.4567 gives lround(456.7) = 457 on the 0 to 1000 bar.
        m_progressBar->setValue(int(std::lround(progressFraction(*in.progress) * 1000)));
        m_progressText->setText(progressText(*in.progress));
    }
    m_readyCount->setVisible(controls.footerStatus == PhotoExportFooterStatus::readyCount);
    // The text is set even while the label is hidden, so it is already current when it reappears.
    m_readyCount->setText(plural("photo.ready.count", count));
    m_cancel->setEnabled(controls.cancelEnabled);
    m_primary->setText(copying ? text("Copy Photos") : text("Send with KDE Connect"));
    m_primary->setEnabled(controls.primaryEnabled);
    // Symbols depend on the mode and on whether anything matches, so they are redrawn on every
    // refresh.
    refreshSymbols();
    // Alerts follow the error messages in the new inputs.
    refreshAlerts();
}

void PhotoExportSheet::refreshSymbols()
{
    // Every symbol is one of our own, in a colour of the appearance in force, at the
    // screen's pixel ratio; a new appearance draws them again.
    const QPalette &colours = palette();
    const qreal ratio = devicePixelRatioF();
    const QColor accent = colours.color(QPalette::Highlight);
    const QColor buttonText = colours.color(QPalette::ButtonText);
    const bool copying = m_mode == PhotoExportMode::copy;
    const bool matches = !m_inputs.photos.isEmpty();

    m_headerSymbol->setPixmap(
        SystemSymbols::pixmap(QStringLiteral("square.and.arrow.up"), 26, accent, ratio));
    m_close->setIcon(SystemSymbols::icon(
        QStringLiteral("xmark"), colours.color(QPalette::PlaceholderText), closeSymbolSize, ratio));
    const QColor segmentText = colours.color(QPalette::WindowText);
    const QColor checkedText = colours.color(QPalette::HighlightedText);
    m_copyMethod->setIcon(
        toggleIcon(methodSymbol(PhotoExportMode::copy), segmentText, checkedText, 16, ratio));
    m_airDropMethod->setIcon(
        toggleIcon(methodSymbol(PhotoExportMode::airDrop), segmentText, checkedText, 16, ratio));
    m_targetSymbol->setPixmap(SystemSymbols::pixmap(methodSymbol(m_mode), 22, accent, ratio));
    m_change->setIcon(
        SystemSymbols::icon(QStringLiteral("folder.badge.gearshape"), buttonText, 14, ratio));
    m_change->setIconSize(QSize(14, 14));
    // The match mark is filled with the accent when there are matches, or outlined in a faint text
    // colour when there are none. It is sized to the count label's line height.
    m_matchSymbol->setPixmap(
        checkSymbol(matches ? TessaroTheme::pickAccent() : secondary(colours, 0.55), matches,
                    QFontMetrics(m_matchCount->font()).height(), ratio));
    m_emptySymbol->setPixmap(checkSymbol(secondary(colours, 0.5), false, 38, ratio));
    // The copy button has its own symbol; the send button reuses the method symbol.
    m_primary->setIcon(SystemSymbols::icon(
        copying ? QStringLiteral("doc.on.doc") : methodSymbol(m_mode), buttonText, 16, ratio));
}

void PhotoExportSheet::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // The check on m_primary, set near the end of construction, keeps a palette change that
    // arrives during construction from drawing symbols before the widgets exist.
    if ((event->type() == QEvent::PaletteChange ||
         event->type() == QEvent::ApplicationPaletteChange) &&
        m_primary)
        refreshSymbols();
}

void PhotoExportSheet::refreshAlerts()
{
    showAlert(m_alert, m_inputs.airDropErrorMessage, text("KDE Connect Could Not Start"),
              QStringLiteral("brinvale.export-airdrop-alert"), m_actions.clearAirDropError);
    // A failed copy is told here, where the user is looking, as well as in the
    // window's bar behind the sheet.
    showAlert(m_copyAlert, m_inputs.copyErrorMessage, text("Export Failed"),
              QStringLiteral("brinvale.export-copy-alert"), m_actions.clearCopyError);
}

void PhotoExportSheet::showAlert(QPointer<QMessageBox> &alert,
                                 const std::optional<QString> &message, const QString &title,
                                 const QString &objectName, const std::function<void()> &clear)
{
    if (!message) {
        if (alert) {
            // Disconnected before closing, so the finished handler does not call clear for an
            // error that has already left the inputs.
            alert->disconnect(this);
            alert->close();
            // The QPointer becomes null once the box is deleted, so the next call sees no alert.
            alert->deleteLater();
        }
        return;
    }
    // An alert that is already open is reworded in place for a changed message instead of a second
    // one being stacked on it.
    if (alert) {
        alert->setText(alertMessage(message));
        return;
    }
    // Parented to the sheet, so it opens over the sheet and is destroyed with it.
    alert = new QMessageBox(QMessageBox::Warning, title, alertMessage(message),
                            QMessageBox::NoButton, this);
    alert->setObjectName(objectName);
    alert->setIconPixmap(SystemSymbols::pixmap(QStringLiteral("exclamationmark.triangle.fill"),
                                               SystemSymbols::alertSymbolSize,
                                               TessaroTheme::warningAccent(), devicePixelRatioF()));
    alert->addButton(text("OK"), QMessageBox::AcceptRole);
    // Deletes itself once closed; the QPointer then reads null.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // However the alert goes away, the error is cleared.
    connect(alert, &QMessageBox::finished, this, [clear] {
        if (clear)
            clear();
    });
    // open() returns at once instead of running a nested loop; the finished signal reports when
    // the alert is closed.
    alert->open();
}

void PhotoExportSheet::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Tile widths follow the sheet's width.
    layoutGrid();
}

void PhotoExportSheet::layoutGrid()
{
    // The grid's content is padded 20 on each side; a cell is a column and
    // its gap, so half a gap of each cell takes part of the padding.
    const int scrollBar = m_grid->verticalScrollBar()->sizeHint().width();
    // The width left for tiles: the sheet width less the scroll bar and the padding on both sides.
    // A 760-wide sheet with a 15-wide scroll bar leaves 760 − 15 − 40 = 705.
    const double contentWidth = double(width() - scrollBar - 2 * gridPadding);
    const double tileWidth = columnWidth(contentWidth);
    // These static_casts hold because the constructor installed exactly these types.
    auto *delegate = static_cast<PhotoTileDelegate *>(m_grid->itemDelegate());
    delegate->tileWidth = tileWidth;
    // Each grid cell adds a gap after its tile, so the margin is the padding less half a gap; a
    // gap of 12 would leave a margin of 14.
    const int inset = gridPadding - columnGap / 2;
    static_cast<PhotoGridView *>(m_grid)->setPadding(inset);
    const int tileHeight = PhotoTileDelegate::tileHeight(QFontMetrics(sized(m_grid->font(), 0.85)));
    // A cell is the tile plus one gap in each direction. doItemsLayout applies the new cell size
    // at once instead of waiting for the view's delayed layout.
    m_grid->setGridSize(QSize(int(tileWidth) + columnGap, tileHeight + rowGap));
    m_grid->doItemsLayout();
}
