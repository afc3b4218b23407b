#pragma once

#include "debug_test_support.h"

#include "tests/adapter/adapter_test_support.h"

#include "debug/code_image.h"
#include "debug/flash_engine.h"

namespace qm::debug::test {

// A flash engine on a connected C2 link that the test opens over an in-process byte link.
struct FlashEngineRig
{
    FlashEngineRig()
    {
        state.connected = 1;
        state.debugInterface = devices::DebugInterface::C2;
    }

    adapter::test::RecordingHost linkHost;
    adapter::LinkState state;
    adapter::HidChannel channel;
    adapter::CBoardIF board{linkHost, state, channel};
    adapter::CBoardProtocol proto{board, state, linkHost};
    devices::DeviceSession device{devices::DebugInterface::C2};
    CodeImage image{device};
    QuietFlashHost host;
    FlashEngine engine{proto, state, device, image, host};
};

} // namespace qm::debug::test
