#pragma once

#include "imaging/PhotoInspectionModels.h"

#include <QString>

#include <optional>

// The display texts of the inspector's values; each gives "-" where it has
// nothing to show. Called on the main thread.
namespace PhotoMetadataFormatter {

// A whole number when within 0.05 of one ("2"), else one decimal ("5.6").
QString compactNumber(double value);
// "1/250 s" below a second, "2.5 s" from a second on.
QString exposureTime(std::optional<double> seconds);
// "0 EV" near zero, else signed: "+1 EV", "-0.7 EV".
QString exposureBias(std::optional<double> steps);
// The model alone when it already names the maker, else "Make Model".
QString camera(const std::optional<QString> &make, const std::optional<QString> &model);
// "6000 × 4000": each side from the analysis, else from the file.
QString dimensions(const std::optional<AnalysisPhoto> &photo,
                   const std::optional<PhotoMetadata> &metadata);
// "2024/05/01 10:20:30" from the file's "2024:05:01 10:20:30", else the analysis's text.
QString captureTime(const std::optional<AnalysisPhoto> &photo,
                    const std::optional<PhotoMetadata> &metadata);
// A text read from a photo or an analysis, as the window keeps it: at most
// `longestText` characters, its start and end around "…" when longer. No real
// setting or time is that long; a longer one is damage or mischief and must
// not cost the window its time.
constexpr qsizetype longestText = 1000;
QString boundedText(const QString &text);
// Decimal units of the file manager: "Zero KB", "824 KB", "24.3 MB", "1.25 GB".
QString fileSize(qint64 bytes);

} // namespace PhotoMetadataFormatter
