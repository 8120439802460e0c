#include "shell/SidebarModel.h"

#include <utility>

namespace {

bool sameShape(const QList<SidebarRow> &a, const QList<SidebarRow> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].kind != b[i].kind || a[i].groupID != b[i].groupID)
            return false;
    }
    return true;
}

} // namespace

SidebarModel::SidebarModel(QObject *parent) : QAbstractListModel(parent)
{
    rebuild();
}

void SidebarModel::setContent(const SidebarContent &content)
{
    // The window hands the content over after every change anywhere, a key
    // press included; building a thousand rows again for nothing costs a frame.
    if (content == m_content)
        return;
    const SidebarContent previous = std::exchange(m_content, content);
    // A decision changes one group of thousands (and maybe a count): building every row again
    // would cost a walk over every photo on each key press.
    if (!updateChangedRows(previous))
        rebuild();
}

bool SidebarModel::updateChangedRows(const SidebarContent &previous)
{
    if (m_content.groups.size() != previous.groups.size())
        return false;
    QList<SidebarRow> leading = m_builder.leadingRows(m_content);
    if (!sameShape(leading, m_leadingRows))
        return false;
    QList<qsizetype> changedGroups;
    for (qsizetype g = 0; g < m_content.groups.size(); ++g) {
        // Unchanged groups share their photos with the previous content: equal at a glance.
        // Read only: the groups are the workspace's own lists, shared, never to be copied here.
        const AnalysisGroup &group = m_content.groups.at(g);
        const AnalysisGroup &before = previous.groups.at(g);
        if (group == before)
            continue;
        if (group.id != before.id)
            return false;
        changedGroups.append(g);
    }
    for (qsizetype i = 0; i < leading.size(); ++i) {
        if (leading[i] == m_leadingRows[i])
            continue;
        m_leadingRows[i] = std::move(leading[i]);
        const QModelIndex changed = index(int(i));
        Q_EMIT dataChanged(changed, changed);
    }
    for (const qsizetype g : std::as_const(changedGroups)) {
        // A row not read yet is put together from the new group when it is.
        const auto built = m_groupRows.find(g);
        if (built != m_groupRows.end()) {
            SidebarRow row = m_builder.groupRow(m_content.groups.at(g));
            if (row == *built)
                continue;
            *built = std::move(row);
        }
        const QModelIndex changed = index(int(m_leadingRows.size() + g));
        Q_EMIT dataChanged(changed, changed);
    }
    return true;
}

void SidebarModel::retranslate()
{
    m_builder.retranslate();
    rebuild();
}

void SidebarModel::rebuild()
{
    QList<SidebarRow> leading = m_builder.leadingRows(m_content);
    QStringList ids;
    ids.reserve(leading.size() + m_content.groups.size());
    for (const SidebarRow &row : std::as_const(leading)) {
        if (row.isSelectable())
            ids << row.groupID;
    }
    bool groupsKeepTheirRows = m_groupIDs.size() == m_content.groups.size();
    QStringList groupIDs;
    groupIDs.reserve(m_content.groups.size());
    for (const AnalysisGroup &group : std::as_const(m_content.groups)) {
        if (groupsKeepTheirRows && m_groupIDs.at(groupIDs.size()) != group.id)
            groupsKeepTheirRows = false;
        groupIDs << group.id;
        if (!group.id.isEmpty())
            ids << group.id;
    }
    m_groupRows.clear();
    if (groupsKeepTheirRows && sameShape(leading, m_leadingRows)) {
        // The same rows in other words (a new language): redrawn where they are.
        m_leadingRows = std::move(leading);
        if (rowCount() > 0)
            Q_EMIT dataChanged(index(0), index(rowCount() - 1));
        return;
    }
    const QStringList previousIDs = std::exchange(m_rowIDs, ids);
    beginResetModel();
    m_leadingRows = std::move(leading);
    m_groupIDs = std::move(groupIDs);
    m_rowOfGroup.clear();
    m_rowOfGroup.reserve(m_rowIDs.size());
    for (qsizetype i = 0; i < m_leadingRows.size(); ++i) {
        if (m_leadingRows[i].isSelectable())
            m_rowOfGroup.insert(m_leadingRows[i].groupID, int(i));
    }
    for (qsizetype g = 0; g < m_groupIDs.size(); ++g) {
        if (!m_groupIDs[g].isEmpty())
            m_rowOfGroup.insert(m_groupIDs[g], int(m_leadingRows.size() + g));
    }
    endResetModel();
    if (m_rowIDs != previousIDs)
        Q_EMIT rowIDsChanged();
}

const SidebarRow &SidebarModel::row(int index) const
{
    if (index < m_leadingRows.size())
        return m_leadingRows.at(index);
    const qsizetype group = index - m_leadingRows.size();
    auto built = m_groupRows.find(group);
    if (built == m_groupRows.end())
        built = m_groupRows.insert(group, m_builder.groupRow(m_content.groups.at(group)));
    return *built;
}

QList<SidebarRow> SidebarModel::rows() const
{
    QList<SidebarRow> rows;
    rows.reserve(rowCount());
    for (int i = 0; i < rowCount(); ++i)
        rows << row(i);
    return rows;
}

QModelIndex SidebarModel::indexOfGroup(const QString &groupID) const
{
    const auto it = m_rowOfGroup.constFind(groupID);
    return it == m_rowOfGroup.constEnd() ? QModelIndex() : index(*it);
}

int SidebarModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_leadingRows.size() + m_groupIDs.size());
}

QVariant SidebarModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    // The kind alone (what the view lays every row out by) needs no row put together.
    if (role == KindRole)
        return int(index.row() < m_leadingRows.size() ? m_leadingRows.at(index.row()).kind
                                                      : SidebarRow::Kind::group);
    const SidebarRow &row = this->row(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.title;
    case Qt::ToolTipRole:
        return row.toolTip.isEmpty() ? QVariant() : QVariant(row.toolTip);
    case SubtitleRole:
        return row.subtitle;
    case ValueRole:
        return row.value;
    case SymbolRole:
        return row.symbol;
    case GroupIDRole:
        return row.groupID;
    case ThumbnailPathRole:
        return row.thumbnailPath.value_or(QString());
    default:
        return {};
    }
}

Qt::ItemFlags SidebarModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return Qt::NoItemFlags;
    // Only collections and groups carry a tag; headers, the folder and the
    // counts cannot be selected.
    const bool selectable = index.row() < m_leadingRows.size()
                                ? m_leadingRows.at(index.row()).isSelectable()
                                : !m_groupIDs.at(index.row() - m_leadingRows.size()).isEmpty();
    return selectable ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::ItemIsEnabled;
}
