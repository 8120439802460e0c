/*
 * Turns the optional values of a photo's metadata and analysis into display texts, each falling
 * back to a single dash when there is nothing sound to show. Numbers that are not finite or lie
 * beyond the 32-bit range are refused before any rounding. Texts from files are trimmed and cut
 * down through boundedText, which trimmedOrNone also applies to camera names and capture times.
 * Where both an analysis record and the file's metadata are given, dimensions prefers the
 * analysis, while captureTime prefers the file.
 */
#include "imaging/PhotoMetadataFormatter.h"

#include "common/TessaroLocalization.h"

#include <QStringList>

#include <cmath>
#include <limits>

namespace PhotoMetadataFormatter {

namespace {

// The one text returned for a value that cannot be shown; exposureTime compares against it to tell
// a refused number from a real one.
const QString missing = QStringLiteral("-");

// Beyond this a value read from a file cannot be a real setting; rounding or
// printing it would only show garbage (or, for an integer, overflow).
constexpr double largestShownValue = double(std::numeric_limits<qint32>::max());

// An absent or all-blank text gives none, so callers fall back exactly as for a missing value;
// otherwise the trimmed text, bounded by boundedText.
std::optional<QString> trimmedOrNone(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return boundedText(trimmed);
}

// Up to `decimals` decimals without trailing zeros, in the same form in every language.
QString decimal(double value, int decimals)
{
    // QString::number ignores the locale, so the point is always a dot; e.g. 24.30 with two
    // decimals becomes "24.3", and 2.00 becomes "2".
    QString text = QString::number(value, 'f', decimals);
    // Zeros are stripped only after a point, so a whole result such as "100" keeps its own zeros.
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text;
}

} // namespace

QString compactNumber(double value)
{
    // Checked before rounding so the cast to qint64 below cannot overflow.
    if (!std::isfinite(value) || std::abs(value) > largestShownValue)
        return missing;
    const double rounded = std::round(value);
    // E.g. 2.96 is 0.04 from 3 and shows "3"; 5.6 is 0.4 from 6 and shows "5.6".
    if (std::abs(rounded - value) < 0.05)
        return QString::number(qint64(rounded));
    return QString::number(value, 'f', 1);
}

QString exposureTime(std::optional<double> seconds)
{
    if (!seconds || !std::isfinite(*seconds) || *seconds <= 0.0)
        return missing;
    // A second or more is written as a number, e.g. 2.5 gives "2.5 s"; a refused number stays a
    // dash rather than getting a unit.
    if (*seconds >= 1.0) {
        const QString number = compactNumber(*seconds);
        return number == missing ? missing : number + QStringLiteral(" s");
    }
    // Below a second the reciprocal gives the denominator, e.g. 0.004 s gives 250 and "1/250 s"; a
    // tiny positive time can make it infinite or too large, which is refused.
    const double inverse = 1.0 / *seconds;
    if (!std::isfinite(inverse) || inverse > largestShownValue)
        return missing;
    // Rounding can reach 1: e.g. 0.8 s gives 1.25, which shows "1/1 s".
    const qint64 denominator = std::max<qint64>(1, qint64(std::round(inverse)));
    return QStringLiteral("1/") + QString::number(denominator) + QStringLiteral(" s");
}

QString exposureBias(std::optional<double> steps)
{
    // Refused here too, since the sign is added before compactNumber could return a dash.
    if (!steps || !std::isfinite(*steps) || std::abs(*steps) > largestShownValue)
        return missing;
    // Within 0.05 of zero shows unsigned, so -0.03 never becomes "-0 EV"; beyond that, a plus is
    // added only for positive values because compactNumber already carries the minus, e.g. 0.67
    // gives "+0.7 EV".
    if (std::abs(*steps) < 0.05)
        return QStringLiteral("0 EV");
    return (*steps > 0 ? QStringLiteral("+") : QString()) + compactNumber(*steps) +
           QStringLiteral(" EV");
}

QString camera(const std::optional<QString> &make, const std::optional<QString> &model)
{
    const std::optional<QString> maker = trimmedOrNone(make);
    const std::optional<QString> name = trimmedOrNone(model);
    if (!maker)
        return name.value_or(missing);
    if (!name)
        return *maker;
    // A model that already contains the maker in any case, e.g. maker "Canon" with model "Canon
    // EOS R5", is shown alone.
    if (name->contains(*maker, Qt::CaseInsensitive))
        return *name;
    return *maker + u' ' + *name;
}

QString dimensions(const std::optional<AnalysisPhoto> &photo,
                   const std::optional<PhotoMetadata> &metadata)
{
    // Each side falls back separately: a missing analysis width takes the file's width even when
    // the analysis has a height.
    std::optional<qint64> width = photo ? photo->width : std::nullopt;
    std::optional<qint64> height = photo ? photo->height : std::nullopt;
    if (!width && metadata)
        width = metadata->pixelWidth;
    if (!height && metadata)
        height = metadata->pixelHeight;
    if (!width || !height)
        return missing;
    return QString::number(*width) + QStringLiteral(" × ") + QString::number(*height);
}

QString captureTime(const std::optional<AnalysisPhoto> &photo,
                    const std::optional<PhotoMetadata> &metadata)
{
    // Here the file's text comes first and the analysis's is the fallback, the reverse of
    // dimensions.
    std::optional<QString> text = metadata ? metadata->captureTime : std::nullopt;
    if (!text && photo)
        text = photo->captureTime;
    const std::optional<QString> trimmed = trimmedOrNone(text);
    if (!trimmed)
        return missing;
    // Only the first space splits date from time; a text with no space is shown as it stands.
    const qsizetype blank = trimmed->indexOf(u' ');
    if (blank < 0)
        return *trimmed;
    QStringList pieces{trimmed->left(blank), trimmed->mid(blank + 1)};
    pieces.removeAll(QString());
    if (pieces.size() != 2)
        return *trimmed;
    // Colons are replaced only in the date part, so the time keeps its own.
    return QString(pieces[0]).replace(u':', u'/') + u' ' + pieces[1];
}

QString boundedText(const QString &text)
{
    // Up to longestText (1000) UTF-16 units are returned unchanged.
    if (text.size() <= longestText)
        return text;
    // A longer text keeps 500 units from the start and 499 from the end around the one ellipsis
    // unit, 1000 in all; a surrogate pair split at either cut is dropped whole, shortening that
    // side by one.
    qsizetype head = longestText / 2;
    if (text.at(head - 1).isHighSurrogate())
        --head;
    qsizetype tail = longestText - head - 1;
    if (text.at(text.size() - tail).isLowSurrogate())
        --tail;
    return text.first(head) + QStringLiteral("…") + text.last(tail);
}

QString fileSize(qint64 bytes)
{
    // Zero and negative sizes both show the localized "Zero KB".
    if (bytes <= 0)
        return TessaroLocalization::string(QStringLiteral("Zero KB"));
    // A size that would round up to 1000 of a unit is shown in the next one.
    const double size = double(bytes);
    // At least 1 KB, so 1 to 499 bytes show "1 KB"; e.g. 824,400 bytes round to 824 and show "824
    // KB".
    const double kilobytes = std::max(1.0, std::round(size / 1e3));
    if (kilobytes < 1000)
        return QString::number(qint64(kilobytes)) + QStringLiteral(" KB");
    // Megabytes are tested in tenths, so 999,960,000 bytes, which would round to "1000 MB", shows
    // "1 GB" instead; 24,300,000 bytes gives "24.3 MB".
    if (std::round(size / 1e5) < 10000)
        return decimal(size / 1e6, 1) + QStringLiteral(" MB");
    // E.g. 1,254,000,000 bytes gives "1.25 GB".
    return decimal(size / 1e9, 2) + QStringLiteral(" GB");
}

} // namespace PhotoMetadataFormatter
