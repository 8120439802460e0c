/*
 * Holds the schema tables as function-local statics built on first use. allows() checks a payload
 * against them in three passes: every required key is present, no key lies outside required plus
 * optional, and every value is safe and in its key's allowed set. Any failure answers false, and
 * the payload is never altered.
 */
#include "diagnostics/ObservabilityPayloadPrivacy.h"

#include <QRegularExpression>

namespace ObservabilityPayloadPrivacy {

namespace {

// The texts are ASCII literals, so Latin-1 decoding keeps them as written.
QSet<QString> setOf(std::initializer_list<const char *> texts)
{
    QSet<QString> set;
    for (const char *text : texts)
        set.insert(QString::fromLatin1(text));
    return set;
}

} // namespace

const Schemas &eventSchemas()
{
    static const Schemas schemas = [] {
        const QSet<QString> analysis = setOf({"storage_mode", "duration_bucket", "last_stage"});
        const QSet<QString> exportRun =
            setOf({"method", "rule", "photo_count_bucket", "duration_bucket"});
        Schemas table;
        // Each entry maps an event name to its required and optional keys; "analysis.started"
        // requires storage_mode and allows nothing else.
        table.insert("analysis.started", {setOf({"storage_mode"}), {}});
        table.insert("analysis.completed", {analysis, {}});
        table.insert("analysis.cancelled", {analysis, {}});
        // The failed analysis needs everything the completed one does plus failure_kind; exit_code
        // is optional here and in no other event.
        table.insert("analysis.failed", {analysis | setOf({"failure_kind"}), setOf({"exit_code"})});
        table.insert("review.opened", {setOf({"photo_count_bucket", "group_count_bucket"}), {}});
        table.insert("pick.changed", {setOf({"state"}), {}});
        table.insert("review.collection_opened", {setOf({"collection", "photo_count_bucket"}), {}});
        table.insert("export.started", {setOf({"method", "rule", "photo_count_bucket"}), {}});
        table.insert("export.completed", {exportRun, {}});
        table.insert("export.failed", {exportRun, {}});
        // No keys at all: any attribute makes "app.launched" fail.
        table.insert("app.launched", {{}, {}});
        return table;
    }();
    return schemas;
}

const Schemas &issueSchemas()
{
    // Checked separately from events: "analysis.failed" as an issue requires failure_kind and
    // last_stage but not storage_mode or duration_bucket, so the same name passes or fails
    // depending on whether it is tracked or captured.
    static const Schemas schemas{
        {"analysis.failed", {setOf({"failure_kind", "last_stage"}), setOf({"exit_code"})}},
        {"observability.privacy_smoke_test", {setOf({"source"}), {}}},
    };
    return schemas;
}

const QHash<QString, QSet<QString>> &allowedValues()
{
    static const QHash<QString, QSet<QString>> values = [] {
        // Shared by both count keys, with the same names that ObservabilityBuckets::count
        // produces.
        const QSet<QString> counts =
            setOf({"zero", "one", "2_5", "6_20", "21_100", "101_500", "501_1000", "1000_plus"});
        return QHash<QString, QSet<QString>>{
            {"storage_mode", setOf({"managed", "portable"})},
            {"duration_bucket",
             setOf({"under_1s", "1_5s", "5_30s", "30_120s", "2_5m", "5_15m", "15m_plus"})},
            {"last_stage",
             setOf({"none", "scanning", "thumbnails", "embedding", "clustering", "writing"})},
            {"failure_kind",
             setOf({"missing_tessaro", "launch_failed", "process_failed", "no_analyzable_images",
                    "missing_analysis", "invalid_helper_output", "unexpected"})},
            {"photo_count_bucket", counts},
            {"group_count_bucket", counts},
            {"state", setOf({"picked", "unpicked"})},
            {"collection", setOf({"picked", "rated"})},
            {"method", setOf({"folder", "airdrop"})},
            {"rule", setOf({"picks", "ratingThreePlus", "ratingFourPlus", "picksAndRatingThreePlus",
                            "picksAndRatingFourPlus"})},
            {"source", setOf({"internal_acceptance"})},
        };
    }();
    return values;
}

bool allows(const QString &name, const QMap<QString, QString> &values, const Schemas &schemas)
{
    const auto schema = schemas.constFind(name);
    // An unknown name is refused before any attribute is looked at.
    if (schema == schemas.cend())
        return false;
    for (const QString &key : schema->required) {
        if (!values.contains(key))
            return false;
    }
    // An extra key fails: "analysis.started" carrying duration_bucket is refused.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (!schema->required.contains(it.key()) && !schema->optional.contains(it.key()))
            return false;
    }
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // Both checks apply to every value: "-1" as exit_code passes, since "-" and digits are
        // safe, while " 3" fails the safe check on its space.
        if (!isSafeValue(it.value()) || !isAllowedValue(it.value(), it.key()))
            return false;
    }
    return true;
}

bool isAllowedValue(const QString &value, const QString &key)
{
    if (key == QLatin1String("exit_code")) {
        // Base 10, optional sign, no overflow of 32 bits. toInt alone would also take
        // surrounding spaces, so the text is checked first.
        static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
        bool ok = false;
        // toInt refuses values beyond 32 bits, so "2147483648" fails even though it matches the
        // pattern.
        value.toInt(&ok, 10);
        return ok && integer.match(value).hasMatch();
    }
    const auto allowed = allowedValues().constFind(key);
    // A key with no entry here, other than exit_code, accepts no value.
    return allowed != allowedValues().cend() && allowed->contains(value);
}

bool isSafeValue(const QString &value)
{
    // Measured in UTF-8 bytes. Any non-ASCII character is refused by the loop anyway, so an
    // accepted value is at most 64 characters.
    if (value.isEmpty() || value.toUtf8().size() > 64)
        return false;
    for (const QChar c : value) {
        const char16_t u = c.unicode();
        const bool safe = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') ||
                          (u >= '0' && u <= '9') || u == '_' || u == '.' || u == '-';
        if (!safe)
            return false;
    }
    return true;
}

} // namespace ObservabilityPayloadPrivacy
