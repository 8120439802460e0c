#pragma once

#include "shell/SidebarRows.h"

#include <QAbstractListModel>

// The sidebar list as an item model: one item per row, so that a view draws
// and asks thumbnails only for the rows on screen. A group's row is put together
// when it is first read, not when the content arrives: an opened analysis of
// thousands of groups is one reset, not thousands of rows formatted at once.
// New content that keeps the same rows in the same order updates them in place
// (the view keeps its place); any other change resets the model.
class SidebarModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role
    {
        KindRole = Qt::UserRole + 1, // SidebarRow::Kind as int
        SubtitleRole,
        ValueRole,
        SymbolRole,
        GroupIDRole,
        ThumbnailPathRole // QString, null when the group has nothing to draw
    };

    explicit SidebarModel(QObject *parent = nullptr);

    void setContent(const SidebarContent &content);
    const SidebarContent &content() const { return m_content; }
    // Looks every text up again in the language now in force.
    void retranslate();

    // Every row, each put together as it is read.
    QList<SidebarRow> rows() const;
    // The ids of the selectable rows, in order (smart collections, then groups).
    const QStringList &rowIDs() const { return m_rowIDs; }
    // The row of a group id; invalid when no row has it.
    QModelIndex indexOfGroup(const QString &groupID) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

Q_SIGNALS:
    // The selectable rows changed their ids or their order.
    void rowIDsChanged();

private:
    void rebuild();
    // Brings the rows from `previous` to the content now held by building only those of the
    // groups that differ; false, touching nothing, when the rows would not keep their ids and
    // order.
    bool updateChangedRows(const SidebarContent &previous);
    // The row at `index`, a group's put together on its first read.
    const SidebarRow &row(int index) const;

    SidebarContent m_content;
    mutable SidebarRowBuilder m_builder;
    // The rows above the groups', built with the content (a dozen at most).
    QList<SidebarRow> m_leadingRows;
    // The group rows read so far, by group position.
    mutable QHash<qsizetype, SidebarRow> m_groupRows;
    // The groups' ids in order (a group without one has a row that cannot be selected).
    QStringList m_groupIDs;
    QStringList m_rowIDs;
    QHash<QString, int> m_rowOfGroup;
};
