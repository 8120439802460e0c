#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// The shapes of JSON that are valid and under every byte limit of a session's
// files, yet cost a reader that builds a tree of them many times their size:
// long lists of zeros, and lists of millions of small entries.
namespace HostileJson {

// "[0,0,...,0]" with `count` zeros: two bytes a value in the file, a few
// dozen in a tree.
inline QByteArray zeros(qsizetype count)
{
    QByteArray text;
    text.reserve(count * 2 + 1);
    text.append('[');
    for (qsizetype i = 0; i < count; ++i)
        text.append(i == 0 ? "0" : ",0");
    text.append(']');
    return text;
}

// The `count` texts that `entry(i)` gives, joined with commas between
// `open` and `close` ("[" and "]" for a list, "{" and "}" for members).
inline QByteArray joined(qsizetype count, const std::function<QByteArray(qsizetype)> &entry,
                         char open = '[', char close = ']')
{
    QByteArray text(1, open);
    for (qsizetype i = 0; i < count; ++i) {
        if (i > 0)
            text.append(',');
        text.append(entry(i));
    }
    text.append(close);
    return text;
}

// A path of `count` folder names of 250 characters, each after a "/": names
// the system allows that make paths as long as it allows (15 of them) or
// longer (17), with few entries.
inline QString longFolderPath(int count)
{
    QString path;
    for (int i = 0; i < count; ++i)
        path += QLatin1Char('/') + QString(250, QChar(u'a' + i % 26));
    return path;
}

} // namespace HostileJson
