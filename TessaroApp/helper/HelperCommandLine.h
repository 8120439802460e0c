#pragma once

#include <QString>
#include <QStringList>

// What one run is asked to do.
struct HelperOptions
{
    QString folder;    // the photo folder, absolute and cleaned
    QString output;    // where analysis.json, thumbnails and manifests go
    QString cacheRoot; // where what was learned per photo is kept between runs
    double maxTimeGapMinutes = 10;
    int thumbnailWorkers = 8;
};

// The command line:
//   tessaro group <folder> --output <dir> --cache-root <dir>
//           --max-time-gap-min <n> --thumbnail-workers <n> --progress-format jsonl
//   tessaro --help | --version
namespace HelperCommandLine {

enum class Action
{
    run,
    help,
    version,
    usageError,
};

struct Parsed
{
    Action action = Action::usageError;
    HelperOptions options;
    QString error; // for usageError: what was wrong, one line
};

// `arguments` without the program name.
Parsed parse(const QStringList &arguments);

QString usageLine();
QString helpText();

} // namespace HelperCommandLine
