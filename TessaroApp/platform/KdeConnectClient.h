#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// A paired device as KDE Connect names it.
struct KdeConnectDevice
{
    QString id;
    QString name;
    bool operator==(const KdeConnectDevice &) const = default;
};

// The desktop's way of sending files to nearby devices: the KDE Connect
// daemon, reached through its command-line client. Every call runs the client
// as a separate process and answers on the main thread when it has ended.
class KdeConnectClient : public QObject
{
    Q_OBJECT
public:
    // `program`: the client to run; empty looks for "kdeconnect-cli" on the PATH.
    explicit KdeConnectClient(const QString &program = QString(), QObject *parent = nullptr);

    // How long one run of the client may take before it counts as failed.
    void setTimeout(int milliseconds) { m_timeout = milliseconds; }
    bool isInstalled() const;

    // None when the client could not be run or failed.
    using DevicesDone = std::function<void(const std::optional<QList<KdeConnectDevice>> &)>;
    // How many of the files, from the first, were handed over: all of them,
    // or those before the first the daemon refused.
    using ShareDone = std::function<void(qsizetype handedOver)>;

    // The paired devices that can be reached now.
    void listReachableDevices(DevicesDone done);
    // Hands the files to the daemon for the device, one run per file, in
    // order; stops at the first failure. The daemon then sends them itself.
    void share(const QString &deviceID, const QStringList &files, ShareDone done);

    // One device per line, "<id> <name>"; lines that are not of that form are
    // left out.
    static QList<KdeConnectDevice> parseDeviceList(const QByteArray &output);

private:
    void run(const QStringList &arguments,
             std::function<void(bool ok, const QByteArray &output)> done);
    void shareFrom(const QString &deviceID, const QStringList &files, qsizetype next,
                   ShareDone done);

    QString m_program;
    int m_timeout = 15000;
};
