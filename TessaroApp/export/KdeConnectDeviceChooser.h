#pragma once

#include "platform/KdeConnectClient.h"

#include <QDialog>

#include <optional>

class QListWidget;

// The small question that stands in for the sending service's own interface
// when several paired devices are reachable: which one gets the photos.
class KdeConnectDeviceChooser : public QDialog
{
    Q_OBJECT
public:
    KdeConnectDeviceChooser(const QList<KdeConnectDevice> &devices, QWidget *parent = nullptr);

    // The chosen device's id; none when the question was cancelled.
    std::optional<QString> chosenDevice() const;

    // Asks modally over `parent`.
    static std::optional<QString> choose(const QList<KdeConnectDevice> &devices, QWidget *parent);

private:
    QList<KdeConnectDevice> m_devices;
    QListWidget *m_list;
};
