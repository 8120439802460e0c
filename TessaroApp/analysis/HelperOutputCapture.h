#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// What a run keeps of its helper's output for a failure: the start and the
// last part, a few hundred KB in all however much the helper writes, with a
// line that says how much was left out between them. A helper that floods its
// output and then fails must not cost the window its memory or its time.
// Not thread-safe; the runner guards it.
class HelperOutputCapture
{
public:
    static constexpr qsizetype defaultHeadBytes = 64 * 1024;
    static constexpr qsizetype defaultTailBytes = 192 * 1024;

    explicit HelperOutputCapture(qsizetype headBytes = defaultHeadBytes,
                                 qsizetype tailBytes = defaultTailBytes);

    // Lines of valid UTF-8. A piece that lacks its line feed (the rest of a
    // stream at its end, or a part of a very long line) is ended with one when
    // more follows, so pieces of standard output and standard error never
    // share a line.
    void append(QByteArrayView bytes);

    // Everything, when it fitted; otherwise the start, the note of what was
    // left out, and the last part, each cut at a line feed where one is near.
    QString text() const;

    qint64 totalBytes() const { return m_total; }

    // The last few lines of `output` for a one-glance message: at most
    // `maximumLines` lines that are not blank and about `maximumCharacters`,
    // with "…" in front when something was left out. An output that already
    // fits is returned as it is.
    static QString lastLines(const QString &output, int maximumLines = 3,
                             qsizetype maximumCharacters = 300);

private:
    qsizetype m_headBytes;
    qsizetype m_tailBytes;
    QByteArray m_head;
    QByteArray m_tail; // the last bytes after the head; trimmed in amortized steps
    qint64 m_total = 0;
    bool m_openLine = false; // the last piece lacks its line feed
};
