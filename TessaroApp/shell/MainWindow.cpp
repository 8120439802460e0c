/*
 * Builds and drives the main window: a splitter of sidebar and detail column, where the detail
 * column holds the review pane, an inspector that slides in and out, and a narrow rail that brings
 * the inspector back. The toolbar, the menus, a keyboard bridge and a window-chrome bridge sit
 * around them. The workspace holds the data and the controller holds the window's own state; each
 * change the controller reports runs refresh(), which reads both and pushes values into the views.
 * The pane, the immersive review and open sheets are rebuilt when the localization revision they
 * were built with differs from the current one. Views that may be running one of their own
 * callbacks are detached and deleted later rather than at once, and closing waits while decisions
 * are still being saved.
 */
#include "shell/MainWindow.h"

#include "common/AppSettings.h"
#include "common/TessaroLocalization.h"
#include "common/TessaroTheme.h"
#include "export/PhotoExportSheet.h"
#include "imaging/ImageCache.h"
#include "imaging/InspectorResizeHandle.h"
#include "imaging/InspectorUpdatePacer.h"
#include "imaging/InspectorView.h"
#include "platform/SettingsStore.h"
#include "platform/SystemSymbols.h"
#include "review/DetailView.h"
#include "review/ImmersiveReviewView.h"
#include "review/LocalPhotoPreview.h"
#include "review/PreviewStage.h"
#include "review/ReviewImageSizes.h"
#include "shell/ApplicationQuit.h"
#include "shell/MainWindowController.h"
#include "shell/MainWindowWorkspace.h"
#include "shell/ReviewCommandMenu.h"
#include "shell/ReviewKeyboardShortcutBridge.h"
#include "shell/SettingsWindow.h"
#include "shell/SheetParts.h"
#include "shell/SidebarView.h"
#include "shell/WidgetWindowChromeTarget.h"
#include "shell/WindowChromeModeBridge.h"
#include "shell/WorkspaceCommandMenu.h"
#include "shell/WorkspaceStateViews.h"
#include "storage/AnalysisDocumentPicker.h"
#include "storage/AnalysisStorageChoiceSheet.h"

#include <QApplication>
#include <QChildEvent>
#include <QCloseEvent>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// Looks up the localized form of an English source string.
QString text(const char *english)
{
    return TessaroLocalization::string(QString::fromUtf8(english));
}

// The settings group under which the controller restores and saves the window layout.
const QString windowSettingsGroup = QStringLiteral("MainWindow");

// A plain frame line drawn in the palette's mid colour; it separates the rail from the inspector
// area.
QWidget *divider(Qt::Orientation orientation)
{
    auto *line = new QFrame;
    line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
    line->setFrameShadow(QFrame::Plain);
    line->setForegroundRole(QPalette::Mid);
    return line;
}

// The split view's sidebar button: a window outline with its leading column.
QIcon sidebarIcon(const QColor &colour)
{
    // Drawn at 32 by 32: a rounded 26 by 20 outline starting at (3, 6), split by a line at x 12
    // that marks the sidebar column.
    QPixmap pixmap(QSize(32, 32));
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour, 2.5));
    painter.drawRoundedRect(QRectF(3, 6, 26, 20), 4, 4);
    painter.drawLine(QPointF(12, 6), QPointF(12, 26));
    return QIcon(pixmap);
}

} // namespace

MainWindow::MainWindow(std::unique_ptr<MainWindowWorkspace> workspace,
                       const QString &localizationRevision, QWidget *parent)
    : QMainWindow(parent), m_workspace(std::move(workspace)),
      m_controller(new MainWindowController(m_workspace.get(), this)),
      m_revision(localizationRevision)
{
    setObjectName(QStringLiteral("brinvale.main-window"));
    // The window is deleted only once it really closes; closeEvent refuses the close while
    // decisions are still being saved.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Brinvale"));
    setMinimumSize(1080, 680);
    // The title, and any close that was put off, follow the workspace's saving state.
    connect(m_workspace.get(), &MainWindowWorkspace::savingDecisionsChanged, this,
            &MainWindow::showSavingDecisions);
    setUnifiedTitleAndToolBarOnMac(true);

    {
        // Scoped so the opened settings live only for the layout restore, which happens before any
        // view reads the controller's inspector width or visibility.
        const auto settings = SettingsStore::open();
        settings->beginGroup(windowSettingsGroup);
        m_controller->restoreLayout(*settings);
    }
    // Choosing a folder through the controller opens the directory picker over this window.
    m_controller->setFolderChooser(
        [this] { return AnalysisDocumentPicker::pickSourceDirectory(this); });
    // The pacer's apply step does nothing while no inspector panel exists, since a hidden
    // inspector has its panel torn down.
    m_inspectorPacer = new InspectorUpdatePacer(
        [this](const std::optional<AnalysisPhoto> &photo) {
            if (m_inspectorPanel)
                m_inspectorPanel->setPhoto(photo);
        },
        this);
    m_inspectorPacer->setIsDrawn(
        [this](const std::optional<AnalysisPhoto> &photo) { return isPhotoDrawn(photo); });

    // The split view: sidebar column and detail column.
    m_split = new QSplitter(Qt::Horizontal);
    m_split->setObjectName(QStringLiteral("brinvale.split-view"));
    // Neither column can be dragged down to nothing, and the sidebar stays between 220 and 320
    // pixels wide.
    m_split->setChildrenCollapsible(false);
    m_split->setHandleWidth(1);
    m_sidebar = new SidebarView(nullptr);
    m_sidebar->setObjectName(QStringLiteral("brinvale.sidebar"));
    m_sidebar->setMinimumWidth(220);
    m_sidebar->setMaximumWidth(320);
    m_sidebar->setOnSelectGroup(
        [this](const std::optional<QString> &id) { m_workspace->review().selectGroup(id); });
    m_sidebar->setOnOpenSourceFolder([this] { m_workspace->analysis().revealSourceFolder(); });
    m_sidebar->setOnCancelAnalysis([this] { m_workspace->analysis().cancelAnalysis(); });
    m_split->addWidget(m_sidebar);

    m_detailColumn = new QWidget;
    m_detailColumn->setObjectName(QStringLiteral("brinvale.detail-column"));
    auto *columnLayout = new QHBoxLayout(m_detailColumn);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    m_detail = new QWidget;
    m_detail->setObjectName(QStringLiteral("brinvale.detail"));
    m_detailLayout = new QVBoxLayout(m_detail);
    m_detailLayout->setContentsMargins(0, 0, 0, 0);
    m_detailLayout->setSpacing(0);
    columnLayout->addWidget(m_detail, 1);

    // The handle reads the width as clamped by the controller and reports drags back to it; the
    // controller keeps the value.
    m_inspectorHandle = new InspectorResizeHandle(
        [this] {
            return MainWindowController::clampedInspectorWidth(m_controller->inspectorWidth());
        },
        [this](double width) { m_controller->setInspectorWidth(width); });
    columnLayout->addWidget(m_inspectorHandle);
    m_inspector = new QWidget;
    m_inspector->setObjectName(QStringLiteral("brinvale.inspector"));
    m_inspector->setAutoFillBackground(true);
    auto *inspectorLayout = new QVBoxLayout(m_inspector);
    inspectorLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->addWidget(m_inspector);
    m_inspectorDivider = divider(Qt::Vertical);
    columnLayout->addWidget(m_inspectorDivider);
    // The rail is the 44-pixel strip shown in place of a hidden inspector; its button asks the
    // controller to show the inspector again.
    m_rail = new QWidget;
    m_rail->setObjectName(QStringLiteral("brinvale.inspector-rail"));
    m_rail->setFixedWidth(44);
    m_rail->setAutoFillBackground(true);
    auto *railLayout = new QVBoxLayout(m_rail);
    railLayout->setContentsMargins(0, 10, 0, 0);
    m_railButton = new QToolButton;
    m_railButton->setObjectName(QStringLiteral("brinvale.inspector-expand"));
    m_railButton->setAutoRaise(true);
    m_railButton->setFixedSize(28, 28);
    m_railButton->setIconSize(QSize(16, 16));
    connect(m_railButton, &QToolButton::clicked, this,
            [this] { m_controller->setInspectorVisible(true); });
    railLayout->addWidget(m_railButton, 0, Qt::AlignHCenter);
    railLayout->addStretch(1);
    columnLayout->addWidget(m_rail);
    m_split->addWidget(m_detailColumn);
    // Extra width goes to the detail column, while the sidebar keeps its size.
    m_split->setStretchFactor(0, 0);
    m_split->setStretchFactor(1, 1);
    // The starting sizes of 260 and 820 add up to the window's 1080-pixel minimum width.
    m_split->setSizes({260, 820});
    setCentralWidget(m_split);

    // The toolbar and menus are built before the first refreshColours and refresh, which set their
    // icons and contents.
    buildToolbar();
    buildMenus();

    // The bridges: single keys and the window chrome of the immersive review.
    m_keys = new ReviewKeyboardShortcutBridge(this);
    // Single keys become review commands performed by the controller, whose result is handed back
    // to the bridge.
    m_keys->setOnCommand(
        [this](ReviewCommand command) { return m_controller->performReviewCommand(command); });
    m_keys->attach(static_cast<QWidget *>(this));
    m_chromeTarget = new WidgetWindowChromeTarget(this);
    m_chrome = std::make_unique<WindowChromeModeBridge>();
    m_chrome->setTarget(m_chromeTarget);
    m_chrome->setOnDidExitFullScreen([this] { m_controller->didExitFullScreen(); });
    // The controller drives full screen and the window chrome through this bridge; the destructor
    // clears the driver before the bridge goes.
    m_controller->setImmersiveWindowDriver(m_chrome.get());

    connect(m_controller, &MainWindowController::changed, this, &MainWindow::refresh);
    connect(m_workspace.get(), &MainWindowWorkspace::exportChanged, this,
            &MainWindow::refreshExportSheet);
    // Colours come first, then a full refresh fills every view from the current state.
    refreshColours();
    refresh();
}

MainWindow::~MainWindow()
{
    // Disconnected so that the alert's finished handler, which calls the controller, does not run
    // while this window is being torn down.
    if (m_alert)
        m_alert->disconnect(this);
    if (m_sheet)
        delete m_sheet;
    // Cleared before the bridge is destroyed, so the controller never holds a pointer to a deleted
    // driver.
    m_controller->setImmersiveWindowDriver(nullptr);
    m_chrome.reset();
}

ImmersiveReviewView *MainWindow::immersiveReview() const
{
    return m_immersive;
}

AnalysisStorageChoiceSheet *MainWindow::storageChoiceSheet() const
{
    return m_sheet;
}

QMessageBox *MainWindow::completionAlert() const
{
    return m_alert;
}

void MainWindow::buildToolbar()
{
    m_toolbar = addToolBar(QString());
    m_toolbar->setObjectName(QStringLiteral("brinvale.toolbar"));
    m_toolbar->setMovable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Passing isHidden() flips the sidebar: a hidden sidebar is shown and a shown one is hidden.
    m_toggleSidebar =
        m_toolbar->addAction(QString(), this, [this] { setSidebarVisible(m_sidebar->isHidden()); });
    m_toggleSidebar->setObjectName(QStringLiteral("brinvale.toolbar-toggle-sidebar"));
    // Shown as an icon only, although the toolbar otherwise shows text beside icons.
    if (auto *button = qobject_cast<QToolButton *>(m_toolbar->widgetForAction(m_toggleSidebar)))
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_chooseFolder =
        m_toolbar->addAction(QIcon(), QString(), this, [this] { m_controller->chooseFolder(); });
    m_chooseFolder->setObjectName(QStringLiteral("brinvale.toolbar-choose-folder"));
    m_copySelection =
        m_toolbar->addAction(QIcon(), QString(), this, [this] { m_controller->exportSelection(); });
    m_copySelection->setObjectName(QStringLiteral("brinvale.toolbar-copy-selection"));

    // Analysis progress in the toolbar is a busy spinner, a percentage and a cancel button;
    // refreshToolbar shows it only while the sidebar is hidden.
    m_progressItem = new QWidget;
    m_progressItem->setObjectName(QStringLiteral("brinvale.toolbar-analysis-progress"));
    auto *row = new QHBoxLayout(m_progressItem);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(7);
    auto *spinner = new QProgressBar;
    // A range of 0 to 0 makes the bar an indeterminate busy indicator.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(16, 16);
    row->addWidget(spinner);
    m_progressPercent = new QLabel;
    QFont caption = m_progressPercent->font();
    // The caption is 85 percent of the label's font size, so a 13-point font becomes about 11
    // points.
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    caption.setStyleHint(QFont::Monospace);
    m_progressPercent->setFont(caption);
    row->addWidget(m_progressPercent);
    m_progressCancel = new QToolButton;
    m_progressCancel->setAutoRaise(true);
    connect(m_progressCancel, &QToolButton::clicked, this,
            [this] { m_workspace->analysis().cancelAnalysis(); });
    row->addWidget(m_progressCancel);
    m_progressAction = m_toolbar->addWidget(m_progressItem);
    // The actions were created with empty texts; this fills them in.
    retranslateToolbar();
}

void MainWindow::retranslateToolbar()
{
    m_toolbar->setWindowTitle(text("Toolbar"));
    // The toggle's text depends on whether the sidebar is hidden, so it is set again whenever that
    // changes.
    m_toggleSidebar->setText(m_sidebar->isHidden() ? text("Show Sidebar") : text("Hide Sidebar"));
    m_chooseFolder->setText(text("Choose Folder"));
    m_copySelection->setText(text("Copy Selection"));
    m_copySelection->setToolTip(
        text("Copy photos matching the current export rule to a new folder"));
    m_progressCancel->setToolTip(text("Cancel Analysis"));
    m_railButton->setToolTip(text("Show photo details"));
    m_railButton->setAccessibleName(text("Show photo details"));
}

void MainWindow::buildMenus()
{
    // Menu titles are empty here and are filled in by retranslateMenus.
    m_fileMenu = menuBar()->addMenu(QString());
    m_workspaceMenu = new WorkspaceCommandMenu(this);
    m_workspaceMenu->addTo(m_fileMenu);
    m_fileMenu->addSeparator();
    m_quit = m_fileMenu->addAction(QString(), qApp, &ApplicationQuit::quit);
    m_quit->setShortcut(QKeySequence::Quit);
    // On macOS, Qt moves items with the quit and preferences roles into the application menu.
    m_quit->setMenuRole(QAction::QuitRole);

    m_reviewMenu = new ReviewCommandMenu(this);
    m_editMenu = menuBar()->addMenu(QString());
    // Undo and redo are the review menu's own actions, shared with the edit menu.
    m_editMenu->addAction(m_reviewMenu->undoAction());
    m_editMenu->addAction(m_reviewMenu->redoAction());
    m_editMenu->addSeparator();
    m_settings = m_editMenu->addAction(QString(), this, [] { SettingsWindow::showShared(); });
    m_settings->setObjectName(QStringLiteral("brinvale.menu-settings"));
    m_settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    m_settings->setMenuRole(QAction::PreferencesRole);
    menuBar()->addMenu(m_reviewMenu->reviewMenu());
    retranslateMenus();
}

void MainWindow::retranslateMenus()
{
    m_fileMenu->setTitle(text("&File"));
    m_editMenu->setTitle(text("&Edit"));
    m_quit->setText(text("Quit"));
    m_settings->setText(text("Settings…"));
}

void MainWindow::setLocalizationRevision(const QString &revision)
{
    // An unchanged revision rebuilds nothing.
    if (revision == m_revision)
        return;
    m_revision = revision;
    retranslateToolbar();
    retranslateMenus();
    m_workspaceMenu->retranslate();
    m_reviewMenu->retranslate();
    m_sidebar->retranslate();
    m_workspace->analysis().refreshLocalizedState();
    // The review area, the inspector and an open storage sheet are built anew with fresh texts.
    if (m_inspectorPanel)
        rebuildInspectorPanel();
    // The completion alert stays up with its question asked again in the new language:
    // closing it would count as "Stay in Current Group".
    if (m_alert)
        retranslateCompletionAlert();
    // The final refresh compares each view's revision with the new one and rebuilds the pane, the
    // immersive review and any open sheet.
    refresh();
}

void MainWindow::setSidebarVisible(bool visible)
{
    m_sidebar->setVisible(visible);
    // Both the toggle's text and the toolbar progress depend on the sidebar's visibility.
    retranslateToolbar();
    refreshToolbar();
}

void MainWindow::refresh()
{
    // Re-entry guard: a controller change emitted while views are being filled would otherwise
    // start a nested refresh halfway through this one.
    if (m_refreshing)
        return;
    m_refreshing = true;
    const WorkspaceState state = m_workspace->analysis().state();
    m_sidebar->setContent(m_workspace->review().sidebarContent());
    // The sidebar shows progress itself; refreshToolbar repeats it in the toolbar only when the
    // sidebar is hidden.
    m_sidebar->setAnalysisProgress(state.progress());
    m_sidebar->setSelectedGroupID(m_workspace->review().selectedGroupID());
    // The pane and the inspector are refreshed before the inspector's photo is paced, since
    // isPhotoDrawn looks at the pane's preview.
    refreshDetail();
    refreshInspector();
    if (m_inspectorPanel) {
        // The photo on screen is drawn first; the inspector follows it once it is.
        m_inspectorPacer->setPhoto(m_workspace->review().currentPhoto());
        m_inspectorPanel->setExposureWarningMode(m_controller->exposureWarningMode());
    }
    refreshToolbar();
    refreshBridges();
    refreshImmersive();
    m_workspaceMenu->setActions(m_controller->workspaceCommandActions());
    m_reviewMenu->setActions(m_controller->reviewCommandActions());
    refreshExportSheet();
    refreshStorageSheet();
    refreshCompletionAlert();
    m_refreshing = false;
}

// Factories the detail pane calls to build the view for each workspace state; each call makes a
// new widget wired to the given callbacks.
DetailStateViews MainWindow::detailStateViews()
{
    DetailStateViews views;
    views.emptyWorkspace = [](std::function<void()> onAnalyze,
                              std::function<void(const QString &)> onDropDirectory) {
        auto *empty = new EmptyWorkspaceView;
        empty->setOnAnalyze(std::move(onAnalyze));
        empty->setOnDropDirectory(std::move(onDropDirectory));
        return empty;
    };
    views.failure = [](const AnalysisFailure &failure, bool canRetry, std::function<void()> onRetry,
                       std::function<void()> onChooseFolder,
                       std::function<void()> onCopyDiagnostics) {
        return new FailureView(failure, canRetry, std::move(onRetry), std::move(onChooseFolder),
                               std::move(onCopyDiagnostics));
    };
    views.preparing = [] {
        return new AnalysisPreparingView;
    };
    views.interruptionBar = [](const AnalysisFailure &failure, bool canRetry,
                               std::function<void()> onRetry,
                               std::function<void()> onCopyDiagnostics) {
        return new AnalysisInterruptionBar(failure, canRetry, std::move(onRetry),
                                           std::move(onCopyDiagnostics));
    };
    views.exportCompletionBanner =
        [](const PhotoCopyExportResult &result, std::function<void()> onRevealDestination,
           std::function<void()> onCopyPath, std::function<void()> onDismiss) {
            return new PhotoExportCompletionBanner(result, std::move(onRevealDestination),
                                                   std::move(onCopyPath), std::move(onDismiss));
        };
    return views;
}

// The pane's callbacks: folder choice and drops go through the controller, and everything else
// goes straight to the workspace's parts.
DetailViewActions MainWindow::detailViewActions()
{
    DetailViewActions actions;
    actions.onAnalyze = [this] {
        m_controller->chooseFolder();
    };
    actions.onDropDirectory = [this](const QString &folder) {
        m_controller->dropDirectory(folder);
    };
    actions.onCopyFailureDiagnostics = [this] {
        m_workspace->analysis().copyFailureDiagnostics();
    };
    actions.onRetryAnalysis = [this] {
        m_workspace->analysis().retryLastAnalysis();
    };
    actions.onRevealExportDestination = [this] {
        m_workspace->exports().revealExportDestination();
    };
    actions.onCopyExportDestinationPath = [this] {
        m_workspace->exports().copyExportDestinationPath();
    };
    actions.onDismissExportCompletion = [this] {
        m_workspace->exports().dismissExportCompletion();
    };
    actions.onSelectPhoto = [this](const QString &photoID) {
        m_workspace->review().selectPhoto(photoID);
    };
    actions.stage = previewStageActions();
    return actions;
}

// The pane takes the prefetch only when it is built, so a new prefetch discards the pane and
// builds a new one at once.
void MainWindow::setReadAheadPrefetch(ReviewReadAhead::Prefetch prefetch)
{
    m_readAheadPrefetch = std::move(prefetch);
    discardPane();
    refreshDetail();
}

// The pane leaves the layout at once by losing its parent and is deleted later, so a callback
// running inside it can return first.
void MainWindow::discardPane()
{
    if (!m_pane)
        return;
    DetailView *old = m_pane;
    m_pane = nullptr;
    old->hide();
    old->setParent(nullptr);
    old->deleteLater();
}

void MainWindow::refreshDetail()
{
    // A new language gives the pane a new identity: it is built anew, with fresh
    // texts, a loupe back at rest and a new read-ahead.
    if (!m_pane || m_paneRevision != m_revision) {
        discardPane();
        // Built without a parent; adding it to the layout reparents it to the detail widget.
        m_pane =
            new DetailView(detailViewActions(), detailStateViews(), nullptr, m_readAheadPrefetch);
        m_paneRevision = m_revision;
        m_detailLayout->addWidget(m_pane);
        m_pane->setVisible(true);
    }
    // Taken by value so that its members can be moved into the pane's values.
    ReviewAreaValues review = m_workspace->review().reviewArea();
    DetailViewValues values;
    values.state = m_workspace->analysis().state();
    values.isJudgingFolder = m_workspace->storage().isPreparing();
    values.exportCompletion = m_workspace->exports().exportCompletion();
    // The immersive review shows the end-of-review notice itself while it is up.
    if (!m_controller->immersivePresentation().showsContent)
        values.navigationNotice = std::move(review.navigationNotice);
    values.currentGroup = std::move(review.currentGroup);
    values.currentPhoto = std::move(review.currentPhoto);
    values.groups = std::move(review.groups);
    values.selectedPhotoID = std::move(review.selectedPhotoID);
    values.isLoupeEnabled = m_controller->isLoupeEnabled();
    values.exposureWarningMode = m_controller->exposureWarningMode();
    values.collectionRemovalNotice = std::move(review.collectionRemovalNotice);
    values.canRetryAnalysis = m_workspace->analysis().canRetryLastAnalysis();
    values.canModifyDecisions = m_workspace->review().canReviewCurrentPhoto();
    m_pane->setValues(values);
}

PreviewStageActions MainWindow::previewStageActions()
{
    // Each action goes through the controller, which holds the window's guards.
    QPointer<MainWindowController> controller(m_controller);
    PreviewStageActions actions;
    actions.onDismissNavigationNotice = [controller] {
        if (controller)
            controller->dismissNavigationNoticeFromView();
    };
    actions.onUndoCollectionRemoval = [controller](const ReviewCollectionRemoval &removal) {
        if (controller)
            controller->undoCollectionRemovalFromView(removal);
    };
    actions.onDismissCollectionRemovalNotice = [controller](const QUuid &id) {
        if (controller)
            controller->dismissCollectionRemovalNoticeFromView(id);
    };
    actions.onSetRating = [controller](std::optional<int> rating) {
        if (controller)
            controller->setRatingFromView(rating);
    };
    actions.onTogglePick = [controller] {
        if (controller)
            controller->togglePickFromView();
    };
    actions.onToggleLoupe = [controller] {
        if (controller)
            controller->toggleLoupeFromView();
    };
    actions.onToggleImmersiveMode = [controller] {
        if (controller)
            controller->toggleImmersiveFromView();
    };
    return actions;
}

// Lightness runs from 0 to 255; a window colour below 128, say 40 in a dark appearance, picks the
// dark scheme.
void MainWindow::refreshColours()
{
    // The application's palette, not the window's: the immersive review paints the
    // window's background black whatever the appearance.
    const ColorScheme scheme = QApplication::palette().color(QPalette::Window).lightness() < 128
                                   ? ColorScheme::dark
                                   : ColorScheme::light;
    // Only the background is set on the panels: every other colour comes from the
    // application's palette and so follows a new appearance. (A copy of a widget's
    // palette would hold on to all of the old appearance's colours.)
    for (QWidget *panel : {m_inspector, m_rail}) {
        QPalette colours;
        colours.setColor(QPalette::Window, TessaroTheme::panelBackground(scheme));
        panel->setPalette(colours);
    }
    QPalette chrome;
    chrome.setColor(QPalette::Window, TessaroTheme::chromeBackground(scheme));
    // The detail widget paints the chrome background behind the pane.
    m_detail->setAutoFillBackground(true);
    m_detail->setPalette(chrome);
    // What the inspector drew from the palette when it was built (its symbols and
    // shades of text) is drawn anew in the new appearance.
    if (m_scheme && scheme != *m_scheme && m_inspectorPanel)
        rebuildInspectorPanel();
    m_scheme = scheme;
    const QColor buttonText = QApplication::palette().color(QPalette::ButtonText);
    m_toggleSidebar->setIcon(sidebarIcon(buttonText));
    // The toolbar's symbols are our own, in the text colour of the appearance.
    m_chooseFolder->setIcon(SheetParts::icon(QStringLiteral("folder"), buttonText));
    m_copySelection->setIcon(SheetParts::icon(QStringLiteral("square.and.arrow.up"), buttonText));
    m_progressCancel->setIcon(SheetParts::icon(QStringLiteral("xmark.circle"), buttonText));
    // The rail's symbol uses the window's palette and device pixel ratio, drawn at 16 pixels to
    // match the button's icon size.
    m_railButton->setIcon(SystemSymbols::icon(QStringLiteral("info.circle"),
                                              palette().color(QPalette::ButtonText), 16,
                                              devicePixelRatioF()));
}

bool MainWindow::event(QEvent *event)
{
    // The folder dialog is a sheet of the review area: it opens over the photos, and
    // the sidebar, with its counts, stays in sight. Centred over the whole window it
    // would cover the end of the sidebar's rows.
    if (event->type() == QEvent::ChildPolished) {
        // ChildPolished arrives for each child as it is polished; only file dialogs get the
        // filter, and installing the same filter again does not add a second call.
        if (auto *dialog = qobject_cast<QFileDialog *>(static_cast<QChildEvent *>(event)->child()))
            dialog->installEventFilter(this);
    }
    return QMainWindow::event(event);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    auto *dialog = qobject_cast<QFileDialog *>(watched);
    // The dialog is moved only as it shows and only while the detail area is on screen; otherwise
    // it keeps Qt's own placement.
    if (dialog && event->type() == QEvent::Show && m_detail->isVisible()) {
        const QRect area(m_detail->mapToGlobal(QPoint()), m_detail->size());
        QRect frame = dialog->frameGeometry();
        // Centred on the detail area, then pushed right or down so it never starts above or left
        // of it: with the area starting at x 300 and centred at 700, a 900-wide dialog would start
        // at 250 and is moved to 300.
        frame.moveCenter(area.center());
        frame.moveLeft(std::max(frame.left(), area.left()));
        frame.moveTop(std::max(frame.top(), area.top()));
        dialog->move(frame.topLeft());
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // A new appearance: the colours set on the panels follow it at once.
    const bool newPalette =
        event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange;
    // m_toggleSidebar is null until buildToolbar runs, and palette events can arrive while the
    // constructor is still setting the window up; refreshColours needs the toolbar actions.
    if (newPalette && m_toggleSidebar)
        refreshColours();
}

void MainWindow::refreshInspector()
{
    const bool visible = m_controller->isInspectorVisible();
    const bool sliding =
        m_inspectorAnimation && m_inspectorAnimation->state() == QAbstractAnimation::Running;
    // When the target has not changed, a running slide is left to finish; otherwise the end state
    // is applied again, which also picks up a new width.
    if (m_inspectorShown == visible) {
        if (!sliding)
            finishInspectorTransition();
        return;
    }
    const bool first = !m_inspectorShown.has_value();
    m_inspectorShown = visible;
    // The first call, a zero duration or a hidden window jumps straight to the end state with no
    // slide.
    if (first || m_inspectorTransitionDuration <= 0 || !isVisible()) {
        if (m_inspectorAnimation)
            m_inspectorAnimation->stop();
        finishInspectorTransition();
        return;
    }

    // The inspector slides while the rail fades; both show until the slide ends.
    if (!m_inspectorAnimation) {
        m_inspectorAnimation = new QVariantAnimation(this);
        m_inspectorAnimation->setEasingCurve(QEasingCurve::InOutQuad);
        // Each frame sets the inspector to its share of the clamped width and fades the rail the
        // other way: at 0.25 of a 300-pixel width, the inspector is 75 pixels wide and the rail is
        // 0.75 opaque.
        connect(m_inspectorAnimation, &QVariantAnimation::valueChanged, this,
                [this](const QVariant &value) {
                    const qreal shown = value.toReal();
                    const qreal width =
                        MainWindowController::clampedInspectorWidth(m_controller->inspectorWidth());
                    m_inspector->setFixedWidth(qRound(width * shown));
                    if (auto *fade =
                            qobject_cast<QGraphicsOpacityEffect *>(m_rail->graphicsEffect()))
                        fade->setOpacity(1 - shown);
                });
        connect(m_inspectorAnimation, &QVariantAnimation::finished, this,
                &MainWindow::finishInspectorTransition);
    }
    // A reversed slide starts from where the running one is, so a hide reversed at 0.4 slides back
    // up from 0.4; otherwise the slide runs the whole way from 0 or 1.
    const qreal from =
        sliding ? m_inspectorAnimation->currentValue().toReal() : (visible ? 0.0 : 1.0);
    m_inspectorAnimation->stop();
    if (!m_rail->graphicsEffect())
        m_rail->setGraphicsEffect(new QGraphicsOpacityEffect);
    // Everything shows during the slide; finishInspectorTransition then hides whichever side ends
    // up hidden.
    m_inspector->setVisible(true);
    m_inspectorHandle->setVisible(true);
    // A panel is built before sliding in, since finishing a hide deleted the old one.
    if (!m_inspectorPanel)
        rebuildInspectorPanel();
    m_inspectorDivider->setVisible(true);
    m_rail->setVisible(true);
    m_inspectorAnimation->setDuration(m_inspectorTransitionDuration);
    m_inspectorAnimation->setStartValue(from);
    m_inspectorAnimation->setEndValue(visible ? 1.0 : 0.0);
    m_inspectorAnimation->start();
}

void MainWindow::rebuildInspectorPanel()
{
    // The old panel is hidden and deleted later, so that one of its own actions can return first.
    if (m_inspectorPanel) {
        InspectorView *old = m_inspectorPanel;
        m_inspectorPanel = nullptr;
        old->hide();
        old->deleteLater();
    }
    InspectorView::Actions actions;
    actions.collapse = [this] {
        m_controller->setInspectorVisible(false);
    };
    actions.revealPhoto = [this] {
        m_controller->revealCurrentPhoto();
    };
    actions.copyPhotoPath = [this] {
        m_controller->copyCurrentPhotoPath();
    };
    actions.setExposureWarningMode = [this](ExposureWarningMode mode) {
        m_controller->setExposureWarningMode(mode);
    };
    actions.sectionsChanged = [this](const InspectorSectionState &sections) {
        m_controller->setInspectorSections(sections);
    };
    // Built with the section state the controller keeps, so a rebuilt panel opens the same
    // sections.
    m_inspectorPanel = new InspectorView(std::move(actions), m_controller->inspectorSections());
    // The histogram is counted from the preview's base image when it is in the
    // cache, so the inspector adds no read of the photo's file to the preview's.
    m_inspectorPanel->model()->setDecodedImageSource([](const AnalysisPhoto &photo) {
        const std::optional<QString> path = photo.renderPath();
        return path ? ImageCache::shared().cachedImage(*path, QSizeF(ReviewImageSizes::previewBase))
                    : QImage();
    });
    m_inspectorPanel->setExposureWarningMode(m_controller->exposureWarningMode());
    m_inspectorPanel->setPhoto(m_workspace->review().currentPhoto());
    // The pacer is told the panel already shows this photo, so it does not apply it again.
    m_inspectorPacer->setApplied(m_workspace->review().currentPhoto());
    m_inspector->layout()->addWidget(m_inspectorPanel);
}

// Reports whether the preview on screen shows the photo. With no pane, stage or visible preview,
// nothing is waiting to be drawn, so it answers true and the inspector is not held back.
bool MainWindow::isPhotoDrawn(const std::optional<AnalysisPhoto> &photo) const
{
    const PreviewStage *stage = m_pane ? m_pane->previewStage() : nullptr;
    const LocalPhotoPreview *preview = stage ? stage->photoPreview() : nullptr;
    if (!preview || !preview->isVisible())
        return true;
    return preview->showsPhoto(photo);
}

void MainWindow::finishInspectorTransition()
{
    // Before any refresh has set a state, the inspector counts as shown.
    const bool visible = m_inspectorShown.value_or(true);
    // Removing the effect deletes the rail's opacity effect, so the rail is fully opaque again and
    // the next slide adds a fresh effect.
    m_rail->setGraphicsEffect(nullptr);
    m_inspector->setVisible(visible);
    m_inspectorHandle->setVisible(visible);
    // A hidden inspector is gone with what it loaded; showing it again starts afresh.
    if (!visible && m_inspectorPanel) {
        // Later: the panel's own collapse button may be what brought us here.
        InspectorView *panel = m_inspectorPanel;
        m_inspectorPanel = nullptr;
        panel->hide();
        panel->deleteLater();
    }
    if (visible && !m_inspectorPanel)
        rebuildInspectorPanel();
    // Whatever width the slide left is replaced by the full clamped width, even while the
    // inspector is hidden, so the next slide scales from it.
    m_inspector->setFixedWidth(
        int(MainWindowController::clampedInspectorWidth(m_controller->inspectorWidth())));
    // The divider and the rail stand in for a hidden inspector.
    m_inspectorDivider->setVisible(!visible);
    m_rail->setVisible(!visible);
}

void MainWindow::refreshToolbar()
{
    // The immersive review hides the whole toolbar, and these actions are kept hidden as well
    // while it shows.
    const bool immersive = m_controller->immersivePresentation().showsContent;
    m_toggleSidebar->setVisible(!immersive);
    m_chooseFolder->setVisible(!immersive);
    m_copySelection->setVisible(!immersive);
    m_copySelection->setEnabled(m_workspace->exports().hasPhotos() &&
                                !m_workspace->exports().isExporting());
    const std::optional<AnalysisProgress> progress = m_workspace->analysis().state().progress();
    const bool showsProgress = !immersive && progress && m_sidebar->isHidden();
    m_progressAction->setVisible(showsProgress);
    if (progress) {
        m_progressPercent->setVisible(progress->isDeterminate);
        // An indeterminate progress hides the percentage and leaves only the spinner; a
        // determinate 42 reads "42%".
        m_progressPercent->setText(QString::number(progress->percentage()) + u'%');
        m_progressItem->setToolTip(progress->message);
    }
}

void MainWindow::reloadShortcutProfile()
{
    // Read from the stored settings on every refresh, so a profile changed elsewhere applies at
    // the next refresh.
    m_keys->setProfile(ReviewShortcutProfiles::fromStoredValue(
        SettingsStore::value(QStringLiteral("reviewShortcutProfile")).toString()));
}

void MainWindow::refreshBridges()
{
    // Single keys work only while the controller allows review navigation.
    m_keys->setEnabled(m_controller->canNavigateReview());
    reloadShortcutProfile();
}

void MainWindow::refreshImmersive()
{
    const bool shows = m_controller->immersivePresentation().showsContent;
    m_toolbar->setVisible(!shows);
    // The review covers the window: what lies beneath neither paints nor loads
    // images meanwhile, and picks up from the shared cache when it comes back.
    m_split->setVisible(!shows);
    // Built anew in a new language; gone with what it loaded once hidden.
    if (m_immersive && (!shows || m_immersiveRevision != m_revision)) {
        ImmersiveReviewView *old = m_immersive;
        m_immersive = nullptr;
        old->hide();
        old->deleteLater();
    }
    // There is nothing more to fill while the immersive review is not shown.
    if (!shows)
        return;
    if (!m_immersive) {
        m_immersive = buildImmersive();
        m_immersiveRevision = m_revision;
    }
    ReviewAreaValues review = m_workspace->review().reviewArea();
    ImmersiveReviewValues values;
    values.group = std::move(review.currentGroup);
    values.photo = std::move(review.currentPhoto);
    values.selectedPhotoID = std::move(review.selectedPhotoID);
    values.isLoupeEnabled = m_controller->isLoupeEnabled();
    values.exposureWarningMode = m_controller->exposureWarningMode();
    values.navigationNotice = std::move(review.navigationNotice);
    values.collectionRemovalNotice = std::move(review.collectionRemovalNotice);
    m_immersive->setValues(values);
    // Over the whole window, menu bar included; the menus' shortcuts still work beneath.
    m_immersive->setGeometry(rect());
    // Raised above the window's other children so it covers them.
    m_immersive->raise();
    m_immersive->show();
}

ImmersiveReviewView *MainWindow::buildImmersive()
{
    // The notices act as they do under the preview stage.
    const PreviewStageActions stage = previewStageActions();
    ImmersiveReviewActions actions;
    actions.onDismissNavigationNotice = stage.onDismissNavigationNotice;
    actions.onUndoCollectionRemoval = stage.onUndoCollectionRemoval;
    actions.onDismissCollectionRemovalNotice = stage.onDismissCollectionRemovalNotice;
    // Selecting a photo goes straight to the workspace, not through the controller's view guards.
    actions.onSelectPhoto = [this](const std::optional<QString> &photoID) {
        m_workspace->review().selectPhoto(photoID);
    };
    // The exit button always leaves, whatever the review guards say.
    QPointer<MainWindowController> controller(m_controller);
    actions.onExit = [controller] {
        if (controller)
            controller->exitImmersiveMode();
    };
    return new ImmersiveReviewView(std::move(actions), nullptr, nullptr, this);
}

void MainWindow::refreshStorageSheet()
{
    const std::optional<PendingStorageChoice> pending = m_workspace->storage().pendingChoice();
    // The sheet's identity is its cleaned folder plus the localization revision: /photos/ and
    // /photos give the same identity, while a new language gives a new one.
    const QString identity =
        pending ? QDir::cleanPath(pending->folder) + u'-' + m_revision : QString();
    // There is nothing to do when the same choice still has its sheet, or when no choice was or is
    // pending.
    if (identity == m_sheetIdentity && (m_sheet || !pending))
        return;
    // A changed folder or language replaces the sheet, and the end of a pending choice removes it.
    if (m_sheet) {
        m_sheet->hide();
        m_sheet->deleteLater();
        m_sheet = nullptr;
    }
    m_sheetIdentity = identity;
    if (!pending)
        return;
    // The sheet opens with the stored analysis storage mode passed in, and its three outcomes each
    // go to the controller.
    m_sheet =
        new AnalysisStorageChoiceSheet(pending->folder, pending->statuses, true,
                                       AppSettings::restoreAnalysisStorageMode(), false, this);
    m_sheet->setOnOpenExisting([this](AnalysisStorageMode mode, bool remember) {
        m_controller->openExisting(mode, remember);
    });
    m_sheet->setOnAnalyze(
        [this](AnalysisStorageMode mode, bool remember) { m_controller->analyze(mode, remember); });
    m_sheet->setOnCancel([this] { m_controller->cancelStorageChoice(); });
    m_sheet->open();
}

void MainWindow::refreshCompletionAlert()
{
    const bool shows = m_controller->showsCompletionAlert();
    if (!shows) {
        // The alert is disconnected before it goes, so removing it here does not run the finished
        // handler and count as a choice.
        if (m_alert) {
            QMessageBox *alert = m_alert;
            m_alert = nullptr;
            alert->disconnect(this);
            alert->hide();
            alert->deleteLater();
        }
        return;
    }
    // An alert that is already up stays as it is.
    if (m_alert)
        return;
    auto *alert = new QMessageBox(this);
    alert->setObjectName(QStringLiteral("brinvale.analysis-complete-alert"));
    // Our own drawing in the accent colour, not the desktop's stock icon.
    alert->setIconPixmap(
        SystemSymbols::pixmap(QStringLiteral("info.circle"), SystemSymbols::alertSymbolSize,
                              TessaroTheme::selectionAccent(), devicePixelRatioF()));
    QPushButton *start = alert->addButton(QString(), QMessageBox::AcceptRole);
    start->setObjectName(QStringLiteral("brinvale.alert-start-from-first-group"));
    QPushButton *stay = alert->addButton(QString(), QMessageBox::RejectRole);
    stay->setObjectName(QStringLiteral("brinvale.alert-stay-in-current-group"));
    // Escape picks Stay in Current Group, and the default button is Start from First Group.
    alert->setEscapeButton(stay);
    alert->setDefaultButton(start);
    // Runs however the alert ends; only a click on Start starts from the first group.
    connect(alert, &QMessageBox::finished, this, [this, alert, start] {
        if (alert->clickedButton() == start)
            m_controller->startFromFirstGroup();
        // The controller call above may have run a refresh that already cleared m_alert and
        // scheduled this alert's deletion; the check leaves the deletion to that path.
        if (m_alert == alert) {
            m_alert = nullptr;
            alert->deleteLater();
        }
        // Every way the alert goes away keeps the viewed photo unless a button chose otherwise.
        m_controller->alertHidden();
    });
    m_alert = alert;
    // Fills in the texts, including those of the two buttons created with empty titles.
    retranslateCompletionAlert();
    alert->open();
}

void MainWindow::retranslateCompletionAlert()
{
    // Without a prompt, the group name in the text is empty.
    const std::optional<AnalysisReviewStartPrompt> prompt =
        m_workspace->analysis().analysisReviewStartPrompt();
    m_alert->setWindowTitle(text("Analysis Complete"));
    m_alert->setText(text("Analysis Complete"));
    m_alert->setInformativeText(TessaroLocalization::format(
        QStringLiteral(
            "The photo you were viewing is now in %@. Choose where to continue reviewing."),
        {prompt ? prompt->currentGroupName : QString()}));
    // The buttons are found by the object names given when the alert was built.
    m_alert->findChild<QPushButton *>(QStringLiteral("brinvale.alert-start-from-first-group"))
        ->setText(text("Start from First Group"));
    m_alert->findChild<QPushButton *>(QStringLiteral("brinvale.alert-stay-in-current-group"))
        ->setText(text("Stay in Current Group"));
}

void MainWindow::refreshExportSheet()
{
    // A language change builds an open sheet anew, with fresh texts and the
    // copy method.
    const bool shows = m_workspace->exports().isExportPresented();
    // The same sheet in the same language only takes the new inputs.
    if (shows && m_exportSheet && m_exportSheetRevision == m_revision) {
        m_exportSheet->setInputs(m_workspace->exports().exportSheetInputs());
        return;
    }
    if (m_exportSheet) {
        // Disconnected first, so nothing the old sheet emits as it goes reaches the workspace as a
        // close.
        m_exportSheet->disconnect(this);
        m_exportSheet->hide();
        m_exportSheet->deleteLater();
        m_exportSheet = nullptr;
    }
    if (!shows)
        return;
    m_exportSheetRevision = m_revision;
    auto *sheet = new PhotoExportSheet(m_workspace->exports().exportSheetActions(), nullptr, this);
    sheet->setInputs(m_workspace->exports().exportSheetInputs());
    // A close by the system, rather than through the sheet's own actions, is reported to the
    // workspace.
    connect(sheet, &PhotoExportSheet::closedBySystem, this,
            [this] { m_workspace->exports().closeExportSheet(); });
    m_exportSheet = sheet;
    sheet->open();
}

void MainWindow::showSavingDecisions()
{
    const bool saving = m_workspace->isSavingDecisions();
    if (!saving) {
        setWindowTitle(QStringLiteral("Brinvale"));
        // Only a close put off by closeEvent is carried out: the flag is cleared as it is read,
        // and close() now passes because nothing is being saved.
        if (std::exchange(m_closeWhenSaved, false)) {
            close();
            ApplicationQuit::mainWindowClosedAfterSaving();
        }
        return;
    }
    // While saving, the title says so and tells whether the window will close afterwards.
    setWindowTitle(QStringLiteral("Brinvale \u2014 ") +
                   (m_closeWhenSaved ? text("Saving decisions, then closing\u2026")
                                     : text("Saving decisions\u2026")));
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // A decision the window accepted is on disk before the window goes: the
    // window leaves the screen at once, and closes once the writing is done.
    if (m_workspace->isSavingDecisions()) {
        // Remembered so that showSavingDecisions closes the window once the workspace reports the
        // saving done.
        m_closeWhenSaved = true;
        showSavingDecisions();
        hide();
        event->ignore();
        return;
    }
    // The layout is saved only on a close that goes through.
    const auto settings = SettingsStore::open();
    settings->beginGroup(windowSettingsGroup);
    m_controller->saveLayout(*settings);
    QMainWindow::closeEvent(event);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // Keeps the immersive review covering the whole window as it is resized.
    if (m_immersive)
        m_immersive->setGeometry(rect());
}
