#pragma once

#include "analysis/AnalysisModels.h"

#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <optional>

// What this application reads back from a review-state file: the decision of
// each photo entry. Every other key, at every level, is ignored here (and kept
// by the writer).
struct ReviewStatePhoto
{
    std::optional<ReviewDecision> decision; // "decision"; null counts as absent

    bool operator==(const ReviewStatePhoto &) const = default;
};

struct ReviewStateDocument
{
    QHash<QString, ReviewStatePhoto> photos; // "photos", required: photo path to entry

    // The top level must be an object with a "photos" object whose values are
    // objects; a present decision must decode as a ReviewDecision. Failures
    // are AnalysisDecodingError, whose coding path names the place
    // ("photos./a.jpg.decision"). Read straight from the bytes; when `stop`
    // becomes true the reading gives up with a failure.
    static Result<ReviewStateDocument> decode(QByteArrayView json,
                                              const std::atomic_bool *stop = nullptr);
};
