#include "shell/SidebarView.h"

#include "shell/SidebarAnalysisProgressView.h"
#include "shell/SidebarItemDelegate.h"
#include "shell/SidebarModel.h"
#include "shell/SidebarThumbnailSource.h"

#include <QEasingCurve>
#include <QFrame>
#include <QListView>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// The window's single keys (P, the digits, Z, F) are review commands; typed at
// the list they must not also jump to the collection whose name starts with
// that letter, as a key the current photo refused would otherwise do.
class SidebarListView final : public QListView
{
public:
    using QListView::QListView;
    void keyboardSearch(const QString &) override {}
};

} // namespace

SidebarView::SidebarView(SidebarThumbnailSource *thumbnails, QWidget *parent)
    : QWidget(parent), m_model(new SidebarModel(this)),
      m_thumbnails(thumbnails ? thumbnails : new CachedSidebarThumbnailSource(nullptr, this))
{
    m_delegate = new SidebarItemDelegate(m_thumbnails, this);

    m_list = new SidebarListView(this);
    m_list->setObjectName(QStringLiteral("brinvale.sidebar"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    // The selected row is scrolled to the centre here, not merely into view.
    m_list->setAutoScroll(false);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    m_divider = divider;
    m_progress = new SidebarAnalysisProgressView(this);
    m_divider->hide();
    m_progress->hide();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_divider);
    layout->addWidget(m_progress);

    m_scroll = new QVariantAnimation(this);
    m_scroll->setEasingCurve(QEasingCurve::InOutQuad);
    connect(m_scroll, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_list->verticalScrollBar()->setValue(value.toInt());
    });

    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &SidebarView::userSelectionChanged);
    connect(m_list, &QListView::doubleClicked, this, &SidebarView::rowActivated);
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        m_thumbnails->retainOnly(m_model->rowIDs());
        applySelection();
    });
    // New rows while the selection stays: jump back to the selected row.
    connect(m_model, &SidebarModel::rowIDsChanged, this, [this] { scrollToSelectedGroup(false); });
    connect(m_thumbnails, &SidebarThumbnailSource::thumbnailChanged, this,
            [this](const QString &groupID) {
                const QModelIndex index = m_model->indexOfGroup(groupID);
                if (index.isValid())
                    m_list->update(index);
            });
}

SidebarView::~SidebarView() = default;

void SidebarView::setContent(const SidebarContent &content)
{
    m_model->setContent(content);
}

void SidebarView::setAnalysisProgress(const std::optional<AnalysisProgress> &progress)
{
    if (progress)
        m_progress->setProgress(*progress);
    m_divider->setVisible(progress.has_value());
    m_progress->setVisible(progress.has_value());
}

void SidebarView::setSelectedGroupID(const std::optional<QString> &groupID)
{
    if (m_selectedGroupID == groupID)
        return;
    m_selectedGroupID = groupID;
    applySelection();
    scrollToSelectedGroup(true);
}

void SidebarView::setOnSelectGroup(std::function<void(const std::optional<QString> &)> onSelect)
{
    m_onSelectGroup = std::move(onSelect);
}

void SidebarView::setOnOpenSourceFolder(std::function<void()> onOpen)
{
    m_onOpenSourceFolder = std::move(onOpen);
}

void SidebarView::setOnCancelAnalysis(std::function<void()> onCancel)
{
    m_progress->setOnCancel(std::move(onCancel));
}

void SidebarView::retranslate()
{
    m_model->retranslate();
    m_progress->retranslate();
    // Rebuilt in the new language, the list comes back at the selected row.
    scrollToSelectedGroup(false);
}

void SidebarView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    scrollToSelectedGroup(false);
}

void SidebarView::applySelection()
{
    // The row of the stored id is highlighted; with none (or an id that has
    // no row) nothing is, even though the workspace falls back to a group.
    m_applyingSelection = true;
    const QModelIndex index =
        m_selectedGroupID ? m_model->indexOfGroup(*m_selectedGroupID) : QModelIndex();
    if (index.isValid()) {
        m_list->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    } else {
        m_list->selectionModel()->clearSelection();
        m_list->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    }
    m_applyingSelection = false;
}

void SidebarView::scrollToSelectedGroup(bool animated)
{
    if (!m_selectedGroupID)
        return;
    const QModelIndex index = m_model->indexOfGroup(*m_selectedGroupID);
    if (!index.isValid())
        return;
    QScrollBar *bar = m_list->verticalScrollBar();
    m_scroll->stop();
    const int from = bar->value();
    m_list->scrollTo(index, QAbstractItemView::PositionAtCenter);
    const int to = bar->value();
    if (!animated || m_scrollDuration <= 0 || from == to || !isVisible())
        return;
    bar->setValue(from);
    m_scroll->setDuration(m_scrollDuration);
    m_scroll->setStartValue(from);
    m_scroll->setEndValue(to);
    m_scroll->start();
}

void SidebarView::userSelectionChanged()
{
    if (m_applyingSelection)
        return;
    const QModelIndexList selected = m_list->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) {
        // A Ctrl-click on the selected row cannot unselect the workspace's
        // group: the highlight goes back to the row the workspace has selected.
        applySelection();
        return;
    }
    const QString groupID = selected.first().data(SidebarModel::GroupIDRole).toString();
    if (groupID.isEmpty() || groupID == m_selectedGroupID)
        return;
    if (m_onSelectGroup)
        m_onSelectGroup(groupID);
}

void SidebarView::rowActivated(const QModelIndex &index)
{
    if (SidebarRow::Kind(index.data(SidebarModel::KindRole).toInt()) == SidebarRow::Kind::folder &&
        m_onOpenSourceFolder)
        m_onOpenSourceFolder();
}
