/*
 * Builds a fixed-size, window-modal dialog over an AnalysisStorageManagementStore. The dialog has
 * a header with three size totals, a refresh button and Done, a three-page stacked list region,
 * and a footer with the cache-clearing button. The store drives the view through three signals:
 * snapshotChanged rebuilds the rows and totals, isWorkingChanged re-enables controls and picks the
 * list page, and errorMessageChanged shows or closes a single reused alert. User actions reach the
 * store only after a window-modal confirmation box finishes on its destructive button, and showing
 * the dialog from code asks the store to refresh.
 */
#include "shell/AnalysisStorageManagementView.h"

#include "common/TessaroLocalization.h"
#include "common/TessaroTheme.h"
#include "platform/FilePaths.h"
#include "platform/SystemSymbols.h"
#include "shell/ElidedLabel.h"
#include "shell/SheetParts.h"
#include "storage/AnalysisStorageManagementStore.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>

namespace {

// Looks English source text up in the interface language; every visible string in this file passes
// through here or through format.
QString text(const char *english)
{
    return TessaroLocalization::string(QString::fromUtf8(english));
}

// Same lookup for a template whose %@ placeholders are filled from arguments, in order.
QString format(const char *englishTemplate, const QVariantList &arguments)
{
    return TessaroLocalization::format(QString::fromUtf8(englishTemplate), arguments);
}

// Page indices of m_listRegion; the constructor inserts the pages in this order, so each enum
// value matches its index in the stack.
enum ListPage
{
    progressPage,
    rowsPage,
    emptyPage
};

// Takes the font by value, so the caller's font is untouched; a factor of 0.85 on a 12-point font
// gives 10.2 points.
QFont scaled(QFont font, qreal factor, QFont::Weight weight = QFont::Normal)
{
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

// A caption-style label in the placeholder colour, with its default font scaled by size.
QLabel *secondary(const QString &content, qreal size = 1.0)
{
    auto *label = new QLabel(content);
    label->setFont(scaled(label->font(), size));
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

using SheetParts::divider;

// A symbol label one size tall plus 2 pixels of room; size 18 and width 20 give a 20×20 box.
QLabel *iconLabel(const QString &symbol, int size, int width, const QColor &colour)
{
    return SheetParts::symbol(symbol, size, QSize(width, size + 2), colour);
}

// A message box sizes itself to its title; its explanation wraps at a readable width.
void widenForSentences(QMessageBox *box)
{
    // The rule reaches every QLabel inside the box, so both the main text and the informative text
    // get at least 340 pixels.
    box->setStyleSheet(QStringLiteral("QLabel { min-width: 340px; }"));
}

// Store over a manager with the default resolver, parented to the dialog so it is deleted with it.
AnalysisStorageManagementStore *defaultStore(QObject *parent)
{
    return new AnalysisStorageManagementStore(AnalysisStorageManager(AnalysisStorageResolver()), {},
                                              parent);
}

} // namespace

AnalysisStorageManagementView::AnalysisStorageManagementView(AnalysisStorageManagementStore *store,
                                                             QWidget *parent)
    : QDialog(parent), m_store(store ? store : defaultStore(this))
{
    // A store passed in with no parent becomes the dialog's child and dies with it; one that
    // already has a parent keeps its owner, and the dialog only borrows it.
    if (store && !store->parent())
        store->setParent(this);
    setObjectName(QStringLiteral("brinvale.storage-management-sheet"));
    setWindowTitle(text("Brinvale Storage"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(780, 560);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 20, 20, 20);
    header->setSpacing(16);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto *title = new QLabel(text("Brinvale Storage"));
    title->setFont(scaled(title->font(), 1.35, QFont::DemiBold));
    titles->addWidget(title);
    titles->addWidget(secondary(text("Managed sessions on this computer")));
    header->addLayout(titles);
    header->addStretch(1);
    // Each call appends a right-aligned caption over an empty value label to the header and
    // returns the value label, which rebuildRows fills.
    const auto metric = [&](const char *label, const char *name) {
        auto *column = new QVBoxLayout;
        column->setSpacing(2);
        column->addWidget(secondary(text(label), 0.85), 0, Qt::AlignRight);
        auto *value = new QLabel;
        value->setObjectName(QString::fromLatin1(name));
        column->addWidget(value, 0, Qt::AlignRight);
        header->addLayout(column);
        return value;
    };
    m_total = metric("Total", "brinvale.storage-total");
    m_analysis = metric("Analysis", "brinvale.storage-analysis");
    m_cache = metric("Cache", "brinvale.storage-cache");
    m_refresh = new QToolButton;
    m_refresh->setObjectName(QStringLiteral("brinvale.storage-refresh"));
    m_refresh->setIcon(
        SheetParts::icon(QStringLiteral("arrow.clockwise"), palette().color(QPalette::ButtonText)));
    m_refresh->setAutoRaise(true);
    m_refresh->setToolTip(text("Refresh storage usage"));
    // Refresh goes straight to the store; updateState disables the button while the store is
    // working.
    connect(m_refresh, &QToolButton::clicked, m_store, &AnalysisStorageManagementStore::refresh);
    header->addWidget(m_refresh);
    auto *done = new QPushButton(text("Done"));
    done->setObjectName(QStringLiteral("brinvale.storage-done"));
    done->setDefault(true);
    // Done only accepts the dialog; it neither waits for nor stops a running store operation.
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(done);
    layout->addLayout(header);
    layout->addWidget(divider());

    m_listRegion = new QStackedWidget;
    m_listRegion->setObjectName(QStringLiteral("brinvale.storage-list"));
    auto *progress = new QWidget;
    progress->setObjectName(QStringLiteral("brinvale.storage-progress"));
    auto *progressLayout = new QVBoxLayout(progress);
    progressLayout->addStretch(1);
    auto *bar = new QProgressBar;
    // A 0–0 range turns the bar into an indeterminate busy indicator without a percentage.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(220);
    progressLayout->addWidget(bar, 0, Qt::AlignHCenter);
    progressLayout->addWidget(secondary(text("Calculating storage usage…")), 0, Qt::AlignHCenter);
    progressLayout->addStretch(1);
    // Shown only while the store works and has no sessions yet, as updateState decides.
    m_listRegion->insertWidget(progressPage, progress);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("brinvale.storage-list-rows"));
    scroll->setFrameShape(QFrame::NoFrame);
    // The rows widget follows the viewport width, so with the horizontal bar off, long names and
    // paths are elided by their labels rather than scrolled.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_rows = new QWidget;
    m_rows->setObjectName(QStringLiteral("brinvale.storage-rows"));
    m_rowsLayout = new QVBoxLayout(m_rows);
    m_rowsLayout->setContentsMargins(20, 6, 20, 6);
    m_rowsLayout->setSpacing(0);
    scroll->setWidget(m_rows);
    m_listRegion->insertWidget(rowsPage, scroll);

    auto *empty = new QWidget;
    empty->setObjectName(QStringLiteral("brinvale.storage-empty"));
    auto *emptyLayout = new QVBoxLayout(empty);
    emptyLayout->setSpacing(8);
    emptyLayout->addStretch(1);
    auto *emptySymbol = new QLabel;
    emptySymbol->setPixmap(SheetParts::icon(QStringLiteral("internaldrive"),
                                            palette().color(QPalette::PlaceholderText), 44)
                               .pixmap(44, 44));
    emptyLayout->addWidget(emptySymbol, 0, Qt::AlignHCenter);
    auto *emptyTitle = new QLabel(text("No Managed Sessions"));
    emptyTitle->setFont(scaled(emptyTitle->font(), 1.25, QFont::DemiBold));
    emptyLayout->addWidget(emptyTitle, 0, Qt::AlignHCenter);
    emptyLayout->addWidget(
        secondary(text("Brinvale has no managed analysis data on this computer.")), 0,
        Qt::AlignHCenter);
    emptyLayout->addStretch(1);
    m_listRegion->insertWidget(emptyPage, empty);
    layout->addWidget(m_listRegion, 1);
    layout->addWidget(divider());

    auto *footer = new QHBoxLayout;
    footer->setContentsMargins(16, 16, 16, 16);
    auto *note = secondary(
        text("Folder-local session data stays with its photo folder and is not listed here."), 0.9);
    note->setWordWrap(true);
    footer->addWidget(note, 1);
    m_clearCache = new QPushButton(text("Clear Rebuildable Cache…"));
    m_clearCache->setObjectName(QStringLiteral("brinvale.storage-clear-cache"));
    // Not auto-default, so Return keeps triggering Done instead of opening the cache confirmation.
    m_clearCache->setAutoDefault(false);
    connect(m_clearCache, &QPushButton::clicked, this,
            &AnalysisStorageManagementView::confirmCacheClear);
    footer->addWidget(m_clearCache);
    layout->addLayout(footer);

    // Connected only once every widget exists, since each slot touches the header labels and the
    // list region.
    connect(m_store, &AnalysisStorageManagementStore::snapshotChanged, this,
            &AnalysisStorageManagementView::rebuildRows);
    connect(m_store, &AnalysisStorageManagementStore::isWorkingChanged, this,
            &AnalysisStorageManagementView::updateState);
    connect(m_store, &AnalysisStorageManagementStore::errorMessageChanged, this,
            &AnalysisStorageManagementView::showError);
    // Fills the rows from the snapshot the store holds now; the fresh listing comes from the
    // refresh in showEvent.
    rebuildRows();
}

QString AnalysisStorageManagementView::displayName(const ManagedAnalysisSession &session)
{
    // Uses the last component of the standardized source folder, so a folder ending in
    // /Photos/Trip shows as Trip; without a source folder the identifier is shown.
    if (session.sourceRoot)
        return QFileInfo(FilePaths::standardized(*session.sourceRoot)).fileName();
    return session.id;
}

QString AnalysisStorageManagementView::byteCount(qint64 bytes)
{
    const QLocale locale;
    // One decimal in SI units: 210,000,000 bytes gives 210.0 MB, which the replacement below turns
    // into 210 MB, while 1,500,000 bytes keeps 1.5 MB.
    QString text = locale.formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
    // "210 MB" rather than "210.0 MB", so a row's two sizes fit beside each other.
    return text.replace(locale.decimalPoint() + locale.zeroDigit() + QLatin1Char(' '),
                        QStringLiteral(" "));
}

void AnalysisStorageManagementView::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only a show requested by the program triggers a refresh; a spontaneous show from the window
    // system, such as restoring a minimized window, keeps the current listing.
    if (!event->spontaneous())
        m_store->refresh();
}

void AnalysisStorageManagementView::rebuildRows()
{
    // Takes every item, including the stretch from the previous build; for the stretch, widget()
    // is null and deleting it does nothing.
    while (QLayoutItem *item = m_rowsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // The buttons were children of the deleted rows, so their pointers must go before updateState
    // walks the list.
    m_deleteButtons.clear();
    const AnalysisStorageSnapshot &snapshot = m_store->snapshot();
    qint64 analysis = 0;
    qint64 cache = 0;
    // Header analysis and cache are sums over the rows, while the total comes from the snapshot;
    // with sessions of 100 MB + 20 MB and 50 MB + 0 MB, those two read 150 MB and 20 MB.
    for (const ManagedAnalysisSession &session : snapshot.sessions) {
        analysis += session.durableBytes;
        cache += session.cacheBytes;
        m_rowsLayout->addWidget(row(session));
    }
    // The trailing stretch keeps a short list packed at the top of the scroll area.
    m_rowsLayout->addStretch(1);
    m_total->setText(byteCount(snapshot.totalBytes()));
    m_analysis->setText(byteCount(analysis));
    m_cache->setText(byteCount(cache));
    // Newly built delete buttons start enabled, so the working and current-session rules must be
    // applied again.
    updateState();
}

void AnalysisStorageManagementView::updateState()
{
    const bool working = m_store->isWorking();
    const AnalysisStorageSnapshot &snapshot = m_store->snapshot();
    // With sessions, the rows page stays up even during a refresh; only an empty listing switches
    // between the busy page (working) and the empty page (idle).
    if (!snapshot.sessions.isEmpty())
        m_listRegion->setCurrentIndex(rowsPage);
    else
        m_listRegion->setCurrentIndex(working ? progressPage : emptyPage);
    m_refresh->setEnabled(!working);
    for (QToolButton *button : std::as_const(m_deleteButtons))
        button->setEnabled(!working && !button->property("isCurrent").toBool());
    qint64 cache = 0;
    for (const ManagedAnalysisSession &session : snapshot.sessions)
        cache += session.cacheBytes;
    // Clearing needs an idle store and at least one byte of cache across all sessions.
    m_clearCache->setEnabled(!working && cache > 0);
}

QWidget *AnalysisStorageManagementView::row(const ManagedAnalysisSession &session)
{
    auto *widget = new QWidget;
    // The session id gives each row a distinct object name.
    widget->setObjectName(QStringLiteral("brinvale.storage-row-") + session.id);
    auto *layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 7, 0, 7);
    layout->setSpacing(12);

    auto *folder = iconLabel(
        session.isCurrent ? QStringLiteral("folder.fill") : QStringLiteral("folder"), 18, 20,
        palette().color(session.isCurrent ? QPalette::Highlight : QPalette::PlaceholderText));
    folder->setContentsMargins(0, 2, 0, 0);
    layout->addWidget(folder, 0, Qt::AlignTop);

    auto *details = new QVBoxLayout;
    details->setSpacing(5);
    auto *nameRow = new QHBoxLayout;
    nameRow->setSpacing(7);
    auto *name = new ElidedLabel(Qt::ElideRight);
    name->setObjectName(QStringLiteral("brinvale.storage-row-name"));
    name->setFullText(displayName(session));
    // The name takes the room it needs and no more, so "Current" follows it; a long name is
    // shortened instead of pushing the sizes aside.
    name->setMaximumWidth(name->fontMetrics().horizontalAdvance(name->fullText()) + 4);
    // Stretch 100 against the trailing stretch of 1 hands the name the spare width first, up to
    // its maximum width.
    nameRow->addWidget(name, 100);
    if (session.isCurrent) {
        auto *badge = secondary(text("Current"), 0.85);
        badge->setObjectName(QStringLiteral("brinvale.storage-row-current"));
        nameRow->addWidget(badge);
    }
    nameRow->addStretch(1);
    details->addLayout(nameRow);
    details->addWidget(
        folderLine(text("Photo Folder"), QStringLiteral("photo.on.rectangle"), session.sourceRoot));
    details->addWidget(folderLine(text("Analysis"), QStringLiteral("doc.text.magnifyingglass"),
                                  session.analysisDataDirectory));
    details->addWidget(
        folderLine(text("Cache"), QStringLiteral("internaldrive"), session.cacheDirectory));
    layout->addLayout(details, 1);

    auto *sizes = new QWidget;
    // A fixed 170-pixel column, so the sizes line up across rows whatever the name length.
    sizes->setFixedWidth(170);
    auto *sizesLayout = new QVBoxLayout(sizes);
    sizesLayout->setContentsMargins(0, 1, 0, 0);
    sizesLayout->setSpacing(3);
    auto *total = new QLabel(byteCount(session.durableBytes + session.cacheBytes));
    total->setObjectName(QStringLiteral("brinvale.storage-row-total"));
    sizesLayout->addWidget(total, 0, Qt::AlignRight);
    // The two parts of the row total: with 200 MB of analysis and 10 MB of cache, the row shows
    // 210 MB above "200 MB analysis · 10 MB cache".
    auto *split = secondary(format("%@ analysis · %@ cache", {byteCount(session.durableBytes),
                                                              byteCount(session.cacheBytes)}),
                            0.85);
    sizesLayout->addWidget(split, 0, Qt::AlignRight);
    sizesLayout->addStretch(1);
    layout->addWidget(sizes, 0, Qt::AlignTop);

    auto *remove = new QToolButton;
    remove->setObjectName(QStringLiteral("brinvale.storage-row-delete"));
    remove->setAutoRaise(true);
    remove->setIcon(
        SheetParts::icon(QStringLiteral("trash"), palette().color(QPalette::ButtonText)));
    // Read back by updateState to keep this button disabled.
    remove->setProperty("isCurrent", session.isCurrent);
    remove->setToolTip(session.isCurrent ? text("Open another folder before deleting this session")
                                         : text("Delete Brinvale data for this session"));
    // The lambda holds its own copy of the session, so the click does not depend on the snapshot
    // the row was built from.
    connect(remove, &QToolButton::clicked, this, [this, session] { confirmDeletion(session); });
    m_deleteButtons.append(remove);
    layout->addWidget(remove, 0, Qt::AlignTop);
    return widget;
}

QWidget *AnalysisStorageManagementView::folderLine(const QString &title, const QString &symbol,
                                                   const std::optional<QString> &folder)
{
    // A present folder makes the whole line a flat clickable button, and an absent one gets a
    // plain widget; the cast further down relies on this choice.
    QWidget *line = folder ? static_cast<QWidget *>(new QPushButton) : new QWidget;
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    const QFont caption = scaled(font(), 0.85);
    // Styles a caption and adds it: a fixed width gets stretch 0, and width 0 gets stretch 1, so
    // the path or the unavailable text takes the leftover room.
    const auto add = [&](QLabel *label, int width = 0) {
        label->setFont(caption);
        label->setForegroundRole(QPalette::PlaceholderText);
        // Mouse events pass through the labels to the button underneath.
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        if (width)
            label->setFixedWidth(width);
        layout->addWidget(label, width ? 0 : 1);
    };
    const QColor secondaryColour = palette().color(QPalette::PlaceholderText);
    add(iconLabel(symbol, 12, 14, secondaryColour), 14);
    add(new QLabel(title), 72);
    // The same unavailable text appears whichever of the three folders is missing, and the line
    // gets no click handler.
    if (!folder) {
        auto *unavailable = new QLabel(text("Source folder unavailable"));
        add(unavailable);
        // Dimmer than the lines that can be clicked.
        QPalette dim = unavailable->palette();
        QColor color = dim.color(QPalette::PlaceholderText);
        // 60% opacity of the placeholder colour, set as WindowText and chosen as the foreground
        // role so it overrides the role that add set.
        color.setAlphaF(0.6f);
        dim.setColor(QPalette::WindowText, color);
        unavailable->setPalette(dim);
        unavailable->setForegroundRole(QPalette::WindowText);
        line->setObjectName(QStringLiteral("brinvale.storage-folder-unavailable"));
        return line;
    }
    auto *path = new ElidedLabel(Qt::ElideMiddle);
    // Shown relative to the home directory and elided in the middle, so both ends stay visible.
    path->setFullText(FilePaths::displayPath(*folder, QDir::homePath()));
    path->setObjectName(QStringLiteral("brinvale.storage-folder-path"));
    add(path);
    add(iconLabel(QStringLiteral("arrow.up.forward.square"), 10, 12, secondaryColour), 12);
    // Valid only on this path, where folder is present and line was made as a QPushButton.
    auto *button = static_cast<QPushButton *>(line);
    button->setObjectName(QStringLiteral("brinvale.storage-folder-line"));
    button->setFlat(true);
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { border: none; padding: 1px 0; }"));
    button->setToolTip(format("Show %@ in File Manager", {title}));
    // Copies the folder so the lambda does not refer to the caller's optional.
    const QString target = *folder;
    connect(button, &QPushButton::clicked, this,
            [this, target] { m_store->revealInFileManager(target); });
    return line;
}

void AnalysisStorageManagementView::confirmDeletion(const ManagedAnalysisSession &session)
{
    // Kept until the box finishes; the finished handler takes it back out whichever button closed
    // the box.
    m_sessionToDelete = session;
    auto *dialog = new QMessageBox(QMessageBox::Warning, QString(),
                                   format("Delete Brinvale data for %@?", {displayName(session)}),
                                   QMessageBox::NoButton, this);
    dialog->setObjectName(QStringLiteral("brinvale.storage-delete-dialog"));
    dialog->setIconPixmap(SystemSymbols::pixmap(
        QStringLiteral("exclamationmark.triangle.fill"), SystemSymbols::alertSymbolSize,
        TessaroTheme::warningAccent(), devicePixelRatioF()));
    widenForSentences(dialog);
    // Deleted on close, so each confirmation is a new box.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setInformativeText(
        text("This removes Brinvale analysis, thumbnails, and cache. Original photos are never "
             "deleted."));
    QPushButton *confirm =
        dialog->addButton(text("Delete Analysis Data"), QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("brinvale.storage-delete-confirm"));
    QPushButton *cancel = dialog->addButton(text("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName(QStringLiteral("brinvale.storage-delete-cancel"));
    // Cancel is the default button, so pressing Return does not delete.
    dialog->setDefaultButton(cancel);
    connect(dialog, &QMessageBox::finished, this, [this, dialog, confirm] {
        // exchange empties m_sessionToDelete first, so a later confirmDeletion starts from nothing
        // pending.
        const std::optional<ManagedAnalysisSession> pending = std::exchange(m_sessionToDelete, {});
        // Only the destructive button deletes; Cancel, Escape or closing the box leaves the data.
        if (pending && dialog->clickedButton() == confirm)
            m_store->deleteSession(pending->id);
    });
    // open shows the box window-modal and returns at once; the work happens in the finished
    // handler.
    dialog->open();
}

void AnalysisStorageManagementView::confirmCacheClear()
{
    auto *dialog =
        new QMessageBox(QMessageBox::Warning, QString(), text("Clear all rebuildable cache?"),
                        QMessageBox::NoButton, this);
    dialog->setObjectName(QStringLiteral("brinvale.storage-clear-cache-dialog"));
    widenForSentences(dialog);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setInformativeText(
        text("Cached AI embeddings will be recreated the next time a folder is analyzed. Saved "
             "picks and analysis results are kept."));
    QPushButton *confirm = dialog->addButton(text("Clear Cache"), QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("brinvale.storage-clear-cache-confirm"));
    QPushButton *cancel = dialog->addButton(text("Cancel"), QMessageBox::RejectRole);
    dialog->setDefaultButton(cancel);
    connect(dialog, &QMessageBox::finished, this, [this, dialog, confirm] {
        // Same pattern as deletion but with no pending value: the store clears only on the
        // destructive button.
        if (dialog->clickedButton() == confirm)
            m_store->clearRebuildableCache();
    });
    dialog->open();
}

void AnalysisStorageManagementView::showError()
{
    const std::optional<QString> &message = m_store->errorMessage();
    // No message closes any open alert; otherwise the one alert is created or reused and its text
    // updated.
    if (!message) {
        if (m_alert)
            m_alert->close();
        return;
    }
    // Made once and reused, so a second error while the alert is open replaces its text instead of
    // stacking boxes.
    if (!m_alert) {
        m_alert = new QMessageBox(QMessageBox::Warning, QString(), text("Storage Action Failed"),
                                  QMessageBox::NoButton, this);
        m_alert->setObjectName(QStringLiteral("brinvale.storage-error-alert"));
        widenForSentences(m_alert);
        m_alert->setAttribute(Qt::WA_DeleteOnClose);
        m_alert->addButton(text("OK"), QMessageBox::AcceptRole)
            ->setObjectName(QStringLiteral("brinvale.storage-error-ok"));
        // m_alert is cleared before the store's message, so a call back into showError with no
        // message finds no alert to close.
        connect(m_alert, &QMessageBox::finished, this, [this] {
            m_alert = nullptr;
            m_store->setErrorMessage(std::nullopt);
        });
    }
    // An empty message string still shows a readable line.
    m_alert->setInformativeText(message->isEmpty() ? text("Unknown error") : *message);
    m_alert->open();
}
