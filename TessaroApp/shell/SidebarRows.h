#pragma once

#include "analysis/AnalysisModels.h"
#include "analysis/ReviewCollectionKind.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// What the sidebar shows of a smart collection: which one, and how many photos it holds.
// Only the count, not the photos: a list shared with the sidebar would make the workspace copy
// the whole collection on the next decision that changes it.
struct SidebarCollection
{
    ReviewCollectionKind kind = ReviewCollectionKind::picked;
    qsizetype photoCount = 0;

    bool operator==(const SidebarCollection &) const = default;
};

// What the main window hands the sidebar, taken from its workspace.
struct SidebarContent
{
    // The folder's name, "Loaded analysis" or "No session", shown as it is.
    QString sourceLabel;
    WorkspaceSummary summary;
    // Picked then Rated; empty while the workspace holds no photo.
    QList<SidebarCollection> smartCollections;
    // The groups in sidebar order.
    QList<AnalysisGroup> groups;

    // Cheap while the lists are the workspace's own unchanged ones: equal lists
    // that share their data compare without looking at the groups.
    bool operator==(const SidebarContent &) const = default;
};

// One line of the sidebar list.
struct SidebarRow
{
    enum class Kind
    {
        sectionHeader,
        folder,
        summary,      // "Total"
        summaryChild, // "Grouped", "Ungrouped": indented, secondary
        smartCollection,
        group
    };

    Kind kind = Kind::sectionHeader;
    QString title;
    // Group rows: "12 photos · 3 picks".
    QString subtitle;
    // Summary and smart-collection rows: the count in the current locale ("1,204").
    QString value;
    // The symbol drawn before the title ("folder", "star.fill", ...); for a group
    // row, the placeholder of its thumbnail.
    QString symbol;
    // Smart-collection and group rows: the group id, the row's identity and
    // selection tag. Empty for rows that cannot be selected.
    QString groupID;
    // Group rows: the render path of the group's first photo, when it has one.
    std::optional<QString> thumbnailPath;
    QString toolTip;

    bool isSelectable() const { return !groupID.isEmpty(); }
    bool operator==(const SidebarRow &) const = default;
};

// Builds the rows of the sidebar list. Looked-up texts are kept until
// retranslate(), so rebuilding a thousand groups after each decision stays
// cheap.
class SidebarRowBuilder
{
public:
    QList<SidebarRow> rows(const SidebarContent &content);
    // The rows above the groups' own, the Groups header last: rows() is these followed by
    // groupRow() of each group, in order.
    QList<SidebarRow> leadingRows(const SidebarContent &content);
    SidebarRow groupRow(const AnalysisGroup &group);

    // Forgets every kept text: the next rows() looks them up again.
    void retranslate();

    // "photo.count" for the group's photos, then " · " and "pick.count" when
    // some are picked.
    QString groupSubtitle(qint64 photoCount, qint64 pickedCount);

    // The thumbnail placeholder of a group: "camera.aperture" for RAW previews,
    // "tray" for ungrouped photos, "photo.stack" for all or new photos, else "photo".
    static QString placeholderSymbol(const QString &groupID);

private:
    const QString &text(const QString &english);

    QHash<QString, QString> m_texts;
    QHash<QPair<qint64, qint64>, QString> m_subtitles;
    QHash<QString, QString> m_groupNames;
};
