/*
 * Checks how CSFRIF reaches special function registers that sit on pages, by comparing the frames
 * it sends with an expected list and then looking at the state of the fake chip. A test picks the
 * family and interface with useFamily, plants register values by page, and may install hooks that
 * make chosen frames fail, report busy or answer C2 reads. The cases go from single reads and
 * writes through the halt snapshot to the USB registers. A page, register or USB index changed for
 * an access has to be put back, and the paging and snapshot tests ask for this after a failure
 * too.
 */
#include "fake_sfr_adapter.h"

#include "debug/core_sfr_table.h"

using namespace qm;
using namespace qm::debug;
using namespace qm::debug::test;
namespace st = qm::adapter::status;
namespace c2 = qm::wire::c2;
namespace j = qm::wire::jtag;

namespace {

// The page register's exchanges of a read of SFR 0x90.
struct TraceCase
{
    const char *name;
    std::uint16_t family;
    // True selects the C2 frames, false the JTAG ones. JTAG frames carry one more byte before the
    // address, so the address is at index 2 there and at index 1 in a C2 frame.
    bool c2;
    std::uint16_t requested;
    std::uint8_t current;
    // The complete exchange in order: an extra, missing or reordered frame fails the case.
    std::vector<Bytes> want;
};

} // namespace

using SfrPaging = FakeSfrAdapter;

// The page register is read first, and its answer decides whether a switch is needed. With page 0
// current and page 2 requested, the frames are: read 0xBF (gives 0), write 2, read 0x90, write 0.
// If page 2 is already current, or the request is kUnpaged, both writes drop out; a family without
// a page register needs the data read alone.
TEST_F(SfrPaging, ReadsSwitchThePageOnlyWhenNeededAndPutItBack)
{
    const TraceCase cases[] = {
        {"C2 page 2 from page 0", 15, true, 2, 0,
         {{c2::ReadDirectBlock, 0xBF, 1}, {c2::WriteDirectBlock, 0xBF, 1, 2},
          {c2::ReadDirectBlock, 0x90, 1}, {c2::WriteDirectBlock, 0xBF, 1, 0}}},
        {"C2 the current page", 15, true, 2, 2,
         {{c2::ReadDirectBlock, 0xBF, 1}, {c2::ReadDirectBlock, 0x90, 1}}},
        {"C2 unpaged request", 15, true, kUnpaged, 3,
         {{c2::ReadDirectBlock, 0xBF, 1}, {c2::ReadDirectBlock, 0x90, 1}}},
        {"unpaged family", 8, true, 3, 0, {{c2::ReadDirectBlock, 0x90, 1}}},
        {"JTAG family 5", 5, false, 2, 0,
         {{j::ReadSfrBlock, 2, 0x84, 1}, {j::WriteSfrByte, 2, 0x84, 2},
          {j::ReadSfrBlock, 2, 0x90, 1}, {j::WriteSfrByte, 2, 0x84, 0}}},
        {"page register 0xA7", 12, true, 1, 0,
         {{c2::ReadDirectBlock, 0xA7, 1}, {c2::WriteDirectBlock, 0xA7, 1, 1},
          {c2::ReadDirectBlock, 0x90, 1}, {c2::WriteDirectBlock, 0xA7, 1, 0}}},
    };
    for (const TraceCase &c : cases) {
        SCOPED_TRACE(c.name);
        useFamily(c.family, c.c2);
        page = c.current;
        // kUnpaged is no page number but means the page now selected, so the value is planted on
        // the current page for it.
        cell(std::uint8_t(c.requested == kUnpaged ? c.current : c.requested), 0x90) = 0x5C;
        // Without a page register the requested page has no effect, so the value must also be
        // found on page 0.
        if (!sfrPageRegister(c.family))
            cell(0, 0x90) = 0x5C;
        frames.clear();
        std::uint8_t v = 0;
        EXPECT_EQ(sfrif.ReadSfr(0x90, v, c.requested), st::Ok);
        EXPECT_EQ(v, 0x5C);
        EXPECT_EQ(frames, c.want);
        EXPECT_EQ(page, c.current);
    }
}

// ReadSfrPaged decides on paging by different rules from ReadSfr: family 5 switches through 0x84
// in the test above but sends one plain read here. Family 45 still reads 0xA7, yet neither the
// switch to page 2 nor a restore follows.
TEST_F(SfrPaging, C2VariantsUseTheC2CommandsAndTheirOwnPageTable)
{
    const TraceCase cases[] = {
        {"family 15", 15, true, 2, 0,
         {{c2::ReadIndDataRegister, 0xBF, 1}, {c2::WriteIndDataRegister, 0xBF, 1, 2},
          {c2::ReadIndDataRegister, 0x90, 1}, {c2::WriteIndDataRegister, 0xBF, 1, 0}}},
        {"families 5-10 are unpaged here", 5, true, 2, 0, {{c2::ReadIndDataRegister, 0x90, 1}}},
        {"family 45 never writes its page", 45, true, 2, 0,
         {{c2::ReadIndDataRegister, 0xA7, 1}, {c2::ReadIndDataRegister, 0x90, 1}}},
    };
    for (const TraceCase &c : cases) {
        SCOPED_TRACE(c.name);
        useFamily(c.family, c.c2);
        page = c.current;
        frames.clear();
        std::uint8_t v = 0;
        EXPECT_EQ(sfrif.ReadSfrPaged(0x90, v, c.requested), st::Ok);
        EXPECT_EQ(frames, c.want);
    }
}

TEST_F(SfrPaging, BusyWritesCountAsDoneOnlyForTheWrite)
{
    useFamily(15, true);
    // Byte 1 of these frames is the address, so this hits the access to 0x90 and leaves the page
    // register's frames alone. It fits both command sets, which lets one hook serve WriteSfr and
    // WriteSfrPaged.
    busy = [](const Bytes &f) { return f[1] == 0x90; };
    EXPECT_EQ(sfrif.WriteSfr(0x90, 1, 2), st::Ok) << "0x8100001A from the access";
    EXPECT_EQ(page, 0);
    EXPECT_EQ(sfrif.WriteSfrPaged(0x90, 1, 2), st::FlashFailure) << "the C2 form keeps it";
    busy = [](const Bytes &f) { return f[0] == c2::WriteDirectBlock && f[1] == 0xBF; };
    EXPECT_EQ(sfrif.WriteSfr(0x90, 1, 2), st::Ok) << "a busy page write";
}

TEST_F(SfrPaging, AFailedAccessStillPutsThePageBack)
{
    // Sound: the program resumes on its own page; faulty: the page stayed switched.
    useFamily(15, true);
    // Page 3 differs from the requested page 2, so each access has to switch and has something to
    // restore.
    page = 3;
    fail = [](const Bytes &f) { return f[0] == c2::ReadDirectBlock && f[1] == 0x90; };
    std::uint8_t v = 0;
    EXPECT_LT(sfrif.ReadSfr(0x90, v, 2), 0);
    EXPECT_EQ(page, 3);
    fail = [](const Bytes &f) { return f[0] == c2::WriteDirectBlock && f[1] == 0x90; };
    EXPECT_LT(sfrif.WriteSfr(0x90, v, 2), 0);
    EXPECT_EQ(page, 3);
    EXPECT_EQ(frames.back(), (Bytes{c2::WriteDirectBlock, 0xBF, 1, 3}));

    // Now the switch itself fails. The two frames are the read of 0xBF and the refused write;
    // going on would touch 0x90 on the wrong page.
    fail = [](const Bytes &f) { return f[0] == c2::WriteDirectBlock && f[1] == 0xBF; };
    frames.clear();
    EXPECT_LT(sfrif.ReadSfr(0x90, v, 2), 0);
    EXPECT_EQ(frames.size(), 2u) << "no access after a failed page switch";
}

TEST_F(SfrPaging, PagesAndDefaults)
{
    struct Case
    {
        std::uint16_t family;
        // Empty for a family without a page register. The default page does not follow from this
        // field: family 5 has register 0x84 but its default is still kUnpaged.
        std::optional<std::uint8_t> reg;
        std::uint16_t defaultPage;
    };
    const Case cases[] = {{0, {}, kUnpaged},   {5, 0x84, kUnpaged}, {11, 0x97, 15},
                          {15, 0xBF, 1},       {16, 0xCF, 0},       {20, {}, kUnpaged},
                          {36, {}, kUnpaged},  {53, 0xBE, 0},       {54, 0xA7, 1},
                          {55, {}, kUnpaged},  {12, 0xA7, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.family);
        EXPECT_EQ(sfrPageRegister(c.family), c.reg);
        EXPECT_EQ(defaultSfrPage(c.family), c.defaultPage);
    }
    useFamily(8, true);
    std::uint16_t p = 0;
    EXPECT_EQ(sfrif.GetSfrPage(p), st::Ok);
    EXPECT_EQ(p, kUnpaged);
    EXPECT_TRUE(frames.empty());
}

TEST_F(SfrPaging, UnboundInterfaceAnswersNotConnected)
{
    CSFRIF unbound;
    std::uint8_t v = 0;
    EXPECT_EQ(unbound.ReadSfr(0x90, v, kUnpaged), st::NotConnected);
    SfrSnapshot snap{};
    EXPECT_EQ(unbound.ReadRegisterSnapshot(snap, 0), st::NotConnected);
}

// The halt snapshot over the fake: the debug copies at 0x20-0x3F replace the live values.
class Snapshot : public FakeSfrAdapter
{
protected:
    void SetUp() override
    {
        FakeSfrAdapter::SetUp();
        // Each copy gets its own value, 0xC0 plus its offset, so a value taken from the wrong
        // address shows up: 0x22 holds 0xC2 and 0x27 holds 0xC7.
        for (std::uint8_t i = 0; i < 32; ++i)
            direct[0x20 + i] = std::uint8_t(0xC0 + i);
    }
    std::uint8_t copyAt(std::uint8_t address) const { return direct[address]; }
};

TEST_F(Snapshot, CopiesReplaceLiveValuesAndThePageIsPutBack)
{
    useFamily(15, true);
    device.state().haltMap.acc = 0x22;
    device.state().haltMap.psw = 0x23;
    device.state().haltMap.dptr = 0x27;
    device.state().haltMap.savedSfr8F = 0x29;
    device.state().haltMap.savedSfrA9 = 0x2B;
    page = 4;
    // The live ACC on the requested page. The snapshot must show 0xC2 from the copy at 0x22
    // instead, at index 0x60, because its index is the SFR address less 0x80.
    cell(2, 0xE0) = 0x11;
    cell(2, 0xC6) = 0x66;
    SfrSnapshot snap{};
    EXPECT_EQ(sfrif.ReadRegisterSnapshot(snap, 2), st::Ok);
    EXPECT_EQ(snap[0xE0 - 0x80], copyAt(0x22));
    EXPECT_EQ(snap[0xD0 - 0x80], copyAt(0x23));
    // One haltMap entry covers both DPTR bytes: the low byte comes from 0x27 and the high byte
    // from the address after it.
    EXPECT_EQ(snap[0x82 - 0x80], copyAt(0x27));
    EXPECT_EQ(snap[0x83 - 0x80], copyAt(0x28));
    EXPECT_EQ(snap[0x8F - 0x80], copyAt(0x29)) << "K: PSCTL from its copy";
    EXPECT_EQ(snap[0xA9 - 0x80], copyAt(0x2B)) << "E from its copy";
    EXPECT_EQ(snap[0xBF - 0x80], 2) << "family 15 shows the page it was asked for";
    EXPECT_EQ(page, 4);
}

TEST_F(Snapshot, AFaultMidSnapshotRestoresWhatWasChanged)
{
    // Sound: page and saved SFRs are back as the program left them; faulty: the snapshot
    // stopped with the page switched and the saved registers unrestored.
    useFamily(5, false);
    device.record().derivativeId = 0x30;
    page = 7;
    cell(1, 0xDA) = 0x5A; // B's entry e2 on page 1
    // Breaks the snapshot at its JTAG read of the copies, which start at 0x20.
    fail = [](const Bytes &f) { return f[0] == j::ReadSfrBlock && f[2] == 0x20; };
    SfrSnapshot snap{};
    EXPECT_LT(sfrif.ReadRegisterSnapshot(snap, 1), 0);
    EXPECT_EQ(page, 7);
    EXPECT_EQ(cell(1, 0xDA), 0x5A);
    // The value in the cell is no proof by itself, since an untouched 0xDA would hold 0x5A as
    // well. The frame log shows that it was really written back.
    bool wroteBack = false;
    for (const Bytes &f : frames)
        wroteBack |= f == Bytes{j::WriteSfrByte, 2, 0xDA, 0x5A};
    EXPECT_TRUE(wroteBack) << "B's saved value went back";
}

TEST_F(Snapshot, FamilyFivePageRegisterFromItsCopyAndLockedLiveReads)
{
    useFamily(5, false);
    device.state().haltMap.sfrPage = 0x29;
    page = 3;
    SfrSnapshot snap{};
    EXPECT_EQ(sfrif.ReadRegisterSnapshot(snap, 0), st::Ok);
    EXPECT_EQ(snap[0x84 - 0x80], copyAt(0x29)) << "J: the program's page, not the one read";
    EXPECT_EQ(page, 3);

    // Family 14 reads 0xA0 and 0xE5 live through C2 unless the part is locked; the lock is
    // asked once for all of them.
    useFamily(14, true);
    lock.locked = true;
    // The answer encodes the address asked for, so the checks below can tell which register was
    // read: 0x1F means 0xE0, and 0x7E means 0x81.
    c2Read = [](std::uint8_t sfr) { return std::uint8_t(sfr ^ 0xFF); };
    EXPECT_EQ(sfrif.ReadRegisterSnapshot(snap, 0), st::Ok);
    EXPECT_EQ(lock.questions, 1);
    EXPECT_EQ(snap[0xA0 - 0x80], 0);
    EXPECT_EQ(snap[0xE5 - 0x80], 0);
    lock.locked = false;
    EXPECT_EQ(sfrif.ReadRegisterSnapshot(snap, 0), st::Ok);
    EXPECT_EQ(snap[0xA0 - 0x80], 0xE0 ^ 0xFF) << "Q reads e48 = 0xE0";
    EXPECT_EQ(snap[0xE5 - 0x80], 0x81 ^ 0xFF) << "S reads e50";
}

using UsbRegisters = FakeSfrAdapter;

// Registers 10 to 15 are read for endpoint 1 while the program's index is 2. Reading them means
// changing the index in register 14, so that entry must come from the saved value. Ten plus six
// just fits the 16 entries; a count of seven is refused.
TEST_F(UsbRegisters, IndexRegisterShowsTheSavedIndexAndTheSelectPollEnds)
{
    useFamily(15, true);
    std::uint8_t adr = 0x05, index = 2;
    std::map<std::uint8_t, std::uint8_t> usb{{10, 0xAA}, {11, 0xBB}, {12, 0xCC}, {13, 0xDD},
                                             {14, 2},    {15, 0xFF}};
    c2Read = [&](std::uint8_t sfr) -> std::uint8_t {
        if (sfr == 0xA9)
            return 0;
        // Bit 7 is kept clear, so a poll for the busy bit ends at once.
        if (sfr == CSFRIF::UsbAdr)
            return std::uint8_t(adr & 0x7F);
        const std::uint8_t reg = adr & 0x3F;
        return reg == 14 ? index : usb[reg];
    };
    // The fake keeps USB0ADR and the index through the writes the interface sends.
    busy = [&](const Bytes &f) {
        if (f[0] == c2::WriteIndDataRegister && f[1] == CSFRIF::UsbAdr)
            adr = f[3];
        if (f[0] == c2::WriteIndDataRegister && f[1] == CSFRIF::UsbDat && (adr & 0x3F) == 14)
            index = f[3];
        // The hook only watches the writes; returning false lets each one succeed.
        return false;
    };
    std::array<std::uint8_t, 16> regs{};
    EXPECT_EQ(sfrif.ReadUsbRegisters(regs, 10, 6, 1), st::Ok);
    EXPECT_EQ(regs[10], 0xAA);
    EXPECT_EQ(regs[14], 2) << "the saved index, not the endpoint selected for the read";
    EXPECT_EQ(index, 2) << "restored";
    EXPECT_EQ(adr, 0x05) << "USB0ADR restored";
    EXPECT_EQ(sfrif.ReadUsbRegisters(regs, 10, 7, 1), st::InvalidArgument);

    // A busy bit that never clears ends the select after a bounded number of reads.
    c2Read = [](std::uint8_t sfr) -> std::uint8_t { return sfr == 0xA9 ? 0 : 0x80; };
    frames.clear();
    EXPECT_EQ(sfrif.SelectUsbRegister(3), st::TargetNotResponding);
    // The count is exact: one frame on top of the full number of polls, so a changed loop bound
    // shows here.
    EXPECT_EQ(frames.size(), std::size_t(1 + CSFRIF::UsbBusyPolls));
}

// Both calls return the error status, but only the first one warns, so repeated refreshes do not
// repeat the message.
TEST_F(UsbRegisters, StoppedClockWarnsOnce)
{
    useFamily(15, true);
    c2Read = [](std::uint8_t) -> std::uint8_t { return 0x80; };
    std::array<std::uint8_t, 16> regs{};
    EXPECT_EQ(sfrif.ReadUsbRegisters(regs, 0, 4, 0), adapter::statusCode(0x81000026));
    EXPECT_EQ(sfrif.CheckUsbClock(), adapter::statusCode(0x81000026));
    ASSERT_EQ(host.warnings.size(), 1u);
    EXPECT_EQ(host.warnings[0],
              "Note: USB address and data registers will not be valid\nuntil USB clock is "
              "running.");
}
