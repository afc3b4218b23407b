/*
 * Checks the bus through which peripheral code reaches SFRs, USB registers, JTAG and xdata: first
 * with nothing bound, then over a fake adapter that records frames, then over the simulator with a
 * USB controller model. bind hands over pointers to the protocol, link state, device and SFR
 * interface, so these must live as long as the bus is used, and a change to one of them counts at
 * the next call without a new bind.
 */
#include "fake_sfr_adapter.h"

#include "tests/adapter/sim_link_support.h"
#include "tests/support/peripherals/usb0_controller.h"

#include "debug/peripheral_bus.h"
#include "debug/sfr_if.h"
#include "tests/support/fixed_lock.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace qm::debug::test {
namespace {

// Sound: a bus without its roads refuses with NotConnected and sends nothing; faulty: a null
// road is followed, or the call reports success.
TEST(PeripheralBus, UnboundAnswersNotConnected)
{
    TargetPeripheralBus bus;
    std::uint8_t v = 0;
    std::uint16_t page = 0;
    std::uint32_t word = 0;
    std::array<std::uint8_t, 32> regs{};
    // The calls run while the array is filled, and the index printed on a failure tells which one
    // went wrong.
    const adapter::AdapterStatus results[] = {
        bus.readSfr(0x80, v, 0),           bus.writeSfr(0x80, 1, 0),
        bus.getSfrPage(page),              bus.setSfrPage(0),
        bus.readSfrC2(0x80, v),            bus.writeSfrC2(0x80, 1),
        bus.getSfrPageC2(page),            bus.setSfrPageC2(0),
        bus.readUsbRegisters(regs, 0, 1, 0), bus.writeUsbRegisters(regs, 0, 1, 0),
        bus.readJtagIndirect(0xA0, 16, word), bus.writeJtagIndirect(0xC2, 8, 7),
        bus.jtagRunControl(4, 0),          bus.jtagWriteDsrPort(0x2802),
        bus.haltTarget(1),                 bus.readXdata(1, 0, &v),
        bus.writeXdata(1, 0, &v),
    };
    for (size_t i = 0; i < std::size(results); ++i)
        EXPECT_EQ(results[i], adapter::status::NotConnected) << i;
    EXPECT_EQ(bus.family(), -1);
}

class PeripheralBusFrames : public FakeSfrAdapter
{};

TEST_F(PeripheralBusFrames, C2SfrCommandsNeedTheConnectedFlag)
{
    useFamily(20, true);
    TargetPeripheralBus bus;
    bus.bind({&proto, &state, &device, &sfrif, nullptr, nullptr});
    EXPECT_EQ(bus.family(), 20);
    EXPECT_TRUE(bus.isC2());
    cell(0, 0xB9) = 0x42;
    std::uint8_t v = 0;
    ASSERT_EQ(bus.readSfrC2(0xB9, v), adapter::status::Ok);
    EXPECT_EQ(v, 0x42);
    // Cleared after bind, so the bus must look at the flag on each call. The frame list is emptied
    // next, so that it shows whether the refused read still sent something.
    state.connected = 0;
    frames.clear();
    EXPECT_EQ(bus.readSfrC2(0xB9, v), adapter::status::NotConnected);
    EXPECT_TRUE(frames.empty());
}

// The USB0 controller model behind the simulated family-15 chip answers the host's indirect
// register road, and the host's saved index survives the read.
class UsbModelOverPty : public adapter::test::SerialSim
{
protected:
    UsbModelOverPty() : SerialSim(15) {}
};

TEST_F(UsbModelOverPty, EndpointRegistersComeBackThroughTheBus)
{
    // Declared outside the lambda because the model has to outlive it; the checks at the end of
    // the test look into it again.
    std::unique_ptr<peripherals::Usb0Controller> usb;
    server.with([&](sim::AdapterSim &a) {
        usb = std::make_unique<peripherals::Usb0Controller>(a.target());
        usb->busyReads = 2;
        // The saved index is 1 and the read below uses endpoint 2, so a missing restore would show
        // as 2.
        usb->reg(peripherals::Usb0Controller::IndexRegister) = 1;
        for (std::uint8_t r = 17; r <= 23; ++r)
            usb->reg(r, 2) = std::uint8_t(0x20 + r);
        usb->reg(3) = 0x5A; // an interrupt flag register
    });
    devices::DeviceSession device{devices::DebugInterface::C2};
    ASSERT_NO_FATAL_FAILURE(toC2Target(device, 15));
    qm::test::FixedLock lock;
    CSFRIF sfrif(link.protocol, link.state, device, host, lock);
    TargetPeripheralBus bus;
    bus.bind({&link.protocol, &link.state, &device, &sfrif, nullptr, nullptr});

    std::array<std::uint8_t, 32> regs{};
    // Values land at the register's own number and not from the start of the array: first register
    // 17 and count 7 fill regs[17] to regs[23], and regs[17] is 0x31.
    ASSERT_EQ(bus.readUsbRegisters(regs, 17, 7, 2), adapter::status::Ok);
    for (std::uint8_t r = 17; r <= 23; ++r)
        EXPECT_EQ(regs[r], 0x20 + r) << int(r);
    std::array<std::uint8_t, 32> flags{};
    ASSERT_EQ(bus.readUsbRegisters(flags, 3, 1, 0), adapter::status::Ok);
    EXPECT_EQ(flags[3], 0x5A);
    server.with([&](sim::AdapterSim &) {
        EXPECT_EQ(usb->reg(peripherals::Usb0Controller::IndexRegister), 1);
        EXPECT_EQ(usb->reg(3), 0) << "an unfrozen flag register clears when read";
    });
    // The server belongs to the fixture and outlives usb, which is a local of this test. Stopping
    // it here keeps the simulator from calling into a model that is gone.
    server.stop();
}

} // namespace
} // namespace qm::debug::test
