#pragma once

#include <QByteArray>
#include <QString>

// Runs a shell command and returns the wall time in milliseconds, so a
// benchmark can set its figure against a reference tool in the same run.
double timeCommandMs(const QString &command);
