/*
 * Reads and writes the target's special function registers, paged or not, and the USB registers
 * that sit behind an address and data pair. Single accesses share one routine that notes the
 * current page, switches, does the access and switches back; a small table of member pointers
 * picks the general or the C2 way. The snapshot reads all 128 registers at once and then replaces
 * bytes that the halt or the reading itself has changed. USB work saves the program's own address,
 * data and index in members, so a save must come before each restore. Cleanup goes on after a
 * failure, and the first failure is the one reported.
 */
#include "debug/sfr_if.h"

#include "devices/family_capabilities.h"

namespace qm::debug {

namespace st = adapter::status;
using adapter::CBoardProtocol;

namespace {

constexpr AdapterStatus kUsbClockStopped = adapter::statusCode(0x81000026);
// Direct address at which the 32-byte block with the halt copies of core registers begins.
constexpr std::uint8_t kDebugCopyBase = 0x20;
constexpr std::uint8_t kUsbClockSfr = 0xA9;

// Keeps the first failure of a sequence that goes on putting things back.
struct FirstFailure
{
    AdapterStatus status = st::Ok;
    // Returns the step's own result and not the stored one, so callers can chain on this step.
    // Results of -5, 0 and -7 leave -5 stored.
    AdapterStatus operator()(AdapterStatus r)
    {
        if (r < 0 && status >= 0)
            status = r;
        return r;
    }
    bool failed() const { return status < 0; }
};

} // namespace

std::optional<std::uint8_t> sfrPageRegister(std::uint16_t family)
{
    // A page register of 0 in the family table means that the family has no pages.
    const std::uint8_t reg = devices::sfrPaging(family).pageRegister;
    return reg ? std::optional<std::uint8_t>(reg) : std::nullopt;
}

std::optional<std::uint8_t> sfrPageRegisterC2(std::uint16_t family)
{
    // A family may have pages and still not be paged over C2; the C2 accesses then treat it as
    // unpaged.
    if (!devices::sfrPaging(family).pagedOverC2)
        return std::nullopt;
    return sfrPageRegister(family);
}

std::uint16_t defaultSfrPage(std::uint16_t family)
{
    return devices::sfrPaging(family).defaultPage;
}

CSFRIF::CSFRIF(CBoardProtocol &protocol, const adapter::LinkState &link,
               const devices::DeviceSession &device, adapter::LinkHost &host, LockCheck &lock)
    : m_protocol(&protocol), m_link(&link), m_device(&device), m_host(&host), m_lock(&lock)
{}

AdapterStatus CSFRIF::c2Read(std::uint8_t sfr, std::uint8_t &value)
{
    return bound() ? m_protocol->C2ReadSfr(sfr, &value) : st::NotConnected;
}

AdapterStatus CSFRIF::c2Write(std::uint8_t sfr, std::uint8_t value)
{
    return bound() ? m_protocol->C2WriteSfr(sfr, value) : st::NotConnected;
}

AdapterStatus CSFRIF::GetSfrPage(std::uint16_t &page)
{
    // Stays at this value when the family has no page register or the read fails. The first case
    // is Ok even without a connection.
    page = kUnpaged;
    const auto reg = sfrPageRegister(family());
    if (!reg)
        return st::Ok;
    if (!bound())
        return st::NotConnected;
    std::uint8_t v = 0;
    const AdapterStatus r = m_protocol->ReadSfr(*reg, &v);
    if (r >= 0)
        page = v;
    return r;
}

AdapterStatus CSFRIF::GetDefaultSfrPage(std::uint16_t &page) const
{
    page = defaultSfrPage(family());
    return st::Ok;
}

AdapterStatus CSFRIF::SetSfrPage(std::uint16_t page)
{
    const auto reg = sfrPageRegister(family());
    // Selecting "unpaged" succeeds without touching the target, so callers can put back whatever
    // GetSfrPage gave them without a test of their own.
    if (page == kUnpaged || !reg)
        return st::Ok;
    if (!bound())
        return st::NotConnected;
    return m_protocol->WriteSfr(*reg, std::uint8_t(page));
}

AdapterStatus CSFRIF::GetSfrPageC2(std::uint16_t &page)
{
    page = kUnpaged;
    const auto reg = sfrPageRegisterC2(family());
    if (!reg)
        return st::Ok;
    std::uint8_t v = 0;
    const AdapterStatus r = c2Read(*reg, v);
    if (r >= 0)
        page = v;
    return r;
}

AdapterStatus CSFRIF::SetSfrPageC2(std::uint16_t page)
{
    const auto reg = sfrPageRegisterC2(family());
    // A page register that cannot be written over C2 also gives Ok here, with the page left as it
    // is.
    if (page == kUnpaged || !reg || !devices::sfrPaging(family()).c2PageWritable)
        return st::Ok;
    return c2Write(*reg, std::uint8_t(page));
}

AdapterStatus CSFRIF::pagedAccess(const PageOps &ops, std::uint16_t page,
                                  const std::function<AdapterStatus()> &access)
{
    std::uint16_t current = kUnpaged;
    AdapterStatus r = (this->*ops.getPage)(current);
    if (r < 0)
        return r;
    // With page 0 current and page 15 asked for, 15 is written, the access runs, and 0 is written
    // back. Asking for the current page or for none costs no page writes.
    const bool switched = page != current && page != kUnpaged;
    if (switched && (r = (this->*ops.setPage)(page)) < 0)
        return r;
    FirstFailure first;
    // The access uses the protocol pointer directly. An unpaged family gets this far without a
    // connection check, so it is made here.
    first(bound() ? access() : st::NotConnected);
    if (switched)
        first((this->*ops.setPage)(current)); // also after a failed access
    return first.failed() ? first.status : st::Ok;
}

AdapterStatus CSFRIF::pagedRead(const PageOps &ops, std::uint8_t address, std::uint8_t &value,
                                std::uint16_t page)
{
    return pagedAccess(ops, page, [&] { return (m_protocol->*ops.read)(address, &value); });
}

AdapterStatus CSFRIF::pagedWrite(const PageOps &ops, std::uint8_t address, std::uint8_t value,
                                 std::uint16_t page)
{
    return pagedAccess(ops, page, [&] { return (m_protocol->*ops.write)(address, value); });
}

AdapterStatus CSFRIF::ReadSfr(std::uint8_t address, std::uint8_t &value, std::uint16_t page)
{
    static constexpr PageOps ops{&CSFRIF::GetSfrPage, &CSFRIF::SetSfrPage,
                                 &CBoardProtocol::ReadSfr, &CBoardProtocol::WriteSfr};
    return pagedRead(ops, address, value, page);
}

AdapterStatus CSFRIF::WriteSfr(std::uint8_t address, std::uint8_t value, std::uint16_t page)
{
    static constexpr PageOps ops{&CSFRIF::GetSfrPage, &CSFRIF::SetSfrPage,
                                 &CBoardProtocol::ReadSfr, &CBoardProtocol::WriteSfr};
    // This covers the page switch and the switch back as well as the write itself. WriteSfrPaged
    // has no such exception and passes the status on.
    const AdapterStatus r = pagedWrite(ops, address, value, page);
    // A running or busy target takes the write later; that is not a failure.
    return r == st::FlashFailure ? st::Ok : r;
}

AdapterStatus CSFRIF::ReadSfrPaged(std::uint8_t address, std::uint8_t &value,
                                   std::uint16_t page)
{
    static constexpr PageOps ops{&CSFRIF::GetSfrPageC2, &CSFRIF::SetSfrPageC2,
                                 &CBoardProtocol::C2ReadSfr, &CBoardProtocol::C2WriteSfr};
    return pagedRead(ops, address, value, page);
}

AdapterStatus CSFRIF::WriteSfrPaged(std::uint8_t address, std::uint8_t value,
                                    std::uint16_t page)
{
    static constexpr PageOps ops{&CSFRIF::GetSfrPageC2, &CSFRIF::SetSfrPageC2,
                                 &CBoardProtocol::C2ReadSfr, &CBoardProtocol::C2WriteSfr};
    return pagedWrite(ops, address, value, page);
}

AdapterStatus CSFRIF::ReadRegisterSnapshot(SfrSnapshot &snap, std::uint16_t page)
{
    if (!bound())
        return st::NotConnected;
    const devices::TargetDeviceRecord &rec = m_device->record();
    const devices::HaltRegisterMap &map = m_device->state().haltMap;
    const std::uint16_t fam = rec.familyCode;

    CoreSfrTable t;
    // Set before SelectForRead is called, and only for a C2 link to a chip that is not write-once
    // and whose family keeps core copies.
    if (m_link->isC2() && !m_device->state().writeOnce && !devices::lacksCoreCopies(fam))
        t.set(SwH | SwK);
    t.SelectForRead(fam, rec.derivativeId, page);

    std::uint16_t current = kUnpaged;
    AdapterStatus r = GetSfrPage(current);
    if (r < 0)
        return r;
    const bool switched = page != current && page != kUnpaged;
    // A flash failure from the page switch does not stop the snapshot; the switch back near the
    // end tolerates it in the same way.
    if (switched && (r = SetSfrPage(page)) < 0 && r != st::FlashFailure)
        return r;

    FirstFailure first;
    // What was changed on the target so far, so a failure puts back exactly that.
    bool forced30 = false, haveM = false, haveB = false, haveA = false, haveG = false;
    bool usbSaved = false;
    std::uint8_t v30 = 0, vM = 0, vB = 0, vA = 0, vG = 0;

    if (devices::setsSfrC5ForSnapshot(fam)) {
        // The flag is set only when page, read and write all succeeded, so the restore never
        // writes back a value that was not read.
        if (first(SetSfrPage(15)) >= 0 && first(c2Read(0xC5, v30)) >= 0
            && first(c2Write(0xC5, 2)) >= 0)
            forced30 = true;
        // Runs after a failure too, because page 15 may already be selected. It returns to the
        // page being read, not always to the one found at the start.
        first(SetSfrPage(switched ? page : current));
    }
    // Does nothing once a step has failed. The flag is set only by a good read, and both the
    // overlay and the restore depend on it.
    auto readSaved = [&](bool wanted, std::uint8_t sfr, std::uint8_t &value, bool &have) {
        if (wanted && !first.failed() && first(ReadSfr(sfr, value, page)) >= 0)
            have = true;
    };
    readSaved(t.on(SwM), t.e[12], vM, haveM);
    if (haveM)
        first(WriteSfr(t.e[12], vM, page));
    readSaved(t.on(SwB), t.e[2], vB, haveB);
    readSaved(t.on(SwA), t.e[0], vA, haveA);
    readSaved(t.on(SwG), t.e[6], vG, haveG);

    bool useUsb = t.on(SwN);
    if (useUsb && !first.failed()) {
        // A stopped USB clock, or a failed check of it, is not a failure of the snapshot. The two
        // USB bytes then stay as the block read delivers them.
        if (CheckUsbClock() < 0)
            useUsb = false;
        else if (first(SaveUsbRegisters()) >= 0)
            usbSaved = true;
    }

    std::array<std::uint8_t, 32> block{};
    // Fills the snapshot with SFRs 0x80 to 0xFF. The read after it fetches direct addresses 0x20
    // to 0x3F, where the halt copies lie.
    if (!first.failed())
        first(m_protocol->ReadDirect(128, snap.data(), 0x80));
    if (!first.failed())
        first(m_protocol->ReadDirect(32, block.data(), kDebugCopyBase));

    if (!first.failed()) {
        auto copy = [&](std::uint8_t address) -> std::optional<std::uint8_t> {
            // A copy address of 0x26 is block entry 6. One outside 0x20 to 0x3F gives no value,
            // and the byte from the block read stays.
            if (address < kDebugCopyBase || address >= kDebugCopyBase + block.size())
                return std::nullopt; // the family keeps no copy of this one
            return block[address - kDebugCopyBase];
        };
        auto put = [&](std::uint8_t sfr, std::optional<std::uint8_t> value) {
            // SFR 0xE0 is entry 0x60. A table entry below 0x80 is no SFR and is skipped, which
            // also keeps the index from going negative.
            if (sfr >= 0x80 && value)
                snap[sfr - 0x80] = *value;
        };
        // The accumulator, PSW and both halves of DPTR come from the halt copies for each family
        // that has them; the high half lies one address above the low half.
        put(0xE0, copy(map.acc));
        put(0xD0, copy(map.psw));
        put(0x82, copy(map.dptr));
        put(0x83, copy(std::uint8_t(map.dptr + 1)));
        auto fromCopy = [&](CoreSwitch sw, std::uint8_t sfr, std::uint8_t copyAddress) {
            if (t.on(sw))
                put(sfr, copy(copyAddress));
        };
        // The value read singly before the block read takes precedence over the block's byte.
        if (haveA)
            put(t.e[0], vA);
        if (haveB)
            put(t.e[2], vB);
        fromCopy(SwC, t.e[1], map.savedExtra1);
        fromCopy(SwD, t.e[3], map.savedExtra6);
        fromCopy(SwE, t.e[4], map.savedSfrA9);
        fromCopy(SwF, t.e[5], map.savedExtra2);
        if (haveG)
            put(t.e[6], vG);
        fromCopy(SwH, t.e[7], map.savedExtra3);
        fromCopy(SwI, t.e[8], map.savedExtra4);
        fromCopy(SwJ, t.e[11], map.sfrPage);
        fromCopy(SwK, t.e[9], map.savedSfr8F);
        fromCopy(SwL, t.e[10], map.codeBank);
        fromCopy(SwO, t.e51, map.savedExtra5);
        if (haveM)
            put(t.e[12], vM);
        if (usbSaved) {
            // Saving the USB registers has already changed the address register and what the data
            // register shows, so the block read saw the wrong pair. The saved values are the
            // program's own.
            snap[UsbAdr - 0x80] = m_usbAdr;
            snap[UsbDat - 0x80] = m_usbDat;
        }
        if (t.on(SwP))
            snap[kUsbClockSfr - 0x80] &= 0x7F;
    }

    // Put back whatever was changed, failure or not.
    if (haveM)
        first(WriteSfr(t.e[12], vM, page));
    if (haveB)
        first(WriteSfr(t.e[2], vB, page));
    if (haveA)
        first(WriteSfr(t.e[0], vA, page));
    if (haveG)
        first(WriteSfr(t.e[6], vG, page));
    if (usbSaved)
        first(RestoreUsbRegisters());
    // WriteSfr selects page 15 for this write and then returns to the page that was current.
    if (forced30)
        first(WriteSfr(0xC5, v30, 15));
    if (switched) {
        // The page goes back after the saved registers, which belong to the page that was read.
        const AdapterStatus back = SetSfrPage(current);
        if (back != st::FlashFailure)
            first(back);
    }
    if (first.failed())
        return first.status;

    // The lock cannot change between these three reads: ask once.
    const bool livePortZero = devices::readsPortZeroWhenLocked(fam);
    // The lock is asked about only when an enabled row depends on the answer.
    const bool wantLock = (t.on(SwQ) && !livePortZero) || t.on(SwR) || t.on(SwS);
    const bool locked = wantLock && m_lock->deviceLocked();
    AdapterStatus last = st::Ok;
    const struct
    {
        CoreSwitch sw;
        std::uint8_t shown;
        std::uint8_t source;
    } liveReads[] = {{SwQ, 0xA0, t.e48}, {SwR, 0xB0, t.e49}, {SwS, 0xE5, t.e50}};
    // These reads come after the page is back, since c2Read selects none. The source address is
    // read and its value stored under the shown address.
    for (const auto &q : liveReads) {
        if (!t.on(q.sw))
            continue;
        std::uint8_t &cell = snap[q.shown - 0x80];
        // On a locked device the byte shows 0 and no read is made, except for the first row in
        // families that read it live.
        if (locked && !(q.sw == SwQ && livePortZero)) {
            cell = 0;
            last = st::Ok;
            continue;
        }
        // The status of the last enabled row becomes the result of the whole snapshot.
        last = c2Read(q.source, cell);
    }
    return last;
}

AdapterStatus CSFRIF::CheckUsbClock()
{
    std::uint8_t v = 0;
    AdapterStatus r = c2Read(kUsbClockSfr, v);
    if (r < 0)
        return r;
    // Sets bit 7 and reads it back: with the clock running it has cleared again, and a bit that is
    // still set means the clock is stopped.
    if ((r = c2Write(kUsbClockSfr, std::uint8_t(v | 0x80))) < 0)
        return r;
    if ((r = c2Read(kUsbClockSfr, v)) < 0)
        return r;
    if (v & 0x80) {
        if (!m_usbClockWarned && m_host) {
            // Raised before the message, so a further check made while it is showing does not warn
            // again.
            m_usbClockWarned = true;
            m_host->warn("Note: USB address and data registers will not be valid\nuntil USB "
                         "clock is running.");
        }
        return kUsbClockStopped;
    }
    return r;
}

AdapterStatus CSFRIF::SelectUsbRegister(std::uint8_t index)
{
    // Bit 7 starts the read and stays set while it is under way, so register 3 is requested with
    // 0x83. The data register is good only once the bit has cleared.
    AdapterStatus r = c2Write(UsbAdr, std::uint8_t(index | 0x80));
    if (r < 0)
        return r;
    for (int i = 0; i < UsbBusyPolls; ++i) {
        std::uint8_t v = 0;
        if ((r = c2Read(UsbAdr, v)) < 0)
            return r;
        if (!(v & 0x80))
            return st::Ok;
    }
    // The bit was still set after the last permitted poll.
    return st::TargetNotResponding;
}

AdapterStatus CSFRIF::SaveUsbRegisters()
{
    AdapterStatus r;
    // The order matters: the address register is read before the 0 overwrites it, and the data
    // register before the index register is selected in its place.
    if ((r = c2Read(UsbAdr, m_usbAdr)) < 0 || (r = c2Write(UsbAdr, 0)) < 0
        || (r = c2Read(UsbDat, m_usbDat)) < 0 || (r = SelectUsbRegister(UsbIndexRegister)) < 0
        || (r = c2Read(UsbDat, m_usbIndex)) < 0)
        return r;
    return st::Ok;
}

AdapterStatus CSFRIF::RestoreUsbRegisters()
{
    FirstFailure first;
    // The address register goes back last, because each data write before it uses that register to
    // choose its destination. A failed step does not stop the later ones.
    first(c2Write(UsbAdr, UsbIndexRegister));
    first(c2Write(UsbDat, m_usbIndex));
    first(c2Write(UsbAdr, 31));
    first(c2Write(UsbDat, m_usbDat));
    first(c2Write(UsbAdr, m_usbAdr));
    return first.status;
}

AdapterStatus CSFRIF::usbPreamble(std::uint8_t index)
{
    AdapterStatus r = CheckUsbClock();
    if (r < 0)
        return r;
    if ((r = SaveUsbRegisters()) < 0)
        return r;
    // Only the target's index changes here. The member keeps the program's index, which the
    // restore needs.
    if (index != m_usbIndex) {
        if ((r = c2Write(UsbAdr, UsbIndexRegister)) < 0 || (r = c2Write(UsbDat, index)) < 0) {
            RestoreUsbRegisters();
            return r;
        }
    }
    return st::Ok;
}

AdapterStatus CSFRIF::walkUsbRegisters(std::span<std::uint8_t> registers, std::uint8_t first,
                                       std::uint8_t count, std::uint8_t index,
                                       const std::function<AdapterStatus(std::uint8_t)> &one)
{
    // Checked before the target is touched. First 10 with count 8 needs a span of at least 18
    // entries, since registers are indexed by their own number.
    if (std::size_t(first) + count > registers.size())
        return st::InvalidArgument;
    const AdapterStatus pre = usbPreamble(index);
    if (pre < 0)
        return pre;
    FirstFailure failure;
    // The counter is an int so that it can reach 256; a byte would wrap to 0 and never end a walk
    // through register 255.
    for (int reg = first; reg < first + count && !failure.failed(); ++reg)
        failure(one(std::uint8_t(reg)));
    // The program's USB registers go back even after a failed register.
    failure(RestoreUsbRegisters());
    return failure.status;
}

AdapterStatus CSFRIF::ReadUsbRegisters(std::span<std::uint8_t> registers, std::uint8_t first,
                                       std::uint8_t count, std::uint8_t index)
{
    return walkUsbRegisters(registers, first, count, index, [&](std::uint8_t reg) {
        std::uint8_t &cell = registers[reg];
        AdapterStatus r = SelectUsbRegister(reg);
        if (r >= 0)
            r = c2Read(UsbDat, cell);
        // Shows the program's own index and not the one the preamble selected for this walk.
        if (reg == UsbIndexRegister)
            cell = m_usbIndex;
        return r;
    });
}

AdapterStatus CSFRIF::WriteUsbRegisters(std::span<std::uint8_t> registers, std::uint8_t first,
                                        std::uint8_t count, std::uint8_t index)
{
    return walkUsbRegisters(registers, first, count, index, [&](std::uint8_t reg) {
        const std::uint8_t value = registers[reg];
        if (reg == UsbIndexRegister)
            m_usbIndex = value; // the restore then keeps the new index
        // Sent without bit 7, so no read is started and there is nothing to poll for before the
        // data is written.
        AdapterStatus r = c2Write(UsbAdr, reg);
        return r < 0 ? r : c2Write(UsbDat, value);
    });
}

} // namespace qm::debug
