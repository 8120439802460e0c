// libFuzzer target of the two files of the output folder that the helper reads
// back and that may come with a received photo folder: the thumbnail manifest
// and the numbers a stopped run claimed. Whatever they hold, only numbers in
// the helper's own range come out, and no number of a manifest names two photos.
#include "helper/AnalysisOutputFolder.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QHash<QString, qint64> manifest = AnalysisOutputFolder::manifestIds(bytes);
    QSet<qint64> seen;
    for (auto it = manifest.cbegin(); it != manifest.cend(); ++it) {
        if (it.key().isEmpty() || *it < 1 || *it > AnalysisOutputFolder::largestId ||
            seen.contains(*it))
            std::abort();
        seen.insert(*it);
    }
    for (qint64 id : AnalysisOutputFolder::pendingIds(bytes)) {
        if (id < 1 || id > AnalysisOutputFolder::largestId)
            std::abort();
    }
    return 0;
}
