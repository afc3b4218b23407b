#pragma once

#include <cstddef>

namespace qm::debug {

/// Progress of an engineering console's download over the file's characters; its bar.
class ConsoleProgress
{
public:
    virtual ~ConsoleProgress() = default;
    virtual void setProgressRange(std::size_t maximum) = 0;
    virtual void setProgress(std::size_t position) = 0;
};

} // namespace qm::debug
