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
    result.filename = path.section(QLatin1Char('/'), -1);
    result.decision = std::move(decision);
    result.renderSource = std::move(renderSource);
    return result;
}
