#pragma once

// A simulated family-5 part (JTAG, SFR pages) halted behind the serial adapter on a pty mapped
// as COM1, for the benchmarks.

#include "bench/support/sim_c2_target.h"

#include "devices/device_session.h"

namespace qm::bench {

struct SimJtagTarget
{
    SimJtagTarget()
        : server(5)
    {
        if (!server.start().ok())
            return;
        const std::string path = server.slavePath();
        oldMapping = platform::setComPortMapping(
            [path](int port) { return port == 1 ? path : std::string(); });
        link.state.adapterKind = wire::AdapterKindSerial;
        if (link.SetComPort(1) != 1 || link.OpenAdapterLink() != 1)
            return;
        adapter::CBoardIF &b = link.board;
        b.PurgeReceive();
        const std::uint8_t u = wire::AutobaudProbe;
        b.Write(1, &u);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::uint8_t z = 0, answer = 1, version = 0;
        if (b.ReadQueued(&z, 1) != adapter::status::Ok || z != wire::AutobaudAnswer)
            return;
        link.protocol.BootSetSector(wire::boot::SerialFirmwareSector, &answer);
        link.protocol.BootGo(&version, wire::boot::GoWaitMs);
        link.state.connected = 1;
        link.state.debugInterface = devices::DebugInterface::Jtag;
        link.state.familyCode = 5;
        if (device.loadDeviceInfoFor(5, 0x30, devices::DebugInterface::Jtag, nullptr) != 0)
            return;
        link.state.addressWidth = device.record().addressWidth;
        ready = version == wire::boot::SerialFirmwareVersion
            && link.protocol.JtagRunControl(wire::jtag::DutHalt, 0) == adapter::status::Ok;
    }
    ~SimJtagTarget()
    {
        link.board.Open(false);
        platform::setComPortMapping(oldMapping);
    }
    long frames()
    {
        return server.with([](sim::AdapterSim &a) { return long(a.stats().frames); });
    }

    sim::PtyServer server;
    platform::ComPortMapping oldMapping;
    QuietHost host;
    adapter::TargetLink link{host};
    devices::DeviceSession device{devices::DebugInterface::Jtag};
    bool ready = false;
};

} // namespace qm::bench
