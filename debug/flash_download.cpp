/*
 * Runs one whole download, from picking the dirty pages of the code image to a verified result.
 * DownloadAndVerifyFlash can first drop pages that already match, then checks the lock bytes,
 * saves the cache state, opens the flash access bracket, erases and writes page by page, and
 * closes up through closeProgramming. Verification happens either inside the programming pass or
 * in a separate pass after the bracket is closed. The image's dirty flags carry the work list
 * between these steps, and failing exits clear them.
 */
#include "debug/flash_engine_p.h"

#include "platform/format.h"

#include <algorithm>

namespace qm::debug {

using namespace flash;

namespace {

const char *const kWritingBlocks = "Writing Flash blocks...";

} // namespace

// ---- Download

std::uint32_t FlashEngine::RoundRemainder(std::uint32_t remainder, std::uint16_t family)
{
    // A remainder of 10 with a unit of 4 leaves 2 over, so 2 is added and 12 returned; 8 stays 8.
    // Testing unit > 1 first also keeps a unit of 0 out of the modulo.
    const std::uint32_t unit = flashFamily(family).remainderUnit;
    if (unit > 1 && remainder % unit)
        remainder += unit - remainder % unit;
    return remainder;
}

// Undoes the set-up in a fixed order: OTP mode, flash access, PSCTL, then the cache. A failure to
// leave OTP mode is told but does not stop the rest, while a failure in a later step returns at
// once and skips what follows.
AdapterStatus FlashEngine::closeProgramming(bool cacheSaved)
{
    if (writeOnce()) {
        const AdapterStatus s = m_protocol.EndOtpProgramming();
        if (failed(s))
            warnWithStatus("Failed to clear OTP write mode.\r\n", s);
    }
    AdapterStatus s = EndFlashAccess();
    if (failed(s)) {
        warnWithStatus("Flash Configuration Error.\r\n", s);
        return s;
    }
    if (failed(s = RestorePsctl())) {
        platform::ShowWarning("SFLE Configuration Error.\r\n" + adapter::GetErrorText(s));
        return s;
    }
    if (cacheSaved) {
        s = RestoreFlashCacheState();
        // A locked flash that refuses the cache restore counts as success, so the download result
        // does not depend on it.
        if (s == flashstatus::FlashLocked) {
            platform::ShowInformation("Locked flash prevented cache restore");
            s = st::Ok;
        } else if (failed(s)) {
            warnWithStatus("Error completing operation\r\n", s);
            return s;
        }
    }
    return st::Ok;
}

int FlashEngine::DownloadAndVerifyFlash(AdapterStatus *statusOut)
{
    const auto &rec = record();
    std::uint32_t pages = 0, remainder = 0;
    m_image.GetPageCount(pages, remainder);
    // Full pages use flags 0 to pages - 1 and the partial last page uses flag number pages, so the
    // cap keeps one slot free for it.
    pages = std::min<std::uint32_t>(pages, kDirtyFlagCount - 1);
    const std::uint32_t reserved = m_image.ReservedStartPage();

    // The host may return no dialog; NoProgress then stands in, so the code below can use progress
    // without null tests.
    std::unique_ptr<DownloadProgress> owned = m_host.createProgress("Downloading code space into "
                                                                    "flash");
    NoProgress none;
    DownloadProgress *progress = owned ? owned.get() : &none;
    progress->setStatusText(kWritingBlocks);
    progress->setRange32(0, std::int32_t(rec.codeSize));
    progress->setStep(std::int32_t(rec.flashPageSize));
    progress->setPos(0);

    // A run that does not end in success leaves no page dirty.
    auto fail = [&]() {
        // Destroying the dialog leaves progress dangling when it pointed there, so callers return
        // straight after this. It does not touch the target: an open bracket has to be dealt with
        // before the call.
        m_image.clearDirty();
        owned.reset();
        return 0;
    };
    auto dirtyBelow = [&](bool skipReserved) {
        std::int32_t n = 0;
        for (std::uint32_t i = 0; i < pages; ++i)
            n += m_image.isDirty(i) && !(skipReserved && i == reserved);
        return n;
    };
    auto passRange = [&](const std::string &text, std::int32_t n) {
        progress->setStatusText(text);
        progress->setRange32(0, std::max(n, 1));
        progress->setStep(1);
        // With nothing to do the range becomes 0 to 1 and the position 1, which shows a full bar
        // instead of an empty one.
        progress->setPos(n == 0 ? 1 : 0);
    };

    // Pages that already match lose their dirty flag here and are neither erased nor written. The
    // partial last page is outside this loop and keeps its flag.
    if (m_image.smartDownload()) {
        passRange("Performing smart download verification", dirtyBelow(false));
        for (std::uint32_t i = 0; i < pages; ++i) {
            if (!m_image.isDirty(i))
                continue;
            // Only the dialog's Cancel ends the pre-check; a page that differs just stays dirty.
            if (progress->checkCancelled())
                break;
            if (VerifyFlashPage(m_image.PageAddress(i), m_image.PageSizeOf(i), nullptr, false)
                == VerifyResult::Match)
                m_image.setDirty(i, false);
            progress->advance(1);
        }
        progress->setStatusText(kWritingBlocks);
    }

    // The order of these tests matters: lock bytes in the image switch inline verify on, but the
    // write-once test comes last and switches it off regardless.
    bool inlineVerify = !m_host.adapterSynchronised();
    std::uint8_t deviceWriteLock = 0xFF, deviceReadLock = 0xFF;
    if (failed(ReadLockByte(rec.writeLockAddress, deviceWriteLock, false))
        || failed(ReadLockByte(rec.readLockAddress, deviceReadLock, false)))
        return fail();
    if (m_image.at(rec.writeLockAddress) != 0xFF || m_image.at(rec.readLockAddress) != 0xFF)
        inlineVerify = true;
    if (writeOnce())
        inlineVerify = false;

    // The protected-region test comes before the bracket opens, so neither answer leaves the
    // core suspended or a second bracket on top of the first.
    if (deviceWriteLock != 0xFF || deviceReadLock != 0xFF) {
        // The last byte of the page is the one tested: a page at 0x0400 of 0x200 bytes is judged
        // by 0x05FF.
        bool protectedPage = false;
        for (std::uint32_t k = 0; k < pages && !protectedPage; ++k) {
            if (k != reserved && m_image.isDirty(k))
                protectedPage = m_image.IsWriteProtected(
                    deviceWriteLock, m_image.PageAddress(k) + m_image.PageSizeOf(k) - 1);
        }
        if (protectedPage) {
            if (okAnswer("Attempt has been made to access a protected region of flash!\n"
                         "A user space erase will be performed prior to programming.")) {
                // Either answer ends this run with 0. After the erase the dirty flags are gone
                // too, so programming needs a new download.
                EraseUserSpaceByInterface(false);
                owned.reset();
                m_host.disconnect();
                m_host.toggleConnect();
            } else {
                owned.reset();
                m_host.clearPcMark();
                m_host.setRunState(runstate::Unknown);
                m_host.disconnect();
            }
            return fail();
        }
    }

    bool cacheSaved = true;
    AdapterStatus s = SaveFlashCacheState();
    // This one status is tolerated: programming goes on, and cacheSaved tells closeProgramming to
    // leave the cache alone.
    if (s == st::FlashFailure) {
        platform::ShowInformation("Flash state error preventing cache save and restore "
                                  "operation.\r");
        cacheSaved = false;
    } else if (failed(s)) {
        platform::ShowWarning("Error completing operation\n\r");
        m_host.onTargetFailure(kTargetFailedString);
        return fail();
    }
    if (failed(s = SetScratchAccess(false))) {
        platform::ShowWarning("SFLE Configuration Error!");
        m_host.onTargetFailure(kTargetFailedString);
        return fail();
    }
    if (failed(s = BeginFlashAccess(true))) {
        platform::ShowWarning("Flash Initialization Error!");
        m_host.onTargetFailure(kTargetFailedString);
        return fail();
    }
    // OTP mode is entered inside the bracket, so a refusal must close the bracket here before
    // fail() returns.
    if (writeOnce() && failed(s = m_protocol.BeginOtpProgramming())) {
        warnWithStatus("Failed to set OTP write mode.\r\n", s);
        EndFlashAccess();
        return fail();
    }
    if (m_logActive)
        m_log << "Flash Verification Results\n"
              << "Address   Written    Read\n"
              << "--------  --------  --------\n";

    std::uint32_t roundedRemainder = RoundRemainder(remainder, rec.familyCode);
    const std::uint32_t remainderAddress = m_image.PageAddress(pages);
    // Rounding up must not run past the image: with 3 bytes left, a remainder rounded to 4 is cut
    // back to 3. The inner min stops the unsigned subtraction from wrapping when the address lies
    // beyond the end.
    roundedRemainder
        = std::min(roundedRemainder, kCodeImageSize - std::min(remainderAddress, kCodeImageSize));

    // Programming pass: a page is done once it is written and, with inline verify, checked.
    bool everyPageDone = true;
    bool cancelled = false;
    // Returns false to stop the whole pass and true to go on to the next page. A skipped erase or
    // a mismatch lets the pass continue but clears everyPageDone, which makes the final result 0.
    auto program = [&](std::uint32_t index, std::uint32_t address, std::uint32_t size) {
        if (failed(ErasePage(address))) {
            if (!okAnswer(platform::format("A flash failure has occured erasing page at address "
                                           "%04XH\r\nPossible locked sector.\r\nDo you want to "
                                           "continue programming?",
                                           address))) {
                cancelled = true;
                return false;
            }
            everyPageDone = false;
            return true;
        }
        const PageWrite w = WriteFlashPage(address, size, progress, inlineVerify);
        if (w == PageWrite::Failed) {
            owned.reset();
            m_host.onTargetFailure(kTargetFailedString);
            return false;
        }
        if (w == PageWrite::Cancelled) {
            cancelled = true;
            return false;
        }
        // Without inline verify the flag stays set, because the later verify pass uses it to find
        // the pages to check.
        if (w == PageWrite::Mismatch)
            everyPageDone = false;
        else if (inlineVerify)
            m_image.setDirty(index, false);
        return true;
    };
    auto abandon = [&]() {
        // After a cancel the target still gets the full closing sequence; its status is ignored
        // because the result is 0 either way.
        if (cancelled) {
            closeProgramming(cacheSaved);
            owned.reset();
            m_host.buildLine(kDownloadCancelledLine);
        } else {
            // The target stopped answering: the recovery already disconnected it.
            m_bracketOpen = false;
        }
        return fail();
    };

    passRange(kWritingBlocks, dirtyBelow(true));
    for (std::uint32_t j = 0; j < pages; ++j) {
        if (!m_image.isDirty(j) || j == reserved)
            continue;
        if (!program(j, m_image.PageAddress(j), m_image.PageSizeOf(j)))
            return abandon();
        progress->advance(1);
        // Cancel is looked at after the page is finished, so it does not cut this page short.
        if (progress->checkCancelled()) {
            cancelled = true;
            return abandon();
        }
    }
    if (remainder && m_image.isDirty(pages)) {
        if (!program(pages, remainderAddress, roundedRemainder))
            return abandon();
    }

    if (failed(s = closeProgramming(cacheSaved))) {
        owned.reset();
        m_host.onTargetFailure(kTargetFailedString);
        return fail();
    }
    // The lock bytes are read again now that programming may have changed them, this time with
    // updateImage set.
    if (failed(ReadLockByte(rec.writeLockAddress, deviceWriteLock, true))
        || failed(ReadLockByte(rec.readLockAddress, deviceReadLock, true)))
        return fail();
    progress->setPos(std::int32_t(rec.codeSize));

    if (!inlineVerify) {
        passRange("Verifying Flash blocks...", dirtyBelow(true));
        bool anyFailed = false;
        // Running to i == pages takes in the partial last page, which is checked over its rounded
        // size. A mismatch does not end the loop, so the other pages are still compared.
        for (std::uint32_t i = 0; i <= pages && i < kDirtyFlagCount; ++i) {
            const bool isRemainder = i == pages;
            if (!m_image.isDirty(i) || i == reserved || (isRemainder && !remainder))
                continue;
            m_image.setDirty(i, false);
            const VerifyResult v = VerifyFlashPage(
                isRemainder ? remainderAddress : m_image.PageAddress(i),
                isRemainder ? roundedRemainder : m_image.PageSizeOf(i), progress, true, statusOut);
            progress->advance(1);
            // Cancelled also differs from Match, so a cancelled verification returns 0 as well.
            if (v != VerifyResult::Match)
                anyFailed = true;
            if (v == VerifyResult::Cancelled)
                break;
        }
        if (anyFailed)
            return fail();
    }
    if (!everyPageDone)
        return fail();
    progress->setPos(std::int32_t(rec.codeSize));
    owned.reset();
    // Clears what the loops left set, such as the flag of the reserved page, which they skip.
    m_image.clearDirty();
    m_image.setLockWritten(false);
    m_host.refreshCodeWindows();
    return 1;
}

} // namespace qm::debug
