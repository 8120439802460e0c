/*
 * Turns sidebar content into rows: a block of leading rows (the folder, the overview counts and,
 * when there are any, the smart collections, each under its header, then the Groups header),
 * followed by one row per group. SidebarModel asks for the leading rows whole and for each group's
 * row on its first read. Three caches (translated texts, subtitles by count pair, group names by
 * id) keep repeated builds from formatting the same text again until retranslate() empties them
 * all.
 */
#include "shell/SidebarRows.h"

#include "common/TessaroLocalization.h"

#include <QLocale>

namespace {

QString count(qint64 value)
{
    return QLocale().toString(value); // the current locale's grouping separators
}

SidebarRow header(const QString &title)
{
    SidebarRow row;
    row.kind = SidebarRow::Kind::sectionHeader;
    row.title = title;
    return row;
}

SidebarRow summaryRow(SidebarRow::Kind kind, const QString &title, qint64 value,
                      const QString &symbol = QString())
{
    SidebarRow row;
    row.kind = kind;
    row.title = title;
    row.value = count(value);
    row.symbol = symbol;
    return row;
}

QString collectionSymbol(ReviewCollectionKind kind)
{
    return kind == ReviewCollectionKind::picked ? QStringLiteral("checkmark.circle.fill")
                                                : QStringLiteral("star.fill");
}

} // namespace

// Each English key is translated once and kept until retranslate(). The returned reference points
// into m_texts, which a later insert may invalidate, so every caller here copies it at once.
const QString &SidebarRowBuilder::text(const QString &english)
{
    auto it = m_texts.find(english);
    if (it == m_texts.end())
        it = m_texts.insert(english, TessaroLocalization::string(english));
    return *it;
}

void SidebarRowBuilder::retranslate()
{
    m_texts.clear();
    m_subtitles.clear();
    m_groupNames.clear();
}

QString SidebarRowBuilder::groupSubtitle(qint64 photoCount, qint64 pickedCount)
{
    // Keyed by the count pair: every group of 12 photos with 3 picks shares one subtitle,
    // formatted once.
    const QPair<qint64, qint64> key(photoCount, pickedCount);
    auto it = m_subtitles.find(key);
    if (it != m_subtitles.end())
        return *it;
    QString subtitle = TessaroLocalization::plural(QStringLiteral("photo.count"), photoCount);
    // With no picks the subtitle is the photo count alone.
    if (pickedCount > 0) {
        subtitle += text(QStringLiteral(" · ")) +
                    TessaroLocalization::plural(QStringLiteral("pick.count"), pickedCount);
    }
    return *m_subtitles.insert(key, subtitle);
}

QString SidebarRowBuilder::placeholderSymbol(const QString &groupID)
{
    if (groupID == QLatin1String("raw_preview"))
        return QStringLiteral("camera.aperture");
    if (groupID == QLatin1String("ungrouped"))
        return QStringLiteral("tray");
    if (groupID == QLatin1String("all_photos") || groupID == QLatin1String("new_photos"))
        return QStringLiteral("photo.stack");
    return QStringLiteral("photo");
}

SidebarRow SidebarRowBuilder::groupRow(const AnalysisGroup &group)
{
    SidebarRow row;
    row.kind = SidebarRow::Kind::group;
    row.groupID = group.id;
    // Names are kept by group id, so displayName() runs once per id until retranslate().
    auto name = m_groupNames.find(group.id);
    if (name == m_groupNames.end())
        name = m_groupNames.insert(group.id, group.displayName());
    row.title = *name;
    row.subtitle = groupSubtitle(group.photos.size(), group.pickedCount());
    row.symbol = placeholderSymbol(group.id);
    // An empty group leaves thumbnailPath unset, which the thumbnail source answers with a null
    // image.
    if (!group.photos.isEmpty())
        row.thumbnailPath = group.photos.first().renderPath();
    return row;
}

// Same order as the model's rows, but every group row is built here at once.
QList<SidebarRow> SidebarRowBuilder::rows(const SidebarContent &content)
{
    QList<SidebarRow> rows = leadingRows(content);
    rows.reserve(rows.size() + content.groups.size());
    for (const AnalysisGroup &group : content.groups)
        rows << groupRow(group);
    return rows;
}

QList<SidebarRow> SidebarRowBuilder::leadingRows(const SidebarContent &content)
{
    QList<SidebarRow> rows;
    // The fixed rows number eight at most (four headers, the folder, three counts), so ten leaves
    // room beyond one row per collection.
    rows.reserve(content.smartCollections.size() + 10);

    rows << header(text(QStringLiteral("Folder")));
    SidebarRow folder;
    folder.kind = SidebarRow::Kind::folder;
    folder.title = content.sourceLabel;
    folder.symbol = QStringLiteral("folder");
    // SidebarView opens the source folder when a folder row is double-clicked.
    folder.toolTip = text(QStringLiteral("Double-click to open in File Manager"));
    rows << folder;

    rows << header(text(QStringLiteral("Overview")));
    rows << summaryRow(SidebarRow::Kind::summary, text(QStringLiteral("Total")),
                       content.summary.totalPhotos, QStringLiteral("photo.on.rectangle"));
    rows << summaryRow(SidebarRow::Kind::summaryChild, text(QStringLiteral("Grouped")),
                       content.summary.groupedCount);
    rows << summaryRow(SidebarRow::Kind::summaryChild, text(QStringLiteral("Ungrouped")),
                       content.summary.ungroupedCount);

    // The Selections header exists only with collections, so their appearing or vanishing shifts
    // every group row's index; SidebarModel then resets rather than updating rows in place.
    if (!content.smartCollections.isEmpty()) {
        rows << header(text(QStringLiteral("Selections")));
        for (const SidebarCollection &collection : content.smartCollections) {
            SidebarRow row;
            row.kind = SidebarRow::Kind::smartCollection;
            // The collection's group id makes the row selectable, like a group's.
            row.groupID = ReviewCollectionKinds::groupID(collection.kind);
            row.title = ReviewCollectionKinds::displayName(collection.kind);
            row.value = count(collection.photoCount);
            row.symbol = collectionSymbol(collection.kind);
            rows << row;
        }
    }

    // Always the last leading row: group rows start right after it.
    rows << header(text(QStringLiteral("Groups")));
    return rows;
}
