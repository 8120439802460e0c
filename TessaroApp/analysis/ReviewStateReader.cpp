#include "analysis/ReviewStateReader.h"

#include "common/TessaroLocalization.h"
#include "platform/DurableFileWriter.h"

#include <QDir>

#include <cerrno>

namespace ReviewStateReader {

Result<QHash<QString, ReviewDecision>> loadDecisions(const QString &reviewStateURL,
                                                     const std::atomic_bool *stop, qint64 sizeLimit)
{
    // Only a regular file is read, and only up to a size no session comes
    // near: a FIFO, a device or a link to one is an unreadable file, not a hang
    // or a read until memory runs out.
    const auto read = DurableFileWriter::readRegularFile(reviewStateURL, sizeLimit, stop);
    if (!read) {
        const auto *platform = errorAs<PlatformError>(read.error());
        if (platform && platform->code() == EFBIG)
            return makeError<PlatformError>(
                TessaroLocalization::format(
                    QStringLiteral("%@ is larger than %lld MB, far more than any session's "
                                   "decisions need, and was not read."),
                    {QDir::toNativeSeparators(reviewStateURL), sizeLimit >> 20}),
                EFBIG);
        return read.error();
    }
    if (!read.value())
        return QHash<QString, ReviewDecision>();

    return AnalysisDecoding::decodeReviewStateDecisions(read.value()->bytes, stop);
}

} // namespace ReviewStateReader
