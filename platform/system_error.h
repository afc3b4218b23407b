#pragma once

#include <string>

namespace qm::platform {

/// The system's text for an errno value. Safe on any thread, unlike std::strerror, whose text
/// may live in a buffer that the next call on another thread overwrites.
std::string systemErrorText(int error);

} // namespace qm::platform
