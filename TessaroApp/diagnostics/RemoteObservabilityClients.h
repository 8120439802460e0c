#pragma once

#include <QProcessEnvironment>
#include <QString>

class RemoteObservabilityBootstrap;

// Gives a bootstrap the factories of our real clients: a crash reporter posting to its endpoint
// key and an analytics sender posting to the analytics endpoint (TESSARO_ANALYTICS_ENDPOINT,
// else the build's "TessaroAnalyticsEndpoint"), both over HTTPS, keeping their files in the
// diagnostics folder of the application's cache. Nothing is created until the bootstrap calls a
// factory, which it does only once the privacy disclosure was accepted.
namespace RemoteObservabilityClients {

void install(RemoteObservabilityBootstrap &bootstrap,
             const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

// ~/.cache/org.brinvale.Brinvale/Diagnostics
QString diagnosticsFolder();

} // namespace RemoteObservabilityClients
