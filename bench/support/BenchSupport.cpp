#include "support/BenchSupport.h"

#include <QElapsedTimer>
#include <QProcess>

double timeCommandMs(const QString &command)
{
    QElapsedTimer timer;
    timer.start();
    QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
    return timer.nsecsElapsed() / 1e6;
}
