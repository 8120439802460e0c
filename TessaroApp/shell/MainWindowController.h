#pragma once

#include "imaging/InspectorPanelModel.h"
#include "review/ImmersivePresentationController.h"
#include "shell/MainWindowWorkspace.h"
#include "shell/ReviewCommand.h"
#include "shell/ReviewCommandMenu.h"
#include "shell/WorkspaceCommandMenu.h"

#include <QObject>
#include <QPointer>
#include <QVariant>

#include <functional>
#include <optional>

class QSettings;

// The main window's behaviour without its widgets: the review guards, the
// mapping of review commands to workspace operations, the immersive review's
// full-screen handshake, the reaction to workspace-state changes, inspector
// visibility, and the closures of the toolbar, sheets and alert. Every widget
// of the window calls in here; tests drive it with a fake workspace.
class MainWindowController : public QObject
{
    Q_OBJECT
public:
    // `windowSettings`: the window's own layout state (inspector visibility and
    // width); may be null. The controller does not own the workspace.
    explicit MainWindowController(MainWindowWorkspace *workspace, QObject *parent = nullptr);
    ~MainWindowController() override;

    MainWindowWorkspace *workspace() const { return m_workspace; }

    // Where the folder chooser comes from (a modal dialog in the window).
    void setFolderChooser(std::function<std::optional<QString>()> chooser)
    {
        m_folderChooser = std::move(chooser);
    }
    // Where the immersive review's delayed full-screen request waits (tests run it by hand).
    void setFullScreenRequestScheduler(ImmersivePresentationController::Scheduler scheduler);
    // The window whose chrome and full screen follow the immersive review.
    void setImmersiveWindowDriver(ImmersiveWindowDriver *driver) { m_immersive.setDriver(driver); }

    // The review predicates, worked out at each call.
    bool canNavigateReview() const;
    bool canModifyReview() const;

    bool performReviewCommand(ReviewCommand command);

    bool isLoupeEnabled() const { return m_isLoupeEnabled; }
    const ImmersivePresentationState &immersivePresentation() const { return m_immersive.state(); }
    void enterImmersiveMode();
    void exitImmersiveMode();
    // The chrome bridge reports that the window has left full screen.
    void didExitFullScreen();

    // Folder opening.
    void chooseFolder();
    void dropDirectory(const QString &folder);
    // Storage choice sheet.
    void openExisting(AnalysisStorageMode mode, bool rememberAsDefault);
    void analyze(AnalysisStorageMode mode, bool rememberAsDefault);
    void cancelStorageChoice();

    // Review-area closures.
    void setRatingFromView(std::optional<int> rating);
    void togglePickFromView();
    void toggleLoupeFromView();
    void toggleImmersiveFromView();
    void dismissNavigationNoticeFromView();
    void undoCollectionRemovalFromView(const ReviewCollectionRemoval &removal);
    void dismissCollectionRemovalNoticeFromView(const QUuid &id);
    void exportSelection();

    // Completion alert: shown while a prompt is set and the export sheet is not.
    bool showsCompletionAlert() const;
    void startFromFirstGroup();
    // "Stay in Current Group", and any other way the alert goes away.
    void alertHidden();

    // Inspector column, stored per window.
    bool isInspectorVisible() const { return m_isInspectorVisible; }
    void setInspectorVisible(bool visible);
    // The width as stored, which may be no number at all; drawn through clampedInspectorWidth.
    QVariant inspectorWidth() const { return m_inspectorWidth; }
    // The width the inspector is drawn at: the stored width kept within 260...380.
    static double clampedInspectorWidth(const QVariant &stored);
    // The resize handle's drag writes a new width.
    void setInspectorWidth(double width);
    // Which inspector sections are open, stored per window.
    const InspectorSectionState &inspectorSections() const { return m_inspectorSections; }
    void setInspectorSections(const InspectorSectionState &sections);
    // The exposure check, shared by all windows: an unknown stored text reads as off.
    ExposureWarningMode exposureWarningMode() const;
    void setExposureWarningMode(ExposureWarningMode mode);
    // The inspector's location actions; nothing without a current photo.
    void revealCurrentPhoto();
    void copyCurrentPhotoPath();
    // How a file is shown in the file manager.
    void setFileRevealer(std::function<void(const QString &)> revealer)
    {
        m_fileRevealer = std::move(revealer);
    }
    void restoreLayout(const QSettings &settings);
    void saveLayout(QSettings &settings) const;

    // What the menus get.
    ReviewCommandActions reviewCommandActions();
    WorkspaceCommandActions workspaceCommandActions();

Q_SIGNALS:
    // Anything the window shows from here changed.
    void changed();

private:
    void workspaceStateChanged();
    void setLoupe(bool enabled);

    QPointer<MainWindowWorkspace> m_workspace;
    std::function<std::optional<QString>()> m_folderChooser;
    bool m_isLoupeEnabled = false;
    ImmersivePresentationController m_immersive;
    bool m_isInspectorVisible = true;
    QVariant m_inspectorWidth = 292.0;
    InspectorSectionState m_inspectorSections;
    std::function<void(const QString &)> m_fileRevealer;
};
