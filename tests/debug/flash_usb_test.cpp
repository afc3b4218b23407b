/*
 * Programs an SDCC hex file into simulated targets through the simulated USB adapter and reads the
 * flash back. SetUp installs the HID library, opens the link, loads the device record and builds
 * the engine, in that order, because later steps use what earlier ones set up. The test loads the
 * file into the code image, downloads that image and compares target memory with what the test
 * support's own reader finds in the file.
 */
#include "debug_test_support.h"
#include "usb_sim_support.h"

#include "tests/adapter/adapter_test_support.h"
#include "tests/support/scripted_message_box.h"

#include "adapter/target_link.h"
#include "adapter/wire/adapter_wire.h"
#include "debug/code_image.h"
#include "debug/flash_engine.h"
#include "debug/hex_file.h"
#include "debug/memory_spaces.h"
#include "sim/fake_hid.h"
#include "sim/fake_hid_devices.h"

#include <gtest/gtest.h>

#include <tuple>

namespace qm::debug {
namespace {

// The simulated USB debug adapter behind the HID call table: pages go out as one block each.
// Each family twice: on the simulated call table and through the program's hidapi backend.
class FlashOverUsb : public ::testing::TestWithParam<std::tuple<std::uint8_t, bool>>
{
protected:
    void SetUp() override
    {
        const auto [family, hidapi] = GetParam();
        old = platform::installHidLibrary(hidapi ? sim::throughHidapi(hid) : hid);
        // Family numbers from 15 up run as C2 parts, so of the two families instantiated below 0
        // goes over JTAG and 20 over C2.
        const bool c2 = family >= 15;
        link = std::make_unique<adapter::TargetLink>(linkHost);
        // A fatal assertion inside a helper leaves only that helper; the wrapper makes SetUp stop
        // as well.
        ASSERT_NO_FATAL_FAILURE(test::openUsbSim(*hid, *link, family));
        link->state.debugInterface = c2 ? devices::DebugInterface::C2
                                        : devices::DebugInterface::Jtag;
        const auto iface = c2 ? devices::DebugInterface::C2 : devices::DebugInterface::Jtag;
        const std::uint8_t derivative = family == 5 ? 0x30 : family == 15 ? 0x5A : 0;
        ASSERT_EQ(device.loadDeviceInfoFor(family, derivative, iface, nullptr), 0u);
        link->state.addressWidth = device.record().addressWidth;
        if (c2) {
            ASSERT_EQ(link->protocol.C2Connect(), adapter::status::Ok);
        }
        engine = std::make_unique<FlashEngine>(link->protocol, link->state, device, image, host);
    }
    void TearDown() override
    {
        // The engine was built from the link's protocol and state, so it goes before the link. The
        // earlier HID library comes back only once the link is gone.
        engine.reset();
        link.reset();
        platform::installHidLibrary(old);
    }

    std::shared_ptr<sim::FakeHidLibrary> hid = std::make_shared<sim::FakeHidLibrary>();
    std::shared_ptr<platform::HidLibrary> old;
    adapter::test::RecordingHost linkHost;
    std::unique_ptr<adapter::TargetLink> link;
    devices::DeviceSession device{devices::DebugInterface::C2};
    CodeImage image{device};
    test::QuietFlashHost host;
    std::unique_ptr<FlashEngine> engine;
};

TEST_P(FlashOverUsb, SdccHexImageIsProgrammedAndReadsBack)
{
    const std::string ihx = std::string(QM_FIXTURES_DIR) + "/objfiles/blink.ihx";
    qm::test::ScriptedMessageBox boxes;
    CHexFile hex;
    ASSERT_EQ(hex.Download("", ihx, true, nullptr, -1, image), CopyOutcome::Done);
    ASSERT_EQ(engine->DownloadAndVerifyFlash(), 1);
    EXPECT_TRUE(boxes.texts().empty());
    MemorySpaces spaces{link->protocol, link->state, device, image, *engine, host};
    const auto expected = test::readIhx(ihx);
    // 0x300 compares the first 768 bytes from address 0, including those the file leaves unset.
    std::vector<std::uint8_t> back(0x300);
    ASSERT_EQ(spaces.ReadTargetMemory(back.data(), 0, std::uint32_t(back.size()), space::Code), 0);
    for (std::uint32_t a = 0; a < back.size(); ++a)
        ASSERT_EQ(back[a], expected.bytes[a]) << a;
    EXPECT_EQ(host.failures, 0);
}

INSTANTIATE_TEST_SUITE_P(Families, FlashOverUsb,
                         ::testing::Combine(::testing::Values(0, 20), ::testing::Bool()),
                         [](const auto &info) {
                             // Two families times two backends give four runs; family 20 with true
                             // is named family20_hidapi.
                             return "family" + std::to_string(std::get<0>(info.param))
                                  + (std::get<1>(info.param) ? "_hidapi" : "");
                         });

} // namespace
} // namespace qm::debug
