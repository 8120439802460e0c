#include "analysis/ReviewStateReader.h"

#include "analysis/ReviewStateLocation.h"
#include "common/TessaroLocalization.h"
#include "platform/UntrustedFolder.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

namespace ReviewStateReader {

Result<QHash<QString, ReviewDecision>> loadDecisions(const QString &reviewStateURL,
                                                     const std::atomic_bool *stop, qint64 sizeLimit)
{
    // Only a regular file is read, and only up to a size no session comes
    // near: a FIFO, a device or a link to one is an unreadable file, not a hang
    // or a read until memory runs out. Neither the file nor its folder may be
    // a link, nor any folder of the session on the way to it: a session
    // folder swapped for one would feed this session another folder's
    // decisions.
    const QFileInfo file(reviewStateURL);
    const auto folder = ReviewStateLocation::openFolder(reviewStateURL);
    if (!folder) {
        const auto *platform = errorAs<PlatformError>(folder.error());
        if (platform && platform->code() == ENOENT)
            return QHash<QString, ReviewDecision>();
        return folder.error();
    }
    const auto read = folder.value().read(file.fileName(), sizeLimit, stop);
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
