/*
 * Checks that the target's flash holds what the code image holds, page by page or for a whole
 * object file. VerifyFlash loads the file into the image, then passes each page left dirty to
 * VerifyFlashPage, which picks a method by interface, banking and adapter state. The target is
 * asked to compute a CRC where it can; otherwise the bytes are read back and compared. The int
 * results are 1 for a match and 0 for a mismatch or a failed step, while the two CRC unit drivers
 * return an adapter status that C2CrcVerify turns into such a result.
 */
#include "debug/flash_engine_p.h"

#include "debug/crc.h"
#include "objfiles/sym_file.h"
#include "platform/format.h"
#include "platform/paths.h"

#include <algorithm>
#include <bitset>
#include <chrono>
#include <filesystem>
#include <vector>

namespace qm::debug {

using namespace flash;

namespace {

// Upper limit for one ReadCode call during a read-back, and the size of the buffer that is reused
// for each chunk.
constexpr std::uint32_t kReadBackBuffer = 1024;

// Most significant bit first, so 0xA5 gives 10100101.
std::string binary8(std::uint8_t v)
{
    return std::bitset<8>(v).to_string();
}

} // namespace

// Verifies one range against the image and turns the outcome into match, mismatch or cancelled.
// Reserved addresses count as a match without touching the target. Of the methods used here,
// C2CrcVerify alone can fill in statusOut.
VerifyResult FlashEngine::VerifyFlashPage(std::uint32_t address, std::uint32_t count,
                                          DownloadProgress *progress, bool interactive,
                                          AdapterStatus *statusOut)
{
    m_flashBusy = true;
    VerifyResult result = VerifyResult::Match;
    // Cuts the range at the end of the image, and gives 0 for an address at or beyond it.
    count = std::min(count, kCodeImageSize - std::min(address, kCodeImageSize));
    const std::uint8_t *expected = m_image.data() + address;
    if (m_image.isReserved(address)) {
        result = VerifyResult::Match;
    } else if (progress && progress->checkCancelled()) {
        result = VerifyResult::Cancelled;
    } else {
        int ok = 0;
        // C2 parts without a code bank register go straight to the CRC check. Other parts on a
        // synchronised adapter go through the banked check, and without synchronisation the bytes
        // are read back.
        if (m_host.adapterSynchronised() && isC2() && !codeBankSfr())
            ok = C2CrcVerify(count, address, expected, interactive, statusOut);
        else if (m_host.adapterSynchronised())
            ok = BankedCrcVerify(count, address, expected, false, interactive);
        else
            ok = ReadBackVerify(count, address, expected, interactive);
        if (!ok) {
            result = VerifyResult::Mismatch;
            // With logging on, a failure stays a mismatch and nobody is asked. Without it, a
            // non-interactive call returns Cancelled at once, so such a caller must test for
            // anything other than Match rather than for Mismatch.
            if (!m_logActive
                && (!interactive
                    || !okAnswer("Flash block verify failed!\n\r Continue verification?")))
                result = VerifyResult::Cancelled;
        }
    }
    if (result == VerifyResult::Cancelled && interactive)
        showNotice("Flash Verify Cancelled!");
    m_flashBusy = false;
    return result;
}

// Both bytes are written in binary so that the bits that differ line up in the log.
void FlashEngine::logMismatch(std::uint32_t address, std::uint8_t expected, std::uint8_t read)
{
    m_log << platform::format("  %04X    %s    %s\n", address, binary8(expected), binary8(read));
}

// Compares byte by byte, so it can name the failing addresses, which a CRC cannot. With logging
// on, it records each difference and carries on; otherwise the user decides after each one whether
// to continue.
int FlashEngine::ReadBackVerify(std::uint32_t count, std::uint32_t address,
                                const std::uint8_t *expected, bool interactive)
{
    (void)interactive; // mismatches are asked about either way, unless logged
    // Kept so that the flash control state found on entry can be put back after the comparison.
    std::uint8_t savedControl = 0;
    if (failed(jtagReadFlashControl(savedControl))) {
        platform::ShowWarning("Flash Control State Error!");
        return 0;
    }
    if (failed(jtagSetFlashAddress(address))) {
        platform::ShowWarning("Flash Addressing Error!");
        return 0;
    }
    if (failed(jtagWriteFlashControl(kFlashControlRead))) {
        platform::ShowWarning("Flash Control State Error!");
        return 0;
    }
    int result = 1;
    bool stop = false;
    std::vector<std::uint8_t> buffer(kReadBackBuffer);
    for (std::uint32_t done = 0; done < count && !stop; done += kReadBackBuffer) {
        // The last chunk may be short: 2500 bytes are read as 1024, 1024 and 452.
        const std::uint32_t n = std::min(kReadBackBuffer, count - done);
        std::uint8_t statusByte = 0;
        const AdapterStatus s = m_protocol.ReadCode(n, buffer.data(), address + done, &statusByte);
        if (s == st::FlashFailure) {
            platform::ShowWarning(platform::format(
                "Flash Read Failure in block starting at %04XH\r\nPossible locked sector.\r\n",
                address + done));
            return 0;
        }
        if (failed(s)) {
            platform::ShowWarning("Flash Read Command Failure!");
            return 0;
        }
        for (std::uint32_t i = 0; i < n; ++i) {
            if (buffer[i] == expected[done + i])
                continue;
            result = 0;
            const std::uint32_t a = address + done + i;
            if (m_logActive) {
                logMismatch(a, expected[done + i], buffer[i]);
            } else if (!okAnswer(platform::format("Flash verify failed at address %04X, "
                                                  "read:%02X, expected:%02X\n\r Continue "
                                                  "verification?",
                                                  a, buffer[i], expected[done + i]))) {
                // Ends both loops without returning, so the flash control state is still restored
                // below.
                stop = true;
                break;
            }
        }
    }
    if (failed(jtagWriteFlashControl(savedControl))) {
        platform::ShowWarning("Flash Control State Error!");
        return 0;
    }
    return result;
}

// Compares block by block through the CRC method named in the family row and stops at the first
// block that fails. The expected CRC is computed here from the image and handed to the chosen
// check.
int FlashEngine::C2CrcVerify(std::uint32_t count, std::uint32_t address,
                             const std::uint8_t *expected, bool interactive,
                             AdapterStatus *statusOut)
{
    const FlashFamilyRow r = row();
    // Nothing is compared for parts without a CRC method or for a single byte; both report 1.
    if (r.crc == CrcKind::None || count == 1)
        return 1;
    // The row can also name one count that is read back instead. The test for nonzero keeps a row
    // without such a count from matching a count of 0.
    if (r.crc == CrcKind::ReadBack || (r.readBackCount && count == r.readBackCount))
        return ReadBackVerify(count, address, expected, interactive);
    const bool otp = r.crc == CrcKind::PageCrc16OrOtp && writeOnce();
    const std::uint32_t block = r.crcBlockSize;
    // Rounds up, as the CRC covers whole blocks. With 512-byte blocks, 1200 bytes need three, and
    // the last one takes offsets 1200 to 1535 from the image rather than from expected.
    const std::uint32_t blocks = count / block + (count % block ? 1 : 0);
    std::vector<std::uint8_t> bytes(block);
    for (std::uint32_t b = 0; b < blocks; ++b) {
        const std::uint32_t start = address + b * block;
        // A last partial block is checked over a whole block of the image, never past it.
        for (std::uint32_t i = 0; i < block; ++i) {
            const std::uint32_t offset = b * block + i;
            bytes[i] = offset < count ? expected[offset] : m_image.at(start + i);
        }
        // The block number is shifted into the form the part expects. A start of 0x1400 with
        // 512-byte blocks is block 10, which a shift of 1 turns into 20. The result is cut to
        // eight bits.
        std::uint8_t page = std::uint8_t(start / block);
        page = std::uint8_t(page << r.pageNumberShift);
        // Write-once parts take precedence over the other kinds. The 32-bit page check gets a
        // Crc32 and the rest get a Crc16.
        const AdapterStatus s = otp ? OtpCrcVerify(start, Crc16(bytes.data(), block), interactive)
            : r.crc == CrcKind::CrcEngine
            ? CrcEngineVerify(page, Crc16(bytes.data(), block), interactive)
            : r.crc == CrcKind::PageCrc32
            ? m_protocol.C2CheckPageCrc32(page, Crc32(bytes.data(), block), interactive)
            : m_protocol.C2CheckPageCrc(page, Crc16(bytes.data(), block), interactive);
        if (failed(s)) {
            if (statusOut)
                *statusOut = s;
            return 0;
        }
    }
    return 1;
}

// Runs the part's CRC engine over one page and compares the result with crc. The registers, their
// pages and the way completion shows all come from the family row. A timeout, a failed transfer
// while the engine runs and a wrong CRC all come back as CrcMismatch, so the caller cannot tell
// them apart.
AdapterStatus FlashEngine::CrcEngineVerify(std::uint8_t page, std::uint16_t crc, bool interactive)
{
    using Clock = std::chrono::steady_clock;
    const CrcEngineRegs e = row().crcEngine;
    // Listed derivatives signal completion through bit 6 of the start register, whatever the rest
    // of their family does.
    const CrcEngineRegs::Done doneWhen
        = e.startBitDone.contains(record().derivativeId) ? CrcEngineRegs::StartBit6Sets : e.done;
    const bool viaDebugRegister = e.enabledThroughDebugRegister;
    std::uint8_t savedControl = 0, reg2 = 0, v = 0;
    // Held before the first register access and restored in the return statement.
    SfrOverride a7(m_protocol, SfrRoad::Direct, 0xA7);
    AdapterStatus s = a7.hold();
    if (failed(s))
        return s;
    // Keeps the first failure and reports whether the whole sequence is still good. The argument
    // is evaluated before the call, so a later transfer is still attempted after an earlier one
    // failed.
    auto step = [&s](AdapterStatus next) {
        if (!failed(s))
            s = next;
        return !failed(s);
    };
    if (viaDebugRegister) {
        // The old value of debug register 2 is kept in reg2, because the end of the method derives
        // the closing value from it.
        step(m_protocol.C2ReadSfr(2, &reg2));
        step(m_protocol.C2WriteSfr(2, std::uint8_t(reg2 | 0x20)));
        step(m_protocol.C2WriteSfr(0xB4, 5));
        step(m_protocol.C2ReadSfr(0xB4, &v));
    }
    step(readSfr(e.control, e.page, savedControl));
    step(writeSfr(e.control, e.init, e.page));
    step(writeSfr(e.count, e.countValue, e.countPage));
    if (e.readsStartFirst)
        step(readSfr(e.start, e.countPage, v));
    // Parts with a start flag take it in bit 7 beside the page number, so page 5 is written as
    // 0x85. They then get the control value a second time.
    step(writeSfr(e.start, std::uint8_t(e.startFlag ? page | 0x80 : page), e.countPage));
    if (e.startFlag)
        step(writeSfr(e.control, e.init, e.page));
    bool done = false;
    // Polling ends on completion, on a failed transfer or after one second. Each test goes through
    // step, so a bit in v counts only if the read that delivered it succeeded.
    const auto t0 = Clock::now();
    // The engine needs well under a second for a block.
    while (!failed(s) && !done && Clock::now() - t0 < std::chrono::milliseconds(1000)) {
        switch (doneWhen) {
        case CrcEngineRegs::AddressBit4Clears:
            done = step(m_protocol.C2ReadAddressRegister(&v)) && !(v & 0x10);
            break;
        case CrcEngineRegs::StartBit6Sets:
            done = step(readSfr(e.start, e.countPage, v)) && (v & 0x40);
            break;
        case CrcEngineRegs::CountBit7Sets:
            done = step(readSfr(e.count, e.countPage, v)) && (v & 0x80);
            break;
        case CrcEngineRegs::ControlBit7Sets:
            done = step(readSfr(e.control, e.page, v)) && (v & 0x80);
            break;
        }
    }
    // The clearing write is attempted after a timeout too.
    if (e.clear == CrcEngineRegs::ClearControl)
        step(writeSfr(e.control, 0, e.page));
    else if (e.clear == CrcEngineRegs::ClearStart)
        step(writeSfr(e.start, 0, e.countPage));
    AdapterStatus result = st::Ok;
    if (!done || failed(s)) {
        if (interactive)
            platform::ShowWarning("CRC Engine timed out.\n");
        result = st::CrcMismatch;
    } else {
        std::uint8_t low = 0, high = 0;
        // Both halves come through the same result register. Writing readHigh to the control
        // register between the reads switches it to the high byte, so this order must stay. A low
        // byte of 0x34 and a high byte of 0x12 give 0x1234.
        step(readSfr(e.result, e.page, low));
        step(writeSfr(e.control, e.readHigh, e.page));
        step(readSfr(e.result, e.page, high));
        const std::uint16_t got = std::uint16_t(high << 8 | low);
        // A failed transfer is a mismatch too, but without the message, since got would then mean
        // nothing.
        if (failed(s) || got != crc) {
            if (interactive && !failed(s))
                platform::ShowWarning(platform::format("CRC Comparison Failure on Page %d!\n"
                                                       "Calculated CRC = %04X\nReturned CRC = "
                                                       "%04X\n",
                                                       page & 0xFF, crc, got));
            result = st::CrcMismatch;
        } else {
            result = writeSfr(e.control, savedControl, e.page);
        }
    }
    // Clears bits 0x20 and 0x04 whatever they were on entry, and keeps the other bits of reg2.
    if (viaDebugRegister)
        m_protocol.C2WriteSfr(2, std::uint8_t(reg2 & ~0x24));
    return firstFailure(result, a7.restore());
}

// Has a write-once part compute the CRC of the block at address and compares it with crc. Unlike
// CrcEngineVerify, it returns the adapter's own status when a transfer fails before or during the
// wait; a timeout gives CrcMismatch.
AdapterStatus FlashEngine::OtpCrcVerify(std::uint32_t address, std::uint16_t crc, bool interactive)
{
    using Clock = std::chrono::steady_clock;
    const FlashFamilyRow r = row();
    const bool newer = r.otpCrcStartedThroughDebugRegister;
    const std::uint16_t page = r.otpCrcPage;
    const std::uint8_t extraLow = newer ? 0xA2 : 0xAB, extraHigh = newer ? 0xA3 : 0xAC;
    AdapterStatus s = st::Ok;
    auto step = [&s](AdapterStatus next) {
        if (!failed(s))
            s = next;
        return !failed(s);
    };
    if (newer) {
        step(m_protocol.C2WriteSfr(0xDF, 0x40));
        step(m_protocol.C2WriteSfr(0xDF, 0));
        step(m_protocol.C2WriteSfr(2, 2));
        step(m_protocol.C2WriteSfr(2, 4));
    }
    // Only the upper address byte is sent, 0x1A for 0x1A00, so address must be a multiple of 256.
    step(writeSfr(0xA9, std::uint8_t(address >> 8), page));
    // Bit 7 means busy. Starting with it set makes the loop poll at least once.
    std::uint8_t v = 0x80;
    const auto t0 = Clock::now();
    // The unit needs well under a second for a block.
    while (!failed(s) && (v & 0x80) && Clock::now() - t0 < std::chrono::milliseconds(1000))
        step(m_protocol.C2ReadAddressRegister(&v));
    // Every return after the start sequence goes through here, so newer parts get their closing
    // write to debug register 2 on failures as well.
    auto finish = [&](AdapterStatus result) {
        if (newer)
            m_protocol.C2WriteSfr(2, 1);
        return result;
    };
    if (failed(s))
        return finish(s);
    if (v & 0x80)
        return finish(st::CrcMismatch);
    std::uint8_t low = 0, high = 0;
    // The register that took the address now delivers the low byte of the CRC.
    if (failed(readSfr(0xA9, page, low)) || failed(readSfr(0xAA, page, high))) {
        platform::ShowWarning("CRC operation failed.");
        return finish(st::CrcMismatch);
    }
    // The values and the outcome of these two reads are ignored; the comparison rests on low and
    // high.
    readSfr(extraLow, page, v);
    readSfr(extraHigh, page, v);
    const std::uint16_t got = std::uint16_t(high << 8 | low);
    if (got != crc) {
        if (interactive)
            platform::ShowWarning(platform::format("CRC Comparison Failure on Address %d!\n"
                                                   "Calculated CRC = %04X\nReturned CRC = %04X\n",
                                                   address, crc, got));
        return finish(st::CrcMismatch);
    }
    return finish(st::Ok);
}

// Verifies a range that may lie in a switched code bank. It makes the bank visible, translates the
// address into the window and checks the blocks there. With aroundFlashAccess set, flash access
// must be open on entry; it is closed for the check and opened again afterwards.
int FlashEngine::BankedCrcVerify(std::uint32_t count, std::uint32_t address,
                                 const std::uint8_t *expected, bool aroundFlashAccess,
                                 bool interactive)
{
    const std::uint8_t bankSfr = codeBankSfr();
    if (isC2() && !bankSfr)
        return 1;
    const std::uint8_t jtagBankSfr = row().jtagBankSfr;
    if (jtagBankSfr && address >= 0x8000) {
        // The upper banks show through the 0x8000 window: select the bank first, halted.
        const std::uint8_t bank = std::uint8_t((address >> 15) << 4);
        std::uint8_t v = 0;
        AdapterStatus s = runControl(1);
        if (!failed(s))
            s = m_protocol.WriteSfr(jtagBankSfr, bank);
        if (!failed(s))
            s = m_protocol.ReadSfr(jtagBankSfr, &v);
        const std::uint8_t now = m_host.runState();
        if (!failed(s))
            s = now == runstate::CoreSuspend ? suspendCore() : runControl(now);
        // The value read back must show all the bank bits, otherwise the check would run over
        // another bank.
        if (failed(s) || (v & bank) != bank)
            return 0;
        // Moves the address into the window, so 0x1A400 becomes 0xA400.
        address = (address & 0x7FFF) + 0x8000;
    }
    if (aroundFlashAccess && failed(EndFlashAccess()))
        return 0;
    int result = 1;
    if (isC2()) {
        SfrOverride bank(m_protocol, SfrRoad::C2, bankSfr);
        std::uint32_t a = address;
        // C2SelectCodeBank gets a pointer to the address, so the check must use a and not address
        // from here on.
        if (failed(bank.hold()) || failed(m_protocol.C2SelectCodeBank(bankSfr, &a)))
            result = 0;
        else
            result = C2CrcVerify(count, a, expected, interactive, nullptr);
        // The bank register is restored even after a failed selection or check, and a failed
        // restore makes the result 0.
        if (failed(bank.restore()))
            result = 0;
    } else {
        std::vector<std::uint8_t> bytes(256);
        // The JTAG check works on 256-byte pages numbered by address, so 0xA400 is page 0xA4. A
        // short last page is filled up from the image: 600 bytes take three checks, the third with
        // 88 expected bytes and 168 from the image. The first failure ends the loop.
        for (std::uint32_t done = 0; done < count && result; done += 256) {
            for (std::uint32_t i = 0; i < 256; ++i)
                bytes[i] = done + i < count ? expected[done + i] : m_image.at(address + done + i);
            const std::uint32_t a = address + done;
            if (failed(m_protocol.JtagCheckPageCrc(std::uint8_t(a / 256), Crc16(bytes.data(), 256),
                                                   interactive)))
                result = 0;
        }
    }
    // Runs after a failed comparison too, so the caller finds flash access open again.
    if (aroundFlashAccess && failed(BeginFlashAccess(true)))
        return 0;
    return result;
}

// ---- Verify device content

int FlashEngine::VerifyFlash(const std::string &path, objfiles::CSymFile &symbols,
                             VerifyHooks *hooks)
{
    m_image.resetChecksum();
    const std::string native = platform::toNativePath(path);
    std::error_code ec;
    if (platform::GetPathFileName(path).empty() || !std::filesystem::is_regular_file(native, ec))
        return 0;
    if (!symbols.IsObjectFile(native)) {
        m_host.buildLine(
            platform::format("Unrecognized file format for project download file%s.", path));
        m_host.buildLine("\n");
        return 0;
    }
    m_host.buildLine("\nVerifying:  " + path + "\n");
    const auto &rec = m_device.record();
    std::unique_ptr<DownloadProgress> owned = m_host.createProgress("Verifying Flash blocks...");
    NoProgress none;
    DownloadProgress *progress = owned ? owned.get() : &none;
    progress->setStatusText("Processing OMF file...");

    // Whatever the outcome, a verification leaves nothing for a later write-back to program.
    auto mismatch = [&]() {
        m_image.clearDirty();
        owned.reset();
        m_host.buildLine("Warning! The object file and the OTP contents\ndo not match.");
        m_host.buildLine("\n");
        return 0;
    };
    bool hasTypes = false;
    // Lock questions are switched off just for the copy and come back on before its outcome is
    // looked at, so a failed load cannot leave them off.
    m_image.setLockQuestions(false);
    const bool copied = symbols.LoadSymbols(native, hasTypes)
        && m_image.CopyOmfCodeToImage(symbols, path, progress) == CopyOutcome::Done;
    m_image.setLockQuestions(true);
    if (!copied)
        return mismatch();

    progress->setStatusText("Updating symbol information.");
    progress->setStatusText("Verifying Flash blocks...");
    progress->setRange32(0, std::int32_t(rec.codeSize));
    progress->setStep(std::int32_t(rec.flashPageSize));
    progress->setPos(0);
    std::uint32_t pages = 0, remainder = 0;
    m_image.GetPageCount(pages, remainder);
    // Leaves one dirty flag free, because the remainder page uses the index right after the last
    // full page.
    pages = std::min<std::uint32_t>(pages, kDirtyFlagCount - 1);
    const std::uint32_t reserved = m_image.ReservedStartPage();
    bool allMatch = true;
    for (std::uint32_t a = 0; a < pages; ++a) {
        if (!m_image.isDirty(a) || a == reserved)
            continue;
        // Cleared before the check, so the flag is gone whatever the comparison gives.
        m_image.setDirty(a, false);
        const std::uint32_t address = m_image.PageAddress(a);
        const std::uint32_t size = m_image.PageSizeOf(a);
        // Called without interaction, so an unlogged mismatch arrives as Cancelled; the test is
        // therefore against Match. The page is then read back to show the user the differing
        // bytes, and allMatch stays false even if none turn up.
        if (VerifyFlashPage(address, size, nullptr, false) != VerifyResult::Match) {
            allMatch = false;
            std::vector<std::uint8_t> back(size);
            std::uint8_t statusByte = 0;
            const AdapterStatus s = m_protocol.ReadCode(size, back.data(), address, &statusByte);
            if (s == st::FlashFailure) {
                platform::ShowMessage(platform::format("Flash Read Failure in block starting at "
                                                       "%04XH\r\nPossible locked sector.\r\n",
                                                       address));
                m_image.clearDirty();
                return 0;
            }
            if (failed(s)) {
                platform::ShowMessage("Error reading Flash");
                m_image.clearDirty();
                return 0;
            }
            bool stop = false;
            for (std::uint32_t i = 0; i < size && !stop; ++i) {
                if (back[i] != m_image.at(address + i))
                    stop = !okAnswer(platform::format("Value at address %04XH does not "
                                                      "verify.\r\nExpected value: "
                                                      "%04XH\r\nActual value: %04XH",
                                                      address + i, m_image.at(address + i),
                                                      back[i]));
            }
            // Leaves the page loop, but the remainder page and the common closing steps still
            // follow.
            if (stop)
                break;
        }
        progress->advance(std::int32_t(size));
    }
    if (remainder && m_image.isDirty(pages)) {
        m_image.setDirty(pages, false);
        // The remainder is rounded to a length that suits the family, and a failure here is not
        // broken down into bytes.
        if (VerifyFlashPage(m_image.PageAddress(pages), RoundRemainder(remainder, rec.familyCode),
                            nullptr, false)
            != VerifyResult::Match)
            allMatch = false;
    }
    progress->setPos(std::int32_t(rec.codeSize));
    owned.reset();
    m_image.clearDirty();
    m_image.setLockWritten(false);
    // The image now holds the object file's code, so the code windows are redrawn for a mismatch
    // as well.
    m_host.refreshCodeWindows();
    if (!allMatch)
        return mismatch();

    m_host.buildLine(platform::format("Checksum:0x%x\n", m_image.checksum()));
    if (hooks)
        hooks->rebuildSymbolViews();
    // Without hooks this gives 0 and the program counter is not read.
    auto readPc = [&] { return hooks ? hooks->readPcAndShowSource() : 0; };
    // Families that need no reset after a verification finish here, with the outcome of reading
    // the program counter as the result.
    if (!row().verifyResetsTarget)
        return failed(readPc()) ? 0 : 1;
    if (!failed(hooks ? hooks->resetTarget() : 0)) {
        m_host.buildLine("The object file and OTP contents match.");
        m_host.buildLine("\n");
        if (failed(readPc()))
            return 0;
        const auto &t = symbols.tables();
        // Shown when the file brought neither symbols nor line records; the result stays 1.
        if (t.symbols.empty() && t.lines.empty())
            platform::ShowMessage("OMF File did not contain debug records!");
    }
    return 1;
}

} // namespace qm::debug
