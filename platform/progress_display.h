#pragma once

#include <string>

namespace qm::platform {

/// A modeless progress display with a Cancel button, for long operations that pump messages.
/// begin() shows it, end() hides it; step() and cancelled() between the two. User-interface
/// thread only.
class ProgressDisplay
{
public:
    virtual ~ProgressDisplay() = default;
    virtual void begin(const std::string &title, const std::string &text, int count) = 0;
    virtual void step() = 0;
    virtual bool cancelled() const = 0;
    virtual void end() = 0;
};

} // namespace qm::platform
