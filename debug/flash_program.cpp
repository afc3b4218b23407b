/*
 * Programs and erases the target's flash through the adapter, over C2 or JTAG, with the family row
 * deciding the variations. Writes and JTAG erases step through a flash control state: select write
 * or erase, set the address, send data, and go back to idle or on to polling. The page primitives
 * cover a single page or block; the user-space erases add the set-up around them, either
 * BeginFlashAccess with EndFlashAccess or a plain core suspend. EraseAllCodeMemory is the
 * interactive command on top, which connects, identifies the part, erases and reconnects. Statuses
 * are passed up, and message boxes are shown close to the step that failed.
 */
#include "debug/flash_engine_p.h"

#include "devices/family_capabilities.h"
#include "devices/family_tables.h"
#include "platform/format.h"

#include <algorithm>
#include <chrono>

namespace qm::debug {

using namespace flash;

namespace {

// Bytes per block when the adapter is not on USB; WriteFlashPage splits a page into pieces of this
// size.
constexpr std::uint32_t kSerialPageChunk = 12;
constexpr std::uint8_t kFlashControlMassErase = 0x30;

} // namespace

// Writes a caller's bytes without verifying them; data[0] goes to address, unlike WriteFlashPage,
// whose source is indexed by absolute address. Returns 1 on success and 0 on failure. A reserved
// start address skips the write and still counts as success; only the first address is tested, not
// the whole range.
int FlashEngine::RawFlashWrite(std::uint32_t address, std::uint32_t count, const std::uint8_t *data)
{
    m_flashBusy = true;
    AdapterStatus s = m_protocol.JtagWriteFlashControl(kFlashControlWrite);
    if (!failed(s) && !m_image.isReserved(address)) {
        if (isC2()) {
            s = m_protocol.C2WriteProgramBlock(count, address, data);
        } else {
            for (std::uint32_t i = 0; i < count && !failed(s); ++i) {
                // The address is sent again for every byte, so this loop does not depend on the
                // target advancing it.
                s = m_protocol.JtagSetFlashAddress(address + i, record().addressWidth);
                if (!failed(s))
                    s = m_protocol.JtagWriteFlashData(data[i]);
            }
            if (s == st::FlashFailure)
                platform::ShowWarning(platform::format(
                    "Failed writing the Flash\r\nFailed in Flash Sector %04XH\r\nPossible "
                    "locked sector.\r\n",
                    address));
        }
    }
    if (!failed(s))
        s = m_protocol.JtagWriteFlashControl(kFlashControlIdle);
    m_flashBusy = false;
    return failed(s) ? 0 : 1;
}

// ---- Page primitives

std::uint8_t FlashEngine::C2PageNumber(std::uint32_t address) const
{
    const std::uint32_t smallPages = row().smallPageStart;
    // From smallPageStart on, pages are 16 bytes long. With a start of 0xF800, address 0xF810
    // gives 0xF810 / 16 = 0xF81, sent as 0x81.
    if (smallPages && address >= smallPages)
        return std::uint8_t(address / 16);
    const std::uint32_t pageSize = record().flashPageSize;
    // Also keeps an unset page size of 0 from reaching the division. With 512-byte pages, address
    // 0x1A00 gives page 13.
    if (pageSize == 0 || address < pageSize)
        return 0;
    return std::uint8_t(address / pageSize);
}

// Erases the page containing address. Write-once parts and families without a C2 page erase return
// Ok without touching the target, so Ok does not prove that the page is blank.
AdapterStatus FlashEngine::ErasePage(std::uint32_t address)
{
    if (writeOnce())
        return st::Ok;
    if (isC2()) {
        if (!row().erasesPages)
            return st::Ok;
        const std::uint8_t page = C2PageNumber(address);
        const std::uint8_t bankSfr = codeBankSfr();
        if (bankSfr == 0)
            return m_protocol.C2ErasePage(page);
        SfrOverride bank(m_protocol, SfrRoad::C2, bankSfr);
        // The bank selection takes a pointer, so it gets a copy; the page number was already
        // worked out from the full address.
        std::uint32_t a = address;
        AdapterStatus s = bank.hold();
        if (failed(s) || failed(s = m_protocol.C2SelectCodeBank(bankSfr, &a)))
            return s;
        s = m_protocol.C2ErasePage(page);
        // The bank register is put back even when the erase failed, and the erase status goes in
        // first so that a restore error does not hide it.
        return firstFailure(s, bank.restore());
    }
    // Over JTAG the erase is started by writing the key byte at an address inside the page. The
    // control then switches to polling, and two reads follow whose data is discarded: only their
    // status tells whether the erase went through.
    AdapterStatus s = m_protocol.JtagWriteFlashControl(kFlashControlErase);
    if (failed(s) || failed(s = m_protocol.JtagSetFlashAddress(address, record().addressWidth))
        || failed(s = m_protocol.JtagWriteFlashData(kJtagEraseKey))
        || failed(s = m_protocol.JtagWriteFlashControl(kFlashControlErasePoll)))
        return s;
    std::uint8_t v = 0;
    if (failed(s = m_protocol.JtagReadFlashData(&v)))
        return s;
    return m_protocol.JtagReadFlashData(&v);
}

// Writes one page and optionally verifies it. A non-null source replaces the code image but is
// still indexed by absolute address, so source[address] must be the first byte to write. Written
// is also returned for a reserved page, which is skipped. Mismatch means the data was sent but did
// not compare equal; Failed means a command did not go through.
PageWrite FlashEngine::WriteFlashPage(std::uint32_t address, std::uint32_t count,
                                      DownloadProgress *progress, bool inlineVerify,
                                      const std::uint8_t *source)
{
    m_flashBusy = true;
    // Clears the busy flag on every way out, including the early returns below.
    struct BusyGuard
    {
        bool &flag;
        ~BusyGuard() { flag = false; }
    } guard{m_flashBusy};
    // Limits the write to the end of the code image. The inner min stops the unsigned subtraction
    // from wrapping: an address at or past the end gives a count of 0.
    count = std::min(count, kCodeImageSize - std::min(address, kCodeImageSize));
    const std::uint8_t *image = source ? source : m_image.data();
    PageWrite result = PageWrite::Written;

    AdapterStatus s = m_protocol.JtagWriteFlashControl(kFlashControlWrite);
    if (failed(s)) {
        platform::ShowWarning("Flash Control State error.");
        return PageWrite::Failed;
    }
    // The address is set just once. The JTAG block and byte writes below carry no address of their
    // own, so they continue from this one.
    if (failed(s = m_protocol.JtagSetFlashAddress(address, record().addressWidth))) {
        platform::ShowWarning("Flash Addressing error.");
        m_protocol.JtagWriteFlashControl(kFlashControlIdle);
        return PageWrite::Failed;
    }
    if (!m_image.isReserved(address)) {
        if (m_host.adapterSynchronised()) {
            // USB takes the whole page in one block. Otherwise 30 bytes, for example, go out as
            // 12, 12 and 6.
            const std::uint32_t chunk = m_link.isUsb() ? count : kSerialPageChunk;
            std::uint32_t from = address, to = address + count;
            // Once the lock is written on a write-once part, a page at or above the reserved start
            // is reduced to a single byte, the one at the write lock address.
            if (isC2() && writeOnce() && m_image.lockWritten()
                && address >= record().reservedStart) {
                from = record().writeLockAddress;
                to = from + 1;
            }
            for (std::uint32_t a = from; a < to && !failed(s); a += chunk) {
                const std::uint32_t n = std::min(chunk, to - a);
                s = isC2() ? m_protocol.C2WriteProgramBlock(n, a, image + a)
                           : m_protocol.JtagWriteBlock(n, image + a);
                if (s == st::FlashFailure)
                    platform::ShowWarning(platform::format(
                        "Failed writing flash sector at address %04XH\r\nPossible locked "
                        "sector.\r\n",
                        a));
                else if (failed(s))
                    platform::ShowWarning("Flash Write Command failed.");
            }
        } else {
            for (std::uint32_t i = 0; i < count && !failed(s); ++i)
                s = m_protocol.JtagWriteFlashData(image[address + i]);
            if (s == st::FlashFailure)
                platform::ShowWarning(platform::format(
                    "Failed writing the Flash\r\nFailed in Flash Sector %04XH\r\nPossible "
                    "locked sector.\r\n",
                    address));
            else if (failed(s))
                platform::ShowWarning("Flash Write Command Failure!");
        }
        if (failed(s)) {
            // The status of this write is ignored, because the failure being reported already
            // happened.
            m_protocol.JtagWriteFlashControl(kFlashControlIdle);
            return PageWrite::Failed;
        }
        // Cancelling is looked at only after the page has gone out, so a cancelled page is written
        // but not verified, and the control still returns to idle below.
        if (progress && progress->checkCancelled()) {
            result = PageWrite::Cancelled;
        } else if (inlineVerify && !m_image.lockWritten()) {
            int ok = 0;
            // The page CRC commands cover code flash only: another source is read back.
            if (source)
                ok = ReadBackVerify(count, address, image + address, true);
            else if (m_host.adapterSynchronised() && isC2() && !codeBankSfr())
                ok = C2CrcVerify(count, address, image + address, true, nullptr);
            else if (m_host.adapterSynchronised())
                ok = BankedCrcVerify(count, address, image + address, true, true);
            else
                ok = ReadBackVerify(count, address, image + address, true);
            if (!ok) {
                result = PageWrite::Mismatch;
                // While the log is active no question is asked and Mismatch goes back to the
                // caller. Otherwise a refusal becomes Cancelled, and agreeing still returns
                // Mismatch, so the caller learns of the difference either way.
                if (!m_logActive
                    && !okAnswer("Flash block verify failed!\n\r Continue "
                                 "verification?"))
                    result = PageWrite::Cancelled;
            }
        }
    }
    if (result == PageWrite::Cancelled)
        showNotice(kDownloadCancelledBox);
    // Reached after success, mismatch and cancel alike. A failure here replaces any of those
    // results with Failed.
    if (failed(s = m_protocol.JtagWriteFlashControl(kFlashControlIdle))) {
        platform::ShowWarning("Flash Control State Error!");
        return PageWrite::Failed;
    }
    return result;
}

// ---- Erases

AdapterStatus FlashEngine::WaitForAdapterStatus(std::uint32_t timeoutMs, std::uint32_t stepMs,
                                                const std::string &title, const std::string &text)
{
    using Clock = std::chrono::steady_clock;
    std::unique_ptr<DownloadProgress> progress = m_host.createProgress(title);
    if (progress) {
        progress->setStatusText(text);
        progress->setRange32(0, std::int32_t(timeoutMs));
        progress->setStep(std::int32_t(stepMs));
        progress->setPos(0);
    }
    adapter::CBoardIF &board = m_protocol.link();
    // Saved so that the short time-out used for polling does not stay in force for later commands.
    const std::uint32_t oldTimeout = board.ReplyTimeout();
    // Short reads, so the interface stays alive and the time-out is the caller's.
    board.SetReplyTimeout(std::max<std::uint32_t>(stepMs, 20));
    const auto start = Clock::now();
    AdapterStatus s = st::InvalidResponse;
    while (true) {
        s = board.ReadStatus();
        const auto elapsed = std::uint32_t(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
        if (progress)
            progress->setPos(std::int32_t(std::min(elapsed, timeoutMs)));
        if (s != st::InvalidResponse)
            break;
        // Tested after the read, so there is at least one attempt even with a time-out of 0, and
        // the wait can overrun by the length of one read.
        if (elapsed >= timeoutMs) {
            s = st::InvalidResponse;
            break;
        }
    }
    board.SetReplyTimeout(oldTimeout);
    if (progress)
        progress->setPos(std::int32_t(timeoutMs));
    // Keeps the filled bar on screen briefly before the progress display is destroyed on return.
    m_host.waitTicks(100);
    return s;
}

// Sends the erase command byte directly to the board instead of through a protocol call, so that
// the long wait for its answer can be run here with a progress display. Families with a slow erase
// get 15 s in 400 ms steps, the others 2.5 s in 100 ms steps.
AdapterStatus FlashEngine::c2EraseUserSpaceWaiting()
{
    const bool big = devices::hasSlowUserSpaceErase(record().familyCode);
    adapter::CBoardIF &board = m_protocol.link();
    // Drops leftover input first; the wait takes the first status it receives as the erase's
    // answer, so a stale byte could end it early.
    AdapterStatus s = board.PurgeReceive();
    if (failed(s))
        return s;
    const std::uint8_t frame = wire::c2::EraseUserSpace;
    if (failed(s = board.Write(1, &frame)))
        return s;
    // The erase answers only once it is done.
    return WaitForAdapterStatus(big ? 15000 : 2500, big ? 400 : 100,
                                "User Space Erase in Progress...", "Erasing flash blocks...");
}

// The C2 user-space erase. Both lock bytes are read before flash access is opened, and the user is
// asked only if either differs from 0xFF, that is, when something is locked.
AdapterStatus FlashEngine::EraseUserSpace()
{
    if (writeOnce())
        return flashstatus::NotSupported;
    std::uint8_t w = 0xFF, r = 0xFF;
    AdapterStatus s = ReadLockByte(record().writeLockAddress, w, false);
    if (failed(s) || failed(s = ReadLockByte(record().readLockAddress, r, false)))
        return s;
    if (failed(s = BeginFlashAccess(true)))
        return s;
    AdapterStatus erase = st::Ok;
    if ((w == 0xFF && r == 0xFF)
        || okAnswer("Part or all of program memory is protected.  This operation will erase the "
                    "entire program memory space, including protected sectors.  Are you sure "
                    "you want to continue?\n"))
        erase = c2EraseUserSpaceWaiting();
    else
        erase = flashstatus::EraseCancelled;
    // Flash access is closed after a refusal or a failed erase too. The erase's own failure takes
    // precedence over an error from closing.
    const AdapterStatus e = EndFlashAccess();
    return failed(erase) ? erase : e;
}

// The flag matters only over JTAG, where true runs the erase between BeginFlashAccess and
// EndFlashAccess and false makes it suspend the core and set the flash scale itself. C2 opens its
// own access in any case.
AdapterStatus FlashEngine::EraseUserSpaceByInterface(bool prepared)
{
    AdapterStatus s = st::Ok;
    if (writeOnce())
        return flashstatus::NotSupported;
    s = isC2() ? EraseUserSpace() : JtagEraseUserSpace(prepared);
    m_image.clearDirty();
    return s;
}

// Erases all user space over JTAG, with a warning box for each kind of failure. beginFlashAccess
// chooses between the full flash access set-up and a bare suspend with flash scale.
AdapterStatus FlashEngine::JtagEraseUserSpace(bool beginFlashAccess)
{
    std::unique_ptr<DownloadProgress> progress = m_host.createProgress("User Space Erase in "
                                                                       "Progress...");
    NoProgress none;
    DownloadProgress *p = progress ? progress.get() : &none;
    p->setStatusText("Preparing for user space erase...");
    p->setRange32(0, 2500);
    p->setStep(100);
    p->setPos(0);
    bool opened = false;
    // Common failure exit: closes the progress display before the box appears, ends flash access
    // if it was opened, and returns the status of the step that failed, not that of the clean-up.
    auto stop = [&](const char *message, AdapterStatus s) {
        progress.reset();
        if (opened)
            EndFlashAccess();
        warnWithStatus(message, s);
        return s;
    };
    AdapterStatus s = st::Ok;
    if (beginFlashAccess) {
        if (failed(s = BeginFlashAccess(true)))
            return stop("Failed Initializing Flash Access.\r\n", s);
        opened = true;
    } else {
        if (failed(s = suspendForJtagErase()))
            return stop("Failed setting suspend state to access flash.\r\n", s);
        if (failed(s = m_protocol.JtagWriteFlashScale(record().flashScale)))
            return stop("Failed Setting Flash Scale.\r\n", s);
    }
    if (failed(s = m_protocol.JtagWriteFlashControl(kFlashControlErase)))
        return stop("Failed Setting Flash Control State to erase.\r\n", s);
    // The key byte is the same one ErasePage writes; aiming it at the read lock address is what
    // makes it a user-space erase instead of a page erase.
    if (failed(s = m_protocol.JtagSetFlashAddress(record().readLockAddress, record().addressWidth)))
        return stop("Failed Setting Flash Address.\r\n", s);
    s = m_protocol.JtagWriteFlashData(kJtagEraseKey);
    // These parts erase in two halves: the second half through the upper lock page.
    const std::uint32_t second = row().secondEraseAddress;
    if (!failed(s) && second) {
        if (failed(s = m_protocol.JtagSetFlashAddress(second, record().addressWidth)))
            return stop("Failed Setting Flash Address.\r\n", s);
        s = m_protocol.JtagWriteFlashData(kJtagEraseKey);
    }
    p->setStatusText("Erasing flash blocks...");
    // A fixed wait of 26 x 100 ms = 2.6 s, during which the target is not asked anything. The
    // bar's range is 2500, so setPos below settles it at the end.
    for (int i = 0; i < 26; ++i) {
        m_host.waitTicks(100);
        p->advance(100);
    }
    p->setPos(2500);
    if (failed(s = m_protocol.JtagWriteFlashControl(kFlashControlErasePoll)))
        return stop("Failed Setting Flash Control State.\r\n", s);
    std::uint8_t v = 0;
    // The data is thrown away; a failing status on either read is what shows that the flash did
    // not respond.
    if (failed(s = m_protocol.JtagReadFlashData(&v))
        || failed(s = m_protocol.JtagReadFlashData(&v)))
        return stop("Failed Erasing Flash.\r\nFlash did not respond after erase.\r\n", s);
    if (opened) {
        // Cleared before the call so that stop does not end flash access a second time if closing
        // it fails.
        opened = false;
        if (failed(s = EndFlashAccess()))
            return stop("Failed Post Flash Access Processing.\r\n", s);
    }
    progress.reset();
    if (failed(s = resetAfterJtagErase()))
        return stop("Failed Setting Board State.\r\n", s);
    return s;
}

// Halts the target for an erase that runs without BeginFlashAccess. Normally that is a core
// suspend; families with jtagFlashInCoreReset are reset first and then held in core reset. The
// host's run state is set ahead of the command and becomes Unknown if the final command fails.
AdapterStatus FlashEngine::suspendForJtagErase()
{
    std::uint8_t state = runstate::CoreSuspend;
    if (row().jtagFlashInCoreReset) {
        m_host.setRunState(runstate::Reset);
        runControl(runstate::Reset);
        state = runstate::CoreReset;
    }
    m_host.setRunState(state);
    const AdapterStatus s = runControl(state);
    if (failed(s))
        m_host.setRunState(runstate::Unknown);
    return s;
}

// Counterpart of suspendForJtagErase: only families held in core reset are reset here, the others
// stay suspended.
AdapterStatus FlashEngine::resetAfterJtagErase()
{
    if (!row().jtagFlashInCoreReset)
        return st::Ok;
    m_host.setRunState(runstate::Reset);
    return runControl(runstate::Reset);
}

// Erases the flash through the mass erase control state and its own key address, not through a
// lock address as JtagEraseUserSpace does.
AdapterStatus FlashEngine::JtagMassErase()
{
    m_image.fill(record().codeSize);
    auto stop = [&](const char *message, AdapterStatus s) {
        warnWithStatus(message, s);
        return s;
    };
    AdapterStatus s = suspendForJtagErase();
    if (failed(s))
        return stop("Failed Setting Board State.\r\n", s);
    // The second write replaces the first, so the erase itself runs with the mass erase scale.
    if (failed(s = m_protocol.JtagWriteFlashScale(record().flashScale))
        || failed(s = m_protocol.JtagWriteFlashScale(m_device.state().massEraseScale)))
        return stop("Failed Setting Flash Scale.\r\n", s);
    if (failed(s = m_protocol.JtagWriteFlashControl(kFlashControlMassErase)))
        return stop("Failed Setting Flash Control.\r\n", s);
    // The address width is fixed at 16 bits here and not taken from the device record.
    if (failed(s = m_protocol.JtagSetFlashAddress(kJtagMassEraseKeyAddress, 16)))
        return stop("Failed Setting Flash Address.\r\n", s);
    if (failed(s = m_protocol.JtagWriteFlashData(kJtagEraseKey)))
        return stop("Failed Writing Flash.\r\n", s);
    // Fixed wait for the erase to finish; the single read after it only checks that the flash
    // responds.
    m_host.waitTicks(400);
    std::uint8_t v = 0;
    if (failed(s = m_protocol.JtagReadFlashData(&v)))
        return stop("Failed Erasing Flash.\r\nFlash did not respond after erase.\r\n", s);
    if (failed(s = resetAfterJtagErase()))
        return stop("Failed Setting Board State.\r\n", s);
    return s;
}

// The interactive erase command. Answering anything but Yes returns Ok before the target is
// contacted, so Ok alone does not mean that memory was erased.
AdapterStatus FlashEngine::EraseAllCodeMemory()
{
    platform::MessageRequest question;
    question.text = "Preparing to erase all Code Memory.\nAre you sure you want to proceed?";
    question.buttons = Buttons::YesNo;
    question.icon = platform::Icon::Warning;
    if (platform::messageBox(question) != Answer::Yes)
        return st::Ok;
    AdapterStatus s = m_host.connectTarget();
    if (failed(s)) {
        m_host.disconnect();
        return s;
    }
    std::uint16_t family = 0;
    std::uint8_t revision = 0, dsr = 0, derivative = 0, firmware = 0;
    s = isC2() ? m_protocol.GetDeviceId(&family, &revision, &dsr, &derivative, &firmware, true)
               : m_protocol.JtagGetIdCode(&family, &revision, &firmware, &dsr, &derivative);
    if (failed(s)) {
        m_host.disconnect();
        return s;
    }
    auto &rec = m_device.record();
    // The ID just read replaces what the record held, so the write-once test and the lock address
    // lookup work on the part that is actually connected. These fields must be set before the
    // erase, which depends on them.
    rec.familyCode = family;
    rec.derivativeId = derivative;
    m_link.familyCode = family;
    m_device.state().writeOnce = devices::isWriteOnceFamily(family);
    m_link.writeOnce = m_device.state().writeOnce;
    if (const std::uint32_t l = devices::getBuiltinLockAddresses(family, derivative, rec))
        return AdapterStatus(l);
    // The erase would refuse a write-once part as well, but without telling the user.
    if (writeOnce()) {
        m_host.disconnect();
        platform::ShowMessage("User Space Erase not allowed on OTP devices.");
        return flashstatus::NotSupported;
    }
    s = EraseUserSpaceByInterface(false);
    bool erased = !failed(s);
    if (erased)
        platform::ShowWarning("Code Memory has been erased.");
    // A refusal at the lock question skips both the second erase and the failure recovery, since
    // the target is still answering.
    if (s != flashstatus::EraseCancelled) {
        if (const std::uint32_t second = row().secondReadLockAddress) {
            // These parts keep a second lock page below the first; erase through it as well.
            rec.readLockAddress = second;
            // The status of this second pass becomes the result of the command.
            s = EraseUserSpaceByInterface(false);
            erased = !failed(s);
            if (erased)
                platform::ShowWarning("Code Memory has been erased.");
            else
                m_host.onTargetFailure(kTargetFailedString);
        } else if (!erased) {
            m_host.onTargetFailure(kTargetFailedString);
        }
    }
    m_host.disconnect();
    m_host.toggleConnect();
    // Set after the reconnect, so that FlashErased is the run state left standing.
    if (erased)
        m_host.setRunState(runstate::FlashErased);
    return s;
}

} // namespace qm::debug
