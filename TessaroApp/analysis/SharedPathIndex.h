#pragma once

#include <QHash>
#include <QReadWriteLock>
#include <QString>

#include <optional>

// A process-wide table by path, filled as sessions are loaded off the main
// thread and read on many threads. Each `Tag` names a table of its own. Never
// destroyed: loading threads may still use it while the process ends.
template <typename Tag, typename Value> class SharedPathIndex
{
public:
    // Adds (or replaces) the entries given.
    static void remember(const QHash<QString, Value> &entries)
    {
        if (entries.isEmpty())
            return;
        Table &shared = table();
        QWriteLocker lock(&shared.lock);
        shared.entries.insert(entries);
    }

    static std::optional<Value> find(const QString &path)
    {
        Table &shared = table();
        QReadLocker lock(&shared.lock);
        const auto found = shared.entries.constFind(path);
        if (found == shared.entries.cend())
            return std::nullopt;
        return *found;
    }

private:
    struct Table
    {
        QReadWriteLock lock;
        QHash<QString, Value> entries;
    };

    static Table &table()
    {
        static auto *const shared = new Table;
        return *shared;
    }
};
