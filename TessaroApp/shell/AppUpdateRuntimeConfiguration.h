#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>
#include <variant>

// The channel a directly distributed build follows.
enum class AppUpdateChannel
{
    stable,
    beta
};

// "stable" or "beta".
QString rawValue(AppUpdateChannel channel);
// Only the exact raw values name a channel; "Beta" names none.
std::optional<AppUpdateChannel> appUpdateChannelFromRawValue(const QString &raw);

enum class AppUpdateRuntimeConfigurationError
{
    invalidConfiguration
};

// How this build is updated, read strictly from the build's info dictionary: through the
// update feed on a channel, by the package manager, or not at all. Any deviation from the
// few accepted combinations is an invalid configuration, which the caller turns into a build
// without updates.
class AppUpdateRuntimeConfiguration
{
public:
    struct FeedManaged
    {
        AppUpdateChannel channel;
        bool operator==(const FeedManaged &) const = default;
    };
    struct SystemManaged
    {
        bool operator==(const SystemManaged &) const = default;
    };
    struct Unavailable
    {
        bool operator==(const Unavailable &) const = default;
    };
    using Mode = std::variant<FeedManaged, SystemManaged, Unavailable>;
    using LoadResult =
        std::variant<AppUpdateRuntimeConfiguration, AppUpdateRuntimeConfigurationError>;

    explicit AppUpdateRuntimeConfiguration(Mode mode) : m_mode(mode) {}
    const Mode &mode() const { return m_mode; }
    bool operator==(const AppUpdateRuntimeConfiguration &) const = default;

    // Reads the distribution, the feed flag, the channel, the feed address and key, and the
    // framework's three automatic behaviours. A missing or empty dictionary is a local build
    // without updates.
    static LoadResult load(const std::optional<QJsonObject> &infoDictionary);

    // The key's value trimmed of surrounding whitespace; none when the dictionary is missing
    // or empty, the value is not text, or nothing is left after trimming.
    static std::optional<QString> value(const QString &key,
                                        const std::optional<QJsonObject> &infoDictionary);

    // An address parsed by the rules of RFC 3986 that names an https feed on a host, with no
    // port, user, password, query or fragment, whose path ends in ".xml". QUrl is more lenient
    // than RFC 3986 in places, so the address is parsed here.
    static bool validFeedURL(const std::optional<QString> &text);

private:
    Mode m_mode;
};
