/*
 * A modal dialog that lists the given devices by name and returns the id of the one picked. choose
 * builds the dialog, blocks in exec and then reads chosenDevice. The list's rows are added in the
 * same order as m_devices, so a row index selects the device.
 */
#include "export/KdeConnectDeviceChooser.h"

#include "common/TessaroLocalization.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

KdeConnectDeviceChooser::KdeConnectDeviceChooser(const QList<KdeConnectDevice> &devices,
                                                 QWidget *parent)
    : QDialog(parent), m_devices(devices), m_list(new QListWidget)
{
    using TessaroLocalization::string;
    setObjectName(QStringLiteral("brinvale.kdeconnect-device-chooser"));
    setWindowTitle(string(QStringLiteral("Choose a Device")));
    setWindowModality(Qt::WindowModal);
    auto *column = new QVBoxLayout(this);
    column->addWidget(new QLabel(string(QStringLiteral("Send the photos to:"))));
    m_list->setObjectName(QStringLiteral("brinvale.kdeconnect-devices"));
    for (const KdeConnectDevice &device : devices)
        m_list->addItem(device.name);
    // Preselects the first row so Send works without a click; with no devices the current row
    // stays -1.
    m_list->setCurrentRow(0);
    column->addWidget(m_list);
    auto *buttons = new QDialogButtonBox;
    buttons->addButton(string(QStringLiteral("Send")), QDialogButtonBox::AcceptRole)
        ->setObjectName(QStringLiteral("brinvale.kdeconnect-send"));
    buttons->addButton(string(QStringLiteral("Cancel")), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A double-click accepts just as Send does, with the current row as the choice.
    connect(m_list, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    column->addWidget(buttons);
}

std::optional<QString> KdeConnectDeviceChooser::chosenDevice() const
{
    const int row = m_list->currentRow();
    // Gives none when the dialog was cancelled or closed, or when no row is current, as with an
    // empty list.
    if (result() != QDialog::Accepted || row < 0 || row >= m_devices.size())
        return std::nullopt;
    // Returns the id, not the displayed name, so two devices with the same name remain distinct.
    return m_devices.at(row).id;
}

std::optional<QString> KdeConnectDeviceChooser::choose(const QList<KdeConnectDevice> &devices,
                                                       QWidget *parent)
{
    // Lives on the stack; exec returns only once the dialog closes, and the result is read before
    // the dialog is destroyed.
    KdeConnectDeviceChooser chooser(devices, parent);
    chooser.exec();
    return chooser.chosenDevice();
}
