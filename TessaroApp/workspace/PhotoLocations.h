#pragma once

#include "analysis/AnalysisModels.h"

#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QString>

// Where each path sits in a workspace's groups and ungrouped photos, so that a photo can be
// changed in place without walking every list. Built once from the lists; it stays right while
// photos are only replaced, and must be built again when a list gains, loses or moves a photo.
class PhotoLocations
{
public:
    struct Location
    {
        // -1: the ungrouped photos.
        qsizetype group = -1;
        qsizetype photo = 0;
    };

    static PhotoLocations of(const QList<AnalysisGroup> &groups,
                             const QList<AnalysisPhoto> &ungrouped);

    QList<Location> find(const QString &path) const;
    bool contains(const QString &path) const { return m_first.contains(path); }

    // The photo at the location in the lists.
    static AnalysisPhoto &at(QList<AnalysisGroup> &groups, QList<AnalysisPhoto> &ungrouped,
                             Location location)
    {
        return location.group < 0 ? ungrouped[location.photo]
                                  : groups[location.group].photos[location.photo];
    }

private:
    // Every path at its first place; the rare later places of a repeated path apart, so that
    // the common case costs one plain hash entry per photo.
    QHash<QString, Location> m_first;
    QMultiHash<QString, Location> m_repeats;
};
