#pragma once

#include <string>
#include <utility>
#include <variant>

namespace qm {

// What a reader of an outside file returns: a value, or a message that names the file, the
// record and the offset. Nothing throws across a library boundary.
struct Error
{
    std::string message;
};

template<typename T>
class [[nodiscard]] Result
{
public:
    Result(T value) : m_data(std::move(value)) {}
    Result(Error error) : m_data(std::move(error)) {}

    bool ok() const { return m_data.index() == 0; }
    explicit operator bool() const { return ok(); }

    T &value() & { return std::get<0>(m_data); }
    const T &value() const & { return std::get<0>(m_data); }
    T &&value() && { return std::get<0>(std::move(m_data)); }
    T *operator->() { return &value(); }
    const T *operator->() const { return &value(); }
    T &operator*() & { return value(); }
    const T &operator*() const & { return value(); }

    const std::string &error() const { return std::get<1>(m_data).message; }

private:
    std::variant<T, Error> m_data;
};

// For operations that return nothing but can fail.
struct Ok
{};
using Status = Result<Ok>;

inline Error makeError(std::string message)
{
    return Error{std::move(message)};
}

} // namespace qm
