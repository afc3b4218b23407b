#pragma once

#include "platform/result.h"

#include <memory>
#include <string>

namespace qm::platform {

// A pseudo-terminal pair: the far side (master) plays a serial device, the near side's path is
// opened like a serial port. The near side is kept open here too, so the far side never sees a
// hang-up while the port user closes and reopens it. The near side starts raw (no echo, no
// CR/LF translation), so nothing is mangled before the user configures it.
class PtyPair
{
public:
    static Result<std::unique_ptr<PtyPair>> create();
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    int masterFd() const { return m_master; }
    const std::string &devicePath() const { return m_path; }

private:
    PtyPair() = default;
    int m_master = -1;
    int m_slave = -1;
    std::string m_path;
};

} // namespace qm::platform
