#pragma once

#include "adapter/board_protocol.h"
#include "adapter/link_state.h"
#include "debug/code_image.h"
#include "debug/flash_family.h"
#include "debug/flash_host.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>

namespace qm::objfiles {
class CSymFile;
}

namespace qm::debug {

/// What a device-content verification needs from the session beyond the flash. The download
/// road implements it; a verification without one (a plain compare) passes null.
class VerifyHooks
{
public:
    virtual ~VerifyHooks() = default;
    virtual adapter::AdapterStatus resetTarget() = 0;
    virtual adapter::AdapterStatus readPcAndShowSource() = 0;
    /// The Symbol View and the watch window are built again from the new symbols.
    virtual void rebuildSymbolViews() = 0;
};

// Values the target's JTAG flash interface takes to start an erase. Both are unconfirmed (the
// simulator takes any key); they live here only.
inline constexpr std::uint8_t kJtagEraseKey = 0xA5;
inline constexpr std::uint16_t kJtagMassEraseKeyAddress = 0x7DFE;

namespace flashstatus {
inline constexpr adapter::AdapterStatus UnableToWrite = adapter::statusCode(0x81000001);
inline constexpr adapter::AdapterStatus NotSupported = adapter::statusCode(0x81000026);
inline constexpr adapter::AdapterStatus FlashLocked = adapter::statusCode(0x81000027);
inline constexpr adapter::AdapterStatus EraseCancelled = adapter::statusCode(0x8100002C);
} // namespace flashstatus

enum class VerifyResult { Match, Mismatch, Cancelled };
enum class PageWrite { Written, Mismatch, Cancelled, Failed };

/// Programs the dirty pages of the code image into target flash and checks them, with the
/// flash-access bracket, lock bytes, erases and the results log. Every call runs on the
/// user-interface thread and returns within the adapter's reply time-outs; long waits pump
/// through the host. Nothing here nests the bracket: begin and end come in pairs on every path.
class FlashEngine
{
public:
    FlashEngine(adapter::CBoardProtocol &protocol, adapter::LinkState &link,
                devices::DeviceSession &device, CodeImage &image, FlashHost &host);

    /// 1 when every dirty page was programmed and verified; 0 otherwise, and then no page is
    /// left dirty (a later write-back must not program pages nobody asked for).
    int DownloadAndVerifyFlash(adapter::AdapterStatus *statusOut = nullptr);

    /// JTAG parts: saves the oscillator (and on the families that have it the clock select)
    /// and sets the clock flash writing needs; a failure is told and what was saved stays
    /// saved for RestoreFlashClock. The flash access bracket runs it too.
    adapter::AdapterStatus SaveAndSetFlashClock();
    /// Writes back what SaveAndSetFlashClock saved, each register even when one fails; the
    /// first failure is told and returned.
    adapter::AdapterStatus RestoreFlashClock();
    /// The banked family's flash scale through its SFR page 0 by scan; 0 on every other.
    adapter::AdapterStatus WriteFlsclBanked();
    bool HasDirtyPages() const { return m_image.HasDirtyPages(); }

    /// Compares the target's flash with the object file page by page without programming
    /// anything; 1 when every page the object touches matches. No page is left dirty.
    int VerifyFlash(const std::string &path, objfiles::CSymFile &symbols,
                    VerifyHooks *hooks = nullptr);

    // ---- Page primitives
    adapter::AdapterStatus ErasePage(std::uint32_t address);
    /// Writes `count` bytes from `source` (null: the code image), indexed by address; a
    /// source other than the code image is verified by reading it back.
    PageWrite WriteFlashPage(std::uint32_t address, std::uint32_t count, DownloadProgress *progress,
                             bool inlineVerify, const std::uint8_t *source = nullptr);
    VerifyResult VerifyFlashPage(std::uint32_t address, std::uint32_t count,
                                 DownloadProgress *progress, bool interactive,
                                 adapter::AdapterStatus *statusOut = nullptr);
    int ReadBackVerify(std::uint32_t count, std::uint32_t address, const std::uint8_t *expected,
                       bool interactive);
    int C2CrcVerify(std::uint32_t count, std::uint32_t address, const std::uint8_t *expected,
                    bool interactive, adapter::AdapterStatus *statusOut);
    int BankedCrcVerify(std::uint32_t count, std::uint32_t address, const std::uint8_t *expected,
                        bool aroundFlashAccess, bool interactive);
    std::uint8_t C2PageNumber(std::uint32_t address) const;
    /// Write-once parts: the on-chip CRC of the 256-byte block at address.
    adapter::AdapterStatus OtpCrcVerify(std::uint32_t address, std::uint16_t crc, bool interactive);
    /// The target's CRC engine checks one block; 0x81000024 when it differs or times out.
    adapter::AdapterStatus CrcEngineVerify(std::uint8_t page, std::uint16_t crc, bool interactive);

    // ---- Erases
    adapter::AdapterStatus EraseUserSpaceByInterface(bool prepared);
    adapter::AdapterStatus EraseUserSpace();
    adapter::AdapterStatus EraseAllCodeMemory();
    adapter::AdapterStatus JtagEraseUserSpace(bool beginFlashAccess);
    adapter::AdapterStatus JtagMassErase();
    /// Reads the adapter's status byte until it is not "no answer yet" or timeoutMs passed,
    /// showing the elapsed time; 0x8100000F after a time-out.
    adapter::AdapterStatus WaitForAdapterStatus(std::uint32_t timeoutMs, std::uint32_t stepMs,
                                                const std::string &title, const std::string &text);

    // ---- Flash access bracket, reads and lock bytes
    adapter::AdapterStatus BeginFlashAccess(bool forWriting);
    adapter::AdapterStatus EndFlashAccess();
    /// Closes the bracket without a word to the target: after the recovery has dropped it,
    /// the next connect resets what the bracket had changed.
    void AbandonFlashAccess();
    bool flashAccessOpen() const { return m_bracketOpen; }
    adapter::AdapterStatus ReadFlashBlock(std::uint32_t count, std::uint32_t address,
                                          std::uint8_t *buffer, bool scratch, bool updateImage,
                                          std::uint8_t *statusOut = nullptr);
    adapter::AdapterStatus ReadLockByte(std::uint32_t address, std::uint8_t &value,
                                        bool updateImage);
    adapter::AdapterStatus IsDeviceLocked(bool &locked);
    /// JTAG indirect register 0xC3, 16 bits (the cache data port).
    adapter::AdapterStatus ReadJtagRegC3(std::uint16_t &value);
    /// Flash Persist: the page's bytes from the target into the image.
    adapter::AdapterStatus LoadPageFromTarget(std::uint32_t page);
    adapter::AdapterStatus SaveFlashCacheState();
    adapter::AdapterStatus RestoreFlashCacheState();
    int RawFlashWrite(std::uint32_t address, std::uint32_t count, const std::uint8_t *data);

    // ---- Scratch-pad switch
    adapter::AdapterStatus SetScratchAccess(bool on);
    adapter::AdapterStatus RestorePsctl();
    void LoadScratchImage(std::uint32_t count, std::uint32_t address, const std::uint8_t *data);

    // ---- Results log
    /// Opens (truncating) the log; false, told, when it cannot be opened.
    bool OpenResultsLog(const std::string &path);
    void CloseResultsLog();
    bool resultsLogActive() const { return m_logActive; }

    bool flashBusy() const { return m_flashBusy; }

    /// A remainder page is written in whole write units of its family (4 bytes on family 7,
    /// 2 on the even-unit families).
    static std::uint32_t RoundRemainder(std::uint32_t remainder, std::uint16_t family);

    // Paged SFR access: page kNoPageSwitch reads without touching the page register.
    adapter::AdapterStatus readSfr(std::uint8_t sfr, std::uint16_t page, std::uint8_t &value);
    adapter::AdapterStatus writeSfr(std::uint8_t sfr, std::uint8_t value, std::uint16_t page);

private:
    struct BracketSave
    {
        std::uint8_t runState = 0;
        std::uint8_t flscl = 0, oscillator = 0, clksel = 0, cacheLock = 0;
        bool flsclSaved = false, oscillatorSaved = false, clkselSaved = false,
             cacheLockSaved = false, suspended = false;
        // C2 side: the value and whether it was changed (and so must be put back).
        std::uint8_t resetSource = 0, vddMonitor = 0, sfrC9 = 0, sfrB6 = 0;
        bool restoreResetSource = false, restoreVdd = false, restoreC9 = false, restoreB6 = false;
    };

    const devices::TargetDeviceRecord &record() const { return m_device.record(); }
    FlashFamilyRow row() const { return flashFamily(record().familyCode); }
    bool isC2() const { return m_link.isC2(); }
    bool writeOnce() const { return m_device.state().writeOnce; }
    // The SFR that selects the code bank on a banked C2 family; 0 for every other.
    std::uint8_t codeBankSfr() const;
    bool hasFlashCache() const;
    void warnWithStatus(const std::string &text, adapter::AdapterStatus s);
    adapter::AdapterStatus jtagBegin();
    adapter::AdapterStatus jtagEnd();
    adapter::AdapterStatus c2PrepareVddMonitor(bool forWriting);
    adapter::AdapterStatus c2RestoreVddMonitor();
    // The reset source, read with bit 4 of the family's port set (on its SFR page).
    adapter::AdapterStatus c2ReadResetSource(const FlashFamilyRow &r);
    adapter::AdapterStatus runControl(std::uint8_t state);
    // A JTAG flash read goes through the flash pointer: its address and its control register.
    // Over C2 there is none: these do nothing and succeed.
    adapter::AdapterStatus jtagSetFlashAddress(std::uint32_t address);
    adapter::AdapterStatus jtagWriteFlashControl(std::uint8_t control);
    adapter::AdapterStatus jtagReadFlashControl(std::uint8_t &control);
    // Run control to core suspend, and the DSR port where the family needs it.
    adapter::AdapterStatus suspendCore();
    // The state a JTAG erase runs in: reset, then held in core reset, or suspended. A refusal
    // leaves the run state unknown.
    adapter::AdapterStatus suspendForJtagErase();
    // A part held in core reset for the erase goes back to reset; the others stay as they are.
    adapter::AdapterStatus resetAfterJtagErase();
    adapter::AdapterStatus lockFromSfr(std::uint8_t &value, std::uint8_t sfr, std::uint8_t pageReg,
                                       std::uint8_t page);
    adapter::AdapterStatus probeLocked(std::uint32_t address, bool &locked);
    adapter::AdapterStatus c2EraseUserSpaceWaiting();
    adapter::AdapterStatus cacheByteRead(std::uint8_t &value);
    // The core's four-byte flash cache.
    adapter::AdapterStatus coreCacheControl(bool save);
    adapter::AdapterStatus coreCacheRead(std::array<std::uint8_t, 4> &bytes);
    adapter::AdapterStatus saveCoreCache();
    adapter::AdapterStatus restoreCoreCache();
    // Ends OTP mode, the bracket, PSCTL and the cache after programming; a failure is told.
    adapter::AdapterStatus closeProgramming(bool cacheSaved);
    std::uint32_t pageCount() const;
    void logMismatch(std::uint32_t address, std::uint8_t expected, std::uint8_t read);

    adapter::CBoardProtocol &m_protocol;
    adapter::LinkState &m_link;
    devices::DeviceSession &m_device;
    CodeImage &m_image;
    FlashHost &m_host;
    BracketSave m_save;
    bool m_bracketOpen = false;
    bool m_flashBusy = false;
    std::uint8_t m_psctlShadow = 0;
    std::uint8_t m_cacheControl = 0;
    std::uint8_t m_cacheByte = 0;
    std::array<std::uint8_t, 4> m_cacheBytes{};
    std::ofstream m_log;
    bool m_logActive = false;
};

} // namespace qm::debug
