/*
 * Runs the stepping commands of a whole DebugSession against a simulated target, once over JTAG
 * and once over C2. The fixture loads one program into three places that must agree: the symbol
 * file, the session's code image and the simulator's code memory. Tests first run to a source line
 * with a temporary breakpoint, then issue a step command and read the PC and variables back. One
 * test also replays the same path in s51 and compares the resulting core state.
 */
#include "core_compare_support.h"
#include "run_sim_fixture.h"
#include "download_fakes.h"

#include "debug/debug_session.h"
#include "objfiles/sym_file.h"
#include "objfiles/symbol_tables.h"
#include "tests/support/debug_session_test_access.h"
#include "tests/support/run_state_checks.h"
#include "tests/support/s51_runner.h"
#include "tests/support/temp_dir.h"

#include <functional>

using namespace qm;
using namespace qm::debug;
using namespace qm::debug::test;

namespace {

using Access = qm::debug::DebugSessionTestAccess;

// The SDCC-built fixture in the whole session: its code in the simulator and in the code image,
// its line records in the symbol file.
class StepOverLines : public SerialSim, public ::testing::WithParamInterface<FamilyCase>
{
protected:
    StepOverLines()
        : SerialSim(GetParam().family)
        , session(objfiles::ObjectContext{})
    { }

    // The order matters: images and symbols come first because the simulator's code is copied from
    // the image, the target is connected before the session is attached, and the device must exist
    // before its information is loaded and the connect road is built on it.
    void SetUp() override
    {
        SerialSim::SetUp();
        ASSERT_TRUE(session.allocateImages());
        bool hasTypes = false;
        ASSERT_TRUE(Access::symFile(session).LoadSymbols(QM_FIXTURES_DIR "/debug/stepper.omf",
                                                         hasTypes));
        const objfiles::SymbolTables &t = session.symFile()->tables();
        ASSERT_FALSE(t.code.empty());
        std::span<uint8_t> image = Access::codeBytes(session);
        for (const objfiles::OmfCodeRecord &c : t.code) {
            // Each code record is copied to its own address, so gaps between records keep what the
            // image already held.
            for (size_t i = 0; i < c.bytes.size(); ++i)
                image[size_t(c.address) + i] = uint8_t(c.bytes[i]);
        }
        server.with([&](sim::AdapterSim &a) {
            // Only the first 0x400 bytes reach the simulator. A fixture program that grows past
            // that has to raise this limit, or the target would run code that differs from the
            // image.
            for (uint32_t i = 0; i < 0x400; ++i)
                a.target().setCodeByte(i, image[i]);
        });
        toFirmware();
        const FamilyCase c = GetParam();
        const auto iface = c.c2 ? devices::DebugInterface::C2 : devices::DebugInterface::Jtag;
        // The link state must name the interface and family before the connect calls below, which
        // talk to the target through it.
        link.state.debugInterface = c.c2 ? devices::DebugInterface::C2
                                         : devices::DebugInterface::Jtag;
        link.state.familyCode = c.family;
        if (c.c2) {
            ASSERT_EQ(proto.C2Connect(), 0);
        } else {
            // JTAG needs an explicit halt and then a system reset, while C2 connects in a single
            // call.
            ASSERT_EQ(proto.JtagRunControl(wire::jtag::DutHalt, 0), 0);
            ASSERT_EQ(proto.JtagRunControl(wire::jtag::DutSystemReset, 0), 0);
        }
        session.createDevice(iface);
        Access::device(session).loadDeviceInfoFor(c.family, c.derivative, iface, nullptr);
        Access::runStateCell(session).setObserver(&runHost);
        session.attachRunControl(proto, link.state, timers, runHost);
        // The road is built on the road session, so that is created first; the members are
        // declared in the same order, which destroys the road before it.
        roadSession = std::make_unique<CellRoadSession>(Access::runStateCell(session), &link);
        road = std::make_unique<adapter::ConnectRoad>(link, Access::device(session), *roadSession);
        Access::runControl(session).setConnectRoad(road.get());
        // The target was halted directly through the protocol, so the session's run state is set
        // to match by hand.
        run().setRunState(RS::Halted);
        // What the object's download leaves: the code image says its symbols are loaded.
        session.attachTarget(link, program.services());
        ASSERT_NE(Access::codeImage(session), nullptr);
        Access::codeImage(session)->flags() = {true, true, false};
    }

    void TearDown() override
    {
        // The recorded run state changes are checked while the session and the simulator are both
        // still up.
        qm::test::expectListedRunStateChanges(session.runStateCell());
        SerialSim::TearDown();
    }

    RunControl &run() { return Access::runControl(session); }
    static std::string hex(uint32_t v)
    {
        // Gives at least four lower-case digits, so 0x3A becomes "003a"; callers add the "0x". The
        // buffer holds the eight digits of a full 32-bit value with room to spare.
        char b[16];
        std::snprintf(b, sizeof b, "%04x", v);
        return b;
    }

    // The first address of a source line of the fixture.
    uint32_t lineAddress(uint32_t line)
    {
        const objfiles::SymbolTables &t = session.symFile()->tables();
        int32_t best = -1;
        for (const objfiles::LineEntry &e : t.lines) {
            // A line can own several records, and the lowest address is its start: records at 0x90
            // and 0x84 give 0x84. The -1 start value means none was found yet; in that case the
            // check below fails and the function returns 0xFFFFFFFF.
            if (e.line == line && (best < 0 || e.address < best))
                best = e.address;
        }
        EXPECT_GE(best, 0) << "line " << line;
        return uint32_t(best);
    }
    uint32_t pc()
    {
        uint32_t v = 0;
        EXPECT_EQ(run().readLinearPc(v), 0);
        return v;
    }
    uint8_t global(const char *name)
    {
        int32_t address = -1;
        EXPECT_TRUE(session.symFile()->FindSymbolAddress(name, address));
        uint8_t v = 0;
        server.with(
            [&](sim::AdapterSim &a) { v = a.target().readIndirectDebug(uint8_t(address)); });
        return v;
    }
    // Runs from the current PC and succeeds only if the target stops exactly at the address; a
    // stop elsewhere or a timeout gives false. It needs one free breakpoint slot.
    bool runTo(uint32_t address)
    {
        if (Access::bpif(session).AddBreakpoint(address, -1, "") != 0)
            return false;
        session.OnGo();
        // OnGo returns while the target is still running, so the halt has to be waited for. The
        // breakpoint is removed before the result is judged, so a timeout does not leave the slot
        // taken.
        const bool halted = platform::WaitUntil([this] { return !run().running(); }, 3000);
        Access::bpif(session).RemoveBreakpoint(address);
        return halted && pc() == address;
    }

    qm::test::ScriptedMessageBox boxes;
    platform::TimerService timers;
    RecordingRunHost runHost;
    // Declared before `program`, which is constructed from it. The session follows the services it
    // is attached to, so it is destroyed before them.
    std::vector<std::string> calls;
    debug::test::RecordingDownloadServices program{calls};
    DebugSession session;
    std::unique_ptr<CellRoadSession> roadSession;
    std::unique_ptr<adapter::ConnectRoad> road;
};

TEST_P(StepOverLines, StepOverACallLineRunsTheCallAndStopsOnTheNextLine)
{
    // Lines of stepper.c: 15 "bump();", 16 "if (counter == 2)".
    ASSERT_TRUE(runTo(lineAddress(15)));
    // Still 0 here, which proves that the run stopped ahead of the call and that the 1 seen later
    // comes from the step.
    EXPECT_EQ(global("counter"), 0);
    session.OnStepOver();
    EXPECT_EQ(pc(), lineAddress(16));
    EXPECT_EQ(global("counter"), 1) << "the call ran";
    EXPECT_EQ(session.bpif()->count(), 0) << "no temporary breakpoint is left";
    EXPECT_EQ(run().stepping(), 0);
    EXPECT_EQ(runHost.failures, 0);

    // A line with a conditional jump: Step Over runs to the jump and steps it, which leaves
    // the line for wherever the branch goes (here the loop's increment).
    session.OnStepOver();
    const uint32_t after = pc();
    EXPECT_TRUE(after < lineAddress(16) || after >= lineAddress(17)) << std::hex << after;
    EXPECT_EQ(global("counter"), 1);
    // With counter at 1 the test for 2 is false, so the flag must stay clear.
    EXPECT_EQ(global("flag"), 0);
    EXPECT_EQ(session.bpif()->count(), 0);
    EXPECT_TRUE(boxes.texts().empty());
}

// Sound: with every slot in use, the first run to an address is refused with the hardware
// message and Step Over ends there showing the PC. Faulty: it spins on a breakpoint it can't set.
TEST_P(StepOverLines, StepOverWithEverySlotInUseIsRefused)
{
    ASSERT_TRUE(runTo(lineAddress(15)));
    const int maximum = session.bpif()->maximum();
    // runTo has given its own slot back, so exactly `maximum` breakpoints fit. Their addresses
    // start at 0x3000, well past the 0x400 bytes loaded into the simulator, so the program does
    // not stop on them.
    for (int i = 0; i < maximum; ++i)
        ASSERT_EQ(Access::bpif(session).AddBreakpoint(0x3000 + uint32_t(i), -1, ""), 0);
    boxes.expectOk("Breakpoint Hardware is not available to implement this feature.");
    session.OnStepOver();
    EXPECT_EQ(pc(), lineAddress(15));
    // The count is unchanged: the refused step neither added a breakpoint nor gave up one of the
    // user's. Both step indicators must be cleared too, or later commands would think a step is
    // still under way.
    EXPECT_EQ(session.bpif()->count(), maximum);
    EXPECT_EQ(run().stepping(), 0);
    EXPECT_FALSE(run().stepOver());
}

// Each road from reset to line 15, then the step commands, lands where s51 lands with the same
// breakpoints and steps: PC, ACC, PSW, SP, DPTR and internal RAM.
TEST_P(StepOverLines, TheStepCommandsLandWhereTheReferenceLands)
{
    struct Case
    {
        const char *name;
        std::function<void()> ours;
        std::vector<std::string> reference;
    };
    char line16[32];
    std::snprintf(line16, sizeof line16, "break 0x%04x", lineAddress(16));
    const std::vector<std::string> toLine15 = {"break 0x" + hex(lineAddress(15)), "run"};
    auto plus = [&](std::vector<std::string> more) {
        std::vector<std::string> all = toLine15;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    const Case cases[] = {
        {"Go to the call line", [] {}, toLine15},
        {"Step twice", [this] { session.OnStep(); session.OnStep(); }, plus({"step", "step"})},
        {"Step Into the call", [this] { session.OnStepInto(); }, plus({"step", "step"})},
        {"Step Over the call", [this] { session.OnStepOver(); }, plus({line16, "go"})},
        {"Multiple Step of 3",
         [this] {
             // The increment must be set before the command; three steps here match three single
             // steps in the reference.
             run().stepIncrement = 3;
             session.OnMultipleStep();
         },
         plus({"step", "step", "step"})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case left the target in the middle of the program, so it is brought back to
        // reset through the protocol, in the same way as in SetUp.
        if (GetParam().c2) {
            ASSERT_EQ(proto.C2Connect(), 0);
        } else {
            ASSERT_EQ(proto.JtagRunControl(wire::jtag::DutHalt, 0), 0);
            ASSERT_EQ(proto.JtagRunControl(wire::jtag::DutSystemReset, 0), 0);
        }
        // Internal and external RAM are cleared between cases. A counter already raised by an
        // earlier case would otherwise change the branches taken and the RAM comparison.
        server.with([](sim::AdapterSim &a) {
            a.target().core().iram.fill(0);
            a.target().xdata().assign(a.target().xdata().size(), 0);
        });
        run().setRunState(RS::Halted);
        ASSERT_TRUE(runTo(lineAddress(15)));
        c.ours();
        // Registers are meaningful only on a stopped target, so a command that returned too early
        // ends the test here.
        ASSERT_FALSE(run().running());

        qm::test::S51State ref;
        std::string transcript;
        qm::test::TempDir dir;
        // The reference runs the .ihx form of the program while the session loaded the .omf, so
        // both fixture files must come from the same build.
        ASSERT_TRUE(qm::test::runS51(QM_FIXTURES_DIR "/debug/stepper.ihx", c.reference,
                                     dir.path().string(), ref, transcript))
            << transcript;
        EXPECT_EQ(pc(), ref.pc);
        server.with([&](sim::AdapterSim &a) { expectCoreMatches(a.target(), ref); });
    }
}

// One JTAG and one C2 family, so both branches of the setup are run.
INSTANTIATE_TEST_SUITE_P(Families, StepOverLines,
                         ::testing::Values(FamilyCase{0, 0, false}, FamilyCase{20, 0, true}),
                         [](const auto &info) {
                             // Test names have to be unique and use only letters, digits and
                             // underscores. Adding a second case with the same family number would
                             // need more than the family in the name.
                             return "Family" + std::to_string(info.param.family);
                         });

} // namespace
