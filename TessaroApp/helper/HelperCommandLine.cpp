/*
 * Turns the program's arguments, without the program name, into a Parsed result. Help or version
 * applies only when that flag is the sole argument; otherwise the arguments must describe a group
 * run, whose folder and five options are checked and stored in HelperOptions. Paths are made
 * absolute against the current directory and cleaned, and numbers are range-checked. The first
 * problem found ends parsing with usageError and a one-line reason. usageLine and helpText give
 * the text a caller prints for those outcomes.
 */
#include "helper/HelperCommandLine.h"

#include <QDir>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace HelperCommandLine {

namespace {

QString absoluteClean(const QString &path)
{
    // Relative paths resolve against the process's current directory, so with a current directory
    // of /home/u, "shots/../raw" becomes /home/u/raw; an absolute path is only cleaned.
    return QDir::cleanPath(QDir::current().absoluteFilePath(path));
}

} // namespace

QString usageLine()
{
    return QStringLiteral(
        "usage: tessaro group <folder> --output <dir> --cache-root <dir> --max-time-gap-min <n> "
        "--thumbnail-workers <n> --progress-format jsonl");
}

QString helpText()
{
    return usageLine() + QStringLiteral(R"(

Analyses a folder of photos for Brinvale: finds the photos (subfolders
included), reads each once at a reduced size, groups the photos taken close
together, scores them, and writes its results into the output folder while it
reports its progress as JSON lines on standard output.

  --output <dir>             analysis.json, thumbnails/ and derivatives/
  --cache-root <dir>         what was learned per photo, so an unchanged
                             photo is not decoded again
  --max-time-gap-min <n>     photos taken at most n minutes apart may share a
                             group (a number, 0 or more)
  --thumbnail-workers <n>    at most n thumbnails written at once (1 or more)
  --progress-format jsonl    the only format
  --help, --version
)");
}

Parsed parse(const QStringList &arguments)
{
    Parsed parsed;
    // Help and version count only as the sole argument, so "group x --help" fails as an unknown
    // option instead.
    if (arguments.size() == 1 && arguments[0] == QLatin1String("--help")) {
        parsed.action = Action::help;
        return parsed;
    }
    if (arguments.size() == 1 && arguments[0] == QLatin1String("--version")) {
        parsed.action = Action::version;
        return parsed;
    }
    // Marks parsed as a usage error and returns a copy of it, so each check can end parsing with
    // "return fail(...)"; options stored before the failure stay in that copy.
    const auto fail = [&](const QString &why) {
        parsed.action = Action::usageError;
        parsed.error = why;
        return parsed;
    };
    if (arguments.isEmpty() || arguments[0] != QLatin1String("group"))
        return fail(QStringLiteral("the command must be \"group\""));
    // A folder argument starting with a dash is taken as a misplaced option, so such a folder has
    // to be given with a prefix such as ./ instead.
    if (arguments.size() < 2 || arguments[1].isEmpty() || arguments[1].startsWith(u'-'))
        return fail(QStringLiteral("no photo folder given"));
    parsed.options.folder = absoluteClean(arguments[1]);
    // Every option once, in any order; each one is required.
    const QString names[] = {QStringLiteral("--output"), QStringLiteral("--cache-root"),
                             QStringLiteral("--max-time-gap-min"),
                             QStringLiteral("--thumbnail-workers"),
                             QStringLiteral("--progress-format")};
    bool seen[std::size(names)] = {};
    // Arguments after the folder are read as name/value pairs; with "--output a --cache-root" the
    // last name has no value and fails at the check below.
    for (qsizetype i = 2; i < arguments.size(); i += 2) {
        const QString &name = arguments[i];
        const auto known = std::find(std::begin(names), std::end(names), name);
        if (known == std::end(names))
            return fail(QStringLiteral("unknown option: ") + name);
        // seen is indexed by the name's position in names, which is also the order in which
        // missing options are reported at the end.
        bool &given = seen[known - std::begin(names)];
        if (given)
            return fail(name + QStringLiteral(" is given twice"));
        given = true;
        if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty())
            return fail(name + QStringLiteral(" needs a value"));
        const QString &value = arguments[i + 1];
        bool ok = false;
        if (name == QLatin1String("--output")) {
            parsed.options.output = absoluteClean(value);
        } else if (name == QLatin1String("--cache-root")) {
            parsed.options.cacheRoot = absoluteClean(value);
        } else if (name == QLatin1String("--max-time-gap-min")) {
            const double minutes = value.toDouble(&ok);
            // A value that parses but is infinite or NaN is turned away by isfinite; "0" is
            // allowed and "-1" is not.
            if (!ok || !std::isfinite(minutes) || minutes < 0)
                return fail(
                    QStringLiteral("--max-time-gap-min needs a number of minutes, 0 or more"));
            parsed.options.maxTimeGapMinutes = minutes;
        } else if (name == QLatin1String("--thumbnail-workers")) {
            // toInt fails on "2.5" and on values beyond int, so those end with the same error as 0
            // or negative counts.
            const int workers = value.toInt(&ok);
            if (!ok || workers < 1)
                return fail(QStringLiteral("--thumbnail-workers needs a whole number, 1 or more"));
            parsed.options.thumbnailWorkers = workers;
        } else if (value != QLatin1String("jsonl")) {
            return fail(QStringLiteral("--progress-format must be jsonl"));
        }
    }
    // Every option is required, so the defaults in HelperOptions are always overwritten on a run;
    // the first unseen name in list order is the one reported.
    for (std::size_t i = 0; i < std::size(names); ++i) {
        if (!seen[i])
            return fail(names[i] + QStringLiteral(" is required"));
    }
    parsed.action = Action::run;
    return parsed;
}

} // namespace HelperCommandLine
