#pragma once

#include "analysis/AnalysisModels.h"
#include "common/PhotoExportRule.h"

namespace PhotoExportRules {

// Reads only the decision's rating (none counts as 0) and pick flag; a photo
// without a decision matches nothing.
bool matches(PhotoExportRule rule, const AnalysisPhoto &photo);

} // namespace PhotoExportRules
