#include "analysis/HelperOutputCapture.h"

#include <QStringList>

namespace {

// Moves `at` forward to just after the next line feed when one lies within
// `reach` bytes, else to the start of a UTF-8 sequence, so a cut never splits
// a character.
qsizetype lineStart(QByteArrayView bytes, qsizetype at, qsizetype reach)
{
    const qsizetype feed = bytes.sliced(at, std::min(reach, bytes.size() - at)).indexOf('\n');
    if (feed >= 0)
        return at + feed + 1;
    while (at < bytes.size() && (static_cast<unsigned char>(bytes[at]) & 0xC0) == 0x80)
        ++at;
    return at;
}

// Where the head is cut: after its last line feed when that lies in its second
// half, else before a UTF-8 sequence the limit split.
qsizetype headEnd(QByteArrayView head)
{
    const qsizetype feed = head.lastIndexOf('\n');
    if (feed >= head.size() / 2)
        return feed + 1;
    qsizetype at = head.size();
    while (at > 0 && (static_cast<unsigned char>(head[at - 1]) & 0xC0) == 0x80)
        --at;
    // `at` is after the continuation bytes of the last sequence; drop its lead
    // byte too unless the sequence is whole.
    if (at > 0 && (static_cast<unsigned char>(head[at - 1]) & 0x80)) {
        const unsigned char lead = static_cast<unsigned char>(head[at - 1]);
        const qsizetype length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if (head.size() - (at - 1) < length)
            return at - 1;
    }
    return head.size();
}

} // namespace

HelperOutputCapture::HelperOutputCapture(qsizetype headBytes, qsizetype tailBytes)
    : m_headBytes(headBytes), m_tailBytes(tailBytes)
{}

void HelperOutputCapture::append(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    if (m_openLine) {
        m_openLine = false;
        append("\n");
    }
    m_openLine = !bytes.endsWith('\n');
    m_total += bytes.size();
    if (m_head.size() < m_headBytes) {
        const qsizetype room = m_headBytes - m_head.size();
        const qsizetype taken = std::min(room, bytes.size());
        m_head.append(bytes.first(taken));
        bytes = bytes.sliced(taken);
    }
    if (bytes.isEmpty())
        return;
    if (bytes.size() >= m_tailBytes) {
        m_tail = bytes.last(m_tailBytes).toByteArray();
        return;
    }
    m_tail.append(bytes);
    // Keep at most twice the limit, so each byte is moved a bounded number of times.
    if (m_tail.size() > 2 * m_tailBytes)
        m_tail.remove(0, m_tail.size() - m_tailBytes);
}

QString HelperOutputCapture::text() const
{
    const qint64 kept = qint64(m_head.size()) + m_tail.size();
    if (kept == m_total)
        return QString::fromUtf8(m_head + m_tail);
    const qsizetype headCut = headEnd(m_head);
    const QByteArrayView tail = QByteArrayView(m_tail).last(std::min(m_tail.size(), m_tailBytes));
    const qsizetype tailCut = lineStart(tail, 0, tail.size() / 2);
    const qint64 omitted = m_total - headCut - (tail.size() - tailCut);
    QByteArray text = m_head.first(headCut);
    if (!text.isEmpty() && !text.endsWith('\n'))
        text.append('\n');
    text.append("[… " + QByteArray::number(omitted) + " bytes of output left out …]\n");
    text.append(tail.sliced(tailCut));
    return QString::fromUtf8(text);
}

QString HelperOutputCapture::lastLines(const QString &output, int maximumLines,
                                       qsizetype maximumCharacters)
{
    if (output.size() <= maximumCharacters && output.count(QLatin1Char('\n')) < maximumLines)
        return output;
    QStringList lines;
    qsizetype characters = 0;
    qsizetype end = output.size();
    bool cut = false;
    while (end > 0 && lines.size() < maximumLines && characters < maximumCharacters) {
        const qsizetype feed = output.lastIndexOf(QLatin1Char('\n'), end - 1);
        const QStringView line = QStringView(output).sliced(feed + 1, end - feed - 1);
        end = std::max<qsizetype>(feed, 0);
        if (line.trimmed().isEmpty())
            continue;
        const qsizetype room = maximumCharacters - characters;
        if (line.size() > room) {
            QStringView part = line.last(room);
            if (!part.isEmpty() && part.front().isLowSurrogate())
                part = part.sliced(1);
            lines.prepend(part.toString());
            characters = maximumCharacters;
            cut = true;
            break;
        }
        lines.prepend(line.toString());
        characters += line.size();
    }
    if (end > 0)
        cut = true;
    QString text = lines.join(QLatin1Char('\n'));
    if (cut)
        text.prepend(QStringLiteral("…"));
    return text;
}
