#include "analysis/ReviewStateWriter.h"

#include "common/TessaroLocalization.h"
#include "analysis/SortedJsonWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <sys/stat.h>
#include <vector>

namespace {

// One object member: its key, its value, and its serialized text at the depth
// where it sits in the file, followed by the separator that comes after every
// member but the last; ready to be written again as it is.
struct Member
{
    QByteArray key;
    QJsonValue value;
    QByteArray text;

    Member(QByteArray memberKey, QJsonValue memberValue, int depth)
        : key(std::move(memberKey)), value(std::move(memberValue))
    {
        SortedJsonWriter::appendMember(text, key, value, depth);
        text.append(SortedJsonWriter::memberSeparator);
    }
    QByteArrayView withoutSeparator() const
    {
        return QByteArrayView(text).chopped(qsizetype(sizeof SortedJsonWriter::memberSeparator) -
                                            1);
    }
};

// Members in ascending key order, as the file lists them.
using Members = std::vector<Member>;

Members::iterator findMember(Members &members, const QByteArray &key)
{
    return std::lower_bound(
        members.begin(), members.end(), key,
        [](const Member &member, const QByteArray &k) { return member.key < k; });
}

// Inserts or replaces the member of that key.
void putMember(Members &members, Member member)
{
    const auto at = findMember(members, member.key);
    if (at != members.end() && at->key == member.key)
        *at = std::move(member);
    else
        members.insert(at, std::move(member));
}

Members sortedMembers(const QJsonObject &object, int depth)
{
    Members members;
    members.reserve(size_t(object.size()));
    for (auto it = object.begin(); it != object.end(); ++it)
        members.emplace_back(it.key().toUtf8(), it.value(), depth);
    std::sort(members.begin(), members.end(),
              [](const Member &a, const Member &b) { return a.key < b.key; });
    return members;
}

constexpr int topLevelDepth = 1;
constexpr int photoEntryDepth = 2;
const QByteArray photosKey = QByteArrayLiteral("photos");

ErrorPtr readError(const QString &path, const QString &description)
{
    return makeError<PlatformError>(QStringLiteral("%1: %2").arg(path, description));
}

} // namespace

QString ReviewStateWriterError::localizedDescription() const
{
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
    std::optional<FileIdentity> identity; // none while nothing is on disk
    Members topLevel;                     // every top-level member except "photos"
    Members photos;                       // the members of "photos", by photo path

    // The pieces of the file, in order: together exactly
    // SortedJsonWriter::document() of the whole tree.
    void assemble(std::vector<QByteArrayView> &pieces) const
    {
        static const QByteArray photosOpening = [] {
            QByteArray text;
            SortedJsonWriter::appendMember(text, photosKey, QJsonObject(), topLevelDepth);
            text.chop(2); // "{}"
            return text;
        }();
        static const QByteArray photosClosing = [] {
            QByteArray text;
            SortedJsonWriter::appendObjectClose(text, topLevelDepth);
            return text;
        }();
        static const QByteArray documentClosing = [] {
            QByteArray text;
            SortedJsonWriter::appendObjectClose(text, 0);
            text.append('\n');
            return text;
        }();

        pieces.clear();
        pieces.reserve(photos.size() + topLevel.size() * 2 + 8);
        pieces.emplace_back("{\n");
        auto appendPhotos = [&] {
            pieces.emplace_back(photosOpening);
            if (photos.empty()) {
                pieces.emplace_back("{}");
                return;
            }
            pieces.emplace_back("{\n");
            for (auto it = photos.begin(); it != photos.end() - 1; ++it)
                pieces.emplace_back(it->text);
            pieces.emplace_back(photos.back().withoutSeparator());
            pieces.emplace_back(photosClosing);
        };
        // "photos" takes its place among the sorted top-level keys; whatever
        // comes last goes without a separator.
        auto member = topLevel.begin();
        for (; member != topLevel.end() && member->key < photosKey; ++member)
            pieces.emplace_back(member->text);
        appendPhotos();
        for (; member != topLevel.end(); ++member) {
            pieces.emplace_back(SortedJsonWriter::memberSeparator);
            pieces.emplace_back(member->withoutSeparator());
        }
        pieces.emplace_back(documentClosing);
    }
};

ReviewStateWriter::ReviewStateWriter(Clock clock, std::shared_ptr<FileSystemCalls> calls)
    : m_clock(std::move(clock)), m_fileWriter(std::move(calls))
{}

ReviewStateWriter::~ReviewStateWriter() = default;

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
    const auto onDisk = DurableFileWriter::identity(path);
    if (!onDisk)
        return onDisk.error();
    if (m_document && m_document->path == path && m_document->identity == onDisk.value())
        return m_document.get();

    m_document.reset();
    auto document = std::make_unique<Document>();
    document->path = path;
    if (onDisk.value()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return readError(path, file.errorString());
        // The identity of what is actually read, so that a change made while
        // reading shows as a different identity at the next write.
        struct stat info;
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
        if (!json.isObject())
            return makeError<ReviewStateWriterError>();

        QJsonObject root = json.object();
        // A "photos" value that is not an object is replaced by the write.
        document->photos =
            sortedMembers(root.take(QLatin1String("photos")).toObject(), photoEntryDepth);
        document->topLevel = sortedMembers(root, topLevelDepth);
    }
    m_document = std::move(document);
    return m_document.get();
}

VoidResult ReviewStateWriter::updateDecision(const QString &stateFilePath,
                                             const AnalysisPhoto &photo,
                                             const std::optional<QString> &sourceRoot,
                                             const ReviewDecision &decision)
{
    const QString path = QFileInfo(stateFilePath).absoluteFilePath();
    const auto found = documentFor(path);
    if (!found)
        return found.error();
    Document &document = *found.value();

    auto setIfAbsent = [&](const QByteArray &key, const QJsonValue &value) {
        const auto found = findMember(document.topLevel, key);
        if (found == document.topLevel.end() || found->key != key)
            document.topLevel.emplace(found, key, value, topLevelDepth);
    };
    setIfAbsent(QByteArrayLiteral("schemaVersion"), 1);
    setIfAbsent(QByteArrayLiteral("product"), QStringLiteral("Brinvale"));
    setIfAbsent(QByteArrayLiteral("sourceRoot"), sourceRoot.value_or(QString()));

    const QByteArray photoKey = photo.path.toUtf8();
    const auto existing = findMember(document.photos, photoKey);
    QJsonObject entry;
    if (existing != document.photos.end() && existing->key == photoKey &&
        existing->value.isObject())
        entry = existing->value.toObject();
    entry.insert(QStringLiteral("path"), photo.path);
    if (photo.fileSize)
        entry.insert(QStringLiteral("fileSize"), *photo.fileSize);
    if (photo.modifiedAt)
        entry.insert(QStringLiteral("modifiedAt"), *photo.modifiedAt);
    entry.insert(QStringLiteral("takenAt"),
                 photo.captureTime ? QJsonValue(*photo.captureTime) : QJsonValue());
    entry.insert(QStringLiteral("decision"), decisionPayload(decision, m_clock()));
    putMember(document.photos, Member(photoKey, entry, photoEntryDepth));

    document.assemble(m_pieces);

    // From here on a failure leaves the file as it was, while the document in
    // memory already holds the change: forget it, so the next write reads the
    // file again.
    const VoidResult folder = DurableFileWriter::createFolders(QFileInfo(path).absolutePath());
    if (!folder) {
        m_document.reset();
        return folder.error();
    }
    const Result<FileIdentity> written = m_fileWriter.replace(path, m_pieces);
    if (!written) {
        m_document.reset();
        return written.error();
    }
    document.identity = written.value();
    return Done{};
}
