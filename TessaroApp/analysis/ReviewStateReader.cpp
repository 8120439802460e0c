#include "analysis/ReviewStateReader.h"

#include "analysis/ReviewStateDocument.h"
#include "platform/DurableFileWriter.h"

namespace ReviewStateReader {

Result<QHash<QString, ReviewDecision>> loadDecisions(const QString &reviewStateURL)
{
    // Only a regular file is read, and only up to a size no session comes
    // near: a FIFO, a device or a link to one is an unreadable file, not a hang
    // or a read until memory runs out.
    constexpr qint64 maximumFileSize = qint64(1) << 30;
    const auto read = DurableFileWriter::readRegularFile(reviewStateURL, maximumFileSize);
    if (!read)
        return read.error();
    if (!read.value())
        return QHash<QString, ReviewDecision>();
    const QByteArray &bytes = read.value()->bytes;

    auto document = ReviewStateDocument::decode(bytes);
    if (!document)
        return document.error();
    QHash<QString, ReviewDecision> decisions;
    for (auto it = document.value().photos.cbegin(); it != document.value().photos.cend(); ++it) {
        if (it->decision)
            decisions.insert(it.key(), *it->decision);
    }
    return decisions;
}

} // namespace ReviewStateReader
