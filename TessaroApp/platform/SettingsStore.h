#pragma once

#include <QSettings>
#include <QString>

#include <memory>

// The user's settings store for the whole process: QSettings("Brinvale", "Brinvale"), that is
// ~/.config/Brinvale/Brinvale.conf. Every reader opens its own handle (QSettings is reentrant,
// not thread-safe), so lookups may run on any thread; handles on the same file share their
// contents within the process, so a write through one is seen at once by the next read.
//
// Tests redirect the whole process to an ini file of their own with a ScopedOverride, and never
// touch the user's settings.
namespace SettingsStore {

// A fresh handle on the store in force.
std::unique_ptr<QSettings> open();
// Which store is in force: the override's ini file, or empty for the user's own store. A
// handle kept for long opens at the location it was meant for, whatever is in force later.
QString location();
std::unique_ptr<QSettings> open(const QString &location);

// Quick reads for lookups made very often (every localized text reads "appLanguage"): each
// thread keeps one handle on the store in force, so a read costs no file access. While another
// thread writes the store to disk (BackgroundWrite), a key this thread has read before is
// answered from what it read last: every handle on the file waits for such a write, and the
// disk may take seconds, which the interface must not.
QVariant value(const QString &key, const QVariant &defaultValue = QVariant());
bool contains(const QString &key);

// Marks, while alive, a write of the store to disk on a thread other than the interface's
// (QSettings::sync() of a handle kept there).
class BackgroundWrite
{
public:
    BackgroundWrite();
    ~BackgroundWrite();
    BackgroundWrite(const BackgroundWrite &) = delete;
    BackgroundWrite &operator=(const BackgroundWrite &) = delete;
};

// While alive, open() hands out handles on the ini file at `path` instead of the user's store.
// Overrides nest; the innermost one wins.
class ScopedOverride
{
public:
    explicit ScopedOverride(const QString &iniPath);
    ~ScopedOverride();
    ScopedOverride(const ScopedOverride &) = delete;
    ScopedOverride &operator=(const ScopedOverride &) = delete;

private:
    QString m_previous;
};

} // namespace SettingsStore
