#pragma once

#include "common/TessaroAppearance.h"
#include "review/ReviewReadAhead.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>
#include <optional>

class AnalysisStorageChoiceSheet;
class InspectorResizeHandle;
class ImmersiveReviewView;
class InspectorView;
class MainWindowController;
class MainWindowWorkspace;
class QAction;
class QBoxLayout;
class PhotoExportSheet;
class QLabel;
class QMessageBox;
class QMenu;
class QSplitter;
class QToolBar;
class QToolButton;
class QVariantAnimation;
class DetailView;
class InspectorUpdatePacer;
struct DetailStateViews;
struct DetailViewActions;
struct PreviewStageActions;
class ReviewCommandMenu;
class ReviewKeyboardShortcutBridge;
class SidebarView;
class WidgetWindowChromeTarget;
class WindowChromeModeBridge;
class WorkspaceCommandMenu;

// One review window: the sidebar and the detail column (review area and the
// inspector or its collapsed rail) in a split view, the toolbar, the storage
// choice sheet, the "Analysis Complete" alert, the immersive overlay, the menus
// and the two bridges (single keys, window chrome). It owns its workspace; every
// child widget gets plain values and callbacks, and every callback goes through
// the window's controller.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // Takes the workspace over. `localizationRevision` is the raw "appLanguage" value.
    MainWindow(std::unique_ptr<MainWindowWorkspace> workspace, const QString &localizationRevision,
               QWidget *parent = nullptr);
    ~MainWindow() override;

    MainWindowController *controller() const { return m_controller; }
    // The immersive review while it covers the window.
    ImmersiveReviewView *immersiveReview() const;
    MainWindowWorkspace *workspace() const { return m_workspace.get(); }
    // The window was closed while decisions were being written: it has left the screen and
    // closes once they are on disk.
    bool isClosingWhenSaved() const { return m_closeWhenSaved; }

    // The language setting changed: views whose texts depend on it are built anew.
    void setLocalizationRevision(const QString &revision);
    QString localizationRevision() const { return m_revision; }

    // The "reviewShortcutProfile" setting changed: single keys follow the stored preset.
    void reloadShortcutProfile();

    // Hides or shows the sidebar column.
    void setSidebarVisible(bool visible);
    // How long the inspector takes to slide in or out (0: at once).
    void setInspectorTransitionDuration(int milliseconds)
    {
        m_inspectorTransitionDuration = milliseconds;
    }

    // What hands the inspector the photo on screen (tests drive its timer).
    InspectorUpdatePacer *inspectorPacer() const { return m_inspectorPacer; }

    AnalysisStorageChoiceSheet *storageChoiceSheet() const;
    QMessageBox *completionAlert() const;

    // How the review pane reads ahead the photos around the current one: an
    // empty function (the default) decodes them into the shared image cache; a
    // benchmark hands one that does nothing to see the pane without it. The pane
    // is built anew with it.
    void setReadAheadPrefetch(ReviewReadAhead::Prefetch prefetch);

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The title says while decisions are being written; a close that waited goes on.
    void showSavingDecisions();
    void buildMenus();
    void retranslateMenus();
    void buildToolbar();
    void retranslateToolbar();
    void refresh();
    void refreshDetail();
    void discardPane();
    DetailViewActions detailViewActions();
    DetailStateViews detailStateViews();
    PreviewStageActions previewStageActions();
    void refreshColours();
    void refreshInspector();
    void finishInspectorTransition();
    void rebuildInspectorPanel();
    // Whether the review pane shows something of `photo`, or shows no photo area at all.
    bool isPhotoDrawn(const std::optional<AnalysisPhoto> &photo) const;
    void refreshToolbar();
    void refreshStorageSheet();
    void refreshCompletionAlert();
    void retranslateCompletionAlert();
    void refreshExportSheet();
    void refreshImmersive();
    ImmersiveReviewView *buildImmersive();
    void refreshBridges();

    std::unique_ptr<MainWindowWorkspace> m_workspace;
    MainWindowController *m_controller;
    QString m_revision;
    // The appearance the window's colours were last set for.
    std::optional<ColorScheme> m_scheme;

    QSplitter *m_split = nullptr;
    SidebarView *m_sidebar = nullptr;
    QWidget *m_detailColumn = nullptr;
    QWidget *m_detail = nullptr;
    QBoxLayout *m_detailLayout = nullptr;
    QPointer<DetailView> m_pane;
    QString m_paneRevision;
    ReviewReadAhead::Prefetch m_readAheadPrefetch;
    QWidget *m_inspector = nullptr;
    InspectorResizeHandle *m_inspectorHandle = nullptr;
    QPointer<InspectorView> m_inspectorPanel;
    // Hands the inspector the photo on screen once that photo is drawn.
    InspectorUpdatePacer *m_inspectorPacer = nullptr;
    QWidget *m_inspectorDivider = nullptr;
    QWidget *m_rail = nullptr;
    QToolButton *m_railButton = nullptr;
    std::optional<bool> m_inspectorShown;
    int m_inspectorTransitionDuration = 160;
    QVariantAnimation *m_inspectorAnimation = nullptr;
    QPointer<ImmersiveReviewView> m_immersive;
    QString m_immersiveRevision;

    QToolBar *m_toolbar = nullptr;
    QAction *m_toggleSidebar = nullptr;
    QAction *m_chooseFolder = nullptr;
    QAction *m_copySelection = nullptr;
    QAction *m_progressAction = nullptr;
    QWidget *m_progressItem = nullptr;
    QLabel *m_progressPercent = nullptr;
    QToolButton *m_progressCancel = nullptr;

    QMenu *m_fileMenu = nullptr;
    QMenu *m_editMenu = nullptr;
    QAction *m_quit = nullptr;
    QAction *m_settings = nullptr;
    WorkspaceCommandMenu *m_workspaceMenu = nullptr;
    ReviewCommandMenu *m_reviewMenu = nullptr;
    ReviewKeyboardShortcutBridge *m_keys = nullptr;
    WidgetWindowChromeTarget *m_chromeTarget = nullptr;
    std::unique_ptr<WindowChromeModeBridge> m_chrome;

    QPointer<AnalysisStorageChoiceSheet> m_sheet;
    QString m_sheetIdentity;
    QPointer<QMessageBox> m_alert;
    QPointer<PhotoExportSheet> m_exportSheet;
    QString m_exportSheetRevision;
    bool m_refreshing = false;
    // A close waits for the decisions still being written, then closes.
    bool m_closeWhenSaved = false;
};
