/*
 * Turns an analysis status into the sheet's buttons, and a change summary into one localized line,
 * without any widget.
 */
#include "storage/AnalysisStorageChoice.h"

#include "common/TessaroLocalization.h"

namespace AnalysisStorageChoice {

ExistingAnalysisStatus status(const QMap<AnalysisStorageMode, ExistingAnalysisStatus> &statuses,
                              AnalysisStorageMode mode)
{
    // QMap::value returns the given missing status for a mode with no entry.
    return statuses.value(mode, ExistingAnalysisStatus::missing());
}

QList<Button> buttons(const ExistingAnalysisStatus &status)
{
    const auto text = [](const char *english) {
        return TessaroLocalization::string(QString::fromUtf8(english));
    };
    // Each kind puts its recommended action last and makes it the default: an up-to-date analysis
    // recommends opening, and a changed or upgradable one recommends analysing again.
    switch (status.kind()) {
    case ExistingAnalysisStatus::Kind::missing:
        return {{text("Analyze"), ButtonAction::analyze, true}};
    case ExistingAnalysisStatus::Kind::current:
        return {{text("Analyze Again"), ButtonAction::analyze, false},
                {text("Open Existing"), ButtonAction::openExisting, true}};
    case ExistingAnalysisStatus::Kind::changed:
    case ExistingAnalysisStatus::Kind::upgradeAvailable:
        return {{text("Open Previous"), ButtonAction::openExisting, false},
                {text("Update Analysis"), ButtonAction::analyze, true}};
    case ExistingAnalysisStatus::Kind::unreadable:
        return {{text("Rebuild Analysis"), ButtonAction::analyze, true}};
    }
    return {};
}

QString changeSummary(const SourceFolderChangeSummary &summary)
{
    // Only additions, e.g. 3 added with none removed or modified, use the plural new-photos text;
    // every other mix, including all zeros, uses the three-count text.
    if (summary.addedCount >= 1 && summary.removedCount == 0 && summary.modifiedCount == 0)
        return TessaroLocalization::plural(QStringLiteral("new.photos.count"), summary.addedCount);
    return TessaroLocalization::format(
        QStringLiteral("Found changes: %lld new, %lld removed, %lld modified"),
        {QVariant::fromValue<qint64>(summary.addedCount),
         QVariant::fromValue<qint64>(summary.removedCount),
         QVariant::fromValue<qint64>(summary.modifiedCount)});
}

} // namespace AnalysisStorageChoice
