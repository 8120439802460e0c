#include "analysis/ReviewStateWriter.h"

#include "analysis/JsonRecordReading.h"
#include "analysis/ReviewStateLocation.h"
#include "analysis/SortedJsonWriter.h"
#include "common/TessaroLocalization.h"
#include "platform/FileLock.h"
#include "platform/UntrustedFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr qsizetype separatorLength = qsizetype(sizeof SortedJsonWriter::memberSeparator) - 1;

// One object member: its key and its serialized text at the depth where it
// sits in the file, followed by the separator that comes after every member
// but the last; ready to be written again as it is. The value is kept only as
// that text, so a member costs what its text does, whatever it holds.
struct Member
{
    QByteArray key;
    QByteArray text;
    qsizetype valueStart = 0; // where the value's text begins
    // A large value that stays where the file's text holds it (a view into
    // the bytes read, which the document keeps): then `text` ends before the
    // value and holds no separator. Only top-level members have one.
    QByteArray outside;

    Member(QByteArray memberKey, const QJsonValue &value, int depth) : key(std::move(memberKey))
    {
        startText(depth);
        SortedJsonWriter::appendValue(text, value, depth);
        text.append(SortedJsonWriter::memberSeparator);
    }
    Member(QByteArray memberKey, int depth) : key(std::move(memberKey)) { startText(depth); }

    QByteArrayView withoutSeparator() const
    {
        return QByteArrayView(text).chopped(separatorLength);
    }
    QByteArrayView valueText() const { return withoutSeparator().sliced(valueStart); }

private:
    void startText(int depth)
    {
        SortedJsonWriter::appendIndent(text, depth);
        SortedJsonWriter::appendString(text, key);
        text.append(" : ");
        valueStart = text.size();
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

// Whether a value's checked text stands for `value`. Only a short text can: a
// long one (another tool's list under a key this writer sets) is not parsed
// into a tree to find out.
bool holdsValue(QByteArrayView text, const QJsonValue &value)
{
    if (text.size() > 4096)
        return false;
    const QJsonDocument wrapped = QJsonDocument::fromJson("[" + text.toByteArray() + "]");
    return wrapped.isArray() && wrapped.array().size() == 1 && wrapped.array().at(0) == value;
}

// Sets the member of that key to `value`, in its place among the others. A
// member that holds that value already keeps its text: a number stays as it
// was spelt.
void setMember(Members &members, const QByteArray &key, const QJsonValue &value, int depth)
{
    const auto found = findMember(members, key);
    if (found == members.end() || found->key != key)
        members.emplace(found, key, value, depth);
    else if (!holdsValue(found->valueText(), value))
        *found = Member(key, value, depth);
}

void removeMember(Members &members, const QByteArray &key)
{
    const auto found = findMember(members, key);
    if (found != members.end() && found->key == key)
        members.erase(found);
}

// Puts items read in the file's order into key order; of a key given twice
// the last one counts, as in a parsed tree.
template <typename Items, typename KeyOf> void sortKeepingLastOfEachKey(Items &items, KeyOf keyOf)
{
    std::stable_sort(items.begin(), items.end(),
                     [&](const auto &a, const auto &b) { return keyOf(a) < keyOf(b); });
    auto kept = items.begin();
    for (auto it = items.begin(); it != items.end(); ++it) {
        if (std::next(it) != items.end() && keyOf(*std::next(it)) == keyOf(*it))
            continue;
        if (kept != it)
            *kept = std::move(*it);
        ++kept;
    }
    items.erase(kept, items.end());
}

void sortMembers(Members &members)
{
    sortKeepingLastOfEachKey(members,
                             [](const Member &member) -> const QByteArray & { return member.key; });
}

// An object whose members sit at depth + 1, as its text at depth.
void appendObjectText(QByteArray &out, const Members &members, int depth)
{
    if (members.empty()) {
        out.append("{}");
        return;
    }
    out.append("{\n");
    for (const Member &member : members)
        out.append(member.text);
    out.chop(separatorLength);
    SortedJsonWriter::appendObjectClose(out, depth);
}

using JsonRecordReading::ByteReader;
using JsonRecordReading::JsonKind;

// More members held at once than TextBudget allows.
struct TooManyMembers
{};

// The bytes the file's text may still grow to as it is serialized again: a
// file whose serialized form is larger than can be written is given up as
// soon as that shows, before all of it is held (a list of a million zeros
// takes seven bytes an element in the written form, three and a half times
// its compact text).
//
// It also counts the members held as Member objects (see
// ReviewStateReader::maximumMembers): each costs some hundred bytes beside its
// text, so a file of millions of tiny members (under the size limit) would
// take gigabytes. The top-level members under keys this writer does not write
// are held for as long as the document; apart from them, all the members of
// one top-level value or photo entry as it is serialized (startValue()). More
// than any session holds are refused as they are read (TooManyMembers).
struct TextBudget
{
    qint64 left;
    qsizetype memberLimit;
    qsizetype membersLeft = memberLimit;
    qsizetype topLevelLeft = memberLimit;
    void spend(qsizetype bytes)
    {
        left -= bytes;
        if (left < 0)
            throw TextBudget{0, 0};
    }
    void startValue() { membersLeft = memberLimit; }
    void holdMember()
    {
        if (--membersLeft < 0)
            throw TooManyMembers{};
    }
    void holdTopLevelMember()
    {
        if (--topLevelLeft < 0)
            throw TooManyMembers{};
    }

    static TextBudget unbounded()
    {
        return TextBudget{std::numeric_limits<qint64>::max(),
                          std::numeric_limits<qsizetype>::max()};
    }
};

void appendStreamedValue(QByteArray &out, ByteReader &reader, int depth, TextBudget &budget);

void appendValueText(QByteArray &out, QByteArrayView text, int depth, TextBudget &budget,
                     bool writtenKey);

// The text of the value in front of the reader, which it checks and passes.
QByteArrayView skippedText(ByteReader &reader)
{
    const char *start = reader.position();
    reader.skip();
    return QByteArrayView(start, reader.position() - start);
}

// The members of the object in front of the reader, each serialized at
// `depth` from the text as it streams by, never as a tree. Of the members of
// a photo entry (`entryFields`), those this writer does not write itself keep
// a large value compact.
Members readMembers(ByteReader &reader, int depth, TextBudget &budget, bool entryFields = false)
{
    Members members;
    reader.members([&](ByteReader::Key key, ByteReader &value) {
        budget.holdMember();
        Member &member = members.emplace_back(QByteArray(key.data(), key.size()), depth);
        budget.spend(member.text.size() + separatorLength);
        if (entryFields)
            appendValueText(member.text, skippedText(value), depth, budget,
                            ReviewStateReader::isWrittenEntryKey(key));
        else
            appendStreamedValue(member.text, value, depth, budget);
        member.text.append(SortedJsonWriter::memberSeparator);
    });
    sortMembers(members);
    return members;
}

// The value in front of the reader, in SortedJsonWriter's form at `depth`:
// the same bytes as serializing its parsed tree would give.
void appendStreamedValue(QByteArray &out, ByteReader &reader, int depth, TextBudget &budget)
{
    const qsizetype before = out.size();
    switch (reader.kind()) {
    case JsonKind::null:
        reader.readNull();
        out.append("null");
        break;
    case JsonKind::boolean:
        out.append(reader.readBool() ? "true" : "false");
        break;
    case JsonKind::number:
        // A number keeps the text it was read with: converting it would turn
        // -0 into 0, a 30-digit integer into a rounded real and 1e-400 into 0.
        out.append(skippedText(reader));
        break;
    case JsonKind::string:
        SortedJsonWriter::appendString(out, reader.readString().toUtf8());
        break;
    case JsonKind::array: {
        out.append("[\n");
        bool empty = true;
        reader.elements([&](ByteReader &element, qsizetype) {
            empty = false;
            budget.spend(2 * (depth + 1) + separatorLength);
            SortedJsonWriter::appendIndent(out, depth + 1);
            appendStreamedValue(out, element, depth + 1, budget);
            out.append(SortedJsonWriter::memberSeparator);
        });
        if (empty) {
            out.truncate(before);
            out.append("[]");
            return;
        }
        out.chop(separatorLength);
        out.append('\n');
        SortedJsonWriter::appendIndent(out, depth);
        out.append(']');
        return; // the elements were counted as they came
    }
    case JsonKind::object:
        // The members were counted as they came; the text is theirs, copied,
        // between the braces.
        budget.spend(2 * depth + 2);
        appendObjectText(out, readMembers(reader, depth + 1, budget), depth);
        return;
    }
    budget.spend(out.size() - before);
}

// Whether a value's text, already checked as JSON, is exactly what
// SortedJsonWriter writes for it at its depth: then it can be kept as it
// stands, which is what reading a file this writer wrote comes to, without
// serializing any of it again. A text in any other form (other spacing, keys
// out of order or given twice, other escapes or spellings of a number) is not,
// and is serialized from a reading of it.
class WrittenFormCheck
{
public:
    WrittenFormCheck(QByteArrayView text, int depth)
        : m_p(text.data()), m_end(text.data() + text.size()), m_depth(depth)
    {}

    bool holds() { return value(m_depth) && m_p == m_end; }

    // Of an object: its member "decision" is an object.
    bool decisionObject() const { return m_decisionObject; }

private:
    bool value(int depth)
    {
        if (m_p == m_end)
            return false;
        switch (*m_p) {
        case '{':
            return object(depth);
        case '[':
            return array(depth);
        case '"':
            return string(false);
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        default:
            return number();
        }
    }

    bool object(int depth)
    {
        if (literal("{}"))
            return true;
        if (!literal("{\n"))
            return false;
        QByteArrayView previous;
        for (bool first = true;; first = false) {
            if (!indent(depth + 1))
                return false;
            const char *keyStart = m_p + 1;
            if (m_p == m_end || *m_p != '"' || !string(true))
                return false;
            const QByteArrayView key(keyStart, m_p - 1 - keyStart);
            if (!first && !lessThan(previous, key))
                return false;
            previous = key;
            if (!literal(" : "))
                return false;
            if (depth == m_depth && key == QByteArrayView("decision") && m_p != m_end &&
                *m_p == '{')
                m_decisionObject = true;
            if (!value(depth + 1))
                return false;
            if (literal(SortedJsonWriter::memberSeparator))
                continue;
            return literal("\n") && indent(depth) && literal("}");
        }
    }

    bool array(int depth)
    {
        if (literal("[]"))
            return true;
        if (!literal("[\n"))
            return false;
        for (;;) {
            if (!indent(depth + 1) || !value(depth + 1))
                return false;
            if (literal(SortedJsonWriter::memberSeparator))
                continue;
            return literal("\n") && indent(depth) && literal("]");
        }
    }

    // Only the escapes SortedJsonWriter::appendString() writes; a key, none,
    // so that the order of its text is the order of its keys.
    bool string(bool key)
    {
        ++m_p;
        for (;;) {
            // The text is checked JSON: what ends a plain run is a quote, a
            // backslash or a byte of UTF-8 (kept as it is).
            m_p = JsonRecordReading::plainStringEnd(m_p, m_end);
            if (m_p == m_end)
                return false;
            if (static_cast<unsigned char>(*m_p) >= 0x80) {
                ++m_p;
                continue;
            }
            if (*m_p == '"') {
                ++m_p;
                return true;
            }
            if (key || *m_p != '\\' || m_end - m_p < 2)
                return false;
            switch (m_p[1]) {
            case '"':
            case '\\':
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't':
                m_p += 2;
                continue;
            case 'u':
                if (m_end - m_p < 6 || m_p[2] != '0' || m_p[3] != '0' ||
                    (m_p[4] != '0' && m_p[4] != '1') ||
                    !((m_p[5] >= '0' && m_p[5] <= '9') || (m_p[5] >= 'a' && m_p[5] <= 'f')))
                    return false;
                if (const char c = char((m_p[4] - '0') * 16 +
                                        (m_p[5] <= '9' ? m_p[5] - '0' : m_p[5] - 'a' + 10));
                    c == '\b' || c == '\f' || c == '\n' || c == '\r' || c == '\t')
                    return false;
                m_p += 6;
                continue;
            default:
                return false;
            }
        }
    }

    // Every number is written with the text it was read with.
    bool number()
    {
        const char *start = m_p;
        while (m_p != m_end && ((*m_p >= '0' && *m_p <= '9') || *m_p == '-' || *m_p == '+' ||
                                *m_p == '.' || *m_p == 'e' || *m_p == 'E'))
            ++m_p;
        return m_p != start;
    }

    bool indent(int depth)
    {
        const qsizetype spaces = qsizetype(depth) * 2;
        if (m_end - m_p < spaces)
            return false;
        for (qsizetype i = 0; i < spaces; ++i) {
            if (m_p[i] != ' ')
                return false;
        }
        m_p += spaces;
        return true;
    }

    bool literal(QByteArrayView text)
    {
        if (m_end - m_p < text.size() || std::memcmp(m_p, text.data(), text.size()) != 0)
            return false;
        m_p += text.size();
        return true;
    }

    static bool lessThan(QByteArrayView a, QByteArrayView b)
    {
        const int order = std::memcmp(a.data(), b.data(), size_t(std::min(a.size(), b.size())));
        return order < 0 || (order == 0 && a.size() < b.size());
    }

    const char *m_p;
    const char *m_end;
    int m_depth;
    bool m_decisionObject = false;
};

// `text`, checked JSON, without the whitespace between its tokens.
void appendCompact(QByteArray &out, QByteArrayView text)
{
    out.reserve(out.size() + text.size());
    const char *p = text.data();
    const char *const end = p + text.size();
    const char *run = p;
    const auto space = [](char c) {
        return c == ' ' || c == '\n' || c == '\r' || c == '\t';
    };
    while (p != end) {
        if (*p == '"') {
            for (++p; *p != '"'; ++p) {
                if (*p == '\\')
                    ++p;
            }
            ++p;
        } else if (space(*p)) {
            out.append(run, p - run);
            while (p != end && space(*p))
                ++p;
            run = p;
        } else {
            ++p;
        }
    }
    out.append(run, p - run);
}

// Values of members this application does not know are kept in the form they
// came in, less their spacing, once they are large
// (ReviewStateReader::keptWhole): written in the indented form, a list of
// numbers would take three and a half times its compact size, and a file under
// the size limit would no longer fit in it.

// No byte of `text` is a space, a tab or a line break, in a string or not.
bool spaceless(QByteArrayView text)
{
    for (const char c : {' ', '\n', '\r', '\t'}) {
        if (std::memchr(text.data(), c, size_t(text.size())))
            return false;
    }
    return true;
}

// A value's checked text, in SortedJsonWriter's form at `depth`: as it
// stands when it is in that form already, else serialized from a reading of
// it. Under a key this writer does not write (not `writtenKey`) a large list
// or object is kept as compact as it came instead.
void appendValueText(QByteArray &out, QByteArrayView text, int depth, TextBudget &budget,
                     bool writtenKey)
{
    if (ReviewStateReader::keptWhole(text, writtenKey)) {
        const qsizetype before = out.size();
        appendCompact(out, text);
        budget.spend(out.size() - before);
        return;
    }
    if (WrittenFormCheck(text, depth).holds()) {
        budget.spend(text.size());
        out.append(text);
        return;
    }
    ByteReader again(text);
    appendStreamedValue(out, again, depth, budget);
}

constexpr int topLevelDepth = 1;
constexpr int photoEntryDepth = 2;
constexpr int photoFieldDepth = photoEntryDepth + 1;
const QByteArray photosKey = QByteArrayLiteral("photos");
const QByteArray decisionKey = QByteArrayLiteral("decision");

// The members of an entry's text as the file holds it; none when it is not
// an object.
Members entryMembers(QByteArrayView valueText)
{
    ByteReader reader(valueText);
    if (reader.kind() != JsonKind::object)
        return {};
    // Its text is already part of the file, within the limits.
    TextBudget unbounded = TextBudget::unbounded();
    return readMembers(reader, photoFieldDepth, unbounded, true);
}

bool holdsDecision(const Members &entry)
{
    const auto found = std::find_if(entry.begin(), entry.end(),
                                    [](const Member &member) { return member.key == decisionKey; });
    return found != entry.end() && found->valueText().startsWith('{');
}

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
        bool holdsDecision = false; // its "decision" is an object
        qsizetype length = 0;       // of its text in the block, separator included
        qsizetype valueStart = 0;   // where its value begins in that text
    };

    // Adds an entry as the file lists it (its member text at photoEntryDepth);
    // finish() puts them in order once all are there. A file this writer
    // wrote lists them in order already: while it does, each goes straight
    // into its block.
    void add(Member member, bool decision)
    {
        if (inOrder(member.key)) {
            appendToLastBlock(member.key, member.text, member.valueStart, decision);
            return;
        }
        takeBlocksApart();
        stage(std::move(member.key), member.text, member.valueStart, decision);
    }

    // The same for an entry whose whole text, separator included, stands in
    // the bytes read as `text`: while the entries come in order, one after
    // the other in those bytes, a block is a view of them, copied only when a
    // save changes it. The bytes must live as long as the entries.
    void addInPlace(Member member, QByteArrayView text, bool decision)
    {
        if (!inOrder(member.key)) {
            member.text = text.toByteArray();
            add(std::move(member), decision);
            return;
        }
        // Only a view of the bytes read ends where the next entry begins in them.
        if (m_blocks.empty() || m_blocks.back().entries.size() >= blockSize ||
            m_blocks.back().text.constData() + m_blocks.back().text.size() != text.data()) {
            m_blocks.push_back(Block{{}, QByteArray::fromRawData(text.data(), text.size())});
        } else {
            QByteArray &view = m_blocks.back().text;
            view = QByteArray::fromRawData(view.constData(), view.size() + text.size());
        }
        m_blocks.back().entries.push_back(
            Entry{std::move(member.key), decision, text.size(), member.valueStart});
    }

    // The same for an entry whose text so far ends before its value, which
    // is `valueText`.
    void add(Member member, QByteArrayView valueText, bool decision)
    {
        if (inOrder(member.key)) {
            Block &block = lastBlockWithRoom();
            const qsizetype start = block.text.size();
            block.text.append(member.text);
            block.text.append(valueText);
            block.text.append(SortedJsonWriter::memberSeparator);
            block.entries.push_back(Entry{std::move(member.key), decision,
                                          block.text.size() - start, member.valueStart});
            return;
        }
        member.text.append(valueText);
        member.text.append(SortedJsonWriter::memberSeparator);
        add(std::move(member), decision);
    }

    void finish()
    {
        sortKeepingLastOfEachKey(
            m_unsorted, [](const Unsorted &each) -> const QByteArray & { return each.key; });
        // Each block is made at its final size: the blocks are held for the
        // whole session, and room grown into by doubling would cost up to as
        // much again as the file.
        for (auto first = m_unsorted.begin(); first != m_unsorted.end();) {
            const auto end =
                first + std::min<qsizetype>(qsizetype(blockSize), m_unsorted.end() - first);
            Block &block = m_blocks.emplace_back();
            block.entries.reserve(size_t(end - first));
            qsizetype length = 0;
            for (auto it = first; it != end; ++it)
                length += it->length;
            block.text.reserve(length);
            for (auto it = first; it != end; ++it) {
                block.text.append(QByteArrayView(m_staging).sliced(it->offset, it->length));
                block.entries.push_back(
                    Entry{std::move(it->key), it->holdsDecision, it->length, it->valueStart});
            }
            first = end;
        }
        m_unsorted = {};
        m_staging = QByteArray();
        for (Block &block : m_blocks)
            block.text.squeeze();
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

    // The text of the entry of that key; none when there is no such entry.
    QByteArrayView valueText(const QByteArray &key) const
    {
        if (m_blocks.empty())
            return {};
        const Block &block = *blockFor(m_blocks, key);
        const auto at = entryAt(block.entries, key);
        if (at == block.entries.end() || at->key != key)
            return {};
        qsizetype offset = 0;
        for (auto it = block.entries.cbegin(); it != at; ++it)
            offset += it->length;
        return QByteArrayView(block.text)
            .sliced(offset + at->valueStart, at->length - at->valueStart - separatorLength);
    }

    // The members of the entry of that key; none when there is no such entry
    // or it is not an object.
    Members members(const QByteArray &key) const
    {
        const QByteArrayView text = valueText(key);
        return text.isNull() ? Members() : entryMembers(text);
    }

    // Inserts or replaces the entry of that key with an object of `members`.
    void put(const QByteArray &key, const Members &members)
    {
        Member member(key, photoEntryDepth);
        appendObjectText(member.text, members, photoEntryDepth);
        member.text.append(SortedJsonWriter::memberSeparator);
        const Entry entry{key, holdsDecision(members), member.text.size(), member.valueStart};
        const QByteArray &text = member.text;
        if (m_blocks.empty()) {
            m_blocks.push_back(Block{{entry}, text});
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
            *at = entry;
            return;
        }
        target.text.insert(offset, text);
        target.entries.insert(at, entry);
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
    // An entry held until all are read, its text in m_staging.
    struct Unsorted
    {
        QByteArray key;
        qsizetype offset;
        qsizetype length;
        qsizetype valueStart;
        bool holdsDecision;
    };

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

    // Whether an entry of `key` added now comes after every one added before.
    bool inOrder(const QByteArray &key) const
    {
        return m_unsorted.empty() && (m_blocks.empty() || m_blocks.back().entries.back().key < key);
    }

    Block &lastBlockWithRoom()
    {
        if (m_blocks.empty() || m_blocks.back().entries.size() >= blockSize)
            m_blocks.emplace_back();
        return m_blocks.back();
    }

    void appendToLastBlock(const QByteArray &key, const QByteArray &text, qsizetype valueStart,
                           bool decision)
    {
        Block &block = lastBlockWithRoom();
        block.text.append(text);
        block.entries.push_back(Entry{key, decision, text.size(), valueStart});
    }

    // The entries added in order so far, back among the ones to sort.
    void takeBlocksApart()
    {
        for (const Block &block : m_blocks) {
            qsizetype offset = 0;
            for (const Entry &entry : block.entries) {
                stage(entry.key, QByteArrayView(block.text).sliced(offset, entry.length),
                      entry.valueStart, entry.holdsDecision);
                offset += entry.length;
            }
        }
        m_blocks.clear();
    }

    // The texts of the entries held until all are read go one after the
    // other into one buffer rather than one allocation each: freed at once
    // when they are put in order, they leave no holes among the keys and
    // blocks the session keeps, so the memory really goes back.
    void stage(QByteArray key, QByteArrayView text, qsizetype valueStart, bool decision)
    {
        m_unsorted.push_back(
            Unsorted{std::move(key), m_staging.size(), text.size(), valueStart, decision});
        m_staging.append(text);
    }

    Blocks m_blocks;
    std::vector<Unsorted> m_unsorted;
    QByteArray m_staging;
};

// Writes `decision` into the entry's decision object. What else the object
// holds (a note, a label another tool wrote, anything unknown) stays as it
// was; only the older spellings of the flags go, since a reader takes them
// over the ones written here.
void setDecision(Members &entry, const ReviewDecision &decision, const QDateTime &now)
{
    constexpr int depth = photoFieldDepth + 1;
    Members fields;
    const auto stored = findMember(entry, decisionKey);
    if (stored != entry.end() && stored->key == decisionKey &&
        stored->valueText().startsWith('{')) {
        ByteReader reader(stored->valueText());
        // Its text is already part of the file, within the limits.
        TextBudget unbounded = TextBudget::unbounded();
        fields = readMembers(reader, depth, unbounded);
    }
    for (const char *alias : {"pick", "reject", "delete"})
        removeMember(fields, QByteArray(alias));
    const QJsonObject payload = ReviewStateWriter::decisionPayload(decision, now);
    for (auto it = payload.begin(); it != payload.end(); ++it) {
        const QByteArray key = it.key().toUtf8();
        const auto found = findMember(fields, key);
        // A note is the user's own text: an empty one goes only where there is none.
        if (key == "note" && found != fields.end() && found->key == key)
            continue;
        setMember(fields, key, it.value(), depth);
    }
    Member member(decisionKey, photoFieldDepth);
    appendObjectText(member.text, fields, photoFieldDepth);
    member.text.append(SortedJsonWriter::memberSeparator);
    const auto found = findMember(entry, decisionKey);
    if (found != entry.end() && found->key == decisionKey)
        *found = std::move(member);
    else
        entry.insert(found, std::move(member));
}

// Photo entries keyed by a path longer than the system takes, or by paths
// longer together than any session's.
struct UnusablePath
{
    QString reason;
};

// What a refusal begins with: a save's, or the reading of a session's file
// when it is opened.
QString refusalLead(bool opening)
{
    return TessaroLocalization::string(
        opening ? QStringLiteral("No decision can be saved in this session")
                : QStringLiteral("The decision was not saved"));
}

// A save refused for the file's size or shape: `text` names the lead, the
// file and a number.
ErrorPtr refusedError(const QString &text, bool opening, const QString &path, qint64 number)
{
    return makeError<PlatformError>(
        TessaroLocalization::format(text,
                                    {refusalLead(opening), QDir::toNativeSeparators(path), number}),
        EFBIG);
}

ErrorPtr outgrowsLimitError(const QString &path, qint64 sizeLimit, bool opening = false)
{
    return refusedError(QStringLiteral("%@: %@ would grow beyond %lld MB, the largest review "
                                       "state that can be opened again. The file was left as it "
                                       "was."),
                        opening, path, sizeLimit >> 20);
}

ErrorPtr tooManyMembersError(const QString &path, qsizetype memberLimit, bool opening = false)
{
    return refusedError(QStringLiteral("%@: %@ holds more than %lld members at its top level or "
                                       "in one photo entry or value, far more than any session "
                                       "has, and was left as it was."),
                        opening, path, qint64(memberLimit));
}

ErrorPtr readError(const QString &path, const QString &description)
{
    return makeError<PlatformError>(QStringLiteral("%1: %2").arg(path, description));
}

// The top-level members and the photo entries of a file's text, read as it
// streams by and kept only as their serialized texts: what costs memory is
// what the file holds, once, never a tree of it. A text that is not JSON gives
// the parser's error, one that is not an object ReviewStateWriterError, and
// one that lists more photos than any session holds is refused. With
// `keepsBytes` a member's value is a view into `owned`, which must then live
// as long as the members; otherwise `owned` is let go of as soon as it is read
// through, before the photo entries are put in order, which holds all of
// their texts once again.
ErrorPtr parseDocument(const QString &path, QByteArray &owned, qint64 sizeLimit,
                       qsizetype memberLimit, bool opening, Members &topLevel, PhotoEntries &photos,
                       bool &keepsBytes)
{
    const QByteArrayView bytes(owned);
    using namespace JsonRecordReading;
    TextBudget budget{sizeLimit, memberLimit};
    try {
        ByteReader reader(bytes);
        if (reader.kind() != JsonKind::object) {
            reader.skip();
            reader.finish();
            return makeError<ReviewStateWriterError>();
        }
        // Where the members under the keys this writer writes itself stand:
        // of one given again, only the last is kept.
        std::vector<std::pair<QByteArray, size_t>> writtenAt;
        reader.members([&](ByteReader::Key key, ByteReader &value) {
            if (key != QByteArrayView(photosKey)) {
                const QByteArray name(key.data(), key.size());
                const bool written = ReviewStateReader::isWrittenTopLevelKey(key);
                const auto earlier = std::find_if(writtenAt.begin(), writtenAt.end(),
                                                  [&](const auto &at) { return at.first == name; });
                const size_t at = earlier != writtenAt.end() ? earlier->second : topLevel.size();
                if (at < topLevel.size()) {
                    topLevel[at] = Member(name, topLevelDepth);
                } else {
                    // Kept for as long as the document: never given back.
                    if (written)
                        writtenAt.emplace_back(name, at);
                    else
                        budget.holdTopLevelMember();
                    topLevel.emplace_back(name, topLevelDepth);
                }
                Member &member = topLevel[at];
                budget.spend(member.text.size() + separatorLength);
                const QByteArrayView text = skippedText(value);
                if (ReviewStateReader::keptWhole(text, written) && spaceless(text)) {
                    // Compact as it came: it stays where it is, not copied.
                    budget.spend(text.size());
                    member.outside = QByteArray::fromRawData(text.data(), text.size());
                    keepsBytes = true;
                    return;
                }
                budget.startValue();
                appendValueText(member.text, text, topLevelDepth, budget, written);
                member.text.append(SortedJsonWriter::memberSeparator);
                return;
            }
            // Of "photos" given twice the last counts; one that is not an
            // object is replaced by the write.
            photos = PhotoEntries();
            if (value.kind() != JsonKind::object) {
                value.skip();
                return;
            }
            qint64 pathBytes = 0;
            value.members([&](ByteReader::Key photoKey, ByteReader &entry) {
                entry.countEntry();
                pathBytes += photoKey.size();
                if (pathBytes > ReviewStateReader::maximumPathBytes)
                    throw UnusablePath{TessaroLocalization::format(
                        QStringLiteral("its photo paths take more than %lld MB together"),
                        {ReviewStateReader::maximumPathBytes >> 20})};
                if (const QString reason = JsonRecordReading::pathLimitBroken(photoKey);
                    !reason.isEmpty())
                    throw UnusablePath{reason};
                Member member(QByteArray(photoKey.data(), photoKey.size()), photoEntryDepth);
                budget.spend(member.text.size() + separatorLength);
                const QByteArrayView text = skippedText(entry);
                WrittenFormCheck check(text, photoEntryDepth);
                bool decision = false;
                if (check.holds()) {
                    // As this writer left it: kept as it stands, where it
                    // stands when its key and separator are the writer's too.
                    budget.spend(text.size());
                    const QByteArrayView before(bytes.data(), text.data() - bytes.data());
                    const QByteArrayView after =
                        bytes.sliced(text.data() + text.size() - bytes.data());
                    if (before.endsWith(member.text) &&
                        after.startsWith(SortedJsonWriter::memberSeparator)) {
                        const QByteArrayView whole(text.data() - member.text.size(),
                                                   member.text.size() + text.size() +
                                                       separatorLength);
                        photos.addInPlace(std::move(member), whole, check.decisionObject());
                        keepsBytes = true;
                    } else {
                        photos.add(std::move(member), text, check.decisionObject());
                    }
                    return;
                }
                budget.startValue();
                if (ByteReader again(text); again.kind() == JsonKind::object) {
                    const Members fields = readMembers(again, photoFieldDepth, budget, true);
                    decision = holdsDecision(fields);
                    budget.spend(2 * photoEntryDepth + 2);
                    appendObjectText(member.text, fields, photoEntryDepth);
                } else {
                    appendStreamedValue(member.text, again, photoEntryDepth, budget);
                }
                member.text.append(SortedJsonWriter::memberSeparator);
                photos.add(std::move(member), decision);
            });
        });
        reader.finish();
    } catch (const SyntaxError &error) {
        return readError(path,
                         QStringLiteral("%1 at offset %2").arg(error.message).arg(error.offset));
    } catch (const TooManyEntries &error) {
        return tooManyEntriesError(error);
    } catch (const TextBudget &) {
        return outgrowsLimitError(path, sizeLimit, opening);
    } catch (const TooManyMembers &) {
        return tooManyMembersError(path, memberLimit, opening);
    } catch (const UnusablePath &error) {
        return makeError<PlatformError>(
            TessaroLocalization::format(
                QStringLiteral("%@: %@ names photos by paths no session has (%@), and was "
                               "left as it was."),
                {refusalLead(opening), QDir::toNativeSeparators(path), error.reason}),
            ENAMETOOLONG);
    }
    if (!keepsBytes)
        owned = QByteArray();
    sortMembers(topLevel);
    photos.finish();
    return nullptr;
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
    // The file's text as read, while a member's value is a view into it.
    QByteArray bytesRead;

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
        pieces.reserve(photos.blockCount() + topLevel.size() * 3 + 8);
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
        auto appendMember = [&](const Member &member) {
            if (member.outside.isNull()) {
                pieces.emplace_back(member.withoutSeparator());
                return;
            }
            pieces.emplace_back(member.text);
            pieces.emplace_back(member.outside);
        };
        // "photos" takes its place among the sorted top-level keys; whatever
        // comes last goes without a separator.
        auto member = topLevel.begin();
        for (; member != topLevel.end() && member->key < photosKey; ++member) {
            appendMember(*member);
            pieces.emplace_back(SortedJsonWriter::memberSeparator);
        }
        appendPhotos();
        for (; member != topLevel.end(); ++member) {
            pieces.emplace_back(SortedJsonWriter::memberSeparator);
            appendMember(*member);
        }
        pieces.emplace_back(documentClosing);
    }
};

ReviewStateWriter::ReviewStateWriter(Clock clock, std::shared_ptr<FileSystemCalls> calls,
                                     qint64 sizeLimit, qsizetype memberLimit)
    : m_clock(std::move(clock)), m_calls(std::move(calls)), m_fileWriter(m_calls),
      m_sizeLimit(sizeLimit), m_memberLimit(memberLimit)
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
    const auto read = readDocument(folder, name, path, onDisk.value().has_value(), false);
    if (!read)
        return read.error();
    m_document = read.value();
    return m_document.get();
}

Result<std::shared_ptr<ReviewStateWriter::Document>>
ReviewStateWriter::readDocument(const UntrustedFolder &folder, const QString &name,
                                const QString &path, bool present, bool opening) const
{
    auto document = std::make_shared<Document>();
    document->path = path;
    auto read = present ? folder.read(name, m_sizeLimit)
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
        bool keepsBytes = false;
        if (ErrorPtr error =
                parseDocument(path, read.value()->bytes, m_sizeLimit, m_memberLimit, opening,
                              document->topLevel, document->photos, keepsBytes))
            return error;
        if (keepsBytes)
            document->bytesRead = std::move(read.value()->bytes);
    }
    return document;
}

ErrorPtr ReviewStateWriter::readSession()
{
    if (!m_session || !m_session->fileExisted)
        return nullptr;
    // A session folder that is a link is someone else's folder: nothing of
    // it is read.
    const QFileInfo file(m_session->path);
    const auto folder = ReviewStateLocation::openFolder(m_session->path);
    if (!folder) {
        m_document.reset();
        return nullptr;
    }
    const auto onDisk = folder.value().identity(file.fileName());
    if (!onDisk || !onDisk.value())
        return nullptr;
    if (m_document && m_document->path == m_session->path && m_document->identity == onDisk.value())
        return nullptr;
    const auto read = readDocument(folder.value(), file.fileName(), m_session->path, true, true);
    m_document = read ? read.value() : nullptr;
    return read ? nullptr : read.error();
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
    auto session = ReviewStateLocation::openFolder(file.filePath());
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
    const auto written =
        updateDecisions(reviewStateURL, sourceRoot, {Change{photo, decision, field}}, held);
    if (!written)
        return written.error();
    return written.value().front();
}

Result<std::vector<ReviewDecision>>
ReviewStateWriter::updateDecisions(const QString &reviewStateURL,
                                   const std::optional<QString> &sourceRoot,
                                   const std::vector<Change> &changes, const HeldDecisions &held)
{
    const QString path = QFileInfo(reviewStateURL).absoluteFilePath();
    const QString folder = QFileInfo(path).absolutePath();
    // No call of the system takes a longer path; the first save says so,
    // rather than the system's "File name too long".
    if (const qsizetype bytes = QFile::encodeName(path).size(); bytes >= PATH_MAX)
        return makeError<PlatformError>(
            TessaroLocalization::format(
                QStringLiteral("The decision was not saved: the path of the session's review "
                               "state is %lld bytes long, longer than the %lld this system "
                               "takes. Move the session to a shorter path."),
                {qint64(bytes), qint64(PATH_MAX - 1)}),
            ENAMETOOLONG);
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
    // The folder is opened once, from the session's own folder down; from
    // here on every step works in the folder opened, whatever becomes of its
    // path or of the folders above it.
    const auto opened = ReviewStateLocation::openFolder(path, true);
    if (!opened) {
        m_document.reset();
        const auto *platform = errorAs<PlatformError>(opened.error());
        return platform && platform->code() == ELOOP && QFileInfo(folder).isSymLink()
                   ? linkedFolderError(folder)
                   : opened.error();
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
                if (entry.holdsDecision)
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
    bool tooMany = false;
    auto put = [&](const AnalysisPhoto &entryPhoto, const ReviewDecision &entryDecision) {
        const QByteArray photoKey = entryPhoto.path.toUtf8();
        Members entry = document.photos.members(photoKey);
        setMember(entry, QByteArrayLiteral("path"), entryPhoto.path, photoFieldDepth);
        if (entryPhoto.fileSize)
            setMember(entry, QByteArrayLiteral("fileSize"), *entryPhoto.fileSize, photoFieldDepth);
        if (entryPhoto.modifiedAt)
            setMember(entry, QByteArrayLiteral("modifiedAt"), *entryPhoto.modifiedAt,
                      photoFieldDepth);
        setMember(entry, QByteArrayLiteral("takenAt"),
                  entryPhoto.captureTime ? QJsonValue(*entryPhoto.captureTime) : QJsonValue(),
                  photoFieldDepth);
        setDecision(entry, entryDecision, now);
        document.photos.put(photoKey, entry);
        // What a save writes opens again: an entry the decision's own members
        // take beyond what the reader holds is not written.
        if (!ReviewStateReader::membersFit(document.photos.valueText(photoKey), m_memberLimit,
                                           true))
            tooMany = true;
    };

    const bool vanished = (!document.identity || document.emptyOnDisk) && m_session->fileExisted;
    const bool emptied = std::any_of(ours.begin(), ours.end(), [&](const QByteArray &key) {
        const PhotoEntries::Entry *at = document.photos.find(key);
        return !at || !at->holdsDecision;
    });
    if ((vanished || emptied) && held) {
        // Decisions the file holds stand: they may be another window's newer ones.
        for (const AnalysisPhoto &kept : held()) {
            const QByteArray key = kept.path.toUtf8();
            const PhotoEntries::Entry *at = document.photos.find(key);
            const bool changed = std::any_of(changes.begin(), changes.end(), [&](const Change &c) {
                return c.photo.path == kept.path;
            });
            if (kept.decision && !changed && (!at || !at->holdsDecision))
                put(kept, *kept.decision);
        }
    }
    std::vector<ReviewDecision> savedDecisions;
    savedDecisions.reserve(changes.size());
    for (const Change &change : changes) {
        // Only the field the user changed is taken from the window: the others
        // are the file's, which may hold another window's newer choice (or an
        // earlier change of this save).
        ReviewDecision merged = change.decision;
        if (change.field != Field::whole) {
            Members existing = document.photos.members(change.photo.path.toUtf8());
            const auto stored = findMember(existing, decisionKey);
            if (stored != existing.end() && stored->key == decisionKey &&
                stored->valueText().startsWith('{')) {
                if (const auto onFile =
                        AnalysisDecoding::decodeReviewDecision(stored->valueText())) {
                    merged = onFile.value();
                    if (change.field == Field::rating)
                        merged.rating = change.decision.rating;
                    else
                        merged.pick = change.decision.pick;
                }
            }
        }
        put(change.photo, merged);
        savedDecisions.push_back(merged);
    }

    // From here on a failure leaves the file as it was, while the document in
    // memory already holds the change: forget it, so the next write reads the
    // file again.
    if (tooMany) {
        m_document.reset();
        return tooManyMembersError(path, m_memberLimit);
    }
    document.assemble(m_pieces);

    qint64 size = 0;
    for (const QByteArrayView piece : m_pieces)
        size += piece.size();
    if (size > m_sizeLimit) {
        m_document.reset();
        return outgrowsLimitError(path, m_sizeLimit);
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
    return savedDecisions;
}
