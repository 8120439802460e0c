#pragma once

#include <QStringList>

// The user's preferred interface languages, most preferred first, as BCP 47 tags
// ("zh-Hans-CN", "en-US"): what the desktop session announces through the locale
// environment. Tests replace the list for the process with a ScopedOverride.
namespace PreferredLanguages {

QStringList current();

class ScopedOverride
{
public:
    explicit ScopedOverride(QStringList languages);
    ~ScopedOverride();
    ScopedOverride(const ScopedOverride &) = delete;
    ScopedOverride &operator=(const ScopedOverride &) = delete;

private:
    bool m_hadPrevious = false;
    QStringList m_previous;
};

} // namespace PreferredLanguages
