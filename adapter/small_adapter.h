#pragma once

#include "adapter/status_codes.h"

#include <cstdint>

namespace qm::adapter {

// The small USB adapter answers its mode and state questions through HID feature reports.
// [0x40, mode]: mode 1 or 2, else BadHidReportArgument without sending.
AdapterStatus HidSetAdapterMode(uint8_t mode);
// Gets [0x42, state]; a null output is BadHidReportArgument.
AdapterStatus HidGetAdapterState(uint8_t *state);
// [0x41, 0] and the state after it; SmallAdapterResetNeeded when the adapter had to be put
// back into mode 1 first.
AdapterStatus HidPrepareBootloader();

} // namespace qm::adapter
