#include "helper/HelperCommandLine.h"
#include "helper/HelperEventWriter.h"
#include "helper/HelperPipeline.h"
#include "helper/HelperProcessGuard.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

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

    // Image plugins (TIFF, WebP) are found through the application object.
    QCoreApplication application(argc, argv);
    // Qt's image readers warn about every damaged file; the diagnostics say
    // what was skipped and why, and the output pipe carries events only.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const HelperOptions &options = parsed.options;
    if (!QDir().mkpath(options.output)) {
        printLine(stderr,
                  QStringLiteral("tessaro: cannot create the output folder ") + options.output);
        return HelperPipeline::failedExitStatus;
    }
    OutputFolderLock lock;
    if (const int error = lock.acquire(options.output)) {
        const QString why =
            error == EWOULDBLOCK
                ? QStringLiteral("another tessaro is already writing to %1").arg(options.output)
                : QStringLiteral("cannot lock the output folder %1: %2")
                      .arg(options.output, QString::fromLocal8Bit(std::strerror(error)));
        printLine(stderr, QStringLiteral("tessaro: ") + why);
        return HelperPipeline::failedExitStatus;
    }

    HelperEventWriter events(STDOUT_FILENO);
    HelperPipeline pipeline(options, HelperStages::standard(), events,
                            HelperProcessGuard::stopFlag());
    const int status = pipeline.run();
    if (status == HelperProcessGuard::stoppedExitStatus) {
        // Workers that are still finishing a photo are left to the exit; none
        // of them renames a file after the stop.
        ::_exit(status);
    }
    return status;
}
