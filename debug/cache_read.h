#pragma once

#include "debug/cache_snapshot.h"
#include "debug/peripheral_bus.h"

#include <array>
#include <cstdint>

namespace qm::debug {

// Where the slot limit is read, and the run-control state to go back to after a JTAG read.
struct CacheReadPlan
{
    std::uint8_t limitSfr = 0; ///< 0: no limit register
    std::uint16_t limitPage = 256;
    std::uint8_t runState = 0xFF; ///< 0xFF: none to restore
};

// The instruction cache's tags, valid bits and slots, as the cache window shows them.
// C2: the target is halted, SFR 0xA7 (the page register of many C2 parts) and 0xAD are saved,
// set for the read and put back on every exit. JTAG: the core is suspended for the read and its
// run-control state goes back on every exit. `suspendFailed` is set when family 7's suspend
// through the DSR port failed (the caller warns). The first failure is returned.
AdapterStatus ReadCacheData(PeripheralBus &bus, const CacheReadPlan &plan,
                            std::array<std::uint8_t, CacheSnapshot::kBytes> &bytes,
                            bool &suspendFailed);

} // namespace qm::debug
