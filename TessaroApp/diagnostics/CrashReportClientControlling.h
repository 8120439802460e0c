#pragma once

#include <QMap>
#include <QString>

// The crash-report client as the crash-report adapter drives it; tests replace it with a fake.
class CrashReportClientControlling
{
public:
    virtual ~CrashReportClientControlling() = default;
    virtual void start(const QString &dsn, const QString &environment) = 0;
    virtual void stop() = 0;
    virtual void capture(const QString &message, const QMap<QString, QString> &tags) = 0;
};
