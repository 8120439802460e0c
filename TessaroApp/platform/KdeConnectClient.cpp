/*
 * Runs the KDE Connect command-line client as one child process per request and reports through a
 * callback once that process has ended. run() owns the process, a time-out timer and a shared
 * one-shot guard, so exactly one of exit, failure to start or time-out answers.
 * listReachableDevices turns standard output into devices with parseDeviceList. share walks the
 * file list through shareFrom, one run per file, and moves to the next file only after the
 * previous one succeeded.
 */
#include "platform/KdeConnectClient.h"

#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

KdeConnectClient::KdeConnectClient(const QString &program, QObject *parent)
    : QObject(parent),
      m_program(program.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("kdeconnect-cli"))
                                  : program)
{}

bool KdeConnectClient::isInstalled() const
{
    const QFileInfo info(m_program);
    // An empty program, as a failed PATH lookup leaves it, counts as not installed; so does a path
    // naming a directory or a file without execute permission.
    return !m_program.isEmpty() && info.isFile() && info.isExecutable();
}

QList<KdeConnectDevice> KdeConnectClient::parseDeviceList(const QByteArray &output)
{
    // The id is one token of letters, digits, '_' or '-', then one space, then a name. "a1_b
    // Phone" gives id "a1_b" and name "Phone"; after trimming, "a1_b " becomes "a1_b" and does not
    // match.
    static const QRegularExpression line(QStringLiteral("^([A-Za-z0-9_\\-]+) (.+)$"));
    QList<KdeConnectDevice> devices;
    for (const QByteArray &raw : output.split('\n')) {
        const QRegularExpressionMatch match = line.match(QString::fromUtf8(raw).trimmed());
        if (match.hasMatch())
            devices.append({match.captured(1), match.captured(2).trimmed()});
    }
    return devices;
}

void KdeConnectClient::run(const QStringList &arguments,
                           std::function<void(bool ok, const QByteArray &output)> done)
{
    // Here `done` runs before run() returns, unlike every other path.
    if (!isInstalled()) {
        done(false, QByteArray());
        return;
    }
    // The timer is a child of the process, so it is deleted with it.
    auto *process = new QProcess(this);
    auto *timer = new QTimer(process);
    timer->setSingleShot(true);
    // Runs once: on the first of exit, failure to start or time-out.
    const auto ended = std::make_shared<bool>(false);
    // The guard is shared by all three connections, so whichever fires first answers and the rest
    // return. Output is read before the process is killed or deleted.
    const auto finish = [process, done, ended](bool ok) {
        if (*ended)
            return;
        *ended = true;
        // The device list is read from standard output alone; a failure shows
        // whatever the client said.
        const QByteArray output =
            ok ? process->readAllStandardOutput()
               : process->readAllStandardError() + process->readAllStandardOutput();
        // Disconnecting first keeps the kill below from emitting finished into these lambdas.
        process->disconnect();
        if (process->state() != QProcess::NotRunning)
            process->kill();
        process->deleteLater();
        done(ok, output);
    };
    // A crash or a non-zero exit code counts as failure.
    connect(process, &QProcess::finished, process, [finish](int code, QProcess::ExitStatus status) {
        finish(status == QProcess::NormalExit && code == 0);
    });
    // Other errors are followed by finished or left to the timer.
    connect(process, &QProcess::errorOccurred, process, [finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish(false);
    });
    connect(timer, &QTimer::timeout, process, [finish] { finish(false); });
    timer->start(m_timeout);
    process->start(m_program, arguments);
}

void KdeConnectClient::listReachableDevices(DevicesDone done)
{
    run({QStringLiteral("--list-available"), QStringLiteral("--id-name-only")},
        [done](bool ok, const QByteArray &output) {
            // Failure yields none, which differs from an empty list when the client ran but found
            // no devices.
            if (ok)
                done(parseDeviceList(output));
            else
                done(std::nullopt);
        });
}

void KdeConnectClient::share(const QString &deviceID, const QStringList &files, ShareDone done)
{
    shareFrom(deviceID, files, 0, std::move(done));
}

void KdeConnectClient::shareFrom(const QString &deviceID, const QStringList &files, qsizetype next,
                                 ShareDone done)
{
    // With three files and the second refused, the result is 1. With all three accepted, the
    // result is 3. An empty list answers 0 at once.
    if (next >= files.size()) {
        done(files.size());
        return;
    }
    // If the client is destroyed between runs, a successful run ends the chain without calling
    // `done`.
    const QPointer<KdeConnectClient> self(this);
    run({QStringLiteral("--device"), deviceID, QStringLiteral("--share"), files.at(next)},
        [self, deviceID, files, next, done](bool ok, const QByteArray &) {
            if (!ok)
                done(next);
            else if (self)
                self->shareFrom(deviceID, files, next + 1, done);
        });
}
