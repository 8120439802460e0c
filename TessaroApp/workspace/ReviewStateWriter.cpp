/*
 * Keeps review-state.json as a cached image, member by member, so that recording one photo's
 * decision re-serializes only that photo's entry and copies the stored text of every other member.
 * documentFor reads and parses the file once per path and file identity (device, inode, size,
 * nanosecond mtime). A later call reuses the cache only while the identity on disk still equals
 * the one taken at the last read or write. updateDecision fills in missing top-level members,
 * merges the new fields into the photo's entry, assembles the bytes and replaces the file, then
 * records the identity the replace returned. A failure after the cache was changed drops it, so
 * the next call reads the file again.
 */
#include "workspace/ReviewStateWriter.h"

#include "analysis/TessaroLocalization.h"
#include "workspace/SortedJsonWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <map>
#include <sys/stat.h>

namespace {

// One object member: its value, and its serialized text at the depth where it
// sits in the file, ready to be copied into the next write.
struct Member
{
    QJsonValue value;
    QByteArray text;
};

// The text is built once here and copied verbatim by assemble until this member is replaced, so
// its depth must match where the member sits: topLevelDepth for root members, photoEntryDepth
// inside "photos".
Member makeMember(const QByteArray &key, const QJsonValue &value, int depth)
{
    Member member{value, {}};
    SortedJsonWriter::appendMember(member.text, key, value, depth);
    return member;
}

// Indentation levels passed to SortedJsonWriter: root members sit one level inside the root
// object, and photo entries one level further inside "photos".
constexpr int topLevelDepth = 1;
constexpr int photoEntryDepth = 2;
const QByteArray photosKey = QByteArrayLiteral("photos");

// Prefixes the path so the message names the file that failed, as "<path>: <description>".
ErrorPtr readError(const QString &path, const QString &description)
{
    return makeError<PlatformError>(QStringLiteral("%1: %2").arg(path, description));
}

} // namespace

QString ReviewStateWriterError::localizedDescription() const
{
    // invalidPayload is the only Kind, so every error of this type yields the same localized
    // message below.
    switch (m_kind) {
    case Kind::invalidPayload:
        break;
    }
    return TessaroLocalization::string(
        QStringLiteral("review-state.json must contain a JSON object"));
}

// The file as the last write left it (or as it was read), member by member.
struct ReviewStateWriter::Document
{
    QString path;
    std::optional<FileIdentity> identity;  // none while nothing is on disk
    std::map<QByteArray, Member> topLevel; // every top-level member except "photos"
    std::map<QByteArray, Member> photos;   // the members of "photos", by photo path

    // The file's bytes: exactly SortedJsonWriter::document() of the whole tree.
    void assemble(QByteArray &out) const
    {
        // std::map keeps keys in bytewise order, so members come out sorted. "photos" is held
        // apart from topLevel and must be slotted in at its sorted place: before the first key
        // greater than it, or last. With keys product, schemaVersion and sourceRoot, "photos" <
        // "product" (h < r), so photos is written first.
        out.resize(0);
        out.append("{\n");
        bool photosWritten = false;
        bool first = true;
        // One flag shared by the photos block and the top-level members, so the separator goes
        // before every member but the first, whichever kind comes first.
        auto separate = [&] {
            if (!first)
                out.append(SortedJsonWriter::memberSeparator);
            first = false;
        };
        auto appendPhotos = [&] {
            separate();
            SortedJsonWriter::appendIndent(out, topLevelDepth);
            SortedJsonWriter::appendString(out, photosKey);
            out.append(" : ");
            // An empty photos map is written inline as {} with no inner lines.
            if (photos.empty()) {
                out.append("{}");
            } else {
                out.append("{\n");
                bool firstPhoto = true;
                for (const auto &entry : photos) {
                    if (!firstPhoto)
                        out.append(SortedJsonWriter::memberSeparator);
                    firstPhoto = false;
                    // Each entry was serialized at photoEntryDepth, so its text already carries
                    // its own indentation and is copied unchanged.
                    out.append(entry.second.text);
                }
                SortedJsonWriter::appendObjectClose(out, topLevelDepth);
            }
            photosWritten = true;
        };
        for (const auto &[key, member] : topLevel) {
            if (!photosWritten && photosKey < key)
                appendPhotos();
            separate();
            out.append(member.text);
        }
        if (!photosWritten)
            appendPhotos();
        // Closes the root object at depth 0 and ends the file with a newline.
        SortedJsonWriter::appendObjectClose(out, 0);
        out.append('\n');
    }
};

ReviewStateWriter::ReviewStateWriter(Clock clock, std::shared_ptr<FileSystemCalls> calls)
    : m_clock(std::move(clock)), m_fileWriter(std::move(calls))
{}

ReviewStateWriter::~ReviewStateWriter() = default;

// A missing rating becomes JSON null and note is always an empty string. updatedAt is the given
// time in UTC as year-month-day, a literal T, hours:minutes:seconds and a literal Z, with
// milliseconds dropped.
QJsonObject ReviewStateWriter::decisionPayload(const ReviewDecision &decision, const QDateTime &now)
{
    return QJsonObject{
        {QStringLiteral("rating"), decision.rating ? QJsonValue(*decision.rating) : QJsonValue()},
        {QStringLiteral("picked"), decision.pick},
        {QStringLiteral("rejected"), decision.reject},
        {QStringLiteral("markedDelete"), decision.markedDelete},
        {QStringLiteral("note"), QString()},
        {QStringLiteral("updatedAt"),
         now.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"))},
    };
}

Result<ReviewStateWriter::Document *> ReviewStateWriter::documentFor(const QString &path)
{
    // identity(path) yields an optional identity, empty when no file exists, and an error aborts
    // the write. The cache is reused only for the same path with an equal identity, so a file
    // changed, replaced or deleted by another writer is read again. A cached document that never
    // reached disk still matches while the file stays absent, because both identities are empty.
    const auto onDisk = DurableFileWriter::identity(path);
    if (!onDisk)
        return onDisk.error();
    if (m_document && m_document->path == path && m_document->identity == onDisk.value())
        return m_document.get();

    // The old cache is dropped before reading, so a failed read leaves no document behind.
    m_document.reset();
    auto document = std::make_unique<Document>();
    document->path = path;
    // With no file on disk the document starts empty and without an identity; the first write
    // creates the file.
    if (onDisk.value()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return readError(path, file.errorString());
        // The identity of what is actually read, so that a change made while
        // reading shows as a different identity at the next write.
        struct stat info;
        // fstat on the handle that was opened, not on the path, so the identity is that of the
        // bytes read even if the path is replaced meanwhile.
        if (::fstat(file.handle(), &info) != 0)
            return systemCallError(errno, path);
        document->identity =
            FileIdentity{info.st_dev, info.st_ino, qint64(info.st_size),
                         qint64(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            return readError(path, file.errorString());

        QJsonParseError parseError;
        const QJsonDocument json = QJsonDocument::fromJson(bytes, &parseError);
        if (parseError.error != QJsonParseError::NoError)
            return readError(path, QStringLiteral("%1 at offset %2")
                                       .arg(parseError.errorString())
                                       .arg(parseError.offset));
        // Valid JSON that is not an object, such as an array, is refused with invalidPayload
        // rather than overwritten.
        if (!json.isObject())
            return makeError<ReviewStateWriterError>();

        const QJsonObject root = json.object();
        for (auto it = root.begin(); it != root.end(); ++it) {
            // Keys are stored as UTF-8 bytes, so the map's order is byte order, the order assemble
            // writes.
            const QByteArray key = it.key().toUtf8();
            if (key != photosKey) {
                document->topLevel.emplace(key, makeMember(key, it.value(), topLevelDepth));
                continue;
            }
            // A "photos" value that is not an object is replaced by the write.
            const QJsonObject photos = it.value().toObject();
            for (auto photo = photos.begin(); photo != photos.end(); ++photo) {
                const QByteArray photoKey = photo.key().toUtf8();
                document->photos.emplace(photoKey,
                                         makeMember(photoKey, photo.value(), photoEntryDepth));
            }
        }
    }
    m_document = std::move(document);
    return m_document.get();
}

VoidResult ReviewStateWriter::updateDecision(const QString &stateFilePath,
                                             const AnalysisPhoto &photo,
                                             const std::optional<QString> &sourceRoot,
                                             const ReviewDecision &decision)
{
    // An absolute path, so relative and absolute spellings of the same file hit the same cache.
    const QString path = QFileInfo(stateFilePath).absoluteFilePath();
    const auto found = documentFor(path);
    if (!found)
        return found.error();
    Document &document = *found.value();

    // Only fills members the file lacks: a file holding schemaVersion 2 keeps 2. A missing
    // sourceRoot is written as an empty string.
    auto setIfAbsent = [&](const QByteArray &key, const QJsonValue &value) {
        if (document.topLevel.find(key) == document.topLevel.end())
            document.topLevel.emplace(key, makeMember(key, value, topLevelDepth));
    };
    setIfAbsent(QByteArrayLiteral("schemaVersion"), 1);
    setIfAbsent(QByteArrayLiteral("product"), QStringLiteral("Brinvale"));
    setIfAbsent(QByteArrayLiteral("sourceRoot"), sourceRoot.value_or(QString()));

    // Photo entries are keyed by the photo's path.
    const QByteArray photoKey = photo.path.toUtf8();
    const auto existing = document.photos.find(photoKey);
    QJsonObject entry;
    // Merging into the existing entry keeps any other fields the file holds for this photo; a
    // value that is not an object is replaced by a new entry.
    if (existing != document.photos.end() && existing->second.value.isObject())
        entry = existing->second.value.toObject();
    entry.insert(QStringLiteral("path"), photo.path);
    // fileSize and modifiedAt are written only when known, so an unknown value leaves the file's
    // earlier one. takenAt is always written, as null when unknown.
    if (photo.fileSize)
        entry.insert(QStringLiteral("fileSize"), *photo.fileSize);
    if (photo.modifiedAt)
        entry.insert(QStringLiteral("modifiedAt"), *photo.modifiedAt);
    entry.insert(QStringLiteral("takenAt"),
                 photo.captureTime ? QJsonValue(*photo.captureTime) : QJsonValue());
    entry.insert(QStringLiteral("decision"), decisionPayload(decision, m_clock()));
    // Only this entry is re-serialized; every other photo's text is reused by assemble.
    document.photos.insert_or_assign(photoKey, makeMember(photoKey, entry, photoEntryDepth));

    // m_buffer is reused from write to write and resized to zero by assemble.
    document.assemble(m_buffer);

    // From here on a failure leaves the file as it was, while the document in
    // memory already holds the change: forget it, so the next write reads the
    // file again.
    const VoidResult folder = DurableFileWriter::createFolders(QFileInfo(path).absolutePath());
    if (!folder) {
        m_document.reset();
        return folder.error();
    }
    const Result<FileIdentity> written = m_fileWriter.replace(path, m_buffer);
    if (!written) {
        m_document.reset();
        return written.error();
    }
    // Recording the identity of this write lets the next documentFor recognise the file as its own
    // and reuse the cache without reading it.
    document.identity = written.value();
    return Done{};
}
