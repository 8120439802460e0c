/*
 * Serializes a QJsonValue tree recursively: appendValue() dispatches on the value's type to the
 * number, string, array and object writers. Each of those writes nested values at depth + 1 and
 * closes at its own depth. Object members are collected, sorted by their UTF-8 key bytes and
 * written through the public appendMember(), so a member a caller writes alone matches the bytes a
 * whole-tree pass gives. No state is kept between calls; everything goes into the caller's
 * QByteArray.
 */
#include "analysis/SortedJsonWriter.h"

#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

namespace SortedJsonWriter {

namespace {

void appendNumber(QByteArray &out, const QJsonValue &value)
{
    // Whole numbers that fit a 64-bit integer are written as integers, so a
    // count read back stays an integer; both defaults agree only then.
    const qint64 asInteger = value.toInteger(0);
    // toInteger() returns its default unless the double is whole and fits a qint64, so the two
    // calls agree only for such values: 3.0 gives 3 twice and is written "3", while 2.5 gives 0
    // and 1 and takes the double path.
    if (asInteger == value.toInteger(1)) {
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, asInteger);
        out.append(buffer, result.ptr - buffer);
        return;
    }
    // The shortest text that reads back as the same double; plain decimals in
    // the usual range (times in seconds since 1970 among them), exponents
    // outside it.
    const double number = value.toDouble();
    const double magnitude = std::fabs(number);
    // Example: 0.1 is written "0.1" and 1e-7 in scientific notation; a whole 1e20 misses the
    // integer path because it is above the qint64 range, and is written in fixed form as its 21
    // digits.
    const auto format = (magnitude >= 1e-6 && magnitude < 1e21) ? std::chars_format::fixed
                                                                : std::chars_format::scientific;
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number, format);
    out.append(buffer, result.ptr - buffer);
}

void appendObject(QByteArray &out, const QJsonObject &object, int depth)
{
    if (object.isEmpty()) {
        out.append("{}");
        return;
    }
    std::vector<std::pair<QByteArray, QJsonValue>> members;
    members.reserve(object.size());
    for (auto it = object.begin(); it != object.end(); ++it)
        members.emplace_back(it.key().toUtf8(), it.value());
    // Sorting on the UTF-8 bytes here, rather than relying on the object's iteration order, gives
    // the code-point order the header promises.
    std::sort(members.begin(), members.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    out.append("{\n");
    bool first = true;
    for (const auto &[key, member] : members) {
        if (!first)
            out.append(memberSeparator);
        first = false;
        appendMember(out, key, member, depth + 1);
    }
    appendObjectClose(out, depth);
}

void appendArray(QByteArray &out, const QJsonArray &array, int depth)
{
    if (array.isEmpty()) {
        out.append("[]");
        return;
    }
    out.append("[\n");
    bool first = true;
    for (const QJsonValue &element : array) {
        if (!first)
            out.append(memberSeparator);
        first = false;
        // Example: [1, 2] at depth 0 becomes "[\n  1,\n  2\n]"; each element line is indented
        // here, since appendValue() never indents its own first line.
        appendIndent(out, depth + 1);
        appendValue(out, element, depth + 1);
    }
    out.append('\n');
    appendIndent(out, depth);
    out.append(']');
}

} // namespace

void appendIndent(QByteArray &out, int depth)
{
    out.append(qsizetype(depth) * 2, ' ');
}

void appendObjectClose(QByteArray &out, int depth)
{
    out.append('\n');
    appendIndent(out, depth);
    out.append('}');
}

void appendString(QByteArray &out, const QByteArray &utf8)
{
    static constexpr char hex[] = "0123456789abcdef";
    out.append('"');
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        // Only bytes below 0x20, the quote and the backslash need escaping; everything else, UTF-8
        // multibyte sequences and 0x7f included, is copied in whole runs up to the next escape.
        if (c >= 0x20 && c != '"' && c != '\\')
            continue;
        out.append(utf8.constData() + runStart, i - runStart);
        runStart = i + 1;
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default: {
            const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xf]};
            out.append(escape, sizeof escape);
        }
        }
    }
    out.append(utf8.constData() + runStart, utf8.size() - runStart);
    out.append('"');
}

void appendValue(QByteArray &out, const QJsonValue &value, int depth)
{
    switch (value.type()) {
    case QJsonValue::Null:
    // Undefined has no JSON form and is written as null as well.
    case QJsonValue::Undefined:
        out.append("null");
        break;
    case QJsonValue::Bool:
        out.append(value.toBool() ? "true" : "false");
        break;
    case QJsonValue::Double:
        appendNumber(out, value);
        break;
    case QJsonValue::String:
        appendString(out, value.toString().toUtf8());
        break;
    case QJsonValue::Array:
        appendArray(out, value.toArray(), depth);
        break;
    case QJsonValue::Object:
        appendObject(out, value.toObject(), depth);
        break;
    }
}

void appendMember(QByteArray &out, const QByteArray &utf8Key, const QJsonValue &value, int depth)
{
    appendIndent(out, depth);
    appendString(out, utf8Key);
    out.append(" : ");
    appendValue(out, value, depth);
}

QByteArray document(const QJsonValue &root)
{
    QByteArray out;
    appendValue(out, root, 0);
    out.append('\n');
    return out;
}

} // namespace SortedJsonWriter
