#include "storage/AnalysisStorageChoiceSheet.h"

#include "common/TessaroLocalization.h"
#include "common/TessaroTheme.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

QString tr_(const char *english)
{
    return TessaroLocalization::string(QString::fromUtf8(english));
}

QIcon modeIcon(AnalysisStorageMode mode, const QStyle *style)
{
    return mode == AnalysisStorageMode::managed
               ? QIcon::fromTheme(QStringLiteral("drive-harddisk"),
                                  style->standardIcon(QStyle::SP_DriveHDIcon))
               : QIcon::fromTheme(QStringLiteral("drive-removable-media"),
                                  style->standardIcon(QStyle::SP_DriveFDIcon));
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
    setWindowModality(Qt::WindowModal);
    setFixedWidth(540);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(18);

    // Header: symbol, title and the folder's own name.
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    auto *symbol = new QLabel;
    QPixmap folder =
        QIcon::fromTheme(QStringLiteral("folder"), style()->standardIcon(QStyle::SP_DirIcon))
            .pixmap(28, 28);
    symbol->setPixmap(folder);
    header->addWidget(symbol, 0, Qt::AlignVCenter);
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
    for (AnalysisStorageMode mode : AnalysisStorageModes::all()) {
        auto *radio = new QRadioButton(AnalysisStorageModes::title(mode));
        radio->setIcon(modeIcon(mode, style()));
        radio->setObjectName(QStringLiteral("brinvale.storage-mode-") +
                             AnalysisStorageModes::rawValue(mode));
        radio->setChecked(mode == m_selectedMode);
        m_modes->addButton(radio, static_cast<int>(mode));
        radios->addWidget(radio);
    }
    layout->addLayout(radios);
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
    m_statusLabel = new QLabel;
    m_statusLabel->setObjectName(QStringLiteral("brinvale.storage-choice-status"));
    m_statusLabel->setTextFormat(Qt::PlainText);
    statusLayout->addWidget(m_statusLabel);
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
    m_cancel->setAutoDefault(false);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (m_onCancel)
            m_onCancel();
    });
    m_buttonRow->addWidget(m_cancel);
    layout->addLayout(m_buttonRow);

    rebuildForMode();
}

void AnalysisStorageChoiceSheet::setSelectedMode(AnalysisStorageMode mode)
{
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

    // The bright status colours read on a dark sheet only; a light sheet takes deeper
    // shades of them, so that the status keeps 4.5:1 in both appearances.
    const bool light = palette().color(QPalette::Window).lightness() >= 128;
    const QColor orange(light ? QStringLiteral("#9a5200") : QStringLiteral("#ff9500"));
    QString label;
    QColor color = orange;
    bool footnote = false;
    switch (status.kind()) {
    case ExistingAnalysisStatus::Kind::missing:
        break;
    case ExistingAnalysisStatus::Kind::current:
        label = QStringLiteral("✓ ") + tr_("Existing analysis is up to date");
        color = QColor(light ? QStringLiteral("#1b7a35") : QStringLiteral("#34c759"));
        break;
    case ExistingAnalysisStatus::Kind::changed:
        label = QStringLiteral("⟳ ") + AnalysisStorageChoice::changeSummary(status.summary());
        footnote = true;
        break;
    case ExistingAnalysisStatus::Kind::upgradeAvailable:
        label = QStringLiteral("⟳ ") + tr_("Update analysis to include RAW photos");
        footnote = true;
        break;
    case ExistingAnalysisStatus::Kind::unreadable:
        label = QStringLiteral("⚠ ") + tr_("Existing analysis needs to be rebuilt");
        break;
    }
    m_statusBox->setVisible(!label.isEmpty());
    m_statusLabel->setText(label);
    QPalette palette = m_statusLabel->palette();
    palette.setColor(QPalette::WindowText, color);
    m_statusLabel->setPalette(palette);
    m_statusFootnote->setVisible(footnote);

    qDeleteAll(m_choiceButtons);
    m_choiceButtons.clear();
    for (const AnalysisStorageChoice::Button &choice : AnalysisStorageChoice::buttons(status)) {
        auto *button = new QPushButton(choice.title);
        button->setAutoDefault(false);
        button->setDefault(choice.isDefault);
        const bool analyze = choice.action == AnalysisStorageChoice::ButtonAction::analyze;
        button->setEnabled(!analyze || m_canAnalyze);
        connect(button, &QPushButton::clicked, this, [this, analyze] {
            const ChoiceHandler &handler = analyze ? m_onAnalyze : m_onOpenExisting;
            if (handler)
                handler(m_selectedMode, rememberAsDefault());
        });
        m_buttonRow->addWidget(button);
        m_choiceButtons.append(button);
    }
    fitHeight();
}

void AnalysisStorageChoiceSheet::fitHeight()
{
    // The width stays fixed; the height follows the content at that width.
    QLayout *content = layout();
    content->activate();
    setFixedHeight(content->hasHeightForWidth() ? content->totalHeightForWidth(width())
                                                : content->totalSizeHint().height());
}

void AnalysisStorageChoiceSheet::reject()
{
    // The presenter closes the sheet by clearing its pending folder.
    if (m_onCancel)
        m_onCancel();
}

void AnalysisStorageChoiceSheet::closeEvent(QCloseEvent *event)
{
    event->ignore();
    reject();
}
