#pragma once

#include "export/PhotoExportDestinationChoosing.h"

#include <QPointer>

class QWidget;

// Asks for the destination folder with the desktop's folder dialog, modal
// over the given window.
class PhotoExportDestinationPicker final : public PhotoExportDestinationChoosing
{
public:
    explicit PhotoExportDestinationPicker(QWidget *parent = nullptr);
    std::optional<QString> chooseDestination(const std::optional<QString> &initialURL) override;
    void setParent(QWidget *parent);

private:
    QPointer<QWidget> m_parent;
};
