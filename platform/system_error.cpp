#include "system_error.h"

#include <cstring>

namespace qm::platform {

namespace {

// strerror_r comes in two forms: the POSIX one fills the buffer and returns 0, the GNU one
// returns the text, which may or may not be the buffer.
[[maybe_unused]] const char *chosenText(int result, const char *buffer)
{
    return result == 0 ? buffer : nullptr;
}

[[maybe_unused]] const char *chosenText(const char *result, const char *)
{
    return result;
}

} // namespace

std::string systemErrorText(int error)
{
    char buffer[256] = {};
    const char *text = chosenText(::strerror_r(error, buffer, sizeof buffer), buffer);
    return text && *text ? std::string(text) : "Unknown error " + std::to_string(error);
}

} // namespace qm::platform
