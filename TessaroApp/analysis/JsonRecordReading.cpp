/*
 * Builds the failures and errors that the JSON record decoders report. A failure gathers its
 * coding path innermost first through withKey and withIndex, and toError reverses that path into
 * reading order. The remaining helpers word the messages for a JSON kind that was found, a path
 * too long for this system, a file with too many entries or too much text, and a number that does
 * not fit an integer.
 */
#include "analysis/JsonRecordReading.h"

#include <climits>

namespace JsonRecordReading {

FailurePtr makeFailure(Kind kind, QString description, QString key)
{
    return std::make_unique<Failure>(Failure{kind, {}, std::move(description), std::move(key)});
}

FailurePtr withKey(FailurePtr failure, QLatin1StringView key)
{
    // Index -1 marks a key component; index components carry an empty key.
    failure->reversedPath.append(PathComponent{QString(key), -1});
    return failure;
}

FailurePtr withIndex(FailurePtr failure, qsizetype index)
{
    failure->reversedPath.append(PathComponent{QString(), index});
    return failure;
}

ErrorPtr toError(Failure &&failure)
{
    // For example, a reversedPath of [2, "photos"] becomes "photos", 2.
    QList<PathComponent> path(failure.reversedPath.crbegin(), failure.reversedPath.crend());
    return makeError<AnalysisDecodingError>(failure.kind, std::move(path),
                                            std::move(failure.description), std::move(failure.key));
}

QString foundText(JsonKind kind)
{
    switch (kind) {
    case JsonKind::null:
        return QStringLiteral("null");
    case JsonKind::boolean:
        return QStringLiteral("a boolean");
    case JsonKind::number:
        return QStringLiteral("a number");
    case JsonKind::string:
        return QStringLiteral("a string");
    case JsonKind::array:
        return QStringLiteral("an array");
    case JsonKind::object:
        return QStringLiteral("a dictionary");
    }
    // Reached only when kind holds no listed enumerator.
    return {};
}

QString pathLimitBroken(QByteArrayView path)
{
    // PATH_MAX counts the terminating null, so PATH_MAX - 1 bytes is the longest path accepted.
    if (path.size() >= PATH_MAX)
        return QStringLiteral("%1 bytes, more than the %2 a path may have")
            .arg(path.size())
            .arg(PATH_MAX - 1);
    // Each name runs from start up to the next '/'. An empty name between two slashes passes, and
    // a trailing slash ends the loop.
    for (qsizetype start = 0; start < path.size();) {
        qsizetype end = path.indexOf('/', start);
        if (end < 0)
            end = path.size();
        if (end - start > NAME_MAX)
            return QStringLiteral("a name of %1 bytes, more than the %2 a name may have")
                .arg(end - start)
                .arg(NAME_MAX);
        start = end + 1;
    }
    return {};
}

ErrorPtr tooManyEntriesError(const TooManyEntries &error)
{
    // Set only when the string text passed the limit. For example, 50,000,000 is reported as 50
    // million.
    if (error.textLimit > 0)
        return makeError<AnalysisDecodingError>(
            Kind::dataCorrupted, QList<PathComponent>(),
            QStringLiteral("The file's texts come to more than %1 million characters, far more "
                           "than any session holds, and it was not read.")
                .arg(error.textLimit / 1'000'000));
    return makeError<AnalysisDecodingError>(
        Kind::dataCorrupted, QList<PathComponent>(),
        QStringLiteral("The file lists more than %1 entries, far more than any session holds, "
                       "and was not read.")
            .arg(error.limit));
}

FailurePtr integerMismatch(double value)
{
    // Seventeen significant digits print any double exactly, so the message shows the value as it
    // was read.
    return makeFailure(Kind::typeMismatch,
                       QStringLiteral("Parsed JSON number <%1> does not fit in Int.")
                           .arg(QString::number(value, 'g', 17)));
}

} // namespace JsonRecordReading
