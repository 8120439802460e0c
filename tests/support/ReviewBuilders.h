#pragma once

#include "analysis/AnalysisModels.h"

#include <QString>

#include <optional>

// The records the review tests build over and over: a decision of a rating and
// a pick, and a photo at a path (named after its last component) with an
// optional decision and the render source it is drawn from.
ReviewDecision decision(std::optional<qint64> rating, bool pick = false);
AnalysisPhoto photo(const QString &path, std::optional<ReviewDecision> decision = std::nullopt,
                    PhotoRenderSource renderSource = PhotoRenderSource::original());
