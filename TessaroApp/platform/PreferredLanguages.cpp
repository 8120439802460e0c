/*
 * Answers the preferred languages from a process-wide override while a ScopedOverride lives,
 * otherwise from the system locale. Each ScopedOverride saves the state before it and restores it
 * when destroyed.
 */
#include "platform/PreferredLanguages.h"

#include <QLocale>
#include <QMutex>
#include <QMutexLocker>

#include <optional>

namespace PreferredLanguages {

namespace {

QMutex &overrideMutex()
{
    static QMutex mutex;
    return mutex;
}

std::optional<QStringList> &overrideList()
{
    static std::optional<QStringList> list;
    return list;
}

} // namespace

QStringList current()
{
    {
        QMutexLocker lock(&overrideMutex());
        if (overrideList())
            return *overrideList();
    }
    // The lock is released before the system locale is asked.
    return QLocale::system().uiLanguages();
}

ScopedOverride::ScopedOverride(QStringList languages)
{
    QMutexLocker lock(&overrideMutex());
    // An absent override is told apart from an empty one, so that unwinding restores exactly the
    // earlier state.
    m_hadPrevious = overrideList().has_value();
    m_previous = overrideList().value_or(QStringList());
    overrideList() = std::move(languages);
}

ScopedOverride::~ScopedOverride()
{
    QMutexLocker lock(&overrideMutex());
    if (m_hadPrevious)
        overrideList() = m_previous;
    else
        overrideList().reset();
}

} // namespace PreferredLanguages
