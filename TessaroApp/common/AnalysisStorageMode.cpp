/*
 * Maps each storage mode to the text stored in settings and back, and gives the localized title
 * and detail a picker shows for it. fromRawValue tries each mode of all() in turn, so a raw value
 * turns back into its mode and any other text gives none.
 */
#include "common/AnalysisStorageMode.h"

#include "common/TessaroLocalization.h"

namespace AnalysisStorageModes {

const QList<AnalysisStorageMode> &all()
{
    static const QList<AnalysisStorageMode> modes{AnalysisStorageMode::managed,
                                                  AnalysisStorageMode::portable};
    return modes;
}

QString rawValue(AnalysisStorageMode mode)
{
    // Any mode that is not managed yields "portable".
    return mode == AnalysisStorageMode::managed ? QStringLiteral("managed")
                                                : QStringLiteral("portable");
}

std::optional<AnalysisStorageMode> fromRawValue(const QString &raw)
{
    for (AnalysisStorageMode mode : all()) {
        if (rawValue(mode) == raw)
            return mode;
    }
    return std::nullopt;
}

QString title(AnalysisStorageMode mode)
{
    // The text is localized at each call, so it follows the language in force at that moment.
    return TessaroLocalization::string(mode == AnalysisStorageMode::managed
                                           ? QStringLiteral("Keep on This Computer")
                                           : QStringLiteral("Keep with Photo Folder"));
}

QString detail(AnalysisStorageMode mode)
{
    return TessaroLocalization::string(
        mode == AnalysisStorageMode::managed
            ? QStringLiteral("Does not modify the photo folder. Brinvale manages analysis data and "
                             "cache on this computer.")
            : QStringLiteral("Creates a hidden session folder beside the photos so Brinvale can "
                             "find it next time."));
}

} // namespace AnalysisStorageModes
