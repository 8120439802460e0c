#pragma once

#include "analysis/WorkspaceState.h"
#include "shell/SidebarRows.h"

#include <QWidget>

#include <functional>
#include <optional>

class QListView;
class QModelIndex;
class QVariantAnimation;
class SidebarAnalysisProgressView;
class SidebarItemDelegate;
class SidebarModel;
class SidebarThumbnailSource;

// The first column of the main window: the folder, the counts, the Picked and
// Rated collections and every group, and while an analysis runs its progress.
// It holds no workspace: the window hands it plain values and three callbacks.
// The list is a model/view list, so a thousand groups scroll smoothly and only
// the rows on screen load thumbnails; the selected row is kept in the centre.
class SidebarView : public QWidget
{
    Q_OBJECT
public:
    // A null thumbnail source uses the shared image cache.
    explicit SidebarView(SidebarThumbnailSource *thumbnails = nullptr, QWidget *parent = nullptr);
    ~SidebarView() override;

    void setContent(const SidebarContent &content);
    // The progress of a running analysis; none hides the progress block.
    void setAnalysisProgress(const std::optional<AnalysisProgress> &progress);
    // The workspace's selected group id, exactly as stored (none: no row is highlighted).
    void setSelectedGroupID(const std::optional<QString> &groupID);
    std::optional<QString> selectedGroupID() const { return m_selectedGroupID; }

    // Choosing a collection or group row: the window selects that group.
    void setOnSelectGroup(std::function<void(const std::optional<QString> &)> onSelect);
    // A double click on the folder row: the window reveals the photo folder.
    void setOnOpenSourceFolder(std::function<void()> onOpen);
    // The progress block's cancel button.
    void setOnCancelAnalysis(std::function<void()> onCancel);

    // Looks every text up again in the language now in force.
    void retranslate();

    // How long a selection made elsewhere takes to scroll into the centre.
    void setScrollAnimationDuration(int milliseconds) { m_scrollDuration = milliseconds; }

    QListView *listView() const { return m_list; }
    SidebarModel *model() const { return m_model; }
    SidebarAnalysisProgressView *progressView() const { return m_progress; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void applySelection();
    void scrollToSelectedGroup(bool animated);
    void userSelectionChanged();
    void rowActivated(const QModelIndex &index);

    SidebarModel *m_model;
    SidebarItemDelegate *m_delegate;
    SidebarThumbnailSource *m_thumbnails;
    QListView *m_list;
    QWidget *m_divider;
    SidebarAnalysisProgressView *m_progress;
    QVariantAnimation *m_scroll;
    int m_scrollDuration = 180;
    std::optional<QString> m_selectedGroupID;
    bool m_applyingSelection = false;
    std::function<void(const std::optional<QString> &)> m_onSelectGroup;
    std::function<void()> m_onOpenSourceFolder;
};
