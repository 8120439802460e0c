#pragma once

#include <functional>
#include <optional>

// The colour scheme the desktop asks applications to use, as the freedesktop settings
// portal announces it ("org.freedesktop.appearance" / "color-scheme").
namespace DesktopColorScheme {

enum class Preference
{
    noPreference,
    dark,
    light
};

using Reader = std::function<std::optional<Preference>()>;

// The portal's answer, or none when no portal answers (no session bus, no portal, an
// unknown value). Waits at most a fraction of a second for the bus.
std::optional<Preference> read();

// Tests replace the portal read for the process while the override lives.
class ScopedOverride
{
public:
    explicit ScopedOverride(Reader reader);
    ~ScopedOverride();
    ScopedOverride(const ScopedOverride &) = delete;
    ScopedOverride &operator=(const ScopedOverride &) = delete;

private:
    Reader m_previous;
};

} // namespace DesktopColorScheme
