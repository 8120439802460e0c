#pragma once

#include "analysis/AnalysisModels.h"

#include <QList>
#include <QString>

#include <optional>

// The records the review tests build over and over.

// A decision of a rating and a pick.
ReviewDecision decision(std::optional<qint64> rating, bool pick = false);

// A photo at a path (named after its last component) with an optional decision and the render
// source it is drawn from.
AnalysisPhoto photo(const QString &path, std::optional<ReviewDecision> decision = std::nullopt,
                    PhotoRenderSource renderSource = PhotoRenderSource::original());
// The same, picked and not rated.
AnalysisPhoto pickedPhoto(const QString &path,
                          PhotoRenderSource renderSource = PhotoRenderSource::original());
// The same, rated `rating` and picked when `pick`.
AnalysisPhoto ratedPhoto(const QString &path, qint64 rating, bool pick = false);
// A photo known by its file name alone, in a folder that does not exist: whatever tries to read
// it fails.
AnalysisPhoto missingPhoto(const QString &name,
                           std::optional<ReviewDecision> decision = std::nullopt);

// A group of these photos, with no representative and no confidence.
AnalysisGroup groupOf(const QString &id, const QList<AnalysisPhoto> &photos);
// A group of `count` undecided photos /shoot/<id>/0.jpg, /shoot/<id>/1.jpg, ...
AnalysisGroup numberedGroup(const QString &id, int count);
