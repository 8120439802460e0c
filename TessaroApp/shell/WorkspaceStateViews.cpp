/*
 * Builds the workspace's state views: the empty drop target, the preparing placeholder, the
 * failure page, the interruption bar and the export-completion banner. Helpers in the anonymous
 * namespace share the localization lookup, font scaling, dimmed plain-text labels, symbol buttons
 * and a centred empty-state column. The empty view filters drag events on its inner box and
 * validates drops with WorkspaceDropValidator. It also animates a highlight value that paintEvent
 * uses for the dashed outline. The other views take their text from AnalysisFailure or
 * PhotoCopyExportResult and pass button clicks to the callbacks they are given.
 */
#include "shell/WorkspaceStateViews.h"

#include "common/TessaroLocalization.h"
#include "common/TessaroTheme.h"
#include "shell/ElidedLabel.h"
#include "shell/SheetParts.h"
#include "shell/WorkspaceDropValidator.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

QString text(const char *english)
{
    // The English text is the lookup key, read as UTF-8 so the ellipsis and other non-ASCII
    // characters survive.
    return TessaroLocalization::string(QString::fromUtf8(english));
}

QFont scaled(QFont font, double factor, QFont::Weight weight = QFont::Normal)
{
    // The factor scales the widget's current size; for example, 13 pt times 1.35 gives 17.55 pt.
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

QLabel *secondaryStyle(QLabel *label, double factor)
{
    // The placeholder role dims the text, and plain text keeps a localized string from being read
    // as markup.
    label->setForegroundRole(QPalette::PlaceholderText);
    label->setFont(scaled(label->font(), factor));
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel *secondaryLabel(const QString &string, double factor = 1.0)
{
    return secondaryStyle(new QLabel(string), factor);
}

// A push button whose symbol is drawn in its text colour, again whenever the
// palette changes (a switch of appearance while the view is open).
class SymbolButton : public QPushButton
{
public:
    SymbolButton(const QString &title, const char *symbol)
        : QPushButton(title), m_symbol(QString::fromLatin1(symbol))
    {
        // Drawn once here so the button has its symbol before any palette change arrives.
        drawSymbol();
    }

protected:
    void changeEvent(QEvent *event) override
    {
        QPushButton::changeEvent(event);
        // The base class handles the event first; the symbol is then redrawn in the new ButtonText
        // colour.
        if (event->type() == QEvent::PaletteChange)
            drawSymbol();
    }

private:
    void drawSymbol()
    {
        setIcon(SheetParts::icon(m_symbol, palette().color(QPalette::ButtonText)));
    }

    QString m_symbol;
};

QPushButton *button(const QString &title, const char *symbol, const std::function<void()> &action)
{
    auto *result = new SymbolButton(title, symbol);
    // Keeps the button from becoming the default when focused, so Return does not press it.
    result->setAutoDefault(false);
    // The button is the context object, so the connection ends with it; an empty action makes the
    // click do nothing.
    QObject::connect(result, &QPushButton::clicked, result, [action] {
        if (action)
            action();
    });
    return result;
}

QLabel *symbolLabel(const char *symbol, int size, const QColor &colour)
{
    auto *label = new QLabel;
    label->setPixmap(
        SheetParts::icon(QString::fromLatin1(symbol), colour, size).pixmap(size, size));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The standard empty-state layout: symbol, title, description and actions, centred.
QVBoxLayout *emptyState(QWidget *owner, const char *symbol, const QColor &colour,
                        const QString &title, const QString &description)
{
    // Stretches above and below centre the inner stack vertically; the stack is returned so
    // callers can add their actions under the description.
    auto *outer = new QVBoxLayout(owner);
    outer->addStretch(1);
    auto *stack = new QVBoxLayout;
    stack->setSpacing(10);
    stack->addWidget(symbolLabel(symbol, 42, colour));
    auto *heading = new QLabel(title);
    heading->setObjectName(QStringLiteral("brinvale.empty-state-title"));
    heading->setTextFormat(Qt::PlainText);
    heading->setAlignment(Qt::AlignCenter);
    heading->setFont(scaled(heading->font(), 1.6, QFont::Bold));
    stack->addWidget(heading);
    QLabel *detail = secondaryLabel(description);
    detail->setObjectName(QStringLiteral("brinvale.empty-state-description"));
    detail->setAlignment(Qt::AlignCenter);
    detail->setWordWrap(true);
    stack->addWidget(detail);
    outer->addLayout(stack);
    outer->addStretch(1);
    return stack;
}

} // namespace

EmptyWorkspaceView::EmptyWorkspaceView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("brinvale.empty-workspace"));

    auto *outer = new QVBoxLayout(this);
    outer->addStretch(1);
    m_box = new QWidget;
    m_box->setObjectName(QStringLiteral("brinvale.empty-workspace-drop-target"));
    // Caps the drop box at 560 wide so that the dashed outline does not span a wide pane.
    m_box->setMaximumWidth(560);
    m_box->setAcceptDrops(true);
    // Routes the box's drag and drop events to eventFilter below.
    m_box->installEventFilter(this);
    auto *stack = new QVBoxLayout(m_box);
    stack->setContentsMargins(48, 48, 48, 48);
    stack->setSpacing(14);
    // Symbol and title stay empty until refresh fills them for the current drop-target state.
    m_symbol = new QLabel;
    m_symbol->setAlignment(Qt::AlignCenter);
    stack->addWidget(m_symbol);
    m_title = new QLabel;
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setFont(scaled(m_title->font(), 1.35, QFont::DemiBold));
    stack->addWidget(m_title);
    QLabel *detail = secondaryLabel(
        text("Analyze a local folder to group similar photos. Originals stay in place."), 0.95);
    detail->setAlignment(Qt::AlignCenter);
    detail->setWordWrap(true);
    stack->addWidget(detail);
    // Reads m_onAnalyze at click time, so a handler set after construction is used.
    QPushButton *choose = button(text("Choose Folder"), "folder", [this] {
        if (m_onAnalyze)
            m_onAnalyze();
    });
    choose->setObjectName(QStringLiteral("brinvale.empty-workspace-choose-folder"));
    // Ctrl+O is the File menu's "Open Photo Folder…", which opens the same chooser.
    stack->addWidget(choose, 0, Qt::AlignHCenter);
    QLabel *drag = secondaryLabel(text("or drag a folder here"), 0.85);
    drag->setAlignment(Qt::AlignCenter);
    stack->addWidget(drag);
    m_error = new QLabel;
    m_error->setObjectName(QStringLiteral("brinvale.empty-workspace-drop-error"));
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setFont(scaled(m_error->font(), 0.85));
    // The error line gets its own orange WindowText colour, apart from the dimmed secondary
    // labels.
    QPalette orange = m_error->palette();
    orange.setColor(QPalette::WindowText, QColor(QStringLiteral("#ff9500")));
    m_error->setPalette(orange);
    stack->addWidget(m_error);

    auto *row = new QHBoxLayout;
    // The box takes the room it is given up to its maximum width, so the
    // description wraps only when the pane is narrow.
    row->addStretch(1);
    // With stretch 1000 against 1 on each side, the box takes almost all spare width until it
    // reaches 560, and then the side stretches share the rest, centring it.
    row->addWidget(m_box, 1000);
    row->addStretch(1);
    outer->addLayout(row);
    outer->addStretch(1);
    // Fills the symbol, title and error line for the initial, untargeted state.
    refresh();
}

bool EmptyWorkspaceView::handleDrop(const QList<QUrl> &urls)
{
    Result<QString> folder = WorkspaceDropValidator::directory(urls);
    // A refusal is stored and shown by refresh; false tells dropped to ignore the event.
    if (!folder) {
        m_dropErrorMessage = folder.error()->localizedDescription();
        refresh();
        return false;
    }
    // A good drop clears any earlier refusal before the handler receives the absolute path.
    m_dropErrorMessage.clear();
    refresh();
    if (m_onDropDirectory)
        m_onDropDirectory(folder.value());
    return true;
}

void EmptyWorkspaceView::setDropTargeted(bool targeted)
{
    // Compared before assigning, so repeated enters or leaves do not restart the animation.
    const bool changed = targeted != m_isDropTargeted;
    m_isDropTargeted = targeted;
    // A new drag hides the refusal left by an earlier drop.
    if (targeted)
        m_dropErrorMessage.clear();
    if (changed) {
        // Created on the first change of state; each value step stores the highlight and repaints.
        if (!m_highlightAnimation) {
            m_highlightAnimation = new QVariantAnimation(this);
            m_highlightAnimation->setEasingCurve(QEasingCurve::InOutQuad);
            connect(m_highlightAnimation, &QVariantAnimation::valueChanged, this,
                    [this](const QVariant &value) {
                        m_highlight = value.toReal();
                        update();
                    });
        }
        // Stopping and starting from the current m_highlight lets a reversal run smoothly; leaving
        // at 0.4 animates 0.4 to 0 rather than jumping.
        m_highlightAnimation->stop();
        const qreal target = targeted ? 1.0 : 0.0;
        // A duration of zero or less sets the value at once; the refresh below repaints.
        if (m_highlightDuration <= 0) {
            m_highlight = target;
        } else {
            m_highlightAnimation->setDuration(m_highlightDuration);
            m_highlightAnimation->setStartValue(m_highlight);
            m_highlightAnimation->setEndValue(target);
            m_highlightAnimation->start();
        }
    }
    refresh();
}

bool EmptyWorkspaceView::eventFilter(QObject *watched, QEvent *event)
{
    // Drag and drop events on the box are consumed here; every other event goes to the base
    // filter.
    if (watched == m_box) {
        switch (event->type()) {
        case QEvent::DragEnter:
            dragEntered(static_cast<QDragEnterEvent *>(event));
            return true;
        case QEvent::DragLeave:
            setDropTargeted(false);
            return true;
        case QEvent::Drop:
            dropped(static_cast<QDropEvent *>(event));
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void EmptyWorkspaceView::dragEntered(QDragEnterEvent *event)
{
    // Only a drag of files or folders makes this a drop target; dragged text
    // or an image leaves the view (and an earlier refusal) as it is.
    if (!event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    // Targeting is set before the action is accepted, so the symbol and title switch as the drag
    // enters.
    setDropTargeted(true);
    event->acceptProposedAction();
}

void EmptyWorkspaceView::dropped(QDropEvent *event)
{
    // The highlight goes away whatever the outcome, and a refusal then shows in its place.
    setDropTargeted(false);
    if (handleDrop(event->mimeData()->urls()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void EmptyWorkspaceView::refresh()
{
    // Targeted shows the badged folder in the highlight colour; otherwise a dimmed plain folder is
    // shown, both at 42.
    const QString symbol =
        m_isDropTargeted ? QStringLiteral("folder.fill.badge.plus") : QStringLiteral("folder");
    m_symbol->setPixmap(
        SheetParts::icon(
            symbol,
            palette().color(m_isDropTargeted ? QPalette::Highlight : QPalette::PlaceholderText), 42)
            .pixmap(42, 42));
    m_title->setText(m_isDropTargeted ? text("Drop the Folder to Open It")
                                      : text("Choose a Photo Folder"));
    // The text is always set, but the line is shown only while a message exists.
    m_error->setText(QStringLiteral("⚠ ") + m_dropErrorMessage);
    m_error->setVisible(!m_dropErrorMessage.isEmpty());
    update();
}

void EmptyWorkspaceView::paintEvent(QPaintEvent *)
{
    // The dashed outline (and the tint while a drag hovers) around the drop target.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The box is a child of this view, so its geometry is in this view's coordinates; the 1-pixel
    // inset keeps the stroke inside the painted area.
    const QRectF box = QRectF(m_box->geometry()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(box, 8, 8);
    const QColor accent = TessaroTheme::selectionAccent();
    const qreal t = m_highlight;
    if (t > 0) {
        QColor tint = accent;
        // The tint's alpha rises from 0 to at most 0.08 as t goes from 0 to 1.
        tint.setAlphaF(0.08 * t);
        painter.fillPath(path, tint);
    }
    QColor outline = palette().color(QPalette::WindowText);
    outline.setAlphaF(0.18);
    // Each channel is blended linearly from the faint outline to the accent; at t = 0.5, alpha
    // lies halfway between 0.18 and the accent's alpha.
    const QColor stroke =
        QColor::fromRgbF(outline.redF() + (accent.redF() - outline.redF()) * t,
                         outline.greenF() + (accent.greenF() - outline.greenF()) * t,
                         outline.blueF() + (accent.blueF() - outline.blueF()) * t,
                         outline.alphaF() + (accent.alphaF() - outline.alphaF()) * t);
    // The stroke thickens from 1 to 2 as the highlight rises.
    QPen pen(stroke, 1 + t);
    // Dash lengths are in pen widths, so dividing keeps 7-pixel dashes and 5-pixel gaps; at width
    // 2 the pattern is {3.5, 2.5}.
    pen.setDashPattern({7.0 / pen.widthF(), 5.0 / pen.widthF()});
    pen.setCapStyle(Qt::FlatCap);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.drawPath(path);
}

AnalysisPreparingView::AnalysisPreparingView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("brinvale.analysis-preparing"));
    // No actions are added; the returned stack is left as it is.
    emptyState(this, "arrow.clockwise", palette().color(QPalette::PlaceholderText),
               text("Preparing Photos"), text("Photos will appear as Brinvale finds them."));
}

FailureView::FailureView(const AnalysisFailure &failure, bool canRetry,
                         std::function<void()> onRetry, std::function<void()> onChooseFolder,
                         std::function<void()> onCopyDiagnostics, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("brinvale.analysis-failure"));
    // The reason first, then the path it concerns.
    QVBoxLayout *stack =
        emptyState(this, "exclamationmark.triangle", TessaroTheme::warningAccent(), failure.title,
                   failure.path.isEmpty() ? failure.shownMessage()
                                          : failure.shownMessage() + u'\n' + failure.path);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    // Choosing a folder is always offered; retry is added only when canRetry is true.
    QPushButton *choose = button(text("Choose Folder"), "folder", onChooseFolder);
    choose->setObjectName(QStringLiteral("brinvale.failure-choose-folder"));
    row->addWidget(choose);
    if (canRetry) {
        QPushButton *retry = button(text("Retry Analysis"), "arrow.clockwise", onRetry);
        retry->setObjectName(QStringLiteral("brinvale.failure-retry"));
        row->addWidget(retry);
    }
    row->addStretch(1);
    stack->addSpacing(8);
    stack->addLayout(row);
    // Diagnostics sit on their own line, centred under the button row.
    QPushButton *copy = button(text("Copy Diagnostics"), "doc.on.doc", onCopyDiagnostics);
    copy->setObjectName(QStringLiteral("brinvale.failure-copy-diagnostics"));
    stack->addWidget(copy, 0, Qt::AlignHCenter);
}

AnalysisInterruptionBar::AnalysisInterruptionBar(const AnalysisFailure &failure, bool canRetry,
                                                 std::function<void()> onRetry,
                                                 std::function<void()> onCopyDiagnostics,
                                                 QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("brinvale.analysis-interruption-bar"));
    // Fills with the AlternateBase colour so the bar stands out from the content around it.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::AlternateBase);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 6, 14, 6);
    row->setSpacing(10);
    QLabel *symbol = new QLabel(QStringLiteral("⚠"));
    QPalette orange = symbol->palette();
    orange.setColor(QPalette::WindowText, QColor(QStringLiteral("#ff9500")));
    symbol->setPalette(orange);
    row->addWidget(symbol);
    auto *title = new QLabel(failure.title);
    title->setTextFormat(Qt::PlainText);
    title->setFont(scaled(title->font(), 0.85, QFont::DemiBold));
    row->addWidget(title);
    // One line: the reason leads and is shortened at its end rather than wrapped; the path it
    // concerns follows, shortened in its middle.
    auto *message = new ElidedLabel(Qt::ElideRight);
    // The separator is added only when a path follows; for example, "Disk full" (9 characters)
    // plus " • " makes the path start at 12.
    const QString lead = failure.path.isEmpty() ? failure.shownMessage()
                                                : failure.shownMessage() + QStringLiteral(" • ");
    message->setFullText(lead + failure.path);
    if (!failure.path.isEmpty())
        message->setPathStart(lead.size());
    secondaryStyle(message, 0.85);
    message->setObjectName(QStringLiteral("brinvale.interruption-message"));
    // The tooltip holds the whole text, which the label may shorten.
    message->setToolTip(lead + failure.path);
    row->addWidget(message, 1);
    row->addSpacing(12);
    auto *copy = new QToolButton;
    copy->setObjectName(QStringLiteral("brinvale.interruption-copy-diagnostics"));
    copy->setAutoRaise(true);
    copy->setIcon(SheetParts::icon(QStringLiteral("doc.on.doc"),
                                   copy->palette().color(QPalette::ButtonText)));
    copy->setToolTip(text("Copy Diagnostics"));
    copy->setAccessibleName(text("Copy Diagnostics"));
    // The callback is copied into the lambda; an empty one makes the click do nothing.
    connect(copy, &QToolButton::clicked, this, [onCopyDiagnostics] {
        if (onCopyDiagnostics)
            onCopyDiagnostics();
    });
    row->addWidget(copy);
    // Unlike FailureView, retry here also needs the failure itself to support retrying.
    if (canRetry && failure.supportsAnalysisRetry) {
        QPushButton *retry = button(text("Retry Analysis"), "arrow.clockwise", onRetry);
        retry->setObjectName(QStringLiteral("brinvale.interruption-retry"));
        retry->setFont(scaled(retry->font(), 0.9));
        row->addWidget(retry);
    }
}

PhotoExportCompletionBanner::PhotoExportCompletionBanner(const PhotoCopyExportResult &result,
                                                         std::function<void()> onRevealDestination,
                                                         std::function<void()> onCopyPath,
                                                         std::function<void()> onDismiss,
                                                         QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("brinvale.export-completion-banner"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    // The summary has a line of its own under the title and the buttons, the banner's whole
    // width, so the buttons never squeeze the folder the photos went to.
    auto *rows = new QVBoxLayout(this);
    rows->setContentsMargins(18, 10, 18, 10);
    rows->setSpacing(3);
    auto *row = new QHBoxLayout;
    row->setSpacing(14);
    rows->addLayout(row);
    // A copy that copied nothing (every name was already there, or every copy
    // failed) is not reported as done, nor one in which some copies failed.
    const bool copiedAll = result.copiedCount > 0 && result.failedCount == 0;
    QLabel *symbol =
        copiedAll ? symbolLabel("checkmark.circle.fill", 22, TessaroTheme::pickAccent())
                  : symbolLabel("exclamationmark.triangle.fill", 22, TessaroTheme::warningAccent());
    symbol->setObjectName(QStringLiteral("brinvale.export-completion-symbol"));
    row->addWidget(symbol);
    auto *headline =
        new QLabel(result.copiedCount > 0 ? text("Photos Copied") : text("No Photos Copied"));
    headline->setObjectName(QStringLiteral("brinvale.export-completion-title"));
    headline->setFont(scaled(headline->font(), 1.0, QFont::DemiBold));
    row->addWidget(headline, 1);
    const QString summary = summaryText(result);
    // A long folder path is shortened in the middle, keeping the counts and its last folder.
    auto *line = new ElidedLabel(Qt::ElideMiddle);
    line->setFullText(summary);
    // The counts are what the banner reports: only the folder's path gives way, and its last
    // name (the folder the photos went to) stays.
    const qsizetype path = summary.lastIndexOf(result.destinationURL);
    line->setKeptPrefixLength(path > 0 ? path : 0);
    if (path > 0)
        line->setPathStart(path);
    line->setToolTip(summary);
    secondaryStyle(line, 0.85);
    line->setObjectName(QStringLiteral("brinvale.export-completion-summary"));
    auto *under = new QHBoxLayout;
    // Indented by the symbol's width plus the row spacing, so the summary lines up under the
    // headline.
    under->addSpacing(symbol->sizeHint().width() + row->spacing());
    under->addWidget(line, 1);
    row->addSpacing(16);
    row->addWidget(button(text("Open Folder"), "folder", onRevealDestination));
    row->addWidget(button(text("Copy Path"), "doc.on.doc", onCopyPath));
    auto *dismiss = new QToolButton;
    dismiss->setAutoRaise(true);
    dismiss->setIcon(
        SheetParts::icon(QStringLiteral("xmark"), dismiss->palette().color(QPalette::ButtonText)));
    dismiss->setToolTip(text("Dismiss"));
    connect(dismiss, &QToolButton::clicked, this, [onDismiss] {
        if (onDismiss)
            onDismiss();
    });
    row->addWidget(dismiss);
    // Added after the button row, so the summary takes the second line at full width.
    rows->addLayout(under);
}

QString PhotoExportCompletionBanner::summaryText(const PhotoCopyExportResult &result)
{
    // Copied and skipped counts are always listed; failed is added only when above zero, and the
    // list is joined with the localized comma.
    QStringList counts{
        TessaroLocalization::plural(QStringLiteral("copied.count"), result.copiedCount),
        TessaroLocalization::plural(QStringLiteral("skipped.count"), result.skippedCount)};
    if (result.failedCount > 0)
        counts.append(
            TessaroLocalization::plural(QStringLiteral("failed.count"), result.failedCount));
    return TessaroLocalization::format(QStringLiteral("%@ • %@"),
                                       {counts.join(text(", ")), result.destinationURL});
}
