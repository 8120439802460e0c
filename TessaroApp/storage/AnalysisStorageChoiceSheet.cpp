/*
 * A fixed-width, window-modal dialog that lets the user pick a storage mode for a photo folder,
 * then analyse or open its existing analysis. Toggling a mode radio goes through setSelectedMode
 * to rebuildForMode, which rewrites the detail and status, replaces the action buttons after
 * Cancel with those from AnalysisStorageChoice::buttons, and refits the height. Symbols and status
 * colours come from refreshSymbols, which runs on each rebuild and on palette changes. Cancel,
 * Escape and the close box only call the cancel handler; the action buttons call the analyze or
 * open handler with the mode and the remember box's state.
 */
#include "storage/AnalysisStorageChoiceSheet.h"

#include "common/TessaroLocalization.h"
#include "common/TessaroTheme.h"
#include "platform/SystemSymbols.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

QString tr_(const char *english)
{
    return TessaroLocalization::string(QString::fromUtf8(english));
}

QString modeSymbol(AnalysisStorageMode mode)
{
    // Managed storage shows an internal drive, and every other mode an external one.
    return mode == AnalysisStorageMode::managed ? QStringLiteral("internaldrive")
                                                : QStringLiteral("externaldrive");
}

struct StatusLook
{
    QString symbol;
    QColor colour;
};

// The bright status colours read on a dark sheet only; a light sheet takes deeper
// shades of them, so that the status keeps 4.5:1 in both appearances.
StatusLook statusLook(ExistingAnalysisStatus::Kind kind, bool light)
{
    // This orange is shared by the changed, upgrade and unreadable statuses.
    const QColor orange(light ? QStringLiteral("#9a5200") : QStringLiteral("#ff9500"));
    switch (kind) {
    case ExistingAnalysisStatus::Kind::missing:
        // A missing analysis has no status to show, so it falls through to the empty look, and
        // refreshSymbols then clears the status symbol.
        break;
    case ExistingAnalysisStatus::Kind::current:
        return {QStringLiteral("checkmark.circle.fill"),
                QColor(light ? QStringLiteral("#1b7a35") : QStringLiteral("#34c759"))};
    case ExistingAnalysisStatus::Kind::changed:
    case ExistingAnalysisStatus::Kind::upgradeAvailable:
        return {QStringLiteral("arrow.triangle.2.circlepath.circle.fill"), orange};
    case ExistingAnalysisStatus::Kind::unreadable:
        return {QStringLiteral("exclamationmark.triangle.fill"), orange};
    }
    return {};
}

} // namespace

AnalysisStorageChoiceSheet::AnalysisStorageChoiceSheet(
    const QString &sourceDirectory,
    const QMap<AnalysisStorageMode, ExistingAnalysisStatus> &statuses, bool canAnalyze,
    AnalysisStorageMode selectedMode, bool rememberAsDefault, QWidget *parent)
    : QDialog(parent), m_sourceDirectory(sourceDirectory), m_statuses(statuses),
      m_canAnalyze(canAnalyze), m_selectedMode(selectedMode)
{
    setObjectName(QStringLiteral("brinvale.storage-choice-sheet"));
    setWindowTitle(tr_("Analysis Storage"));
    // Window-modal: it blocks only its parent window, not the other windows.
    setWindowModality(Qt::WindowModal);
    // The fixed width is also the base for the folder name's elision and for fitHeight.
    setFixedWidth(540);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(18);

    // Header: symbol, title and the folder's own name.
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    m_headerSymbol = new QLabel;
    m_headerSymbol->setObjectName(QStringLiteral("brinvale.storage-choice-symbol"));
    header->addWidget(m_headerSymbol, 0, Qt::AlignVCenter);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(3);
    auto *title = new QLabel(tr_("Analysis Storage"));
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.35);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    titles->addWidget(title);
    const QString folderName = QFileInfo(QDir::cleanPath(sourceDirectory)).fileName();
    auto *name = new QLabel;
    name->setObjectName(QStringLiteral("brinvale.storage-choice-folder"));
    name->setForegroundRole(QPalette::PlaceholderText);
    // One line, cut to fit the sheet.
    name->setText(name->fontMetrics().elidedText(folderName, Qt::ElideRight, 540 - 48 - 40));
    name->setToolTip(folderName);
    titles->addWidget(name);
    header->addLayout(titles, 1);
    layout->addLayout(header);

    // The storage location picker, one radio button per mode.
    auto *pickerLabel = new QLabel(tr_("Storage location"));
    layout->addWidget(pickerLabel);
    m_modes = new QButtonGroup(this);
    auto *radios = new QVBoxLayout;
    radios->setSpacing(6);
    // Each button's id is the mode's integer value, which setSelectedMode and refreshSymbols use
    // to find it again.
    for (AnalysisStorageMode mode : AnalysisStorageModes::all()) {
        auto *radio = new QRadioButton(AnalysisStorageModes::title(mode));
        radio->setObjectName(QStringLiteral("brinvale.storage-mode-") +
                             AnalysisStorageModes::rawValue(mode));
        // Checking here, before the idToggled connection below, means the initial mode does not go
        // through setSelectedMode.
        radio->setChecked(mode == m_selectedMode);
        m_modes->addButton(radio, static_cast<int>(mode));
        radios->addWidget(radio);
    }
    layout->addLayout(radios);
    // Only the button turning on reacts; the one turning off also emits idToggled, with false.
    connect(m_modes, &QButtonGroup::idToggled, this, [this](int id, bool checked) {
        if (checked)
            setSelectedMode(static_cast<AnalysisStorageMode>(id));
    });

    // The mode's detail and the status of its earlier analysis.
    auto *details = new QVBoxLayout;
    details->setSpacing(8);
    m_detail = new QLabel;
    m_detail->setWordWrap(true);
    m_detail->setForegroundRole(QPalette::PlaceholderText);
    details->addWidget(m_detail);
    m_statusBox = new QWidget;
    auto *statusLayout = new QVBoxLayout(m_statusBox);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(4);
    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(6);
    m_statusSymbol = new QLabel;
    m_statusSymbol->setObjectName(QStringLiteral("brinvale.storage-choice-status-symbol"));
    statusRow->addWidget(m_statusSymbol, 0, Qt::AlignVCenter);
    m_statusLabel = new QLabel;
    m_statusLabel->setObjectName(QStringLiteral("brinvale.storage-choice-status"));
    // Plain text, so a change summary is never read as markup.
    m_statusLabel->setTextFormat(Qt::PlainText);
    statusRow->addWidget(m_statusLabel, 1);
    statusLayout->addLayout(statusRow);
    // Shown only for the changed and upgrade statuses, where photos are analysed again.
    m_statusFootnote = new QLabel(tr_("Unchanged photos will reuse their existing AI analysis."));
    m_statusFootnote->setForegroundRole(QPalette::PlaceholderText);
    QFont footnote = m_statusFootnote->font();
    footnote.setPointSizeF(footnote.pointSizeF() * 0.85);
    m_statusFootnote->setFont(footnote);
    statusLayout->addWidget(m_statusFootnote);
    details->addWidget(m_statusBox);
    layout->addLayout(details);

    m_remember = new QCheckBox(tr_("Use this as the default storage location"));
    m_remember->setObjectName(QStringLiteral("brinvale.storage-choice-remember"));
    m_remember->setChecked(rememberAsDefault);
    layout->addWidget(m_remember);

    auto *divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    m_buttonRow = new QHBoxLayout;
    auto *unchanged = new QLabel(tr_("Original photos remain unchanged."));
    // Wraps rather than pushing the buttons past the sheet's fixed width.
    unchanged->setWordWrap(true);
    unchanged->setForegroundRole(QPalette::PlaceholderText);
    unchanged->setFont(footnote);
    m_buttonRow->addWidget(unchanged);
    m_buttonRow->addStretch(1);
    m_cancel = new QPushButton(tr_("Cancel"));
    // Not auto-default, so focus moving onto Cancel does not take the Return key from the default
    // action button.
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_onCancel)
            m_onCancel();
    });
    m_buttonRow->addWidget(m_cancel);
    layout->addLayout(m_buttonRow);

    // Builds the status and the action buttons for the initial mode, now that the button row
    // exists.
    rebuildForMode();
}

void AnalysisStorageChoiceSheet::setSelectedMode(AnalysisStorageMode mode)
{
    // An unchanged mode returns at once; this also ends the call that setChecked below sets off
    // through idToggled.
    if (mode == m_selectedMode)
        return;
    m_selectedMode = mode;
    if (QAbstractButton *radio = m_modes->button(static_cast<int>(mode)))
        radio->setChecked(true);
    rebuildForMode();
}

bool AnalysisStorageChoiceSheet::rememberAsDefault() const
{
    return m_remember->isChecked();
}

void AnalysisStorageChoiceSheet::setRememberAsDefault(bool remember)
{
    m_remember->setChecked(remember);
}

void AnalysisStorageChoiceSheet::rebuildForMode()
{
    m_detail->setText(AnalysisStorageModes::detail(m_selectedMode));
    const ExistingAnalysisStatus status = AnalysisStorageChoice::status(m_statuses, m_selectedMode);

    // An empty label hides the whole status box, which is how a missing analysis shows nothing.
    QString label;
    bool footnote = false;
    switch (status.kind()) {
    case ExistingAnalysisStatus::Kind::missing:
        break;
    case ExistingAnalysisStatus::Kind::current:
        label = tr_("Existing analysis is up to date");
        break;
    case ExistingAnalysisStatus::Kind::changed:
        label = AnalysisStorageChoice::changeSummary(status.summary());
        footnote = true;
        break;
    case ExistingAnalysisStatus::Kind::upgradeAvailable:
        label = tr_("Update analysis to include RAW photos");
        footnote = true;
        break;
    case ExistingAnalysisStatus::Kind::unreadable:
        label = tr_("Existing analysis needs to be rebuilt");
        break;
    }
    m_statusBox->setVisible(!label.isEmpty());
    m_statusLabel->setText(label);
    m_statusFootnote->setVisible(footnote);
    refreshSymbols();

    // The previous mode's action buttons are deleted, which also drops their connections, and new
    // ones are appended after Cancel in AnalysisStorageChoice's order.
    qDeleteAll(m_choiceButtons);
    m_choiceButtons.clear();
    for (const AnalysisStorageChoice::Button &choice : AnalysisStorageChoice::buttons(status)) {
        auto *button = new QPushButton(choice.title);
        button->setAutoDefault(false);
        button->setDefault(choice.isDefault);
        const bool analyze = choice.action == AnalysisStorageChoice::ButtonAction::analyze;
        // Analyze buttons are disabled when analysing is not allowed, while open buttons stay
        // enabled; for a missing analysis with canAnalyze false, the only button is disabled.
        button->setEnabled(!analyze || m_canAnalyze);
        connect(button, &QPushButton::clicked, this, [this, analyze] {
            // The handler is looked up at click time, so handlers set after the button was made
            // are still used; rememberAsDefault is read at that moment too.
            const ChoiceHandler &handler = analyze ? m_onAnalyze : m_onOpenExisting;
            if (handler)
                handler(m_selectedMode, rememberAsDefault());
        });
        m_buttonRow->addWidget(button);
        m_choiceButtons.append(button);
    }
    // The height changes with the status text and footnote, so it is refitted after every rebuild.
    fitHeight();
}

void AnalysisStorageChoiceSheet::refreshSymbols()
{
    // Every symbol is drawn in a colour of the appearance in force, at the screen's
    // pixel ratio, and drawn again when the appearance changes.
    const QPalette &colours = palette();
    const qreal ratio = devicePixelRatioF();
    m_headerSymbol->setPixmap(SystemSymbols::pixmap(QStringLiteral("folder.badge.gearshape"), 28,
                                                    colours.color(QPalette::Highlight), ratio));
    for (AnalysisStorageMode mode : AnalysisStorageModes::all())
        if (QAbstractButton *radio = m_modes->button(static_cast<int>(mode)))
            radio->setIcon(SystemSymbols::icon(modeSymbol(mode),
                                               colours.color(QPalette::WindowText),
                                               radio->iconSize().height(), ratio));

    // A window colour with a lightness of 128 or more counts as a light sheet and picks the deeper
    // status shades.
    const bool light = colours.color(QPalette::Window).lightness() >= 128;
    const StatusLook look =
        statusLook(AnalysisStorageChoice::status(m_statuses, m_selectedMode).kind(), light);
    // The status symbol is sized to the status label's line height; a missing status gets an empty
    // pixmap.
    m_statusSymbol->setPixmap(look.symbol.isEmpty()
                                  ? QPixmap()
                                  : SystemSymbols::pixmap(look.symbol,
                                                          m_statusLabel->fontMetrics().height(),
                                                          look.colour, ratio));
    QPalette statusColours = m_statusLabel->palette();
    // The status text takes the status colour through the label's palette, which is set again on
    // each refresh.
    statusColours.setColor(QPalette::WindowText, look.colour);
    m_statusLabel->setPalette(statusColours);
}

void AnalysisStorageChoiceSheet::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    // The null check skips palette changes that arrive before the status label exists.
    if ((event->type() == QEvent::PaletteChange ||
         event->type() == QEvent::ApplicationPaletteChange) &&
        m_statusLabel)
        refreshSymbols();
}

void AnalysisStorageChoiceSheet::fitHeight()
{
    // The width stays fixed; the height follows the content at that width.
    QLayout *content = layout();
    content->activate();
    // With word-wrapped labels the layout has a height for its width, so the height is taken at
    // the fixed width; otherwise the size hint's height is used.
    setFixedHeight(content->hasHeightForWidth() ? content->totalHeightForWidth(width())
                                                : content->totalSizeHint().height());
}

// Escape reaches here through QDialog's key handling; QDialog::reject is not called, so the dialog
// stays open until the presenter closes it.
void AnalysisStorageChoiceSheet::reject()
{
    // The presenter closes the sheet by clearing its pending folder.
    if (m_onCancel)
        m_onCancel();
}

void AnalysisStorageChoiceSheet::closeEvent(QCloseEvent *event)
{
    // The close box is ignored and turned into a cancel, so the sheet never closes itself.
    event->ignore();
    reject();
}
