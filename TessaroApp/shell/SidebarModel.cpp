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
    const qsizetype firstGroupRow = leading.size();
    if (firstGroupRow + m_content.groups.size() != m_rows.size())
        return false;
    QList<std::pair<qsizetype, SidebarRow>> changed;
    for (qsizetype i = 0; i < firstGroupRow; ++i) {
        if (leading[i] != m_rows[i])
            changed.append({i, std::move(leading[i])});
    }
    for (qsizetype g = 0; g < m_content.groups.size(); ++g) {
        // Unchanged groups share their photos with the previous content: equal at a glance.
        // Read only: the groups are the workspace's own lists, shared, never to be copied here.
        const AnalysisGroup &group = m_content.groups.at(g);
        if (group == previous.groups.at(g))
            continue;
        SidebarRow row = m_builder.groupRow(group);
        if (row != m_rows[firstGroupRow + g])
            changed.append({firstGroupRow + g, std::move(row)});
    }
    for (const auto &[at, row] : changed) {
        if (row.kind != m_rows[at].kind || row.groupID != m_rows[at].groupID)
            return false;
    }
    for (auto &[at, row] : changed) {
        m_rows[at] = std::move(row);
        const QModelIndex index = this->index(int(at));
        Q_EMIT dataChanged(index, index);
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
    QList<SidebarRow> rows = m_builder.rows(m_content);
    if (sameShape(rows, m_rows)) {
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (rows[i] == m_rows[i])
                continue;
            m_rows[i] = std::move(rows[i]);
            const QModelIndex changed = index(int(i));
            Q_EMIT dataChanged(changed, changed);
        }
        return;
    }
    const QStringList previousIDs = rowIDs();
    beginResetModel();
    m_rows = std::move(rows);
    m_rowOfGroup.clear();
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].isSelectable())
            m_rowOfGroup.insert(m_rows[i].groupID, int(i));
    }
    endResetModel();
    if (rowIDs() != previousIDs)
        Q_EMIT rowIDsChanged();
}

QStringList SidebarModel::rowIDs() const
{
    QStringList ids;
    for (const SidebarRow &row : m_rows) {
        if (row.isSelectable())
            ids << row.groupID;
    }
    return ids;
}

QModelIndex SidebarModel::indexOfGroup(const QString &groupID) const
{
    const auto it = m_rowOfGroup.constFind(groupID);
    return it == m_rowOfGroup.constEnd() ? QModelIndex() : index(*it);
}

int SidebarModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SidebarModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const SidebarRow &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.title;
    case Qt::ToolTipRole:
        return row.toolTip.isEmpty() ? QVariant() : QVariant(row.toolTip);
    case KindRole:
        return int(row.kind);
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
    if (!index.isValid() || index.row() >= m_rows.size())
        return Qt::NoItemFlags;
    // Only collections and groups carry a tag; headers, the folder and the
    // counts cannot be selected.
    return m_rows.at(index.row()).isSelectable() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable
                                                 : Qt::ItemIsEnabled;
}
