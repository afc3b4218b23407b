/*
 * Runs the halt snapshot end to end against a simulated chip instead of a frame fake. For each
 * family a PtyServer offers the chip on a pseudo-terminal, COM port 1 is mapped to it, and
 * ConnectRoad connects and identifies the part. The test then sets registers directly in the
 * simulator and reads them back through CSFRIF. The port mapping outlives a single case, so it is
 * put back at the end of each.
 */
#include "platform/serial_port.h"
#include "sim/pty_server.h"
#include "adapter/connect_road.h"
#include "adapter/link_host.h"
#include "adapter/target_link.h"
#include "adapter/wire/adapter_wire.h"
#include "debug/sfr_if.h"
#include "tests/support/plain_road_session.h"
#include "tests/support/fixed_lock.h"

#include <gtest/gtest.h>

using namespace qm;
using namespace qm::debug;

namespace {

// Host without a user: warnings are kept for the test to inspect, questions are answered no, and
// waits really sleep because the other end answers over a pty.
class QuietHost : public adapter::LoggingLinkHost
{
public:
    void warn(const std::string &text) override { warnings.push_back(text); }
    bool ask(const std::string &) override { return false; }
    void waitTicks(std::uint32_t ms) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    std::vector<std::string> warnings;
};

} // namespace

// Halt snapshots against the simulated chip behind the serial adapter: the program's ACC, PSW,
// DPTR, PSCTL and page come back although the live registers hold the debug logic's values.
TEST(SnapshotOnSimulator, ShowsTheProgramsRegistersAndKeepsItsPage)
{
    struct Case
    {
        std::uint8_t family;
        bool c2;
        // Has no effect for family 20, which has no page register. Family 5 runs on page 2 while
        // page 0 is requested, so its snapshot has to switch pages and return.
        std::uint8_t programPage;
        std::uint16_t requested;
    };
    const Case cases[] = {{5, false, 2, 0}, {15, true, 0, 0}, {20, true, 0, kUnpaged}};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.family));
        sim::PtyServer server(c.family);
        ASSERT_TRUE(server.start().ok());
        const std::string path = server.slavePath();
        // The call hands back the previous mapping, which is kept for the restore below.
        const auto old = platform::setComPortMapping([path](int port) {
            return port == 1 ? path : std::string();
        });
        QuietHost host;
        adapter::TargetLink link(host);
        link.state.adapterKind = wire::AdapterKindSerial;
        link.state.debugInterface = c.c2 ? devices::DebugInterface::C2
                                         : devices::DebugInterface::Jtag;
        ASSERT_EQ(link.SetComPort(1), 1);
        devices::DeviceSession device(c.c2 ? devices::DebugInterface::C2
                                            : devices::DebugInterface::Jtag);
        qm::test::FixedLock lock;
        CSFRIF sfrif(link.protocol, link.state, device, host, lock);
        qm::test::PlainRoadSession roadSession(&link);
        adapter::ConnectRoad road(link, device, roadSession);
        // The family is not set by hand on the link, so the snapshot depends on this
        // identification.
        ASSERT_EQ(road.ConnectAndIdentify(), adapter::status::Ok);

        const auto pageReg = sfrPageRegister(c.family);
        server.with([&](sim::AdapterSim &a) {
            sim::TargetModel &t = a.target();
            // The order matters: the program's values are set while the core runs, halt() then
            // preserves them, and only afterwards are the live registers cleared. A snapshot of
            // live values would show 0 instead of 0x5A for ACC.
            t.resume();
            if (pageReg)
                t.writeSfr(*pageReg, c.programPage);
            t.core().setAcc(0x5A);
            t.core().setPsw(0x18);
            t.writeSfr(0x82, 0x34);
            t.writeSfr(0x83, 0x12);
            t.writeSfr(0x8F, 0x04);
            t.halt();
            // The debug logic works in these registers while the core is halted.
            t.core().setAcc(0);
            t.core().setPsw(0);
            t.writeSfr(0x82, 0);
            t.writeSfr(0x83, 0);
        });
        SfrSnapshot snap{};
        EXPECT_EQ(sfrif.ReadRegisterSnapshot(snap, c.requested), adapter::status::Ok);
        EXPECT_EQ(snap[0xE0 - 0x80], 0x5A);
        EXPECT_EQ(snap[0xD0 - 0x80], 0x18);
        EXPECT_EQ(snap[0x82 - 0x80], 0x34);
        EXPECT_EQ(snap[0x83 - 0x80], 0x12);
        EXPECT_EQ(snap[0x8F - 0x80], 0x04);
        if (pageReg) {
            // For family 5 this expects 2, the program's page, and not the requested page 0.
            EXPECT_EQ(snap[*pageReg - 0x80], c.programPage);
            // Starts as a value that is no page in the table, so the check passes only if the
            // simulator's register was read.
            std::uint8_t live = 0xEE;
            server.with([&](sim::AdapterSim &a) { live = a.target().readSfr(*pageReg); });
            EXPECT_EQ(live, c.programPage) << "the program's page is left as it was";
        }
        // Family 15 checks the USB clock on page 0; the simulated chip runs none.
        for (const std::string &w : host.warnings)
            EXPECT_EQ(w.rfind("Note: USB address and data registers", 0), 0u) << w;
        // The link is closed while the server still runs, and the mapping goes back once nothing
        // uses the port.
        link.board.Open(false);
        server.stop();
        platform::setComPortMapping(old);
    }
}
