/*
 * Builds review records for tests: photo and decision fill in the fields, and the other helpers
 * are shortcuts that call them with fixed decisions, paths or counts.
 */
#include "support/ReviewBuilders.h"

ReviewDecision decision(std::optional<qint64> rating, bool pick)
{
    ReviewDecision result;
    result.rating = rating;
    result.pick = pick;
    return result;
}

AnalysisPhoto photo(const QString &path, std::optional<ReviewDecision> decision,
                    PhotoRenderSource renderSource)
{
    AnalysisPhoto result;
    result.path = path;
    // The part after the last '/', e.g. "a.jpg" for "/shoot/g/a.jpg"; the whole path when it has
    // no '/'.
    result.filename = path.section(QLatin1Char('/'), -1);
    result.decision = std::move(decision);
    result.renderSource = std::move(renderSource);
    return result;
}

AnalysisPhoto pickedPhoto(const QString &path, PhotoRenderSource renderSource)
{
    return photo(path, decision(std::nullopt, true), std::move(renderSource));
}

AnalysisPhoto ratedPhoto(const QString &path, qint64 rating, bool pick)
{
    return photo(path, decision(rating, pick));
}

AnalysisPhoto missingPhoto(const QString &name, std::optional<ReviewDecision> decision)
{
    // The folder prefix gives a path that no read can find.
    return photo(QStringLiteral("/no/such/folder/") + name, std::move(decision));
}

AnalysisGroup groupOf(const QString &id, const QList<AnalysisPhoto> &photos)
{
    AnalysisGroup result;
    result.id = id;
    result.photos = photos;
    return result;
}

AnalysisGroup numberedGroup(const QString &id, int count)
{
    AnalysisGroup result;
    result.id = id;
    // A count of 0 or less gives a group with no photos; id "g" with count 2 gives /shoot/g/0.jpg
    // and /shoot/g/1.jpg.
    for (int k = 0; k < count; ++k)
        result.photos << photo(QStringLiteral("/shoot/%1/%2.jpg").arg(id).arg(k));
    return result;
}
