/*
 * Asks the freedesktop settings portal over the session bus for the colour scheme, unless a test
 * override is set. The override reader lives in a function-local static guarded by a single mutex.
 * read() copies it under that lock and calls it after the lock is released, so a slow reader never
 * holds the lock. ScopedOverride swaps its reader in and puts the previous one back when
 * destroyed, so overrides nest.
 */
#include "platform/DesktopColorScheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMutex>
#include <QMutexLocker>

namespace DesktopColorScheme {

namespace {

constexpr int portalTimeoutMs = 300;

QMutex &readerMutex()
{
    static QMutex mutex;
    return mutex;
}

Reader &overrideReader()
{
    static Reader reader;
    return reader;
}

// Read() wraps the value in one or two variants depending on the portal's version.
QVariant unwrap(QVariant value)
{
    // Loops rather than unwrapping once, so a doubly wrapped value still reaches the plain number;
    // the type check stops at the first value that is not a variant.
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

std::optional<Preference> readPortal()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    // A blocking call capped at portalTimeoutMs, so an absent portal delays the caller by at most
    // 300 ms.
    const QDBusMessage reply = bus.call(call, QDBus::Block, portalTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    bool ok = false;
    const uint value = unwrap(reply.arguments().constFirst()).toUInt(&ok);
    if (!ok)
        return std::nullopt;
    switch (value) {
    case 0:
        return Preference::noPreference;
    case 1:
        return Preference::dark;
    case 2:
        return Preference::light;
    default:
        return std::nullopt;
    }
}

} // namespace

std::optional<Preference> read()
{
    Reader reader;
    {
        QMutexLocker lock(&readerMutex());
        reader = overrideReader();
    }
    return reader ? reader() : readPortal();
}

ScopedOverride::ScopedOverride(Reader reader)
{
    QMutexLocker lock(&readerMutex());
    m_previous = std::move(overrideReader());
    overrideReader() = std::move(reader);
}

ScopedOverride::~ScopedOverride()
{
    QMutexLocker lock(&readerMutex());
    overrideReader() = std::move(m_previous);
}

} // namespace DesktopColorScheme
