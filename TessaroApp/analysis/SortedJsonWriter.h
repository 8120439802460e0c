#pragma once

#include <QByteArray>
#include <QJsonValue>

// Writes JSON in the one fixed, human-readable form of the review-state file:
// keys of every object in ascending order (by UTF-8 bytes, which is code point
// order), two spaces of indentation per level, `"key" : value`, empty objects
// and arrays as {} and [], and a final line feed after the whole document.
//
// The form is a pure function of the value, and every piece of it can also be
// produced alone (one member at a given depth), so a writer that keeps the
// serialized members of a large object can rebuild the document from them and
// obtain exactly the bytes that serializing the whole tree would give.
namespace SortedJsonWriter {

// The whole document, with its final line feed.
QByteArray document(const QJsonValue &root);

// Appends `value` as it appears at nesting `depth` (0 for the top level): its
// first line is not indented, the following ones are.
void appendValue(QByteArray &out, const QJsonValue &value, int depth);

// Appends one object member as it appears inside an object at `depth`:
// indentation, the quoted key, " : " and the value.
void appendMember(QByteArray &out, const QByteArray &utf8Key, const QJsonValue &value, int depth);

// Appends a quoted JSON string.
void appendString(QByteArray &out, const QByteArray &utf8);

// Appends the indentation of one line inside an object or array at `depth`.
void appendIndent(QByteArray &out, int depth);

// What separates two members or elements, and what closes a non-empty object
// at `depth` after its last member.
inline constexpr char memberSeparator[] = ",\n";
void appendObjectClose(QByteArray &out, int depth);

} // namespace SortedJsonWriter
