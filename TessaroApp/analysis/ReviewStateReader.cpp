#include "analysis/ReviewStateReader.h"

#include "analysis/ReviewStateDocument.h"

#include <QFile>
#include <QFileInfo>

namespace ReviewStateReader {

Result<QHash<QString, ReviewDecision>> loadDecisions(const QString &reviewStateURL)
{
    if (!QFileInfo::exists(reviewStateURL))
        return QHash<QString, ReviewDecision>();
    QFile file(reviewStateURL);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return makeError<PlatformError>(file.errorString());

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
