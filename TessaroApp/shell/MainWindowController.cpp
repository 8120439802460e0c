/*
 * Turns commands from the window's views, menus and keys into calls on the workspace's review,
 * storage, analysis and export parts, and holds the state that belongs to the window alone: the
 * loupe, the inspector's visibility, width and open sections, and the immersive presentation. Each
 * change to that state emits changed(), and the workspace's own changed signal is passed on, so
 * the window can refresh from one signal. Review commands go through canNavigateReview and
 * canModifyReview, and both refuse while the export sheet is presented. Layout is restored from
 * and saved to a QSettings under fixed keys, while the exposure warning mode is read from and
 * written to the settings store on every call.
 */
#include "shell/MainWindowController.h"

#include "platform/FileManager.h"
#include "platform/SettingsStore.h"

#include <QClipboard>
#include <QGuiApplication>

#include <QSettings>
#include <QTimer>
#include <cmath>

namespace {
// Keys shared by restoreLayout and saveLayout; the four section keys map one to one onto the
// fields of InspectorSectionState.
const QString inspectorVisibleKey = QStringLiteral("TessaroInspectorVisible");
const QString inspectorWidthKey = QStringLiteral("TessaroInspectorWidth");
const QString shootingExpandedKey = QStringLiteral("TessaroInspectorShootingExpanded");
const QString histogramExpandedKey = QStringLiteral("TessaroInspectorHistogramExpanded");
const QString fileExpandedKey = QStringLiteral("TessaroInspectorFileExpanded");
const QString locationExpandedKey = QStringLiteral("TessaroInspectorLocationExpanded");
// Unlike the layout keys, this value is never held in a member: each read and write goes straight
// to SettingsStore.
const QString exposureWarningModeKey = QStringLiteral("exposureWarningMode");
} // namespace

MainWindowController::MainWindowController(MainWindowWorkspace *workspace, QObject *parent)
    : QObject(parent), m_workspace(workspace)
{
    // An empty scheduler installs the QTimer default, so the immersive controller has a scheduler
    // before any request can reach it.
    setFullScreenRequestScheduler({});
    // Immersive changes reach the window through the same changed signal as the loupe and
    // inspector state.
    m_immersive.setOnChanged([this] { Q_EMIT changed(); });
    // Workspace changes are forwarded unchanged, while stateChanged goes to workspaceStateChanged,
    // which may switch off the loupe and immersive mode.
    connect(workspace, &MainWindowWorkspace::changed, this, &MainWindowController::changed);
    connect(workspace, &MainWindowWorkspace::stateChanged, this,
            &MainWindowController::workspaceStateChanged);
}

MainWindowController::~MainWindowController() = default;

void MainWindowController::setFullScreenRequestScheduler(
    ImmersivePresentationController::Scheduler scheduler)
{
    if (!scheduler) {
        // Tied to the controller, so a request never runs after the window has gone.
        scheduler = [this](std::chrono::milliseconds delay, std::function<void()> task) {
            QTimer::singleShot(delay, this, std::move(task));
        };
    }
    m_immersive.setScheduler(std::move(scheduler));
}

bool MainWindowController::canNavigateReview() const
{
    // Navigation needs a current photo the review can move from and no export sheet on screen;
    // canModifyReview adds the same export check to canReviewCurrentPhoto.
    return m_workspace && m_workspace->review().canNavigateCurrentPhoto() &&
           !m_workspace->exports().isExportPresented();
}

bool MainWindowController::canModifyReview() const
{
    return m_workspace && m_workspace->review().canReviewCurrentPhoto() &&
           !m_workspace->exports().isExportPresented();
}

bool MainWindowController::performReviewCommand(ReviewCommand command)
{
    // Every command, including the loupe and immersive toggles, needs navigation first; only pick
    // and rating also check canModifyReview.
    if (!canNavigateReview())
        return false;
    using Kind = ReviewCommand::Kind;
    switch (command.kind()) {
    case Kind::previousPhoto:
        m_workspace->review().selectPreviousPhoto();
        return true;
    case Kind::nextPhoto:
        m_workspace->review().selectNextPhoto();
        return true;
    case Kind::previousGroup:
        m_workspace->review().selectPreviousGroup();
        return true;
    case Kind::nextGroup:
        m_workspace->review().selectNextGroup();
        return true;
    case Kind::toggleLoupe:
        setLoupe(!m_isLoupeEnabled);
        return true;
    // The toggle decides from what the immersive controller shows, not from a flag kept here.
    case Kind::toggleImmersive:
        if (m_immersive.showsContent())
            exitImmersiveMode();
        else
            enterImmersiveMode();
        return true;
    case Kind::exitImmersive:
        // With nothing immersive on screen the command reports false, so it counts as not
        // performed.
        if (!m_immersive.showsContent())
            return false;
        exitImmersiveMode();
        return true;
    case Kind::togglePick:
        if (!canModifyReview())
            return false;
        m_workspace->review().togglePick();
        return true;
    case Kind::clearRating:
        if (!canModifyReview())
            return false;
        m_workspace->review().setRating(std::nullopt);
        return true;
    case Kind::setRating:
        if (!canModifyReview())
            return false;
        m_workspace->review().setRating(command.rating());
        return true;
    }
    // Reached only for a kind the switch does not list.
    return false;
}

void MainWindowController::enterImmersiveMode()
{
    m_immersive.enter();
}

void MainWindowController::exitImmersiveMode()
{
    m_immersive.exit();
}

void MainWindowController::didExitFullScreen()
{
    m_immersive.windowDidExitFullScreen();
}

void MainWindowController::chooseFolder()
{
    if (!m_folderChooser || !m_workspace)
        return;
    // An empty result from the chooser leaves storage untouched.
    if (const std::optional<QString> folder = m_folderChooser())
        m_workspace->storage().prepareAnalysis(*folder);
}

void MainWindowController::dropDirectory(const QString &folder)
{
    if (m_workspace)
        m_workspace->storage().prepareAnalysis(folder);
}

// Both this and analyze act on the pending analysis that prepareAnalysis set up; they differ only
// in which storage call they make.
void MainWindowController::openExisting(AnalysisStorageMode mode, bool rememberAsDefault)
{
    if (m_workspace)
        m_workspace->storage().openPendingAnalysis(mode, rememberAsDefault);
}

void MainWindowController::analyze(AnalysisStorageMode mode, bool rememberAsDefault)
{
    if (m_workspace)
        m_workspace->storage().startPendingAnalysis(mode, rememberAsDefault);
}

void MainWindowController::cancelStorageChoice()
{
    if (m_workspace)
        m_workspace->storage().clearPendingAnalysis();
}

void MainWindowController::setRatingFromView(std::optional<int> rating)
{
    // No rating becomes clearRating and a value becomes setRating, so a view's rating passes the
    // same gates as a key press.
    performReviewCommand(rating ? ReviewCommand::setRating(*rating)
                                : ReviewCommand(ReviewCommand::Kind::clearRating));
}

void MainWindowController::togglePickFromView()
{
    // Toggles the pick directly instead of through performReviewCommand, but behind the same two
    // gates.
    if (canNavigateReview() && canModifyReview())
        m_workspace->review().togglePick();
}

void MainWindowController::toggleLoupeFromView()
{
    if (canNavigateReview())
        setLoupe(!m_isLoupeEnabled);
}

void MainWindowController::toggleImmersiveFromView()
{
    if (!canNavigateReview())
        return;
    if (m_immersive.showsContent())
        exitImmersiveMode();
    else
        enterImmersiveMode();
}

void MainWindowController::dismissNavigationNoticeFromView()
{
    if (m_workspace)
        m_workspace->review().dismissNavigationNotice();
}

void MainWindowController::undoCollectionRemovalFromView(const ReviewCollectionRemoval &removal)
{
    if (m_workspace)
        m_workspace->review().undoCollectionRemoval(removal);
}

void MainWindowController::dismissCollectionRemovalNoticeFromView(const QUuid &id)
{
    if (m_workspace)
        m_workspace->review().dismissCollectionRemovalNotice(id);
}

void MainWindowController::exportSelection()
{
    if (m_workspace)
        m_workspace->exports().presentExport();
}

bool MainWindowController::showsCompletionAlert() const
{
    // The alert is held back while the export sheet is presented and shows again once it closes,
    // as long as the prompt is still there.
    return m_workspace && m_workspace->analysis().analysisReviewStartPrompt().has_value() &&
           !m_workspace->exports().isExportPresented();
}

void MainWindowController::startFromFirstGroup()
{
    if (m_workspace)
        m_workspace->analysis().startReviewFromFirstGroup();
}

void MainWindowController::alertHidden()
{
    // Does nothing once a button cleared the prompt; any other dismissal stays.
    if (m_workspace)
        m_workspace->analysis().continueReviewFromCurrentGroup();
}

void MainWindowController::setInspectorVisible(bool visible)
{
    // Unchanged values emit nothing, so repeated calls cause no refresh.
    if (visible == m_isInspectorVisible)
        return;
    m_isInspectorVisible = visible;
    Q_EMIT changed();
}

// A value that is no number or is NaN gives 260; others are clamped to 260 to 380, so 500 gives
// 380, 100 gives 260 and 300 stays 300.
double MainWindowController::clampedInspectorWidth(const QVariant &stored)
{
    bool ok = false;
    const double width = stored.toDouble(&ok);
    // NaN is caught here because min and max with NaN would not clamp it.
    if (!ok || std::isnan(width))
        return 260;
    return std::min(std::max(width, 260.0), 380.0);
}

void MainWindowController::setInspectorWidth(double width)
{
    // The stored width is a QVariant, so a stored value that is no number never equals the new
    // width, and any numeric width replaces it.
    if (m_inspectorWidth == QVariant(width))
        return;
    m_inspectorWidth = width;
    Q_EMIT changed();
}

void MainWindowController::setInspectorSections(const InspectorSectionState &sections)
{
    if (sections == m_inspectorSections)
        return;
    m_inspectorSections = sections;
    Q_EMIT changed();
}

ExposureWarningMode MainWindowController::exposureWarningMode() const
{
    // A missing or unknown raw value falls back to off.
    return ExposureWarningModes::fromRawValue(
               SettingsStore::value(exposureWarningModeKey).toString())
        .value_or(ExposureWarningMode::off);
}

void MainWindowController::setExposureWarningMode(ExposureWarningMode mode)
{
    const auto settings = SettingsStore::open();
    const QString raw = ExposureWarningModes::rawValue(mode);
    // Writes and signals only when the stored raw string differs from the new one.
    if (settings->value(exposureWarningModeKey).toString() == raw)
        return;
    settings->setValue(exposureWarningModeKey, raw);
    Q_EMIT changed();
}

void MainWindowController::revealCurrentPhoto()
{
    // Without a workspace or a current photo both reveal and copy do nothing.
    const std::optional<AnalysisPhoto> photo =
        m_workspace ? m_workspace->review().currentPhoto() : std::nullopt;
    if (!photo)
        return;
    // Asked even when the file is gone: the file manager then shows what it can.
    if (m_fileRevealer)
        m_fileRevealer(photo->path);
    else
        FileManager::showItem(photo->path);
}

void MainWindowController::copyCurrentPhotoPath()
{
    const std::optional<AnalysisPhoto> photo =
        m_workspace ? m_workspace->review().currentPhoto() : std::nullopt;
    if (!photo)
        return;
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(photo->path);
}

void MainWindowController::restoreLayout(const QSettings &settings)
{
    // Missing keys take these defaults: inspector shown, width 292, shooting and histogram open,
    // file and location closed.
    m_isInspectorVisible = settings.value(inspectorVisibleKey, true).toBool();
    // Kept as stored: a value that is no number is drawn at the narrowest width, and only a
    // drag of the resize handle writes a new one.
    m_inspectorWidth = settings.value(inspectorWidthKey, 292.0);
    m_inspectorSections.shooting = settings.value(shootingExpandedKey, true).toBool();
    m_inspectorSections.histogram = settings.value(histogramExpandedKey, true).toBool();
    m_inspectorSections.file = settings.value(fileExpandedKey, false).toBool();
    m_inspectorSections.location = settings.value(locationExpandedKey, false).toBool();
    // One signal after all fields are set, so the window refreshes once with the whole layout.
    Q_EMIT changed();
}

void MainWindowController::saveLayout(QSettings &settings) const
{
    settings.setValue(inspectorVisibleKey, m_isInspectorVisible);
    // The width goes back as the QVariant it was read as, so a stored value that is no number
    // survives a save.
    settings.setValue(inspectorWidthKey, m_inspectorWidth);
    settings.setValue(shootingExpandedKey, m_inspectorSections.shooting);
    settings.setValue(histogramExpandedKey, m_inspectorSections.histogram);
    settings.setValue(fileExpandedKey, m_inspectorSections.file);
    settings.setValue(locationExpandedKey, m_inspectorSections.location);
}

ReviewCommandActions MainWindowController::reviewCommandActions()
{
    ReviewCommandActions actions;
    // Without a workspace the undo titles and flags keep the defaults of ReviewCommandActions.
    if (m_workspace) {
        const ReviewUndoState undo = m_workspace->review().undoState();
        actions.undoTitle = undo.undoTitle;
        actions.redoTitle = undo.redoTitle;
        actions.canUndo = undo.canUndo;
        actions.canRedo = undo.canRedo;
    }
    actions.canNavigate = canNavigateReview();
    actions.canModify = canModifyReview();
    actions.isLoupeEnabled = m_isLoupeEnabled;
    actions.isImmersive = m_immersive.showsContent();
    // The callbacks may be called after the controller is gone; the QPointer turns them into
    // no-ops then, and perform returns false.
    QPointer<MainWindowController> self(this);
    actions.undo = [self] {
        if (self && self->m_workspace)
            self->m_workspace->review().undoLastDecision();
    };
    actions.redo = [self] {
        if (self && self->m_workspace)
            self->m_workspace->review().redoLastDecision();
    };
    actions.perform = [self](ReviewCommand command) {
        return self && self->performReviewCommand(command);
    };
    return actions;
}

WorkspaceCommandActions MainWindowController::workspaceCommandActions()
{
    WorkspaceCommandActions actions;
    // Export is offered only when there are photos and no export is already running.
    actions.canExport =
        m_workspace && m_workspace->exports().hasPhotos() && !m_workspace->exports().isExporting();
    QPointer<MainWindowController> self(this);
    actions.openPhotoFolder = [self] {
        if (self)
            self->chooseFolder();
    };
    actions.exportSelection = [self] {
        if (self)
            self->exportSelection();
    };
    return actions;
}

void MainWindowController::workspaceStateChanged()
{
    if (!m_workspace)
        return;
    const WorkspaceState::Kind kind = m_workspace->analysis().state().kind();
    // Loupe and immersive mode survive a state change only while the analysis is analyzing,
    // interrupted or ready and a photo is current; any other state, or no current photo, switches
    // both off.
    const bool reviewable = kind == WorkspaceState::Kind::analyzing ||
                            kind == WorkspaceState::Kind::interrupted ||
                            kind == WorkspaceState::Kind::ready;
    if (reviewable && m_workspace->review().currentPhoto().has_value())
        return;
    setLoupe(false);
    exitImmersiveMode();
}

void MainWindowController::setLoupe(bool enabled)
{
    // Unchanged values emit nothing, as with the inspector setters.
    if (enabled == m_isLoupeEnabled)
        return;
    m_isLoupeEnabled = enabled;
    Q_EMIT changed();
}
