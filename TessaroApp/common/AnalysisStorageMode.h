#pragma once

#include <QList>
#include <QString>

#include <optional>

// Where a folder's session lives: in Brinvale's own data folders (managed) or in
// a hidden ".tessaro" folder inside the photo folder (portable).
enum class AnalysisStorageMode
{
    managed,
    portable
};

namespace AnalysisStorageModes {

// managed, then portable: the order every picker shows.
const QList<AnalysisStorageMode> &all();

QString rawValue(AnalysisStorageMode mode);
std::optional<AnalysisStorageMode> fromRawValue(const QString &raw);

QString title(AnalysisStorageMode mode);
QString detail(AnalysisStorageMode mode);

} // namespace AnalysisStorageModes
