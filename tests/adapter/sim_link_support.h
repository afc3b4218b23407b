#pragma once

#include "adapter_test_support.h"

#include "platform/serial_port.h"
#include "sim/pty_server.h"
#include "adapter/target_link.h"
#include "adapter/wire/adapter_wire.h"
#include "devices/device_session.h"

namespace qm::adapter::test {

// The real serial layer on a pty whose far side is the simulated serial adapter, mapped as
// COM1. toFirmware() runs the adapter check of the connect road by hand.
class SerialSim : public ::testing::Test
{
protected:
    explicit SerialSim(uint8_t family = 20) : server(family) {}

    void SetUp() override
    {
        ASSERT_TRUE(server.start().ok());
        const std::string path = server.slavePath();
        oldMapping = platform::setComPortMapping([path](int port) {
            return port == 1 ? path : std::string();
        });
        link.state.adapterKind = wire::AdapterKindSerial;
        ASSERT_EQ(link.SetComPort(1), 1);
        ASSERT_EQ(link.OpenAdapterLink(), 1);
        link.state.connected = 0;
    }
    void TearDown() override
    {
        link.board.Open(false);
        platform::setComPortMapping(oldMapping);
    }

    bool autobaud()
    {
        link.board.PurgeReceive();
        const uint8_t u = wire::AutobaudProbe;
        if (link.board.Write(1, &u) < 0)
            return false;
        // The answer is awaited with the link's reply time-out, not a fixed pause.
        uint8_t z = 0;
        return link.board.ReadExact(&z, 1) == status::Ok && z == wire::AutobaudAnswer;
    }

    void toFirmware()
    {
        ASSERT_TRUE(autobaud());
        uint8_t mode = 0, answer = 1, version = 0;
        ASSERT_EQ(link.protocol.BootGetVersion(&mode), status::Ok);
        ASSERT_EQ(mode, 3);
        ASSERT_EQ(link.protocol.BootSetSector(3, &answer), status::Ok);
        ASSERT_EQ(answer, 0);
        ASSERT_EQ(link.protocol.BootGo(&version, 100), status::Ok);
        ASSERT_EQ(version, 23);
        link.state.connected = 1;
    }

    // What the connect road leaves behind on a C2 part, done by hand: firmware running, the
    // family's device record loaded and the chip connected.
    void toC2Target(devices::DeviceSession &device, uint8_t family)
    {
        ASSERT_NO_FATAL_FAILURE(toFirmware());
        link.state.debugInterface = devices::DebugInterface::C2;
        link.state.familyCode = family;
        ASSERT_EQ(device.loadDeviceInfoFor(family, 0, devices::DebugInterface::C2, nullptr), 0u);
        link.state.addressWidth = device.record().addressWidth;
        ASSERT_EQ(proto.C2Connect(), status::Ok);
    }

    template<typename Fn>
    void faults(Fn fn)
    {
        server.with([&](sim::AdapterSim &a) { fn(a.faults); });
    }

    sim::PtyServer server;
    RecordingHost host;
    TargetLink link{host};
    CBoardProtocol &proto = link.protocol;
    platform::ComPortMapping oldMapping;
};

} // namespace qm::adapter::test
