#pragma once

#include <cstdint>

namespace qm::debug {

// The R0-R7 window as the debug session sees it: the views implement it, and the session
// shows the current bank there after a halt or a fill of internal RAM.
class RegisterBankView
{
public:
    virtual ~RegisterBankView() = default;

    virtual bool bankShown() const = 0;
    virtual void setBankWritable(bool writable) = 0;
    virtual void showBank(const std::uint8_t values[8]) = 0;
};

} // namespace qm::debug
