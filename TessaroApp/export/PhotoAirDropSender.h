#pragma once

#include "export/PhotoAirDropSending.h"
#include "platform/KdeConnectClient.h"

#include <memory>
#include <optional>

// Sends the photos' own files with KDE Connect: to the one reachable paired
// device, or, when several are reachable, to the one the user picks. The
// service is unavailable when KDE Connect is not installed, no paired device
// is reachable, or the daemon refuses a file.
class PhotoAirDropSender final : public PhotoAirDropSending
{
public:
    // Asks the user for one of several devices: its id, or none to send nothing.
    using DeviceChooser = std::function<std::optional<QString>(const QList<KdeConnectDevice> &)>;

    explicit PhotoAirDropSender(std::shared_ptr<KdeConnectClient> client,
                                DeviceChooser chooser = {});

    void setDeviceChooser(DeviceChooser chooser) { m_chooser = std::move(chooser); }
    void send(const QList<AnalysisPhoto> &photos, const QString &sourceRoot,
              Completion completion) override;

private:
    std::shared_ptr<KdeConnectClient> m_client;
    DeviceChooser m_chooser;
};
