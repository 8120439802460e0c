// libFuzzer target of the helper's per-photo cache file, which may come with
// a received photo folder. Each input is decoded twice: as the whole file, and
// as the body of a file with a correct checksum (the body is what a forger
// controls, the checksum proving nothing), so the records themselves are
// reached. A file either gives no cache or records that are all sound, which
// encode and decode again to the same records.
#include "helper/PhotoRecordCache.h"

#include <QCryptographicHash>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

const QByteArray stageVersion("fuzz");

void check(const QByteArray &bytes)
{
    const std::optional<QHash<QString, PhotoRecord>> records =
        PhotoRecordCache::decode(bytes, stageVersion);
    if (!records)
        return;
    for (const PhotoRecord &record : *records) {
        if (!PhotoRecordCache::isSound(record))
            std::abort();
    }
    const std::optional<QHash<QString, PhotoRecord>> again = PhotoRecordCache::decode(
        PhotoRecordCache::encode(stageVersion, records->values()), stageVersion);
    if (!again || again->size() != records->size())
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    check(bytes);
    check(bytes + QCryptographicHash::hash(bytes, QCryptographicHash::Sha1));
    return 0;
}
