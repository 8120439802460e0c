/*
 * Keeps every export rule's raw value and English texts in one table and answers all lookups from
 * it. Raw values are matched by exact, case-sensitive comparison, and display texts are translated
 * at each call. all() is built once from the table's rows, so the menu order is the row order.
 */
#include "common/PhotoExportRule.h"

#include "common/TessaroLocalization.h"

namespace PhotoExportRules {

namespace {

struct RuleTexts
{
    PhotoExportRule rule;
    const char *rawValue;
    const char *title;
    const char *emptyTitle;
    const char *emptyMessage;
};

// The rows must stay in the enum's declaration order, because textsOf indexes this array by the
// rule's integer value; ratingFourPlus (2) reads the third row.
const RuleTexts texts[] = {
    {PhotoExportRule::picks, "picks", "Picks", "No Picks Selected",
     "Mark photos as Pick before exporting this selection."},
    {PhotoExportRule::ratingThreePlus, "ratingThreePlus", "3 Stars+", "No Photos Match Rule",
     "Rate photos 3 stars or higher before exporting this selection."},
    {PhotoExportRule::ratingFourPlus, "ratingFourPlus", "4 Stars+", "No Photos Match Rule",
     "Rate photos 4 stars or higher before exporting this selection."},
    {PhotoExportRule::picksAndRatingThreePlus, "picksAndRatingThreePlus", "Picks + 3 Stars+",
     "No Photos Match Rule",
     "Pick photos and rate them 3 stars or higher before exporting this selection."},
    {PhotoExportRule::picksAndRatingFourPlus, "picksAndRatingFourPlus", "Picks + 4 Stars+",
     "No Photos Match Rule",
     "Pick photos and rate them 4 stars or higher before exporting this selection."},
};

const RuleTexts &textsOf(PhotoExportRule rule)
{
    return texts[int(rule)];
}

QString localized(const char *english)
{
    // The English text is the lookup key; when no table translates it, it comes back unchanged.
    return TessaroLocalization::string(QString::fromUtf8(english));
}

} // namespace

const QList<PhotoExportRule> &all()
{
    static const QList<PhotoExportRule> rules = [] {
        QList<PhotoExportRule> list;
        for (const RuleTexts &entry : texts)
            list.append(entry.rule);
        return list;
    }();
    return rules;
}

QString rawValue(PhotoExportRule rule)
{
    return QString::fromLatin1(textsOf(rule).rawValue);
}

std::optional<PhotoExportRule> fromRawValue(const QString &raw)
{
    for (const RuleTexts &entry : texts) {
        // The comparison is Latin-1 and case-sensitive, so "Picks" matches no rule.
        if (raw == QLatin1StringView(entry.rawValue))
            return entry.rule;
    }
    return std::nullopt;
}

QString title(PhotoExportRule rule)
{
    return localized(textsOf(rule).title);
}

QString emptyTitle(PhotoExportRule rule)
{
    return localized(textsOf(rule).emptyTitle);
}

QString emptyMessage(PhotoExportRule rule)
{
    return localized(textsOf(rule).emptyMessage);
}

} // namespace PhotoExportRules
