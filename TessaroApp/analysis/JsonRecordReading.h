#pragma once

#include "analysis/AnalysisModels.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCborValue>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>

// The JSON reading under the decoders of the helper's records and event
// lines: a pull parser over UTF-8 bytes (strict, or lenient for event lines)
// and the same interface over an already parsed QJsonValue, plus the field
// bookkeeping that lets a decoder read the members of an object in any order
// and then resolve them in the order of its key table (required, optional and
// alias keys), with the failure that names the coding path the way
// AnalysisDecodingError reports it. Only the decoders include this; everything
// else uses AnalysisDecoding.
namespace JsonRecordReading {

using Kind = AnalysisDecodingError::Kind;
using PathComponent = AnalysisDecodingError::PathComponent;

// A decoding failure on its way up. The path is collected innermost first while
// the failure travels out of the nested decoders, and reversed once at the end.
struct Failure
{
    Kind kind;
    QList<PathComponent> reversedPath;
    QString description;
    QString key;
};
using FailurePtr = std::unique_ptr<Failure>;

FailurePtr makeFailure(Kind kind, QString description, QString key = {});

FailurePtr withKey(FailurePtr failure, QLatin1StringView key);

FailurePtr withIndex(FailurePtr failure, qsizetype index);

// The failure as the error callers see, with its path in reading order.
ErrorPtr toError(Failure &&failure);

// A malformed JSON text; thrown by the byte reader, which has no other way to
// leave a deep descent, and caught where decoding started.
struct SyntaxError
{
    QString message;
    qsizetype offset;
};

// More entries than a reader keeps; thrown like a syntax error, so that a file
// listing millions of them is refused before they are all held.
struct TooManyEntries
{
    qsizetype limit;
    // Set when the text of the strings kept, not their number, passed the
    // reader's limit (in characters).
    qsizetype textLimit = 0;
};

enum class JsonKind
{
    null,
    boolean,
    number,
    string,
    array,
    object
};

// How an error message names a JSON kind ("a string", "a dictionary", ...).
QString foundText(JsonKind kind);

struct Number
{
    bool isInteger; // written without fraction or exponent and within 64 bits
    qint64 integer;
    double real;
};

constexpr int maxDepth = 512;

// Which texts the byte reader takes as JSON.
enum class Syntax
{
    // Standard JSON, nested at most maxDepth levels: the analysis files.
    strict,
    // What the helper's event lines have always been read with, so that a line
    // is an event exactly when it was one before: besides standard JSON, raw
    // control characters, unknown escapes (the character itself) and unpaired
    // surrogate escapes in strings, numbers such as ".5" and "1.", and up to
    // 1024 levels of nesting. A number too small to be told from zero fails.
    lenient
};

// The first byte from `p` on that ends a plain run of a string's text: a
// quote, a backslash, a control character or a byte of a multi-byte UTF-8
// sequence; `end` when there is none.
inline const char *plainStringEnd(const char *p, const char *end)
{
    while (p != end) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80)
            return p;
        ++p;
    }
    return p;
}

// Why a photo path read from a file cannot name a file on this system: longer
// than PATH_MAX, or a name in it longer than NAME_MAX (in bytes); empty when it
// can. Such a path is refused as it is read, before a session holds
// thousands of them.
QString pathLimitBroken(QByteArrayView path);

// ----- The byte reader: a JSON pull parser over UTF-8 text. ----------------
class ByteReader
{
public:
    using Key = QByteArrayView;

    explicit ByteReader(QByteArrayView json, Syntax syntax = Syntax::strict,
                        qsizetype entryLimit = AnalysisDecoding::maximumEntries)
        : m_begin(json.data()), m_p(json.data()), m_end(json.data() + json.size()),
          m_lenient(syntax == Syntax::lenient), m_depthLimit(m_lenient ? 1024 : maxDepth),
          m_entriesLeft(entryLimit), m_entryLimit(entryLimit)
    {
        if (m_end - m_p >= 3 && std::memcmp(m_p, "\xEF\xBB\xBF", 3) == 0)
            m_p += 3;
    }

    JsonKind kind()
    {
        skipSpace();
        if (m_p == m_end)
            fail("Unexpected end of data");
        switch (*m_p) {
        case '{':
            return JsonKind::object;
        case '[':
            return JsonKind::array;
        case '"':
            return JsonKind::string;
        case 't':
        case 'f':
            return JsonKind::boolean;
        case 'n':
            return JsonKind::null;
        default:
            if (*m_p == '-' || (*m_p >= '0' && *m_p <= '9') || (m_lenient && *m_p == '.'))
                return JsonKind::number;
        }
        fail("Unexpected character");
    }

    void readNull() { literal("null"); }

    bool readBool()
    {
        if (*m_p == 't') {
            literal("true");
            return true;
        }
        literal("false");
        return false;
    }

    Number readNumber()
    {
        const char *start = m_p;
        bool negative = false;
        if (*m_p == '-') {
            negative = true;
            ++m_p;
        }
        const char *intStart = m_p;
        if (m_p == m_end || !(isDigit(*m_p) || (m_lenient && *m_p == '.')))
            fail("Invalid number");
        if (*m_p == '0') {
            ++m_p;
            if (m_p != m_end && isDigit(*m_p))
                fail("Number with leading zero");
        } else {
            while (m_p != m_end && isDigit(*m_p))
                ++m_p;
        }
        const char *intEnd = m_p;
        bool plainInteger = true;
        if (m_p != m_end && *m_p == '.') {
            plainInteger = false;
            ++m_p;
            // Lenient: one of the two sides of the point may be empty.
            const bool emptyFractionAllowed = m_lenient && intEnd != intStart;
            if ((m_p == m_end || !isDigit(*m_p)) && !emptyFractionAllowed)
                fail("Invalid number");
            while (m_p != m_end && isDigit(*m_p))
                ++m_p;
        }
        qint64 exponent = 0;
        if (m_p != m_end && (*m_p == 'e' || *m_p == 'E')) {
            plainInteger = false;
            ++m_p;
            bool negativeExponent = false;
            if (m_p != m_end && (*m_p == '+' || *m_p == '-'))
                negativeExponent = *m_p++ == '-';
            if (m_p == m_end || !isDigit(*m_p))
                fail("Invalid number");
            while (m_p != m_end && isDigit(*m_p)) {
                if (exponent < 100000)
                    exponent = exponent * 10 + (*m_p - '0');
                ++m_p;
            }
            if (negativeExponent)
                exponent = -exponent;
        }
        if (plainInteger && intEnd - intStart <= 19) {
            quint64 magnitude = 0;
            for (const char *d = intStart; d != intEnd; ++d)
                magnitude = magnitude * 10 + quint64(*d - '0');
            const quint64 limit = negative ? quint64(1) << 63 : (quint64(1) << 63) - 1;
            if (magnitude <= limit) {
                const qint64 value = negative ? qint64(0 - magnitude) : qint64(magnitude);
                return {true, value, double(value)};
            }
        }
        double real = 0;
        const auto [ptr, ec] = std::from_chars(start, m_p, real);
        if (ec == std::errc::result_out_of_range) {
            // Tiny magnitudes become zero (strict); huge ones cannot be represented.
            if (m_lenient || magnitudeExponent(intStart, intEnd, exponent) > 0)
                fail("Number is not representable as a 64-bit floating point value");
            real = negative ? -0.0 : 0.0;
        } else if (ec != std::errc() || ptr != m_p) {
            fail("Invalid number");
        }
        return {false, 0, real};
    }

    QString readString()
    {
        ++m_p; // opening quote
        const char *start = m_p;
        m_p = plainStringEnd(m_p, m_end);
        if (m_p != m_end && *m_p == '"') {
            spendText(m_p - start);
            QString text = QString::fromLatin1(start, m_p - start);
            ++m_p;
            return text;
        }
        m_p = start;
        QString text = readStringSlow(true);
        spendText(text.size());
        return text;
    }

    Key readKey()
    {
        if (m_p == m_end || *m_p != '"')
            fail("Expected a key");
        ++m_p;
        const char *start = m_p;
        m_p = plainStringEnd(m_p, m_end);
        if (m_p != m_end && *m_p == '"') {
            ++m_p;
            return Key(start, m_p - 1 - start);
        }
        m_p = start;
        m_keyScratch = readStringSlow().toUtf8();
        return Key(m_keyScratch);
    }

    template <typename F> void members(F &&onMember)
    {
        items('}', "Expected ',' or '}'", [&] {
            skipSpace();
            const Key key = readKey();
            skipSpace();
            if (m_p == m_end || *m_p != ':')
                fail("Expected ':' after a key");
            ++m_p;
            kind(); // rejects a missing value before the callback looks at it
            onMember(key, *this);
        });
    }

    template <typename F> void elements(F &&onElement)
    {
        qsizetype index = 0;
        items(']', "Expected ',' or ']'", [&] {
            kind();
            onElement(*this, index++);
        });
    }

    // Checks the value in front of the reader and moves past it, building
    // nothing of it: the same checks, failing with the same messages at the
    // same offsets, as reading it would. A loop over the open brackets rather
    // than a descent into them, and numbers only checked, not converted: a
    // value nobody reads may be a list of a hundred million numbers.
    void skip()
    {
        const int outer = m_depth;
        for (;;) {
            kind();
            const char c = *m_p;
            if (c == '{' || c == '[') {
                const char close = c == '{' ? '}' : ']';
                enter();
                ++m_p;
                skipSpace();
                if (m_p == m_end || *m_p != close) {
                    m_closers[m_depth] = close;
                    if (close == '}')
                        skipMemberKey();
                    continue;
                }
                ++m_p;
                leave();
            } else if (c == '"') {
                skipString();
            } else if (c == 't' || c == 'f') {
                readBool();
            } else if (c == 'n') {
                readNull();
            } else {
                skipNumber();
            }
            // After a value: the next item of the container it is in, or the
            // end of that container and then of the ones around it.
            for (;;) {
                if (m_depth == outer)
                    return;
                skipSpace();
                const char close = m_closers[m_depth];
                if (m_p != m_end && *m_p == ',') {
                    ++m_p;
                    if (close == '}') {
                        skipMemberKey();
                        break;
                    }
                    // The next number of a list of them, the bulk of a long
                    // list, without going round.
                    if (m_p != m_end && (isDigit(*m_p) || *m_p == '-')) {
                        skipNumber();
                        continue;
                    }
                    break;
                }
                if (m_p == m_end || *m_p != close)
                    fail(close == '}' ? "Expected ',' or '}'" : "Expected ',' or ']'");
                ++m_p;
                leave();
            }
        }
    }

    // Where the reader stands in the text: at the value kind() looked at, or
    // just after the value last read or skipped.
    const char *position() const { return m_p; }

    // Counts one entry that the caller keeps (a record, a photo, a number);
    // what is skipped costs nothing and is not counted.
    void countEntry()
    {
        if (--m_entriesLeft < 0)
            throw TooManyEntries{m_entryLimit};
    }

    void finish()
    {
        skipSpace();
        if (m_p != m_end)
            fail("Unexpected data after the top-level value");
    }

    // The most characters (UTF-16 units, as the strings are held) of string
    // values readString() hands out in all: what a caller keeps of a text is
    // bounded by its size as well as by its entries. Past it the reading ends
    // with TooManyEntries, before the string that passes it is built whole.
    void setTextLimit(qsizetype characters)
    {
        m_textLimit = characters;
        m_textLeft = characters;
    }

private:
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    void spendText(qsizetype characters)
    {
        if (characters > m_textLeft)
            throw TooManyEntries{m_entryLimit, m_textLimit};
        m_textLeft -= characters;
    }

    [[noreturn]] void fail(const char *message) const
    {
        throw SyntaxError{QString::fromLatin1(message), m_p - m_begin};
    }

    void skipSpace()
    {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    void literal(const char *word)
    {
        const size_t length = std::strlen(word);
        if (size_t(m_end - m_p) < length || std::memcmp(m_p, word, length) != 0)
            fail("Unexpected character");
        m_p += length;
    }

    // The items of an object or array, separated by commas; readItem reads one.
    template <typename F> void items(char close, const char *separatorError, F &&readItem)
    {
        enter();
        ++m_p; // the opening bracket
        skipSpace();
        if (m_p != m_end && *m_p == close) {
            ++m_p;
            leave();
            return;
        }
        for (;;) {
            readItem();
            skipSpace();
            if (m_p != m_end && *m_p == ',') {
                ++m_p;
                continue;
            }
            if (m_p != m_end && *m_p == close) {
                ++m_p;
                break;
            }
            fail(separatorError);
        }
        leave();
    }

    void enter()
    {
        if (++m_depth > m_depthLimit)
            fail("Too many nested arrays or dictionaries");
    }
    void leave() { --m_depth; }

    // The decimal exponent of the first significant digit, roughly: positive
    // for numbers of magnitude 1 and above.
    static qint64 magnitudeExponent(const char *intStart, const char *intEnd, qint64 exponent)
    {
        if (!(intEnd - intStart == 1 && *intStart == '0'))
            return exponent + (intEnd - intStart);
        // 0.000ddd: count the zeros after the point.
        const char *d = intEnd + 1;
        qint64 zeros = 0;
        while (*d == '0') {
            ++zeros;
            ++d;
        }
        return exponent - zeros;
    }

    // A member's key and its colon, as members() reads them.
    void skipMemberKey()
    {
        skipSpace();
        readKey();
        skipSpace();
        if (m_p == m_end || *m_p != ':')
            fail("Expected ':' after a key");
        ++m_p;
    }

    // A plain integer of up to 19 digits is checked here; anything else is
    // read, since readNumber() refuses some of what has a fraction, an
    // exponent or more digits (a magnitude beyond a double).
    void skipNumber()
    {
        const char *digits = m_p;
        if (digits != m_end && *digits == '-')
            ++digits;
        const char *q = digits;
        while (q != m_end && isDigit(*q))
            ++q;
        const qsizetype count = q - digits;
        if (count == 0 || count > 19 || (q != m_end && (*q == '.' || *q == 'e' || *q == 'E'))) {
            readNumber();
            return;
        }
        if (*digits == '0' && count > 1) {
            m_p = digits + 1;
            fail("Number with leading zero");
        }
        m_p = q;
    }

    void skipString()
    {
        ++m_p;
        m_p = plainStringEnd(m_p, m_end);
        if (m_p != m_end && *m_p == '"') {
            ++m_p;
            return;
        }
        // Escapes, control characters or UTF-8: the full decoder checks the
        // rest of the string.
        readStringSlow();
    }

    unsigned hex4()
    {
        if (m_end - m_p < 4)
            fail("Invalid escape sequence");
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = *m_p++;
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= unsigned(c - 'A' + 10);
            else
                fail("Invalid escape sequence");
        }
        return value;
    }

    // Decodes escapes and checks UTF-8 strictly (no overlong forms, no
    // surrogates, nothing above U+10FFFF). m_p is just after the opening quote.
    // `kept`: the string is handed out, and may grow no larger than the text
    // the reader has left to hand out.
    QString readStringSlow(bool kept = false)
    {
        QString text;
        text.reserve(64);
        while (true) {
            if (m_p == m_end)
                fail("Unterminated string");
            if (kept && text.size() > m_textLeft)
                throw TooManyEntries{m_entryLimit, m_textLimit};
            const unsigned char c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                ++m_p;
                return text;
            }
            if (c < 0x20) {
                if (!m_lenient)
                    fail("Unescaped control character in a string");
                text.append(QChar(char16_t(c)));
                ++m_p;
                continue;
            }
            if (c == '\\') {
                ++m_p;
                if (m_p == m_end)
                    fail("Unterminated string");
                const char e = *m_p++;
                switch (e) {
                case '"':
                case '\\':
                case '/':
                    text.append(QLatin1Char(e));
                    break;
                case 'b':
                    text.append(QChar(0x08));
                    break;
                case 'f':
                    text.append(QChar(0x0C));
                    break;
                case 'n':
                    text.append(QChar(0x0A));
                    break;
                case 'r':
                    text.append(QChar(0x0D));
                    break;
                case 't':
                    text.append(QChar(0x09));
                    break;
                case 'u': {
                    const unsigned unit = hex4();
                    if (m_lenient) {
                        // Each escaped unit as it is, paired or not.
                        text.append(QChar(char16_t(unit)));
                    } else if (unit >= 0xD800 && unit <= 0xDBFF) {
                        if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u')
                            fail("Unpaired surrogate in a string");
                        m_p += 2;
                        const unsigned low = hex4();
                        if (low < 0xDC00 || low > 0xDFFF)
                            fail("Unpaired surrogate in a string");
                        text.append(QChar(char16_t(unit)));
                        text.append(QChar(char16_t(low)));
                    } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                        fail("Unpaired surrogate in a string");
                    } else {
                        text.append(QChar(char16_t(unit)));
                    }
                    break;
                }
                default:
                    if (!m_lenient)
                        fail("Invalid escape sequence");
                    // The escaped byte itself, as a Latin-1 character.
                    text.append(QChar(char16_t(static_cast<unsigned char>(e))));
                }
                continue;
            }
            if (c < 0x80) {
                text.append(QLatin1Char(char(c)));
                ++m_p;
                continue;
            }
            appendUtf8Sequence(text);
        }
    }

    void appendUtf8Sequence(QString &text)
    {
        const unsigned char c = static_cast<unsigned char>(*m_p);
        int length;
        char32_t codePoint;
        char32_t minimum;
        if ((c & 0xE0) == 0xC0) {
            length = 2;
            codePoint = c & 0x1F;
            minimum = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            codePoint = c & 0x0F;
            minimum = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            codePoint = c & 0x07;
            minimum = 0x10000;
        } else {
            fail("Invalid UTF-8");
        }
        if (m_end - m_p < length)
            fail("Invalid UTF-8");
        for (int i = 1; i < length; ++i) {
            const unsigned char next = static_cast<unsigned char>(m_p[i]);
            if ((next & 0xC0) != 0x80)
                fail("Invalid UTF-8");
            codePoint = (codePoint << 6) | (next & 0x3F);
        }
        if (codePoint < minimum || codePoint > 0x10FFFF ||
            (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            fail("Invalid UTF-8");
        m_p += length;
        if (codePoint >= 0x10000) {
            text.append(QChar(QChar::highSurrogate(codePoint)));
            text.append(QChar(QChar::lowSurrogate(codePoint)));
        } else {
            text.append(QChar(char16_t(codePoint)));
        }
    }

    const char *m_begin;
    const char *m_p;
    const char *m_end;
    bool m_lenient;
    int m_depthLimit;
    int m_depth = 0;
    qsizetype m_entriesLeft;
    qsizetype m_entryLimit;
    qsizetype m_textLeft = std::numeric_limits<qsizetype>::max();
    qsizetype m_textLimit = 0;
    QByteArray m_keyScratch;
    // The closing bracket of the container skip() is in at each depth.
    char m_closers[1025];
};

// ----- The tree reader: the same interface over an already parsed QJsonValue,
// for callers that parsed a whole line themselves.
class TreeReader
{
public:
    using Key = QStringView;

    explicit TreeReader(const QJsonValue &value) : m_value(value) {}

    JsonKind kind() const
    {
        switch (m_value.type()) {
        case QJsonValue::Bool:
            return JsonKind::boolean;
        case QJsonValue::Double:
            return JsonKind::number;
        case QJsonValue::String:
            return JsonKind::string;
        case QJsonValue::Array:
            return JsonKind::array;
        case QJsonValue::Object:
            return JsonKind::object;
        case QJsonValue::Null:
        case QJsonValue::Undefined:
            break;
        }
        return JsonKind::null;
    }

    void readNull() {}
    bool readBool() const { return m_value.toBool(); }
    Number readNumber() const
    {
        // The parser keeps integers that were written as such apart from reals.
        if (QCborValue::fromJsonValue(m_value).isInteger()) {
            const qint64 value = m_value.toInteger();
            return {true, value, double(value)};
        }
        return {false, 0, m_value.toDouble()};
    }
    QString readString() const { return m_value.toString(); }
    void skip() {}
    // The tree is already built: counting cannot save what it cost.
    void countEntry() const {}

    template <typename F> void members(F &&onMember) const
    {
        const QJsonObject object = m_value.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            TreeReader reader(it.value());
            const QString key = it.key();
            onMember(Key(key), reader);
        }
    }

    template <typename F> void elements(F &&onElement) const
    {
        const QJsonArray array = m_value.toArray();
        for (qsizetype index = 0; index < array.size(); ++index) {
            TreeReader reader(array.at(index));
            onElement(reader, index);
        }
    }

private:
    QJsonValue m_value;
};

// ----- Keys -----------------------------------------------------------------

inline bool sameKey(QByteArrayView key, QLatin1StringView name)
{
    return key.size() == name.size() && std::memcmp(key.data(), name.data(), key.size()) == 0;
}

inline bool sameKey(QStringView key, QLatin1StringView name)
{
    return key == name;
}

// The position of key in the table, or -1.
template <typename Key, size_t N> int keyIndex(const QLatin1StringView (&table)[N], Key key)
{
    for (size_t i = 0; i < N; ++i) {
        if (sameKey(key, table[i]))
            return int(i);
    }
    return -1;
}

// Hands every member whose key is in the table to read(index, value) and
// skips the others.
template <typename R, size_t N, typename F>
void readKnownMembers(R &reader, const QLatin1StringView (&keys)[N], F &&read)
{
    reader.members([&](typename R::Key key, R &value) {
        const int i = keyIndex(keys, key);
        if (i < 0)
            value.skip();
        else
            read(i, value);
    });
}

// ----- Fields ---------------------------------------------------------------

// What one key of an object held: nothing, null, a usable value, or a value of
// the wrong type (kept as a failure; it only counts if the key is tried).
template <typename T> struct Field
{
    enum class State : quint8
    {
        absent,
        null,
        value,
        failed
    };
    State state = State::absent;
    T value{};
    FailurePtr failure;

    void set(T v)
    {
        state = State::value;
        value = std::move(v);
        failure.reset();
    }
    void setNull()
    {
        state = State::null;
        failure.reset();
    }
    void setFailed(FailurePtr f)
    {
        state = State::failed;
        failure = std::move(f);
    }
};

template <typename R> FailurePtr typeMismatch(R &reader, JsonKind found, const char *expected)
{
    reader.skip();
    return makeFailure(Kind::typeMismatch, QStringLiteral("Expected to decode ") +
                                               QLatin1StringView(expected) +
                                               QStringLiteral(" but found ") + foundText(found) +
                                               QStringLiteral(" instead."));
}

FailurePtr integerMismatch(double value);

// Reads the value in front of the reader into a field; null and wrong types are
// recorded, never thrown, so the rest of the text is still checked.
template <typename R, typename T, typename Decode>
void readField(R &reader, Field<T> &field, QLatin1StringView key, Decode decode)
{
    const JsonKind kind = reader.kind();
    if (kind == JsonKind::null) {
        reader.readNull();
        field.setNull();
        return;
    }
    T value{};
    if (FailurePtr failure = decode(reader, kind, value))
        field.setFailed(withKey(std::move(failure), key));
    else
        field.set(std::move(value));
}

template <typename R> FailurePtr decodeInteger(R &reader, JsonKind kind, qint64 &out)
{
    if (kind != JsonKind::number)
        return typeMismatch(reader, kind, "Int");
    const Number number = reader.readNumber();
    if (number.isInteger) {
        out = number.integer;
        return nullptr;
    }
    // A real with an integral value inside the 64-bit range counts as an integer.
    const double d = number.real;
    if (std::trunc(d) == d && d >= -9223372036854775808.0 && d < 9223372036854775808.0) {
        out = qint64(d);
        return nullptr;
    }
    return integerMismatch(d);
}

template <typename R> FailurePtr decodeReal(R &reader, JsonKind kind, double &out)
{
    if (kind != JsonKind::number)
        return typeMismatch(reader, kind, "Double");
    out = reader.readNumber().real;
    return nullptr;
}

template <typename R> FailurePtr decodeText(R &reader, JsonKind kind, QString &out)
{
    if (kind != JsonKind::string)
        return typeMismatch(reader, kind, "String");
    out = reader.readString();
    return nullptr;
}

template <typename R> FailurePtr decodeBoolean(R &reader, JsonKind kind, bool &out)
{
    if (kind != JsonKind::boolean)
        return typeMismatch(reader, kind, "Bool");
    out = reader.readBool();
    return nullptr;
}

template <typename R> void readInteger(R &r, Field<qint64> &f, QLatin1StringView key)
{
    readField(r, f, key, decodeInteger<R>);
}
template <typename R> void readReal(R &r, Field<double> &f, QLatin1StringView key)
{
    readField(r, f, key, decodeReal<R>);
}
template <typename R> void readText(R &r, Field<QString> &f, QLatin1StringView key)
{
    readField(r, f, key, decodeText<R>);
}
template <typename R> void readBoolean(R &r, Field<bool> &f, QLatin1StringView key)
{
    readField(r, f, key, decodeBoolean<R>);
}

// A record or list element that must be an object.
template <typename R> FailurePtr expectObject(R &reader, JsonKind kind)
{
    if (kind == JsonKind::object)
        return nullptr;
    if (kind == JsonKind::null) {
        reader.readNull();
        return makeFailure(Kind::valueNotFound,
                           QStringLiteral("Expected Dictionary<String, Any> value but found null "
                                          "instead."));
    }
    return typeMismatch(reader, kind, "Dictionary<String, Any>");
}

// A JSON array decoded element by element; the first failing element fails the
// list, and the rest is only checked for syntax.
template <typename R, typename T, typename Decode>
FailurePtr decodeList(R &reader, JsonKind kind, QList<T> &out, Decode decodeElement)
{
    if (kind != JsonKind::array)
        return typeMismatch(reader, kind, "Array<Any>");
    FailurePtr failure;
    reader.elements([&](R &element, qsizetype index) {
        if (failure) {
            element.skip();
            return;
        }
        element.countEntry();
        T item{};
        if (FailurePtr f = decodeElement(element, element.kind(), item))
            failure = withIndex(std::move(f), index);
        else
            out.append(std::move(item));
    });
    if (failure)
        out.clear();
    return failure;
}

// ----- Resolving fields in the order of their tables -------------------------

// The outcome of one field: failure (the decoding ends) or a value, if any.
template <typename T> FailurePtr takeFailure(Field<T> &field)
{
    return std::move(field.failure);
}

template <typename T>
FailurePtr requiredField(Field<T> &field, QLatin1StringView key, const char *typeName, T &out)
{
    switch (field.state) {
    case Field<T>::State::value:
        out = std::move(field.value);
        return nullptr;
    case Field<T>::State::failed:
        return takeFailure(field);
    case Field<T>::State::null:
        return withKey(makeFailure(Kind::valueNotFound, QStringLiteral("Expected ") +
                                                            QLatin1StringView(typeName) +
                                                            QStringLiteral(" value but found "
                                                                           "null instead.")),
                       key);
    case Field<T>::State::absent:
        break;
    }
    return makeFailure(Kind::keyNotFound,
                       QStringLiteral("No value associated with key \"") + key +
                           QStringLiteral("\"."),
                       QString(key));
}

template <typename T> FailurePtr optionalField(Field<T> &field, std::optional<T> &out)
{
    if (field.state == Field<T>::State::failed)
        return takeFailure(field);
    if (field.state == Field<T>::State::value)
        out = std::move(field.value);
    return nullptr;
}

// Tries the alias fields in order; the first with a value wins, and a wrong
// type on a tried key fails without looking further.
template <typename T, size_t N> FailurePtr flexible(Field<T> *(&&fields)[N], std::optional<T> &out)
{
    for (Field<T> *field : fields) {
        if (field->state == Field<T>::State::failed)
            return takeFailure(*field);
        if (field->state == Field<T>::State::value) {
            out = std::move(field->value);
            return nullptr;
        }
    }
    return nullptr;
}

template <typename T, size_t N>
FailurePtr flexibleRequired(Field<T> *(&&fields)[N], QLatin1StringView firstKey,
                            const char *missingDescription, T &out)
{
    std::optional<T> value;
    if (FailurePtr failure = flexible(std::move(fields), value))
        return failure;
    if (!value)
        return makeFailure(Kind::keyNotFound, QString::fromLatin1(missingDescription),
                           QString(firstKey));
    out = std::move(*value);
    return nullptr;
}

// The refusal of a text that lists more entries than a reader keeps.
ErrorPtr tooManyEntriesError(const TooManyEntries &error);

// Parses the whole text, then reports the decoding failure, if any: a text
// that is not JSON at all is reported as such even when an earlier part of it
// already failed to decode.
// `textLimit`, when given, bounds the string values kept (see ByteReader::setTextLimit).
template <typename T, typename Decode>
Result<T> decodeBytes(QByteArrayView json, Decode decode, std::optional<qsizetype> textLimit = {})
{
    FailurePtr failure;
    T value{};
    try {
        ByteReader reader(json);
        if (textLimit)
            reader.setTextLimit(*textLimit);
        failure = decode(reader, reader.kind(), value);
        reader.finish();
    } catch (const SyntaxError &error) {
        return makeError<AnalysisDecodingError>(
            Kind::dataCorrupted, QList<PathComponent>(),
            QStringLiteral("The given data was not valid JSON. %1 at offset %2.")
                .arg(error.message)
                .arg(error.offset));
    } catch (const TooManyEntries &error) {
        return tooManyEntriesError(error);
    }
    if (failure)
        return toError(std::move(*failure));
    return value;
}

// The photo records and skipped-image samples of a list in front of the byte
// reader, decoded as those of the analysis document; for readers of other
// texts that carry them.
FailurePtr decodePhotoRecords(ByteReader &reader, JsonKind kind, QList<AnalysisPhoto> &out);
FailurePtr decodeSampleRecords(ByteReader &reader, JsonKind kind, QList<SkippedImageSample> &out);

template <typename T, typename Decode> Result<T> decodeTree(const QJsonValue &json, Decode decode)
{
    TreeReader reader(json);
    T value{};
    if (FailurePtr failure = decode(reader, reader.kind(), value))
        return toError(std::move(*failure));
    return value;
}

} // namespace JsonRecordReading
