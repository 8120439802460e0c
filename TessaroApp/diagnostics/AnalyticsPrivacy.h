#pragma once

#include <QMap>
#include <QString>

// What the analytics client sends in place of the parameters it would otherwise collect about
// the device, locale, calendar, accessibility and retention.
namespace AnalyticsPrivacy {

// 37 entries: the four system-version parameters "Linux <major>", the two device-model
// parameters "Computer", every other one "not_collected". Computed afresh on each call.
QMap<QString, QString> overrides();

} // namespace AnalyticsPrivacy
