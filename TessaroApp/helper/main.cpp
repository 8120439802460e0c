#include "helper/HelperCommandLine.h"
#include "helper/HelperEventWriter.h"
#include "helper/HelperPipeline.h"
#include "helper/HelperProcessGuard.h"
#include "imaging/BackgroundThreadPriority.h"

#include <QCoreApplication>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <unistd.h>

namespace {

// How long a stopped run may take to end by itself before the process ends
// at once: within the half second a stop is promised, with room for a busy
// machine to schedule the exit.
constexpr std::chrono::milliseconds stopGrace(100);

void printLine(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

} // namespace

int main(int argc, char **argv)
{
    HelperProcessGuard::install();
    // The helper analyses beside the window, on the same cores, while the photographer already
    // culls: every thread it makes from here on inherits this priority, below the window's, so
    // the photo on screen is never starved by the analysis. On an idle machine it costs nothing.
    // TESSARO_HELPER_KEEP_PRIORITY keeps the starter's priority: the test suite runs many helpers
    // and must finish beside busy loops at normal priority, where a yielding helper crawls.
    if (!qEnvironmentVariableIsSet("TESSARO_HELPER_KEEP_PRIORITY"))
        BackgroundThreadPriority::lowerCurrentThread(BackgroundThreadPriority::helperSteps);

    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QFile::decodeName(argv[i]));
    const HelperCommandLine::Parsed parsed = HelperCommandLine::parse(arguments);
    switch (parsed.action) {
    case HelperCommandLine::Action::help:
        printLine(stdout, HelperCommandLine::helpText());
        return 0;
    case HelperCommandLine::Action::version:
        printLine(stdout, QStringLiteral("tessaro " BRINVALE_VERSION));
        return 0;
    case HelperCommandLine::Action::usageError:
        printLine(stderr, QStringLiteral("tessaro: ") + parsed.error + QStringLiteral("; ") +
                              HelperCommandLine::usageLine());
        return 2;
    case HelperCommandLine::Action::run:
        break;
    }
    if (HelperProcessGuard::stopRequested())
        return HelperProcessGuard::stoppedExitStatus;
    HelperProcessGuard::armStopDeadline(stopGrace);
    // From here on standard output is the events' alone; a library's message
    // (libtiff's, Exiv2's, dlib's) goes to standard error.
    const int eventOutput = HelperProcessGuard::takeEventOutput();
    if (eventOutput < 0) {
        printLine(stderr, QStringLiteral("tessaro: no standard output to report to"));
        return HelperPipeline::failedExitStatus;
    }

    // Image plugins (TIFF, WebP) are found through the application object.
    QCoreApplication application(argc, argv);
    // Qt's image readers warn about every damaged file; the diagnostics say
    // what was skipped and why, and the output pipe carries events only.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const HelperOptions &options = parsed.options;
    HelperEventWriter events(eventOutput, &HelperProcessGuard::stopFlag());
    // The lock is taken before anything of the run is written, on the folder
    // the run writes in: opened the same way, never through a link. A folder
    // refused is reported as the run reports it.
    OutputFolderLock lock;
    QString why;
    switch (lock.acquire(options.output, options.folder, &why)) {
    case OutputFolderLock::Outcome::held:
        break;
    case OutputFolderLock::Outcome::folderRefused:
        events.error(why, QString(), QString());
        return HelperPipeline::failedExitStatus;
    case OutputFolderLock::Outcome::heldElsewhere:
    case OutputFolderLock::Outcome::failed:
        printLine(stderr, QStringLiteral("tessaro: ") + why);
        return HelperPipeline::failedExitStatus;
    }

    HelperPipeline pipeline(options, HelperStages::standard(), events,
                            HelperProcessGuard::stopFlag());
    pipeline.setLockedOutputFolder(lock.descriptor());
    const int status = pipeline.run();
    if (status == HelperProcessGuard::stoppedExitStatus) {
        // Every worker is joined; the stop is due, so no destructor is waited for.
        ::_exit(status);
    }
    return status;
}
