#include "analysis/ReviewStateWriter.h"

#include "analysis/SortedJsonWriter.h"
#include "common/TessaroLocalization.h"
#include "platform/FileLock.h"
#include "platform/UntrustedFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr qsizetype separatorLength = qsizetype(sizeof SortedJsonWriter::memberSeparator) - 1;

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
        return QByteArrayView(text).chopped(separatorLength);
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

// The photo entries, in ascending key order, kept serialized in blocks of a
// few dozen: a block's text is its entries' texts one after the other, each
// with its separator. Changing one entry rewrites the text of its block only,
// and the file is written from one piece per block, so that neither a save's
// memory work nor its number of pieces grows with every entry of the session.
class PhotoEntries
{
public:
    struct Entry
    {
        QByteArray key;
        QJsonValue value;
        qsizetype length = 0; // of its text in the block, separator included
    };

    // Sorts the members of `photos` and serializes each once.
    static PhotoEntries fromObject(const QJsonObject &photos)
    {
        std::vector<Entry> sorted;
        sorted.reserve(size_t(photos.size()));
        for (auto it = photos.begin(); it != photos.end(); ++it)
            sorted.push_back(Entry{it.key().toUtf8(), it.value()});
        std::sort(sorted.begin(), sorted.end(),
                  [](const Entry &a, const Entry &b) { return a.key < b.key; });
        PhotoEntries entries;
        for (Entry &entry : sorted) {
            if (entries.m_blocks.empty() || entries.m_blocks.back().entries.size() >= blockSize)
                entries.m_blocks.emplace_back();
            Block &block = entries.m_blocks.back();
            entry.length = appendText(block.text, entry.key, entry.value);
            block.entries.push_back(std::move(entry));
        }
        return entries;
    }

    bool empty() const { return m_blocks.empty(); }

    const Entry *find(const QByteArray &key) const
    {
        if (m_blocks.empty())
            return nullptr;
        const Block &block = *blockFor(m_blocks, key);
        const auto at = entryAt(block.entries, key);
        return at != block.entries.end() && at->key == key ? &*at : nullptr;
    }

    // Inserts or replaces the entry of that key.
    void put(const QByteArray &key, const QJsonValue &value)
    {
        QByteArray text;
        const qsizetype length = appendText(text, key, value);
        if (m_blocks.empty()) {
            m_blocks.push_back(Block{{Entry{key, value, length}}, std::move(text)});
            return;
        }
        const auto block = blockFor(m_blocks, key);
        Block &target = *block;
        const auto at = entryAt(target.entries, key);
        qsizetype offset = 0;
        for (auto it = target.entries.cbegin(); it != at; ++it)
            offset += it->length;
        if (at != target.entries.end() && at->key == key) {
            target.text.replace(offset, at->length, text);
            at->value = value;
            at->length = length;
            return;
        }
        target.text.insert(offset, text);
        target.entries.insert(at, Entry{key, value, length});
        if (target.entries.size() > 2 * blockSize)
            split(block);
    }

    template <typename Visit> void forEach(Visit visit) const
    {
        for (const Block &block : m_blocks) {
            for (const Entry &entry : block.entries)
                visit(entry);
        }
    }

    // The blocks' texts; the last one without the separator after the last entry.
    void appendPieces(std::vector<QByteArrayView> &pieces) const
    {
        for (const Block &block : m_blocks)
            pieces.emplace_back(block.text);
        if (!m_blocks.empty())
            pieces.back() = pieces.back().chopped(separatorLength);
    }

    size_t blockCount() const { return m_blocks.size(); }

private:
    static constexpr size_t blockSize = 64;

    struct Block
    {
        std::vector<Entry> entries; // never empty once filled
        QByteArray text;
    };
    using Blocks = std::vector<Block>;

    static qsizetype appendText(QByteArray &text, const QByteArray &key, const QJsonValue &value)
    {
        const qsizetype before = text.size();
        SortedJsonWriter::appendMember(text, key, value, photoEntryDepth);
        text.append(SortedJsonWriter::memberSeparator);
        return text.size() - before;
    }

    // The block that holds `key` or where it belongs: the first whose last key
    // is not below it, else the last. There must be a block.
    template <typename AnyBlocks>
    static auto blockFor(AnyBlocks &blocks, const QByteArray &key) -> decltype(blocks.begin())
    {
        const auto at = std::lower_bound(
            blocks.begin(), blocks.end(), key,
            [](const Block &block, const QByteArray &k) { return block.entries.back().key < k; });
        return at == blocks.end() ? blocks.end() - 1 : at;
    }
    template <typename Entries>
    static auto entryAt(Entries &entries, const QByteArray &key) -> decltype(entries.begin())
    {
        return std::lower_bound(
            entries.begin(), entries.end(), key,
            [](const Entry &entry, const QByteArray &k) { return entry.key < k; });
    }

    void split(Blocks::iterator block)
    {
        const size_t half = block->entries.size() / 2;
        qsizetype offset = 0;
        for (size_t i = 0; i < half; ++i)
            offset += block->entries[i].length;
        Block second;
        second.entries.assign(std::make_move_iterator(block->entries.begin() + qsizetype(half)),
                              std::make_move_iterator(block->entries.end()));
        second.text = block->text.sliced(offset);
        block->entries.resize(half);
        block->text.truncate(offset);
        m_blocks.insert(block + 1, std::move(second));
    }

    Blocks m_blocks;
};

ErrorPtr readError(const QString &path, const QString &description)
{
    return makeError<PlatformError>(QStringLiteral("%1: %2").arg(path, description));
}

// Hidden beside the file it guards; every save and every clean-up holds it.
QString lockName(const QString &name)
{
    return QLatin1Char('.') + name + QStringLiteral(".lock");
}

ErrorPtr linkedFolderError(const QString &folder)
{
    return makeError<PlatformError>(
        QStringLiteral("%1 is a symbolic link, and nothing was written there.")
            .arg(QDir::toNativeSeparators(folder)),
        ELOOP);
}

bool holdsDecision(const QJsonValue &entry)
{
    return entry.toObject().value(QLatin1String("decision")).isObject();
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
    // The file was there but held nothing (another program truncated it): as
    // good as vanished.
    bool emptyOnDisk = false;
    Members topLevel;    // every top-level member except "photos"
    PhotoEntries photos; // the members of "photos", by photo path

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
        pieces.reserve(photos.blockCount() + topLevel.size() * 2 + 8);
        pieces.emplace_back("{\n");
        auto appendPhotos = [&] {
            pieces.emplace_back(photosOpening);
            if (photos.empty()) {
                pieces.emplace_back("{}");
                return;
            }
            pieces.emplace_back("{\n");
            photos.appendPieces(pieces);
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

ReviewStateWriter::ReviewStateWriter(Clock clock, std::shared_ptr<FileSystemCalls> calls,
                                     qint64 sizeLimit)
    : m_clock(std::move(clock)), m_calls(std::move(calls)), m_fileWriter(m_calls),
      m_sizeLimit(sizeLimit)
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

Result<ReviewStateWriter::Document *> ReviewStateWriter::documentFor(const UntrustedFolder &folder,
                                                                     const QString &name,
                                                                     const QString &path)
{
    const auto onDisk = folder.identity(name);
    if (!onDisk)
        return onDisk.error();
    if (m_document && m_document->path == path && m_document->identity == onDisk.value())
        return m_document.get();
    m_document.reset();
    const auto read = readDocument(folder, name, path, onDisk.value().has_value());
    if (!read)
        return read.error();
    m_document = read.value();
    return m_document.get();
}

Result<std::shared_ptr<ReviewStateWriter::Document>>
ReviewStateWriter::readDocument(const UntrustedFolder &folder, const QString &name,
                                const QString &path, bool present) const
{
    auto document = std::make_shared<Document>();
    document->path = path;
    const auto read = present ? folder.read(name, m_sizeLimit)
                              : Result<std::optional<FileContents>>(std::optional<FileContents>());
    if (!read)
        return read.error();
    // Nothing there (also when it vanished between the look and the read) is
    // an empty document.
    if (read.value()) {
        document->identity = read.value()->identity;
        const QByteArray &bytes = read.value()->bytes;
        document->emptyOnDisk = std::all_of(bytes.begin(), bytes.end(), [](char c) {
            return c == ' ' || c == '\n' || c == '\r' || c == '\t';
        });
    }
    if (read.value() && !document->emptyOnDisk) {
        QJsonParseError parseError;
        const QJsonDocument json = QJsonDocument::fromJson(read.value()->bytes, &parseError);
        if (parseError.error != QJsonParseError::NoError)
            return readError(path, QStringLiteral("%1 at offset %2")
                                       .arg(parseError.errorString())
                                       .arg(parseError.offset));
        if (!json.isObject())
            return makeError<ReviewStateWriterError>();

        QJsonObject root = json.object();
        // A "photos" value that is not an object is replaced by the write.
        document->photos = PhotoEntries::fromObject(root.take(QLatin1String("photos")).toObject());
        document->topLevel = sortedMembers(root, topLevelDepth);
    }
    return document;
}

void ReviewStateWriter::readSession()
{
    if (!m_session || !m_session->fileExisted)
        return;
    // A session folder that is a link is someone else's folder: nothing of
    // it is read.
    const QFileInfo file(m_session->path);
    const auto folder = UntrustedFolder::open(file.absolutePath());
    if (!folder) {
        m_document.reset();
        return;
    }
    const auto onDisk = folder.value().identity(file.fileName());
    if (!onDisk || !onDisk.value())
        return;
    if (m_document && m_document->path == m_session->path && m_document->identity == onDisk.value())
        return;
    const auto read = readDocument(folder.value(), file.fileName(), m_session->path, true);
    m_document = read ? read.value() : nullptr;
}

void ReviewStateWriter::openSession(const QString &reviewStateURL)
{
    const QFileInfo file(QFileInfo(reviewStateURL).absoluteFilePath());
    const QString folder = file.absolutePath();
    m_session = Session{file.filePath(), QFileInfo(folder).isDir(), file.exists()};
    if (!m_session->folderExisted)
        return;
    // A session folder that is a link is someone else's folder: nothing there
    // is ours to lock or remove.
    auto session = UntrustedFolder::open(folder);
    if (!session || !session.value().mayWriteAs(m_calls->user()))
        return;
    FileLock lock;
    if (lock.acquireAt(session.value().descriptor(), lockName(file.fileName()), true) != 0)
        return;
    // Under the lock no save of anyone who takes it is under way, so every
    // temporary file of ours here is a leftover: the name, a dot and the six
    // letters or digits of a temporary name, a regular file of this user with
    // no other name (never a link, nor a second name of a file kept elsewhere).
    const QString prefix = QLatin1Char('.') + file.fileName() + QLatin1Char('.');
    for (const QString &name : session.value().names()) {
        if (!name.startsWith(prefix) || name.size() != prefix.size() + 6)
            continue;
        const QStringView suffix = QStringView(name).sliced(prefix.size());
        const bool ours = std::all_of(suffix.begin(), suffix.end(), [](QChar c) {
            return c.unicode() < 128 && (c.isLetterOrNumber());
        });
        const QByteArray native = QFile::encodeName(name);
        struct stat info;
        if (ours &&
            ::fstatat(session.value().descriptor(), native.constData(), &info,
                      AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode) && info.st_uid == m_calls->user() && info.st_nlink == 1)
            ::unlinkat(session.value().descriptor(), native.constData(), 0);
    }
}

Result<ReviewDecision> ReviewStateWriter::updateDecision(const QString &reviewStateURL,
                                                         const AnalysisPhoto &photo,
                                                         const std::optional<QString> &sourceRoot,
                                                         const ReviewDecision &decision,
                                                         const HeldDecisions &held, Field field)
{
    const QString path = QFileInfo(reviewStateURL).absoluteFilePath();
    const QString folder = QFileInfo(path).absolutePath();
    if (!m_session || m_session->path != path)
        m_session = Session{path, QFileInfo(folder).isDir(), QFileInfo::exists(path)};

    // A session folder that was there and is gone was moved or deleted behind
    // the window's back; making it again would start a stray session with one
    // decision in it.
    if (m_session->folderExisted && !QFileInfo(folder).isDir()) {
        m_document.reset();
        return systemCallError(ENOENT, folder);
    }
    // A session folder that is a link leads the write to wherever it points.
    if (QFileInfo(folder).isSymLink()) {
        m_document.reset();
        return linkedFolderError(folder);
    }
    const VoidResult folderMade = DurableFileWriter::createFolders(folder);
    if (!folderMade)
        return folderMade.error();
    // The folder is opened once; from here on every step works in the folder
    // opened, whatever becomes of its path.
    const auto opened = UntrustedFolder::open(folder);
    if (!opened) {
        m_document.reset();
        const auto *platform = errorAs<PlatformError>(opened.error());
        return platform && platform->code() == ELOOP ? linkedFolderError(folder) : opened.error();
    }
    const UntrustedFolder &session = opened.value();
    if (const VoidResult allowed = session.mayWriteAs(m_calls->user()); !allowed) {
        m_document.reset();
        return allowed.error();
    }
    const QString name = QFileInfo(path).fileName();
    FileLock lock;
    if (const int error = lock.acquireAt(session.descriptor(), lockName(name), true))
        return systemCallError(error, folder + QLatin1Char('/') + lockName(name));

    // The entries this writer last left with a decision, when someone else has
    // written since: they must still be there.
    std::vector<QByteArray> ours;
    if (m_document && m_document->path == path && m_document->identity) {
        const auto onDisk = session.identity(name);
        if (onDisk && onDisk.value() != m_document->identity) {
            m_document->photos.forEach([&](const PhotoEntries::Entry &entry) {
                if (holdsDecision(entry.value))
                    ours.push_back(entry.key);
            });
        }
    }

    const auto found = documentFor(session, name, path);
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

    const QDateTime now = m_clock();
    auto put = [&](const AnalysisPhoto &entryPhoto, const ReviewDecision &entryDecision) {
        const QByteArray photoKey = entryPhoto.path.toUtf8();
        const PhotoEntries::Entry *existing = document.photos.find(photoKey);
        QJsonObject entry;
        if (existing && existing->value.isObject())
            entry = existing->value.toObject();
        entry.insert(QStringLiteral("path"), entryPhoto.path);
        if (entryPhoto.fileSize)
            entry.insert(QStringLiteral("fileSize"), *entryPhoto.fileSize);
        if (entryPhoto.modifiedAt)
            entry.insert(QStringLiteral("modifiedAt"), *entryPhoto.modifiedAt);
        entry.insert(QStringLiteral("takenAt"),
                     entryPhoto.captureTime ? QJsonValue(*entryPhoto.captureTime) : QJsonValue());
        entry.insert(QStringLiteral("decision"), decisionPayload(entryDecision, now));
        document.photos.put(photoKey, entry);
    };

    const bool vanished = (!document.identity || document.emptyOnDisk) && m_session->fileExisted;
    const bool emptied = std::any_of(ours.begin(), ours.end(), [&](const QByteArray &key) {
        const PhotoEntries::Entry *at = document.photos.find(key);
        return !at || !holdsDecision(at->value);
    });
    if ((vanished || emptied) && held) {
        // Decisions the file holds stand: they may be another window's newer ones.
        for (const AnalysisPhoto &kept : held()) {
            const QByteArray key = kept.path.toUtf8();
            const PhotoEntries::Entry *at = document.photos.find(key);
            if (kept.decision && kept.path != photo.path && (!at || !holdsDecision(at->value)))
                put(kept, *kept.decision);
        }
    }
    // Only the field the user changed is taken from the window: the others
    // are the file's, which may hold another window's newer choice.
    ReviewDecision merged = decision;
    if (field != Field::whole) {
        const PhotoEntries::Entry *existing = document.photos.find(photo.path.toUtf8());
        const QJsonValue stored =
            existing ? existing->value.toObject().value(QLatin1String("decision")) : QJsonValue();
        if (stored.isObject()) {
            if (const auto onFile = AnalysisDecoding::decodeReviewDecision(stored)) {
                merged = onFile.value();
                if (field == Field::rating)
                    merged.rating = decision.rating;
                else
                    merged.pick = decision.pick;
            }
        }
    }
    put(photo, merged);

    document.assemble(m_pieces);

    // From here on a failure leaves the file as it was, while the document in
    // memory already holds the change: forget it, so the next write reads the
    // file again.
    qint64 size = 0;
    for (const QByteArrayView piece : m_pieces)
        size += piece.size();
    if (size > m_sizeLimit) {
        m_document.reset();
        return makeError<PlatformError>(
            TessaroLocalization::format(
                QStringLiteral("The decision was not saved: %@ would grow beyond %lld MB, the "
                               "largest review state that can be opened again. The file was "
                               "left as it was."),
                {QDir::toNativeSeparators(path), m_sizeLimit >> 20}),
            EFBIG);
    }
    const Result<FileIdentity> written =
        m_fileWriter.replaceIn(session.descriptor(), folder, name, m_pieces);
    if (!written) {
        m_document.reset();
        return written.error();
    }
    document.identity = written.value();
    document.emptyOnDisk = false;
    m_session->folderExisted = true;
    m_session->fileExisted = true;
    return merged;
}
