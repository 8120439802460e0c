#include "shell/SettingsWindow.h"

#include "common/AnalysisStorageMode.h"
#include "common/AppSettings.h"
#include "common/TessaroAppearance.h"
#include "common/TessaroLanguage.h"
#include "common/TessaroLocalization.h"
#include "diagnostics/ObservabilityCenter.h"
#include "platform/SettingsStore.h"
#include "shell/AnalysisStorageManagementView.h"
#include "shell/PrivacyPolicyView.h"
#include "shell/ReviewCommand.h"
#include "shell/SheetParts.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace {

QPointer<SettingsWindow> sharedWindow;

std::function<void()> &settingWrittenHandler()
{
    static std::function<void()> handler;
    return handler;
}

// The form's width, and the least height of the window: it grows to show every
// row of its form at once, in whatever language and font.
constexpr int formWidth = 520;
constexpr int leastHeight = 620;

const QString appearanceKey = QStringLiteral("appAppearance");
const QString profileKey = QStringLiteral("reviewShortcutProfile");
const QString storageModeKey = QStringLiteral("analysisStorageMode");
const QString crashReportsKey = QStringLiteral("shareCrashReports");
const QString analyticsKey = QStringLiteral("shareAnonymousAnalytics");

QString text(const char *english)
{
    return TessaroLocalization::string(QString::fromUtf8(english));
}

QString stored(const QString &key, const QString &defaultValue)
{
    return SettingsStore::value(key, defaultValue).toString();
}

QGroupBox *section(const char *title, QFormLayout *&form)
{
    // A title is no mnemonic: "Privacy & Diagnostics" shows its ampersand.
    auto *box = new QGroupBox(text(title).replace(QLatin1Char('&'), QStringLiteral("&&")));
    form = new QFormLayout(box);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    form->setLabelAlignment(Qt::AlignLeft);
    return box;
}

QLabel *footnote(const QString &content)
{
    auto *label = new QLabel(content);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// A drop-down that the wheel changes only once the user has focused it: a wheel
// turned over it while scrolling the form scrolls the form.
class SettingPicker : public QComboBox
{
public:
    SettingPicker() { setFocusPolicy(Qt::StrongFocus); }

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        if (hasFocus())
            QComboBox::wheelEvent(event);
        else
            event->ignore(); // goes on to the scrolling form
    }
};

// A picker over raw values: shows the stored value's option, or none when the
// stored text names no option; the stored value is left as it is either way.
QComboBox *picker(const char *name, const QString &storedValue)
{
    auto *box = new SettingPicker;
    box->setObjectName(QString::fromLatin1(name));
    // Options drawn as list rows measure as they draw (drawn as menu items, they
    // take room for a check mark that their measure leaves out, and the longest
    // is cut in the middle).
    box->setItemDelegate(new QStyledItemDelegate(box));
    box->setProperty("storedValue", storedValue);
    return box;
}

// Selects the stored option once every option is in. The box is made as wide as
// its open list needs: the list is only as wide as the box, so a box sized to its
// texts alone would cut "Follow System" in the middle of the list.
void selectStored(QComboBox *box)
{
    box->setCurrentIndex(box->findData(box->property("storedValue")));
    QAbstractItemView *list = box->view();
    box->setMinimumWidth(std::max(box->minimumSizeHint().width(),
                                  list->sizeHintForColumn(0) + 2 * list->frameWidth()));
}

QIcon symbol(const char *name, const QWidget *widget)
{
    return SheetParts::icon(QString::fromLatin1(name),
                            widget->palette().color(QPalette::ButtonText));
}

} // namespace

SettingsWindow::SettingsWindow()
{
    setObjectName(QStringLiteral("brinvale.settings-window"));
    setAttribute(Qt::WA_DeleteOnClose);
    // The application ends with its last main window, even while settings are open.
    setAttribute(Qt::WA_QuitOnClose, false);
    setFixedWidth(formWidth);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_scroll);
    retranslate();
}

SettingsWindow *SettingsWindow::showShared()
{
    // A new window opens in the middle of the screen of the window it was
    // opened from; one open already stays where the user left it.
    const QScreen *opensOn = nullptr;
    if (!sharedWindow) {
        sharedWindow = new SettingsWindow;
        const QWidget *from = QApplication::activeWindow();
        opensOn = from ? from->screen() : QGuiApplication::primaryScreen();
    }
    // A minimized settings window comes back as it was.
    sharedWindow->setWindowState(sharedWindow->windowState() & ~Qt::WindowMinimized);
    sharedWindow->fitToScreen(opensOn);
    sharedWindow->show();
    sharedWindow->raise();
    sharedWindow->activateWindow();
    return sharedWindow;
}

SettingsWindow *SettingsWindow::shared()
{
    return sharedWindow;
}

void SettingsWindow::setSettingWrittenHandler(std::function<void()> handler)
{
    settingWrittenHandler() = std::move(handler);
}

void SettingsWindow::retranslate()
{
    setWindowTitle(text("Settings"));
    // Built anew, so every text is looked up again in the language now in force. The old form
    // goes later: the change may come from one of its own pickers, still in its signal.
    if (QWidget *old = m_scroll->takeWidget())
        old->deleteLater();
    QWidget *form = buildForm();
    m_scroll->setWidget(form);
    const int needed =
        form->hasHeightForWidth() ? form->heightForWidth(formWidth) : form->sizeHint().height();
    m_wantedHeight = std::max(leastHeight, needed);
    fitToScreen(nullptr);
}

QRect SettingsWindow::fittedFrame(const QRect &frame, const QRect &available)
{
    QRect fitted = frame;
    fitted.setHeight(std::min(frame.height(), available.height()));
    fitted.moveLeft(
        std::max(available.left(),
                 std::min(frame.left(), available.x() + available.width() - frame.width())));
    fitted.moveTop(
        std::max(available.top(),
                 std::min(frame.top(), available.y() + available.height() - fitted.height())));
    return fitted;
}

void SettingsWindow::fitToScreen(const QScreen *opensOn)
{
    const QRect frame = frameGeometry();
    // Until the window manager has framed the window, a title bar of the
    // style's height stands for its frame.
    const int frameHeight = frame.height() > height()
                                ? frame.height() - height()
                                : style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this);
    const QRect available = (opensOn ? opensOn : screen())->availableGeometry();
    QRect wanted(frame.topLeft(), QSize(frame.width(), m_wantedHeight + frameHeight));
    if (opensOn)
        wanted.moveCenter(available.center());
    const QRect fitted = fittedFrame(wanted, available);
    // Shorter than its form only where the screen is: the form then scrolls.
    setFixedHeight(fitted.height() - frameHeight);
    if (fitted.topLeft() != frame.topLeft())
        move(fitted.topLeft());
}

void SettingsWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_scroll)
        retranslate();
}

void SettingsWindow::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsWindow::write(const QString &key, const QVariant &value, const QVariant &defaultValue)
{
    {
        const auto settings = SettingsStore::open();
        if (settings->value(key, defaultValue).toString() == value.toString())
            return;
        settings->setValue(key, value);
    }
    settingWritten();
}

void SettingsWindow::settingWritten()
{
    if (settingWrittenHandler())
        settingWrittenHandler()();
}

QWidget *SettingsWindow::buildForm()
{
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("brinvale.settings-form"));
    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(20, 16, 20, 20);
    layout->setSpacing(14);
    QFormLayout *rows = nullptr;

    layout->addWidget(section("General", rows));
    QComboBox *language = picker("brinvale.settings-language", AppSettings::storedLanguage());
    for (TessaroLanguage option : TessaroLanguages::all())
        language->addItem(TessaroLanguages::displayName(option),
                          TessaroLanguages::rawValue(option));
    selectStored(language);
    connect(language, &QComboBox::activated, this, [this, language] {
        const std::optional<TessaroLanguage> chosen =
            TessaroLanguages::fromRawValue(language->currentData().toString());
        if (chosen && AppSettings::rememberLanguage(*chosen))
            settingWritten();
    });
    rows->addRow(text("Language"), language);
    QComboBox *appearance = picker("brinvale.settings-appearance", stored(appearanceKey, "dark"));
    const QMap<TessaroAppearance, QIcon> appearanceIcons{
        {TessaroAppearance::system, symbol("circle.lefthalf.filled", this)},
        {TessaroAppearance::dark, symbol("moon.fill", this)},
        {TessaroAppearance::light, symbol("sun.max.fill", this)}};
    for (TessaroAppearance option : TessaroAppearances::all())
        appearance->addItem(appearanceIcons.value(option), TessaroAppearances::displayName(option),
                            TessaroAppearances::rawValue(option));
    selectStored(appearance);
    connect(appearance, &QComboBox::activated, this, [this, appearance] {
        write(appearanceKey, appearance->currentData(), QStringLiteral("dark"));
    });
    rows->addRow(text("Appearance"), appearance);

    layout->addWidget(section("Analysis Storage", rows));
    QComboBox *storageMode =
        picker("brinvale.settings-storage-mode", stored(storageModeKey, "managed"));
    for (AnalysisStorageMode mode : AnalysisStorageModes::all())
        storageMode->addItem(mode == AnalysisStorageMode::managed ? symbol("internaldrive", this)
                                                                  : symbol("externaldrive", this),
                             AnalysisStorageModes::title(mode),
                             AnalysisStorageModes::rawValue(mode));
    selectStored(storageMode);
    rows->addRow(text("Default location"), storageMode);
    const auto storedMode = [] {
        return AnalysisStorageModes::fromRawValue(stored(storageModeKey, "managed")) ==
                       AnalysisStorageMode::portable
                   ? AnalysisStorageMode::portable
                   : AnalysisStorageMode::managed;
    };
    QLabel *storageDetail = footnote(AnalysisStorageModes::detail(storedMode()));
    storageDetail->setObjectName(QStringLiteral("brinvale.settings-storage-detail"));
    rows->addRow(storageDetail);
    connect(storageMode, &QComboBox::activated, this,
            [this, storageMode, storageDetail, storedMode] {
                write(storageModeKey, storageMode->currentData(), QStringLiteral("managed"));
                storageDetail->setText(AnalysisStorageModes::detail(storedMode()));
            });
    auto *manageStorage = new QPushButton(symbol("internaldrive", this), text("Manage Storage…"));
    manageStorage->setObjectName(QStringLiteral("brinvale.settings-manage-storage"));
    connect(manageStorage, &QPushButton::clicked, this, [this] {
        auto *sheet = new AnalysisStorageManagementView(nullptr, this);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
    });
    rows->addRow(manageStorage);

    layout->addWidget(section("Privacy & Diagnostics", rows));
    const auto sharingToggle = [&](const char *name, const char *label, const QString &key) {
        auto *toggle = new QCheckBox(text(label));
        toggle->setObjectName(QString::fromLatin1(name));
        toggle->setChecked(SettingsStore::value(key, true).toBool());
        connect(toggle, &QCheckBox::clicked, this, [this, key](bool on) {
            write(key, on, true);
            // The center reads both settings again and starts or stops each
            // installed client whose setting changed.
            ObservabilityCenter::shared().refreshConsent();
        });
        rows->addRow(toggle);
    };
    sharingToggle("brinvale.settings-share-crash-reports", "Share Crash Reports", crashReportsKey);
    sharingToggle("brinvale.settings-share-analytics", "Share Anonymous Usage Analytics",
                  analyticsKey);
    rows->addRow(footnote(text(
        "Crash reports and anonymous usage analytics are enabled by default and can be turned off "
        "independently. Reports never include photos, previews, filenames, paths, EXIF data, or "
        "AI embeddings.")));
    auto *policy = new QPushButton(text("Privacy Policy…"));
    policy->setObjectName(QStringLiteral("brinvale.settings-privacy-policy"));
    connect(policy, &QPushButton::clicked, this, [this] {
        auto *sheet = new PrivacyPolicyView(this);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->open();
    });
    rows->addRow(policy);

    layout->addWidget(section("Review Shortcuts", rows));
    QComboBox *profile = picker("brinvale.settings-shortcut-preset", stored(profileKey, "tessaro"));
    for (ReviewShortcutProfile option : ReviewShortcutProfiles::all())
        profile->addItem(ReviewShortcutProfiles::label(option),
                         ReviewShortcutProfiles::rawValue(option));
    selectStored(profile);
    connect(profile, &QComboBox::activated, this, [this, profile] {
        write(profileKey, profile->currentData(), QStringLiteral("tessaro"));
        fillShortcutRows();
    });
    rows->addRow(text("Preset"), profile);
    auto *shortcutRows = new QWidget;
    shortcutRows->setObjectName(QStringLiteral("brinvale.settings-shortcut-rows"));
    m_shortcutRows = new QFormLayout(shortcutRows);
    m_shortcutRows->setContentsMargins(0, 0, 0, 0);
    m_shortcutRows->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    rows->addRow(shortcutRows);
    fillShortcutRows();
    layout->addStretch(1);
    return form;
}

void SettingsWindow::fillShortcutRows()
{
    while (m_shortcutRows->rowCount() > 0)
        m_shortcutRows->removeRow(0);
    const ReviewShortcutProfile profile =
        ReviewShortcutProfiles::fromStoredValue(stored(profileKey, "tessaro"));
    for (const ReviewShortcutRow &row : ReviewShortcutProfiles::shortcutRows(profile)) {
        auto *keys = new QLabel(row.keys);
        keys->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        keys->setForegroundRole(QPalette::PlaceholderText);
        m_shortcutRows->addRow(row.action, keys);
    }
}
