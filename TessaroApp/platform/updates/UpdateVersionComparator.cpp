#include "platform/updates/UpdateVersionComparator.h"

#include <QList>

namespace {

struct Run
{
    bool numeric = false;
    QString text; // digits without leading zeros, or letters lower-cased
};

QList<Run> runs(const QString &version)
{
    QList<Run> out;
    for (qsizetype i = 0; i < version.size();) {
        const QChar c = version[i];
        if (!c.isLetterOrNumber()) {
            ++i;
            continue;
        }
        const bool numeric = c.isDigit();
        qsizetype end = i;
        while (end < version.size() && version[end].isLetterOrNumber() &&
               version[end].isDigit() == numeric)
            ++end;
        QString text = version.mid(i, end - i);
        if (numeric) {
            while (text.size() > 1 && text.front() == u'0')
                text.remove(0, 1);
        } else {
            text = text.toLower();
        }
        out.append(Run{numeric, text});
        i = end;
    }
    return out;
}

int compareNumbers(const QString &a, const QString &b)
{
    // Without leading zeros a longer run of digits is the larger number, whatever its size.
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

} // namespace

namespace UpdateVersionComparator {

int compare(const QString &a, const QString &b)
{
    const QList<Run> left = runs(a);
    const QList<Run> right = runs(b);
    const Run zero{true, QStringLiteral("0")};
    for (qsizetype i = 0; i < std::max(left.size(), right.size()); ++i) {
        // An ended version reads as zeros, so "1.0" equals "1.0.0" and comes after "1.0b1".
        const Run &l = i < left.size() ? left[i] : zero;
        const Run &r = i < right.size() ? right[i] : zero;
        int order = 0;
        if (l.numeric && r.numeric)
            order = compareNumbers(l.text, r.text);
        else if (l.numeric != r.numeric)
            order = l.numeric ? 1 : -1;
        else
            order = l.text.compare(r.text);
        if (order != 0)
            return order < 0 ? -1 : 1;
    }
    return 0;
}

} // namespace UpdateVersionComparator
