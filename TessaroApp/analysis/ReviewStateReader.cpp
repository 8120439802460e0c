#include "analysis/ReviewStateReader.h"

#include "analysis/JsonRecordReading.h"
#include "analysis/ReviewStateLocation.h"
#include "common/TessaroLocalization.h"
#include "platform/UntrustedFolder.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

namespace ReviewStateReader {

namespace {

using JsonRecordReading::ByteReader;
using JsonRecordReading::JsonKind;

struct TooManyMembers
{};

// Counts the members of the value in front of the reader, at every depth.
void countMembers(ByteReader &reader, qsizetype &left)
{
    switch (reader.kind()) {
    case JsonKind::object:
        reader.members([&](ByteReader::Key, ByteReader &value) {
            if (--left < 0)
                throw TooManyMembers{};
            countMembers(value, left);
        });
        return;
    case JsonKind::array:
        reader.elements([&](ByteReader &element, qsizetype) { countMembers(element, left); });
        return;
    default:
        reader.skip();
    }
}

} // namespace

bool isWrittenTopLevelKey(QByteArrayView key)
{
    return key == QByteArrayView("schemaVersion") || key == QByteArrayView("product") ||
           key == QByteArrayView("sourceRoot") || key == QByteArrayView("photos");
}

bool isWrittenEntryKey(QByteArrayView key)
{
    return key == QByteArrayView("path") || key == QByteArrayView("fileSize") ||
           key == QByteArrayView("modifiedAt") || key == QByteArrayView("takenAt") ||
           key == QByteArrayView("decision");
}

bool keptWhole(QByteArrayView text, bool writtenKey)
{
    return !writtenKey && text.size() >= keptWholeFrom && (text[0] == '[' || text[0] == '{');
}

bool membersFit(QByteArrayView text, qsizetype limit, bool photoEntry)
{
    // Every member takes at least four characters (two quotes, a colon and a
    // value): a short text cannot hold too many, and is not looked into.
    if (text.size() / 4 <= limit)
        return true;
    qsizetype left = limit;
    try {
        ByteReader reader(text);
        if (!photoEntry || reader.kind() != JsonKind::object) {
            countMembers(reader, left);
            return true;
        }
        reader.members([&](ByteReader::Key key, ByteReader &value) {
            if (--left < 0)
                throw TooManyMembers{};
            value.kind();
            const char *start = value.position();
            value.skip();
            const QByteArrayView field(start, value.position() - start);
            if (!keptWhole(field, isWrittenEntryKey(key))) {
                ByteReader again(field);
                countMembers(again, left);
            }
        });
    } catch (const TooManyMembers &) {
        return false;
    }
    return true;
}

Result<QHash<QString, ReviewDecision>> loadDecisions(const QString &reviewStateURL,
                                                     const std::atomic_bool *stop, qint64 sizeLimit,
                                                     qsizetype memberLimit)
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

    return AnalysisDecoding::decodeReviewStateDecisions(read.value()->bytes, stop, memberLimit);
}

} // namespace ReviewStateReader
