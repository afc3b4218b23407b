#pragma once

// A simulated family-5 part (JTAG, SFR pages) halted behind the serial adapter on a pty mapped
// as COM1, for the benchmarks.

#include "bench/support/sim_c2_target.h"

#include "devices/device_session.h"

namespace qm::bench {

struct SimJtagTarget : SimSerialLink
{
    SimJtagTarget()
        : SimSerialLink(5)
    {
        if (!startFirmware())
            return;
        link.state.connected = 1;
        link.state.debugInterface = devices::DebugInterface::Jtag;
        link.state.familyCode = 5;
        if (device.loadDeviceInfoFor(5, 0x30, devices::DebugInterface::Jtag, nullptr) != 0)
            return;
        link.state.addressWidth = device.record().addressWidth;
        ready = link.protocol.JtagRunControl(wire::jtag::DutHalt, 0) == adapter::status::Ok;
    }

    devices::DeviceSession device{devices::DebugInterface::Jtag};
    bool ready = false;
};

} // namespace qm::bench
