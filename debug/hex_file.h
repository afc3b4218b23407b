#pragma once

namespace qm::debug {

// Intel HEX reader of the download road; it has no window.
class CHexFile
{
public:
    CHexFile() = default;
};

} // namespace qm::debug
