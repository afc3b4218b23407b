#pragma once

namespace qm::debug {

// SFR access with page save and restore; filled with the debug engine.
class CSFRIF
{
public:
    CSFRIF() = default;
};

} // namespace qm::debug
