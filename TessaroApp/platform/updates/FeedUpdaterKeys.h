#pragma once

#include <QString>

// The names under which the update framework reads its own settings from the build's info
// dictionary. They follow the usual appcast conventions, so a feed address, key pair and
// feed made with the common appcast tools work unchanged.
namespace FeedUpdaterKeys {

// Text: the https address of the feed.
inline QString feedURL()
{
    return QStringLiteral("SUFeedURL");
}
// Text: Base64 of the 32-byte Ed25519 public key that signs downloads.
inline QString publicKey()
{
    return QStringLiteral("SUPublicEDKey");
}
// Booleans: behaviours the framework would take on its own. This program never reaches the
// network unasked, so a build is only configured for updates with all three false.
inline QString automaticChecks()
{
    return QStringLiteral("SUEnableAutomaticChecks");
}
inline QString automaticInstall()
{
    return QStringLiteral("SUAutomaticallyUpdate");
}
inline QString systemProfiling()
{
    return QStringLiteral("SUEnableSystemProfiling");
}

} // namespace FeedUpdaterKeys
