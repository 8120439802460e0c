#pragma once

#include <QMap>
#include <QString>

// The usage-analytics client as the analytics adapter drives it; tests replace it with a fake.
class AnalyticsClientControlling
{
public:
    virtual ~AnalyticsClientControlling() = default;
    virtual void start(const QString &appID, const QMap<QString, QString> &privacyOverrides) = 0;
    virtual void stop() = 0;
    virtual void signal(const QString &name, const QMap<QString, QString> &parameters) = 0;
};
