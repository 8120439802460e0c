/*
 * Fits a lead and a path into a pixel width by trying ever shorter forms in turn. These are the
 * whole line, then the path's head shortened in its middle with the last name kept, then the last
 * name alone shortened in its middle, and finally the whole line cut at its right end.
 */
#include "shell/BannerTextLayout.h"

namespace BannerTextLayout {

namespace {

// Trailing slashes are skipped. For "/a/b/", nameEnd stops at 4, the last "/" before it is at 2,
// and the name starts at 3 ("b/"). For "/", the start is 1, giving an empty name.
qsizetype nameStartIn(const QString &path)
{
    qsizetype nameEnd = path.size();
    while (nameEnd > 1 && path.at(nameEnd - 1) == u'/')
        --nameEnd;
    return path.lastIndexOf(u'/', nameEnd - 1) + 1;
}

} // namespace

QString lastName(const QString &path)
{
    return path.mid(nameStartIn(path));
}

QString fit(const QString &lead, const QString &path, const QFontMetrics &metrics, int width)
{
    const QString ellipsis = QStringLiteral("…");
    if (path.isEmpty())
        return metrics.elidedText(lead, Qt::ElideRight, width);
    const QString whole = lead + path;
    if (metrics.horizontalAdvance(whole) <= width)
        return whole;
    const int room = width - metrics.horizontalAdvance(lead);
    const qsizetype nameStart = nameStartIn(path);
    const QString name = path.mid(nameStart);
    const QString head = path.left(nameStart);
    // An empty head, meaning a bare name, skips to shortening the name itself.
    if (!head.isEmpty() && room >= metrics.horizontalAdvance(ellipsis + name)) {
        const int headRoom = room - metrics.horizontalAdvance(name);
        return lead + metrics.elidedText(head, Qt::ElideMiddle, headRoom) + name;
    }
    // Only the last name follows the lead here, shortened in its middle, and the head is dropped.
    if (room >= metrics.horizontalAdvance(ellipsis))
        return lead + metrics.elidedText(path.mid(nameStart), Qt::ElideMiddle, room);
    return metrics.elidedText(lead + path, Qt::ElideRight, width);
}

} // namespace BannerTextLayout
