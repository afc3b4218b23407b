/*
 * Puts a real adapter link in front of a simulator that runs in the same process, so a benchmark
 * can count the frames its memory traffic costs. SimSerialLink takes the steps that do not depend
 * on the part: start the pty server, map the port, open the link, probe it and start the firmware.
 * SimC2Target then fills in the link state, loads the device record and connects. A failed step
 * ends the constructor quietly, so users must test ready before using the spaces.
 */
#pragma once

// A simulated family-15 part (C2, SFR pages, 64 KB of code) halted behind the serial adapter on
// a pty mapped as COM1, with the debug engine's memory spaces over it, for the benchmarks.

#include "sim/pty_server.h"

#include "adapter/target_link.h"
#include "adapter/wire/adapter_wire.h"
#include "debug/code_image.h"
#include "debug/flash_engine.h"
#include "debug/memory_spaces.h"
#include "platform/serial_port.h"

#include <chrono>
#include <string>
#include <thread>

namespace qm::bench {

class QuietHost : public adapter::LoggingLinkHost
{
public:
    void warn(const std::string &) override { }
};

class QuietFlashHost : public debug::FlashHost
{
public:
    std::unique_ptr<debug::DownloadProgress> createProgress(const std::string &) override
    {
        return nullptr;
    }
    void buildLine(const std::string &) override { }
    void onTargetFailure(int) override { }
    // Fixed at 1: setRunState drops its argument, so code that sets another state still reads 1
    // back.
    std::uint8_t runState() const override { return 1; }
    void setRunState(std::uint8_t) override { }
    adapter::AdapterStatus connectTarget() override { return 0; }
    void disconnect() override { }
    void toggleConnect() override { }
    int askHardwareReset() override { return 0; }
    void clearPcMark() override { }
    void refreshCodeWindows() override { }
    void waitTicks(std::uint32_t) override { }
};

// The serial adapter on the simulator's pty mapped as COM1, its firmware started.
struct SimSerialLink
{
    explicit SimSerialLink(std::uint8_t family)
        : server(family)
    { }
    // This body runs before the members are destroyed, so the server still exists while the board
    // is handled.
    ~SimSerialLink()
    {
        link.board.Open(false);
        platform::setComPortMapping(oldMapping);
    }
    // True when the adapter answered the autobaud probe and runs the expected firmware.
    bool startFirmware()
    {
        if (!server.start().ok())
            return false;
        const std::string path = server.slavePath();
        // The path is captured by value because the mapping outlives this function.
        oldMapping = platform::setComPortMapping(
            [path](int port) { return port == 1 ? path : std::string(); });
        link.state.adapterKind = wire::AdapterKindSerial;
        if (link.SetComPort(1) != 1 || link.OpenAdapterLink() != 1)
            return false;
        adapter::CBoardIF &b = link.board;
        // A stale byte left in the queue would be taken for the answer to the probe.
        b.PurgeReceive();
        const std::uint8_t u = wire::AutobaudProbe;
        b.Write(1, &u);
        // Gives the answer time to arrive, since the read below is not retried.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::uint8_t z = 0, answer = 1, version = 0;
        if (b.ReadQueued(&z, 1) != adapter::status::Ok || z != wire::AutobaudAnswer)
            return false;
        link.protocol.BootSetSector(wire::boot::SerialFirmwareSector, &answer);
        link.protocol.BootGo(&version, wire::boot::GoWaitMs);
        return version == wire::boot::SerialFirmwareVersion;
    }
    long frames()
    {
        // A running total; callers subtract two readings.
        return server.with([](sim::AdapterSim &a) { return long(a.stats().frames); });
    }

    // Members die in reverse order: link goes before the host it was built from, and the server
    // goes last.
    sim::PtyServer server;
    platform::ComPortMapping oldMapping;
    QuietHost host;
    adapter::TargetLink link{host};
};

struct SimC2Target : SimSerialLink
{
    SimC2Target()
        : SimSerialLink(15)
    {
        if (!startFirmware())
            return;
        link.state.connected = 1;
        link.state.debugInterface = devices::DebugInterface::C2;
        link.state.familyCode = 15;
        if (device.loadDeviceInfoFor(15, 0x5A, devices::DebugInterface::C2, nullptr) != 0)
            return;
        link.state.addressWidth = device.record().addressWidth;
        ready = link.protocol.C2Connect() == adapter::status::Ok;
    }

    // Order matters: each member is built from those above it.
    devices::DeviceSession device{devices::DebugInterface::C2};
    debug::CodeImage image{device};
    QuietFlashHost flashHost;
    debug::FlashEngine engine{link.protocol, link.state, device, image, flashHost};
    debug::MemorySpaces spaces{link.protocol, link.state, device, image, engine, flashHost};
    bool ready = false;
};

} // namespace qm::bench
