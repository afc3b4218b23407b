/*
 * Exchanges two-byte HID feature reports with the small adapter, the first byte naming the report
 * and the second carrying the mode or state.
 */
#include "small_adapter.h"

#include "platform/hid_library.h"
#include "adapter/wire/adapter_wire.h"

namespace qm::adapter {

AdapterStatus HidSetAdapterMode(uint8_t mode)
{
    if (mode != 1 && mode != 2)
        return status::BadHidReportArgument;
    const uint8_t report[2] = {wire::hid::FeatureSetMode, mode};
    return platform::hidLibrary()->setFeatureReport(report, sizeof report);
}

AdapterStatus HidGetAdapterState(uint8_t *state)
{
    if (!state)
        return status::BadHidReportArgument;
    // The second byte starts at 0, so *state has a defined value even if the call fills nothing
    // in.
    uint8_t report[2] = {wire::hid::FeatureGetState, 0};
    const AdapterStatus r = platform::hidLibrary()->getFeatureReport(report, sizeof report);
    *state = report[1];
    return r;
}

AdapterStatus HidPrepareBootloader()
{
    const uint8_t report[2] = {wire::hid::FeaturePrepareBoot, 0};
    AdapterStatus r = platform::hidLibrary()->setFeatureReport(report, sizeof report);
    if (r < 0)
        return r;
    // The state decides the outcome: 1 is ready, 0 leads to setting mode 1 and asking for a reset,
    // and another value hands back the status of the read.
    uint8_t state = 0;
    r = HidGetAdapterState(&state);
    if (state == 1)
        return status::Ok;
    if (state != 0)
        return r;
    r = HidSetAdapterMode(1);
    return r < 0 ? r : status::SmallAdapterResetNeeded;
}

} // namespace qm::adapter
