#pragma once

#include <QString>

#include <memory>
#include <optional>
#include <utility>

// Every failure that crosses a subsystem boundary derives from TessaroError and
// travels as an ErrorPtr, the way "any error" does: callers show
// localizedDescription() and branch on the concrete type with
// dynamic_cast/errorAs<T>() where a rule depends on which failure it was.
class TessaroError
{
public:
    virtual ~TessaroError() = default;
    // The one sentence the user sees.
    virtual QString localizedDescription() const = 0;
};

using ErrorPtr = std::shared_ptr<const TessaroError>;

template <typename T> const T *errorAs(const ErrorPtr &error)
{
    return dynamic_cast<const T *>(error.get());
}

template <typename T, typename... Args> ErrorPtr makeError(Args &&...args)
{
    return std::make_shared<const T>(std::forward<Args>(args)...);
}

// A file-system, process or JSON failure passed through with the platform's own
// wording (strerror, QFileDevice::errorString, QJsonParseError::errorString).
class PlatformError final : public TessaroError
{
public:
    explicit PlatformError(QString description, int code = 0)
        : m_description(std::move(description)), m_code(code)
    {}
    QString localizedDescription() const override { return m_description; }
    int code() const { return m_code; }

private:
    QString m_description;
    int m_code;
};

// The caller cancelled the operation; never shown as a failure of its own.
class CancellationError final : public TessaroError
{
public:
    QString localizedDescription() const override
    {
        return QStringLiteral("The operation was cancelled.");
    }
};

// The outcome of an operation that can fail: a value or an error, never both.
template <typename T> class Result
{
public:
    Result(T value) : m_value(std::move(value)) {}
    Result(ErrorPtr error) : m_error(std::move(error)) {}

    bool ok() const { return m_value.has_value(); }
    explicit operator bool() const { return ok(); }
    const T &value() const { return *m_value; }
    T &value() { return *m_value; }
    T takeValue() { return std::move(*m_value); }
    const ErrorPtr &error() const { return m_error; }

private:
    std::optional<T> m_value;
    ErrorPtr m_error;
};

// For operations that return nothing but can fail.
struct Done
{
    bool operator==(const Done &) const = default;
};
using VoidResult = Result<Done>;
