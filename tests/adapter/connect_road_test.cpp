/*
 * Drives ConnectRoad from two sides. Road runs complete connects, with faults injected, against a
 * simulated adapter reached through a pty or the HID library, and then looks at the road, the link
 * state, the simulator and what the host and session recorded. RoadFrames swaps the transport for
 * an in-process function that records each frame and makes up a reply, so that exact bytes and
 * their order can be compared. In Road, start() has to run before road, link or adapterSim() is
 * used, and table-driven tests call TearDown() between rows. Host, device and session belong to
 * the fixture and outlive a row's link and road.
 */
#include "adapter_test_support.h"

#include "platform/serial_port.h"
#include "sim/fake_hid.h"
#include "sim/fake_hid_devices.h"
#include "sim/pty_server.h"
#include "tests/support/plain_road_session.h"
#include "adapter/connect_road.h"
#include "adapter/target_link.h"
#include "adapter/wire/adapter_wire.h"

#include <algorithm>
#include <memory>

using namespace qm;
using namespace qm::adapter;
using namespace qm::adapter::test;

namespace {

// Serial selects the pty transport in start(); the other three go through the HID library and
// differ in the simulated personality.
enum class Kind { Serial, UsbDebug, Small, SmallOld };

// Small and SmallOld share one label, which is used for trace text alone.
const char *kindName(Kind k)
{
    return k == Kind::Serial ? "serial" : k == Kind::UsbDebug ? "usb" : "small";
}

// Serial would land in the default branch, but start() asks for a personality just on its USB
// path.
qm::sim::Personality personalityOf(Kind k)
{
    switch (k) {
    case Kind::Small: return qm::sim::Personality::SmallBridge;
    case Kind::SmallOld: return qm::sim::Personality::SmallNoBridge;
    default: return qm::sim::Personality::UsbDebug;
    }
}

// Decides the debug interface in start(): 15 and 20 run over C2, while other families used here,
// such as 0 and 5, run over JTAG.
bool isC2Family(uint8_t family)
{
    return family == 15 || family == 20;
}

} // namespace

// The connect road over the real serial layer on a pty (the simulated serial adapter) or over
// the HID call table (the simulated USB adapters), with a recording host.
class Road : public ::testing::Test
{
protected:
    // Tests also call this by hand before start(), so it must cope with a fixture that was never
    // started and with being run twice. The road goes first because it works on the link, and the
    // link goes before the server at the other end of its port.
    void TearDown() override
    {
        road.reset();
        link.reset();
        if (server)
            server->stop();
        server.reset();
        if (oldMapping)
            platform::setComPortMapping(oldMapping);
        oldMapping = {};
        // The check is on hid and not on oldHid, so the earlier library is put back even if that
        // pointer is null.
        if (hid)
            platform::installHidLibrary(oldHid);
        hid.reset();
    }

    // hidapi: the USB adapters answer behind the program's hidapi backend instead of as the
    // call table itself.
    void start(Kind kind, uint8_t family, bool hidapi = false)
    {
        m_kind = kind;
        link = std::make_unique<TargetLink>(host);
        if (kind == Kind::Serial) {
            server = std::make_unique<sim::PtyServer>(family);
            ASSERT_TRUE(server->start().ok());
            // The path is copied into the mapping, which is called after start() has returned.
            // Port 1 leads to the pty and every other number gives an empty path.
            const std::string path = server->slavePath();
            oldMapping = platform::setComPortMapping([path](int port) {
                return port == 1 ? path : std::string();
            });
            link->state.adapterKind = wire::AdapterKindSerial;
            ASSERT_EQ(link->SetComPort(1), 1);
            // Silent-adapter rows wait out the reply time-out; keep it short.
            link->board.SetReplyTimeout(300);
        } else {
            hid = std::make_shared<sim::FakeHidLibrary>();
            // The fake library has to be in place before SelectSavedUsbAdapter() looks for an
            // adapter. On the hidapi route hid still points to the same fake underneath, so adding
            // adapters and adapterSim() work alike on both routes.
            oldHid = platform::installHidLibrary(hidapi ? sim::throughHidapi(hid) : hid);
            hid->addAdapter(personalityOf(kind), family, "SIM0001");
            link->state.adapterKind = wire::AdapterKindUsb;
            // Must equal the serial given to addAdapter() above, since the saved adapter is looked
            // up by it.
            link->state.rememberedSerial = "SIM0001";
            ASSERT_TRUE(link->SelectSavedUsbAdapter());
            link->board.usbReopenPauseMs = 10;
        }
        link->state.debugInterface = isC2Family(family) ? devices::DebugInterface::C2
                                                        : devices::DebugInterface::Jtag;
        // The session is pointed at the new link before the road is built on both. A road cannot
        // be carried over to another link, so each start() makes a fresh pair.
        session.link = link.get();
        road = std::make_unique<ConnectRoad>(*link, device, session);
    }

    // Runs fn on the simulator behind whichever transport start() chose, to plant a fault or to
    // read back what the adapter was told. Index 0 is enough because start() adds a single USB
    // adapter.
    template<typename Fn>
    void adapterSim(Fn fn)
    {
        if (server)
            server->with(fn);
        else
            hid->with(0, fn);
    }

    // The connected flag and the open link are separate pieces of state, so a failure path that
    // resets just one of them is caught here.
    void expectDisconnected()
    {
        EXPECT_EQ(link->state.connected, 0);
        EXPECT_FALSE(link->board.IsOpen());
    }

    // Declaration order matters: members are destroyed in reverse, so the road goes before the
    // link, and the link before the session, device and host.
    RecordingHost host;
    // Created for C2 and kept for all rows of a test, JTAG families included, so a connect has to
    // replace what the previous row left in the record.
    devices::DeviceSession device{devices::DebugInterface::C2};
    qm::test::PlainRoadSession session;
    std::unique_ptr<sim::PtyServer> server;
    platform::ComPortMapping oldMapping;
    std::shared_ptr<sim::FakeHidLibrary> hid;
    std::shared_ptr<platform::HidLibrary> oldHid;
    std::unique_ptr<TargetLink> link;
    std::unique_ptr<ConnectRoad> road;
    Kind m_kind = Kind::Serial;
};

TEST_F(Road, ConnectsIdentifiesAndDisconnectsOnEveryAdapter)
{
    struct Case
    {
        Kind kind;
        uint8_t family;
        bool hidapi = false;
    };
    // Families 20 and 15 cover C2, 0 and 5 cover JTAG. The last three USB rows repeat the earlier
    // ones with the hidapi backend in between.
    const Case cases[] = {{Kind::Serial, 20},        {Kind::Serial, 15},
                          {Kind::Serial, 0},         {Kind::Serial, 5},
                          {Kind::UsbDebug, 15},      {Kind::UsbDebug, 0},
                          {Kind::Small, 20},         {Kind::UsbDebug, 15, true},
                          {Kind::UsbDebug, 0, true}, {Kind::Small, 20, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(kindName(c.kind)) + " family " + std::to_string(c.family)
                     + (c.hidapi ? " through hidapi" : ""));
        // The framework calls TearDown() just once, after the test body, so each row clears away
        // its predecessor itself. The host is replaced while no link exists that could be using
        // it.
        TearDown();
        host = RecordingHost{};
        start(c.kind, c.family, c.hidapi);
        // The second round reuses the same road and link, which shows that SetConnected(false)
        // leaves them fit for another connect.
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            ASSERT_EQ(road->ConnectAndIdentify(), status::Ok);
            EXPECT_FALSE(road->connectInProgress());
            EXPECT_EQ(link->state.connected, 1);
            EXPECT_TRUE(link->board.IsOpen());
            EXPECT_EQ(road->runState(), runstate::Halted);
            EXPECT_EQ(device.record().familyCode, c.family);
            EXPECT_EQ(link->state.familyCode, c.family);
            // Shows that the device record was filled in for the chip, beyond the family code
            // being copied.
            EXPECT_NE(device.record().internalRamSize, 0);
            if (c.kind != Kind::Serial) {
                EXPECT_EQ(link->board.ReplyTimeout(), ConnectRoad::UsbTimeoutMs);
                // Starts at a non-zero value so that a read that never happened cannot pass for
                // the 0 expected from the small adapter.
                uint8_t power = 0xAA;
                adapterSim([&](sim::AdapterSim &a) { power = a.usbPower; });
                // The power command goes only to the full USB adapter (firmware 4 or more).
                EXPECT_EQ(power, c.kind == Kind::UsbDebug ? link->state.usbPower : 0u);
            }
            EXPECT_EQ(road->SetConnected(false), status::Ok);
            expectDisconnected();
            EXPECT_EQ(road->runState(), runstate::Unknown);
        }
        // The streamed text is evaluated only when the expectation fails, and then the list has a
        // front element.
        EXPECT_TRUE(host.warnings.empty()) << host.warnings.front();
        EXPECT_TRUE(host.questions.empty());
    }
}

// Every failure row ends disconnected with the link closed, and a Connect without the fault
// then succeeds.
TEST_F(Road, FailuresEndDisconnectedAndAllowAnotherConnect)
{
    struct Case
    {
        const char *name;
        Kind kind;
        uint8_t family;
        std::function<void(sim::AdapterSim &)> fault;
        AdapterStatus want;
        const char *warning;   // the last warning, or nullptr for none
        bool targetFailure;    // the session's failure hook ran
    };
    // The first four rows break the talk with the adapter itself and end in the unreachable
    // warning. In the others the adapter answers: an unknown chip is reported by status alone,
    // while a dropped GetDeviceId also runs the session's failure hook. The same silence gives
    // InvalidResponse or TooFewBytes on serial but UsbReplyTimeout on USB.
    const Case cases[] = {
        {"silent serial", Kind::Serial, 20, [](sim::AdapterSim &a) { a.faults.silent = true; },
         status::InvalidResponse, AdapterUnreachableText, false},
        {"autobaud twice", Kind::Serial, 15,
         [](sim::AdapterSim &a) { a.faults.autobaudTwice = true; }, status::InvalidResponse,
         AdapterUnreachableText, false},
        {"garbled autobaud", Kind::Serial, 20,
         [](sim::AdapterSim &a) { a.faults.autobaudAnswer = 0x33; }, status::InvalidResponse,
         AdapterUnreachableText, false},
        {"silent usb", Kind::UsbDebug, 15, [](sim::AdapterSim &a) { a.faults.silent = true; },
         status::UsbReplyTimeout, AdapterUnreachableText, false},
        {"unsupported chip", Kind::Serial, 20,
         [](sim::AdapterSim &a) {
             // Changes just the identity the adapter reports. The simulated target stays family
             // 20, and the recovery step below copies the right values back from it.
             a.identity.familyCode = 36;
             a.identity.derivative = 0xD1;
         },
         status::UnknownDevice, nullptr, false},
        {"identification silent", Kind::Serial, 20,
         [](sim::AdapterSim &a) { a.faults.dropCode = wire::c2::GetDeviceId; },
         status::TooFewBytes, nullptr, true},
        {"identification silent on usb", Kind::UsbDebug, 15,
         [](sim::AdapterSim &a) { a.faults.dropCode = wire::c2::GetDeviceId; },
         status::UsbReplyTimeout, nullptr, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        host = RecordingHost{};
        // The session survives TearDown(), so failures from the previous row would otherwise count
        // against this one.
        session.failures.clear();
        start(c.kind, c.family);
        if (c.kind != Kind::Serial)
            link->board.usbReopenPauseMs = 10;
        // Planted after start() has made the simulator and before the connect, so opening the
        // transport is not affected.
        adapterSim(c.fault);
        const AdapterStatus got = road->ConnectAndIdentify();
        EXPECT_EQ(got, c.want) << GetErrorText(got);
        expectDisconnected();
        EXPECT_FALSE(road->connectInProgress());
        if (c.warning) {
            ASSERT_FALSE(host.warnings.empty());
            EXPECT_EQ(host.warnings.back(), c.warning);
        }
        EXPECT_EQ(!session.failures.empty(), c.targetFailure);
        for (const std::string &text : session.failures)
            EXPECT_EQ(text, TargetFailedText);

        // Heals the simulator but keeps the same road and link, so anything the failed connect
        // left behind would show in the second attempt.
        adapterSim([](sim::AdapterSim &a) {
            a.faults = sim::Faults{};
            a.identity.familyCode = a.target().family().code;
            a.identity.derivative = a.target().family().derivative;
        });
        EXPECT_EQ(road->ConnectAndIdentify(), status::Ok);
        EXPECT_EQ(link->state.connected, 1);
    }
}

TEST_F(Road, LockedPartsAndAnOldBootloaderStillConnect)
{
    for (uint8_t family : {20, 15}) {
        SCOPED_TRACE(int(family));
        TearDown();
        host = RecordingHost{};
        start(Kind::Serial, family);
        // Writes 0x00 at both lock addresses of the family in use. Where the two coincide, the
        // second write just repeats the first.
        adapterSim([](sim::AdapterSim &a) {
            const auto &f = a.target().family();
            a.target().setCodeByte(f.lockRead, 0x00);
            a.target().setCodeByte(f.lockWrite, 0x00);
        });
        EXPECT_EQ(road->ConnectAndIdentify(), status::Ok);
        EXPECT_EQ(link->state.connected, 1);
    }

    // A serial adapter whose bootloader answers mode 2 gets the new bootloader first.
    TearDown();
    host = RecordingHost{};
    start(Kind::Serial, 20);
    adapterSim([](sim::AdapterSim &a) { a.bootloaderMode = 2; });
    EXPECT_EQ(road->ConnectAndIdentify(), status::Ok);
    EXPECT_EQ(link->state.connected, 1);
    EXPECT_TRUE(host.questions.empty());
    // Starts at 0, so the 3 expected below can only have come from the simulator.
    uint8_t mode = 0;
    adapterSim([&](sim::AdapterSim &a) { mode = a.bootloaderMode; });
    EXPECT_EQ(mode, 3) << "the bootloader was rewritten";
}

TEST_F(Road, ConnectInProgressCoversTheWholeRoad)
{
    // The frame keeps other commands out while this is set, also in the road's nested waits.
    std::vector<bool> seen;
    // Both hooks are called from inside the connect, so they sample the flag at points that a
    // check before or after the call cannot reach.
    session.onSetRunState = [&](uint8_t) { seen.push_back(road->connectInProgress()); };
    session.onReadLockByte = [&](uint32_t, uint8_t *) {
        seen.push_back(road->connectInProgress());
        return status::Ok;
    };
    start(Kind::Serial, 0);
    EXPECT_FALSE(road->connectInProgress());
    EXPECT_EQ(road->ConnectAndIdentify(), status::Ok);
    EXPECT_FALSE(road->connectInProgress());
    // all_of is true for an empty list, so this minimum keeps the next check from passing without
    // samples.
    ASSERT_GE(seen.size(), 3u);
    EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](bool b) { return b; }));
}

TEST_F(Road, LockByteFailureDisconnects)
{
    // Sound: the failed read ends disconnected; faulty: Connect failed with connected still 1.
    std::vector<uint32_t> reads;
    // The hook captures this by reference, so changing it later turns the same hook from failing
    // to succeeding without installing another.
    AdapterStatus lockResult = status::CommandFailed;
    session.onReadLockByte = [&](uint32_t address, uint8_t *) {
        reads.push_back(address);
        return lockResult;
    };
    start(Kind::Serial, 20);
    EXPECT_EQ(road->ConnectAndIdentify(), status::CommandFailed);
    expectDisconnected();
    EXPECT_EQ(session.failures.size(), 1u);
    ASSERT_EQ(reads.size(), 1u) << "the first failing read ends the road";
    // The write lock is read first, so it is the one address seen when that read fails.
    EXPECT_EQ(reads[0], device.record().writeLockAddress);

    lockResult = status::Ok;
    reads.clear();
    EXPECT_EQ(road->ConnectAndIdentify(), status::Ok);
    const auto &rec = device.record();
    // If the record has one address for both locks, a single read is expected; with two addresses
    // there are two reads, write lock first.
    const std::vector<uint32_t> want = rec.writeLockAddress == rec.readLockAddress
                                           ? std::vector<uint32_t>{rec.readLockAddress}
                                           : std::vector<uint32_t>{rec.writeLockAddress,
                                                                   rec.readLockAddress};
    EXPECT_EQ(reads, want);
}

TEST_F(Road, OldFirmwareIsOfferedAnUpdate)
{
    start(Kind::Serial, 20);
    // One below the 23 this adapter is expected to run, which is enough to raise the question.
    adapterSim([](sim::AdapterSim &a) { a.firmwareVersion = 22; });
    // Refusing the update ends the connect: the road does not go on with the old firmware.
    host.answers = {false};
    EXPECT_EQ(road->ConnectAndIdentify(), status::FirmwareUpdateFailed);
    ASSERT_EQ(host.questions.size(), 1u);
    EXPECT_NE(host.questions[0].find("\nNew Version: 23, Old Version: 22 "), std::string::npos);
    EXPECT_EQ(host.warnings.back(), AdapterUnreachableText);
    expectDisconnected();

    // The refusal left version 22 in the simulator, so the next connect asks again. The host is
    // not reset, which is why two questions are counted at the end.
    host.answers = {true};
    EXPECT_EQ(road->ConnectAndIdentify(), status::Ok);
    EXPECT_EQ(link->state.connected, 1);
    EXPECT_EQ(link->state.firmwareVersion, 23);
    EXPECT_EQ(host.questions.size(), 2u);
}

TEST_F(Road, MissingFirmwareIsUpdatedAndSilentModeDoesNotAsk)
{
    // Both passes must end connected with the firmware replaced. A quiet host gets no question, so
    // no answer is prepared for it.
    for (bool quiet : {false, true}) {
        SCOPED_TRACE(quiet);
        TearDown();
        host = RecordingHost{};
        host.quiet = quiet;
        start(Kind::Serial, 15);
        adapterSim([](sim::AdapterSim &a) { a.firmwareValid = false; });
        if (!quiet)
            host.answers = {true};
        EXPECT_EQ(road->ConnectAndIdentify(), status::Ok);
        EXPECT_EQ(link->state.connected, 1);
        EXPECT_EQ(host.questions.size(), quiet ? 0u : 1u);
        if (!quiet) {
            // rfind with position 0 can match just at the start, so a result of 0 means the
            // question begins with this text.
            EXPECT_EQ(host.questions[0].rfind("The debug adapter must be reprogrammed", 0), 0u);
        }
    }
}

TEST_F(Road, FirmwareExpectationsByAdapterAndMode)
{
    struct Case
    {
        const char *name;
        Kind kind;
        uint8_t bootloaderMode; // 0: the adapter's own
        uint8_t firmware;
        bool question;          // the version differs from what this adapter must run
    };
    // The version alone does not decide. Firmware 39 is questioned in bootloader mode 1 but
    // accepted in mode 3, and firmware 5 is accepted on the older small adapter but questioned on
    // the newer one.
    const Case cases[] = {
        {"usb adapter in its first bootloader", Kind::UsbDebug, 1, 2, false},
        {"usb adapter mode 1 with the mode 2 firmware", Kind::UsbDebug, 1, 39, true},
        {"usb adapter in mode 3 is accepted", Kind::UsbDebug, 3, 39, false},
        {"older small adapter", Kind::SmallOld, 0, 5, false},
        {"small adapter with an old firmware", Kind::Small, 0, 5, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        host = RecordingHost{};
        start(c.kind, 20);
        adapterSim([&](sim::AdapterSim &a) {
            // A 0 in the table keeps the mode that the simulated personality came with.
            if (c.bootloaderMode)
                a.bootloaderMode = c.bootloaderMode;
            a.firmwareVersion = c.firmware;
        });
        // The answer is a refusal, so a questioned row must end in FirmwareUpdateFailed and stay
        // disconnected.
        if (c.question)
            host.answers = {false};
        const AdapterStatus r = road->ConnectAndIdentify();
        EXPECT_EQ(host.questions.size(), c.question ? 1u : 0u);
        EXPECT_EQ(r, c.question ? status::FirmwareUpdateFailed : status::Ok) << GetErrorText(r);
        EXPECT_EQ(link->state.connected, c.question ? 0 : 1);
    }
}

TEST_F(Road, JtagTargetThatNeverHaltsFailsTheHaltButNotConnectTarget)
{
    start(Kind::Serial, 0);
    ASSERT_EQ(road->ConnectAndIdentify(), status::Ok);
    // The connect left the target halted, so it is set going again before the halt is tried.
    ASSERT_EQ(link->protocol.JtagRunControl(wire::jtag::DutNormal, 0), status::Ok);
    adapterSim([](sim::AdapterSim &a) {
        a.faults.neverHalt = true;
        a.pollBudget = 1000; // a running core answers its polls within the short time-out
    });
    EXPECT_EQ(road->HaltTarget(0), status::HaltFailed);
    // ConnectTarget() succeeds with the fault still active and reports Halted, although the direct
    // halt just failed on the same target.
    EXPECT_EQ(road->ConnectTarget(), status::Ok);
    EXPECT_EQ(road->runState(), runstate::Halted);
}

TEST_F(Road, UsbTimeoutsFollowTheHaltAndTheFamily)
{
    start(Kind::UsbDebug, 15);
    ASSERT_EQ(road->ConnectAndIdentify(), status::Ok);
    EXPECT_EQ(road->HaltTarget(0), status::Ok);
    EXPECT_EQ(link->board.ReplyTimeout(), 5000u);
    // Only the device record changes; the simulated chip is still family 15. The longer time-out
    // therefore follows from the record, with HaltTarget() setting it anew on each call: 5000
    // before, 50000 now.
    device.record().familyCode = 36;
    EXPECT_EQ(road->HaltTarget(0), status::Ok);
    EXPECT_EQ(link->board.ReplyTimeout(), 50000u);
}

TEST_F(Road, AdapterKindOneAndNoLinkAreRefused)
{
    start(Kind::Serial, 20);
    // Set after start(), which had chosen the serial kind. Both calls must refuse it, each with
    // its own status.
    link->state.adapterKind = 1;
    EXPECT_EQ(road->CheckAdapterFirmware(true), status::NoValidAdapter);
    EXPECT_EQ(host.warnings.back(), NoAdapterKindText);
    EXPECT_EQ(road->ConnectTarget(), status::NoAdapterDefined);

    // Sound: a link that does not open is a failure; faulty: SetConnected(1) returned 0.
    link->state.adapterKind = wire::AdapterKindSerial;
    // The port mapping knows port 1 alone, so -1 has no device to open. The valid adapter kind is
    // restored first so that the failure comes from the port.
    link->state.serialPort = -1;
    EXPECT_EQ(road->SetConnected(true), status::ComPortSetupFailed);
    expectDisconnected();
}

TEST_F(Road, TraceRecorderOnFamilyFive)
{
    struct Write
    {
        uint8_t sfr, value;
        uint16_t page;
        // Lets the recorded and expected vectors be compared as a whole, order included.
        bool operator==(const Write &) const = default;
    };
    std::vector<Write> writes;
    session.onWriteSfr = [&](uint8_t sfr, uint8_t value, uint16_t page) {
        writes.push_back({sfr, value, page});
        return status::Ok;
    };
    // Pins the one register and page the recorder setup may read, and answers with a fixed value.
    session.onReadSfr = [&](uint8_t sfr, uint8_t *value, uint16_t page) {
        EXPECT_EQ(sfr, 0xC5);
        EXPECT_EQ(page, 0xFF);
        *value = 2;
        return status::Ok;
    };
    start(Kind::Serial, 5);
    // Has to follow start(), which creates the road, and precede the connect, which runs the
    // recorder setup.
    road->traceConfiguration = 0x40;
    ASSERT_EQ(road->ConnectAndIdentify(), status::Ok);
    // The second write carries the configuration. 0x40 has bit 6 set, so the buffer clear follows:
    // 0xC6 to 0, three writes of 0xFF to 0xC7, and 0xC6 to 0 again, seven writes in all.
    const std::vector<Write> want = {{0xC5, 0x7B, 0xFF}, {0xC4, 0x40, 0xFF}, {0xC6, 0, 0xFF},
                                     {0xC7, 0xFF, 0xFF}, {0xC7, 0xFF, 0xFF}, {0xC7, 0xFF, 0xFF},
                                     {0xC6, 0, 0xFF}};
    EXPECT_EQ(writes, want);

    writes.clear();
    // 0x05 is binary 0000 0101, with bits 6 and 7 clear, so just the first two setup writes
    // remain.
    road->traceConfiguration = 0x05;
    EXPECT_EQ(road->InitTraceRecorder(true), status::Ok);
    EXPECT_EQ(writes.size(), 2u) << "no buffer clear without bit 6 or 7";
    writes.clear();
    // Changing the family in the record is enough to turn the setup into a successful call that
    // writes nothing.
    device.record().familyCode = 20;
    EXPECT_EQ(road->InitTraceRecorder(true), status::Ok);
    EXPECT_TRUE(writes.empty());
}

// The reset and halt sequences frame by frame over a recording adapter that answers every
// command as a well adapter would; `halted` is the halt poll's answer.
class RoadFrames : public ::testing::Test
{
protected:
    // The reply function records a frame before answering it, so writes holds the frames in
    // sending order. It looks at the link state on each call, which lets a test pick C2 or JTAG
    // after SetUp().
    void SetUp() override
    {
        link.board.OpenWithLink(std::make_unique<InProcessByteLink>([this](const Bytes &f) {
            writes.push_back(f);
            namespace j = wire::jtag;
            if (link.state.isC2() || f.empty())
                return Bytes{0x0D};
            switch (f[0]) {
            case j::IrScanSetup:
                return Bytes{0, 0x0D};
            case j::ScanData:
                // The reply is as long as the frame asks for: a scan with 2 in its second byte
                // gets two zero bytes plus status. The size check keeps a short frame from being
                // read past its end.
                return withStatus(Bytes(f.size() > 1 ? f[1] : 0, 0));
            case j::ReadSfrBlock:
                // The count is the fourth byte here, so a read of one register gets one zero byte
                // plus status.
                return withStatus(Bytes(f.size() > 3 ? f[3] : 0, 0));
            case j::DrScanSetup:
                return Bytes{8, 0x0D};
            case j::GetDsrOutReady:
                return Bytes{halted, 0x0D};
            default:
                return Bytes{0x0D};
            }
        }));
        // No connect runs in this fixture, so the flag is set by hand.
        link.state.connected = 1;
    }
    // Reduces each frame to its command code. An empty frame becomes 0 and is not dropped, so an
    // index here matches the same index in writes.
    std::vector<uint8_t> codes() const
    {
        std::vector<uint8_t> c;
        for (const Bytes &w : writes)
            c.push_back(w.empty() ? 0 : w[0]);
        return c;
    }

    // Each member is built on those above it: the link on the host, the session on the link and
    // the road on all of them, so the order must stay.
    RecordingHost host;
    TargetLink link{host};
    devices::DeviceSession device{devices::DebugInterface::Jtag};
    qm::test::PlainRoadSession session{&link};
    ConnectRoad road{link, device, session};
    std::vector<Bytes> writes;
    uint8_t halted = 1;
};

TEST_F(RoadFrames, C2ResetSendsTheStrobeTimeOnlyOnUsb)
{
    link.state.debugInterface = devices::DebugInterface::C2;
    link.state.c2StrobeTime = 7;
    for (bool usb : {false, true}) {
        SCOPED_TRACE(usb);
        writes.clear();
        link.state.adapterKind = usb ? wire::AdapterKindUsb : wire::AdapterKindSerial;
        EXPECT_EQ(road.ResetTarget(false, true, 0), status::Ok);
        // The strobe time has to reach the adapter before the Connect that uses it: serial expects
        // one frame, USB two.
        std::vector<Bytes> want;
        if (usb)
            want.push_back({wire::c2::SetStrobeTime, 7});
        want.push_back({wire::c2::Connect});
        EXPECT_EQ(writes, want);
        EXPECT_EQ(road.runState(), runstate::Halted);
    }
}

TEST_F(RoadFrames, JtagResetCarriesTheChainThenHalts)
{
    namespace j = wire::jtag;
    link.state.debugInterface = devices::DebugInterface::Jtag;
    road.jtagChain = {1, 2, 8, 16};
    session.states.clear();
    EXPECT_EQ(road.ResetTarget(false, true, 1), status::Ok);
    // Frames 0 to 10 are the reset; the halt begins at the second SetDutState. One GetDsrOutReady
    // is enough because halted is 1.
    const std::vector<uint8_t> want = {j::ResetStart, j::SetJtagDevice, j::SetDutState,
                                       j::IrScanSetup, j::ScanData, j::IrScanSetup, j::ScanData,
                                       j::IrScanSetup, j::ScanData, j::DrScanSetup, j::ScanData,
                                       j::SetDutState, j::GetDsrOutReady, j::WriteSfrByte};
    EXPECT_EQ(codes(), want);
    // The payload length is 6: the first two chain values take one byte each and the last two take
    // two bytes, low byte first, so 8 becomes 8, 0 and 16 becomes 16, 0.
    EXPECT_EQ(writes[1], (Bytes{j::SetJtagDevice, 6, 1, 2, 8, 0, 16, 0}));
    EXPECT_EQ(writes[2], (Bytes{j::SetDutState, 2, j::DutSystemReset, 0}));
    EXPECT_EQ(writes[4], (Bytes{j::ScanData, 2, 0x01, 0x20}));
    EXPECT_EQ(writes[8], (Bytes{j::ScanData, 2, 0x81, 0x30}));
    EXPECT_EQ(writes[11], (Bytes{j::SetDutState, 2, j::DutHalt, 0}));
    EXPECT_EQ(writes[13], (Bytes{j::WriteSfrByte, 2, 0x00, 0x00})) << "debug flags cleared";
    EXPECT_EQ(session.states, (std::vector<uint8_t>{runstate::Reset, runstate::Halted}));

    // With the DTR pulse asked for, a pty-less in-process link has no DTR to pulse: a failure.
    writes.clear();
    EXPECT_EQ(road.ResetTarget(true, true, 1), status::GenericFailure);
    // The failed pulse ends the reset before the first frame goes out.
    EXPECT_TRUE(writes.empty());
}

TEST_F(RoadFrames, OnlyFamilyFourteenHasItsCeBitsForcedAfterAJtagReset)
{
    // The session decides from the hidden debug-mode setting what the bits become.
    link.state.debugInterface = devices::DebugInterface::Jtag;
    for (uint8_t family : {0, 14}) {
        SCOPED_TRACE(int(family));
        device.record().familyCode = family;
        // A counter kept by the session, so it is cleared for each family to count one reset at a
        // time.
        session.ceBitForces = 0;
        EXPECT_EQ(road.ResetTarget(false, true, 1), status::Ok);
        EXPECT_EQ(session.ceBitForces, family == 14 ? 1 : 0);
    }
}

TEST_F(RoadFrames, HaltGivesUpAfterEightPolls)
{
    link.state.debugInterface = devices::DebugInterface::Jtag;
    halted = 0;
    EXPECT_EQ(road.HaltTarget(0), status::HaltFailed);
    // With halted at 0 no poll succeeds, so the total of 9 fixes the retry limit at eight.
    ASSERT_EQ(writes.size(), 9u) << "one halt and eight polls";
    EXPECT_EQ(codes().back(), wire::jtag::GetDsrOutReady);
    // The run state becomes Halted even though the halt failed, so success has to be judged by the
    // returned status.
    EXPECT_EQ(road.runState(), runstate::Halted);
}

TEST_F(RoadFrames, WatchingStateReadsPortZeroBeforeTheHalt)
{
    link.state.debugInterface = devices::DebugInterface::Jtag;
    road.setRunState(runstate::Watching);
    EXPECT_EQ(road.HaltTarget(0), status::Ok);
    ASSERT_FALSE(writes.empty());
    // One byte is read at 0x80, ahead of any halt frame. From its initial run state the road sends
    // no such read, as the nine frames in HaltGivesUpAfterEightPolls show.
    EXPECT_EQ(writes[0], (Bytes{wire::jtag::ReadSfrBlock, 2, 0x80, 1}));
}
