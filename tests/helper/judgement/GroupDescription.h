/*
 * Turns a grouping into a short string so tests can compare groupings.
 */
#pragma once

#include "helper/judgement/PhotoGrouper.h"

#include <QString>
#include <QStringList>

#include <vector>

// The groups' photo indexes in order, "0 1 2|3", for comparing groupings.
inline QString describe(const std::vector<PhotoGroup> &groups)
{
    QStringList parts;
    for (const PhotoGroup &group : groups) {
        QStringList photos;
        for (int photo : group.photos)
            photos << QString::number(photo);
        // An empty group leaves an empty part, as in "0||3".
        parts << photos.join(u' ');
    }
    return parts.join(u'|');
}
