#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include <optional>

// One frame of a stack trace: where the code was, by source file, module and the binary that
// holds it (each absent when unknown), and the instruction's offset into that binary.
struct CrashFrame
{
    std::optional<QString> fileName;
    std::optional<QString> module;
    std::optional<QString> package;
    std::optional<quint64> instructionOffset;

    bool operator==(const CrashFrame &) const = default;
};

using CrashFrames = std::optional<QList<CrashFrame>>;

struct CrashThread
{
    CrashFrames frames;

    bool operator==(const CrashThread &) const = default;
};

struct CrashMechanism
{
    QString type;
    bool handled = true;
    std::optional<QString> description;
    std::optional<QJsonObject> data;
    std::optional<QString> helpLink;

    bool operator==(const CrashMechanism &) const = default;
};

struct CrashException
{
    std::optional<QString> type;
    std::optional<QString> value;
    CrashFrames frames;
    std::optional<CrashMechanism> mechanism;

    bool operator==(const CrashException &) const = default;
};

// A binary loaded in the crashed process.
struct CrashDebugImage
{
    std::optional<QString> codeFile;
    quint64 imageAddress = 0;
    quint64 imageSize = 0;

    bool operator==(const CrashDebugImage &) const = default;
};

struct CrashUser
{
    std::optional<QString> ipAddress;
    std::optional<QString> id;
    std::optional<QString> userName;
    std::optional<QString> email;

    bool operator==(const CrashUser &) const = default;
};

// A crash or handled issue as the crash-report client builds it, before the before-send hook
// rewrites it. It has room for everything such an event may carry; what leaves the computer is
// decided by toJson(), which writes only the parts the scrubber keeps.
struct CrashEvent
{
    QString eventID;
    // Seconds since the epoch.
    qint64 timestamp = 0;
    // "fatal" for a crash, "error" for a handled issue.
    QString level;
    QString environment;
    QString release;
    std::optional<QString> message;

    std::optional<CrashUser> user;
    std::optional<QJsonObject> request;
    std::optional<QJsonArray> breadcrumbs;
    std::optional<QJsonObject> extra;
    std::optional<QString> serverName;
    std::optional<QString> transaction;
    std::optional<QMap<QString, QString>> tags;
    std::optional<QMap<QString, QVariantMap>> contexts;
    CrashFrames frames;
    QList<CrashThread> threads;
    QList<CrashException> exceptions;
    QList<CrashDebugImage> debugImages;

    bool operator==(const CrashEvent &) const = default;

    // The report as sent: an allow-list of fields, so a part added to the event later never
    // leaves the computer until it is added here on purpose. Whatever the event holds, scrubbed
    // or not: paths are cut to their last component, an exception's text is left out, a user
    // is only the zero address, tags outside the allowed keys are left out, and contexts keep
    // only the few entries the scrubber keeps, in the shape we send them.
    QJsonObject toJson() const;
};
