#pragma once

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace qm::platform {

// printf-style texts ("Address %04X is out of range.", "%s: %d errors") filled type-safely:
// each conversion takes the next argument and formats it as its own type says, so a wrong or
// missing argument gives a visible text, never a crash. Supported: flags "-+ 0#", a width, a
// precision, any length modifier (ignored), and d i u o x X c s f F e E g G %.
using FormatArg = std::variant<long long, unsigned long long, double, std::string>;

std::string formatArgs(std::string_view pattern, std::span<const FormatArg> args);

template<typename T>
FormatArg toFormatArg(const T &value)
{
    if constexpr (std::is_same_v<T, bool>)
        return static_cast<long long>(value);
    else if constexpr (std::is_enum_v<T>)
        return static_cast<long long>(value);
    else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>)
        return static_cast<long long>(value);
    else if constexpr (std::is_integral_v<T>)
        return static_cast<unsigned long long>(value);
    else if constexpr (std::is_floating_point_v<T>)
        return static_cast<double>(value);
    else if constexpr (std::is_array_v<T> && std::is_convertible_v<const T &, const char *>)
        // An array is never null; its text ends at the first zero or at the array's end.
        return std::string(value, std::find(value, value + std::extent_v<T>, '\0'));
    else if constexpr (std::is_convertible_v<const T &, const char *>)
        return std::string(static_cast<const char *>(value) ? static_cast<const char *>(value)
                                                              : "(null)");
    else
        return std::string(std::string_view(value));
}

template<typename... Args>
std::string format(std::string_view pattern, const Args &...args)
{
    if constexpr (sizeof...(Args) == 0) {
        return formatArgs(pattern, {});
    } else {
        const FormatArg list[] = {toFormatArg(args)...};
        return formatArgs(pattern, list);
    }
}

} // namespace qm::platform
