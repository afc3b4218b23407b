#pragma once

#include "adapter/board_protocol.h"
#include "adapter/link_host.h"
#include "adapter/link_state.h"
#include "adapter/target_ram.h"
#include "debug/code_image.h"
#include "debug/flash_engine.h"
#include "debug/flash_host.h"
#include "debug/pass_reads.h"
#include "debug/rtc.h"
#include "debug/dsp_memory_image.h"
#include "debug/durnet_memory.h"
#include "debug/scratch_pad.h"
#include "debug/velk_array.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace qm::debug {

class DebugWindowPass;

// One byte names every target memory space; the write code of a space is its read code + 1.
namespace space {
inline constexpr std::uint8_t Code = 16;
inline constexpr std::uint8_t InternalRam = 18;
inline constexpr std::uint8_t Direct = 20;
inline constexpr std::uint8_t Xdata = 22;
inline constexpr std::uint8_t Scratch = 24;
inline constexpr std::uint8_t DurnetFlash = 42;
inline constexpr std::uint8_t DurnetRx = 44;
inline constexpr std::uint8_t DurnetTx = 46;
inline constexpr std::uint8_t DspX = 48;
inline constexpr std::uint8_t DspY = 50;
inline constexpr std::uint8_t VelkNvm = 52;
inline constexpr std::uint8_t VelkMtp = 54;
inline constexpr std::uint8_t UsbFifoFirst = 32;
inline constexpr std::uint8_t UsbFifoLast = 39;
inline constexpr std::uint8_t RtcRam = 40; ///< the RTC's backup RAM (41 its edits)
} // namespace space

inline constexpr std::uint32_t kXdataImageSize = 0x10000;
inline constexpr std::uint32_t kXdataBlockSize = 64;
inline constexpr std::size_t kXdataFlagCount = 1025;
inline constexpr std::uint32_t kUsbFifoWorkSize = 512;

// The six endpoint flags the USB controller's registers give.
struct EndpointState
{
    bool split = false, dbien = false, dboen = false, inprdy = false, oprdy = false, dirsel = false;
    bool operator==(const EndpointState &) const = default;
};

/// The USB controller's indirect registers as the SFR interface reads them, and the counts a
/// FIFO window shows. Both are the FIFO window's (a later part of the debug windows).
class UsbFifoHost
{
public:
    virtual ~UsbFifoHost() = default;
    /// Registers first..last of the endpoint into regs[first..last].
    virtual adapter::AdapterStatus readUsbRegisters(std::uint8_t endpoint, std::uint8_t first,
                                                    std::uint8_t last,
                                                    std::array<std::uint8_t, 0x40> &regs)
        = 0;
    virtual void setInCount(std::uint8_t endpoint, int count) = 0;
    virtual void setOutCount(std::uint8_t endpoint, int count) = 0;
    /// The endpoint's flags as its window shows them.
    virtual void setEndpointState(std::uint8_t endpoint, const EndpointState &state) = 0;
    /// Endpoint 0 has one FIFO for both directions: its window shows one.
    virtual void setSingleFifoMode(std::uint8_t endpoint) = 0;
};

/// Endpoint flags from registers 0x11-0x15 of the endpoint's register image.
EndpointState endpointStateFrom(const std::array<std::uint8_t, 0x40> &regs, std::uint8_t endpoint,
                                std::uint16_t family);

/// The routing of ReadTargetMemory and WriteTargetMemory over the memory-space codes, with the
/// host images of internal RAM, the direct space and external memory (its dirty and read-cache
/// block flags). Reads go to the target at once; writes change a host image that
/// CommitTargetWrite or the write-back before a run sends. User-interface thread only.
class MemorySpaces : private adapter::TargetRam::Session
{
public:
    MemorySpaces(adapter::CBoardProtocol &protocol, adapter::LinkState &link,
                 devices::DeviceSession &device, CodeImage &image, FlashEngine &flash,
                 FlashHost &host);
    /// Over the caller's external-memory image of kXdataImageSize bytes (kept as it is), which
    /// must outlive this object.
    MemorySpaces(adapter::CBoardProtocol &protocol, adapter::LinkState &link,
                 devices::DeviceSession &device, CodeImage &image, FlashEngine &flash,
                 FlashHost &host, std::span<std::uint8_t> xdataStorage);
    MemorySpaces(const MemorySpaces &) = delete;
    MemorySpaces &operator=(const MemorySpaces &) = delete;

    void setUsbFifoHost(UsbFifoHost *host) { m_usb = host; }
    /// The connection's RAM helpers, whose internal-RAM image this object reads and writes
    /// (it must outlive its use here); null goes back to a private one that only logs.
    void setTargetRam(adapter::TargetRam *ram) { m_targetRam = ram ? ram : m_ownRam.get(); }
    adapter::TargetRam &targetRam() { return *m_targetRam; }
    /// The refresh pass whose reads are kept while it runs (null: none); it must outlive its
    /// use here. Inside a pass code, internal RAM and the direct bytes below the SFRs are read
    /// from the target once, external RAM once per 64-byte block, as the windows, the stack
    /// and the watches show the same bytes; the kept bytes are dropped at the next pass's
    /// start and by any write.
    void setWindowPass(const DebugWindowPass *pass) { m_pass = pass; }

    adapter::AdapterStatus ReadTargetMemory(std::uint8_t *buffer, std::uint32_t address,
                                            std::uint32_t length, std::uint8_t code);
    adapter::AdapterStatus WriteTargetMemory(const std::uint8_t *buffer, std::uint32_t address,
                                             std::uint32_t length, std::uint8_t code);
    /// Sends what WriteTargetMemory put in the image: flash programming for code, the RAM or
    /// external RAM write otherwise. Below 0 (or a failed flash) is a failure.
    adapter::AdapterStatus CommitTargetWrite(const std::uint8_t *buffer, std::uint32_t address,
                                             std::uint32_t length, std::uint8_t code);

    static std::uint32_t BankStart(std::uint8_t bank);
    static std::uint32_t BankEnd(std::uint8_t bank);

    // ---- External memory
    adapter::AdapterStatus ReadXdataMemory(std::uint32_t count, std::uint32_t address,
                                           std::uint8_t *buffer);
    adapter::AdapterStatus WriteXdataMemory(std::uint32_t count, std::uint32_t address,
                                            const std::uint8_t *data);
    void SetXdataImageByte(std::uint32_t address, std::uint8_t value);
    /// The write of code 23: 1, or 0 when a block's read-before-write failed (the edit is
    /// refused so that its neighbours are not written back stale).
    int WriteXdataImage(std::uint32_t count, std::uint32_t address, const std::uint8_t *data);
    adapter::AdapterStatus MarkXdataBlocks(std::uint32_t count, std::uint32_t address,
                                           std::uint32_t value);
    bool HasDirtyXdata() const;
    adapter::AdapterStatus FlushXdata();
    bool isXdataBlockDirty(std::uint32_t block) const;
    void clearXdataReadCache() { m_xdataReadCache.fill(0); }
    /// The watches' block cache. Switched on inside a refresh pass it keeps the blocks the pass
    /// read already (the pass starts it empty); anywhere else it starts empty.
    void setXdataReadCacheSwitch(bool on);
    bool xdataImageModified() const { return m_xdataModified; }
    std::span<const std::uint8_t> xdataImage() const { return m_xdata; }

    // ---- USB FIFOs
    adapter::AdapterStatus ReadUsbFifo(std::uint8_t endpoint, std::uint32_t size,
                                       std::uint32_t address, std::uint32_t length, bool out,
                                       std::uint8_t *buffer);
    /// Copies the FIFO bytes (low, high] of xdata into the image (top first) and the asked
    /// range into the buffer; -1 when high - low is not a count the FIFO can hold.
    adapter::AdapterStatus CopyUsbFifoData(std::int32_t low, std::int32_t high,
                                           std::uint8_t *buffer, std::uint8_t *image,
                                           std::uint32_t address, std::uint32_t length,
                                           std::uint32_t size);
    void invalidateUsbFifoImages() { m_fifoValid = 0; }
    adapter::AdapterStatus ReadEndpointState(std::uint8_t endpoint, EndpointState &state);
    /// The flags a FIFO window shows, read again (a View command, the USB refresh).
    adapter::AdapterStatus UpdateUsbFifoWindow(std::uint8_t endpoint);

    // ---- Scratch pad (spaces 24 and 25)
    ScratchPad &scratchPad() { return m_scratch; }
    /// The RTC backup RAM's edits, which space 41 marks and the write-back sends.
    RtcRamImage &rtcRam() { return m_rtcRam; }
    /// The target access of space 40 and of the RTC RAM's write-back (null: none); it must
    /// outlive its use here.
    void setPeripheralBus(PeripheralBus *bus) { m_bus = bus; }
    /// The RTC RAM write-back: the whole RAM when a byte is marked; 0 when nothing is.
    adapter::AdapterStatus FlushRtcRam();

    // ---- The Durnet controller's flash and buffers (spaces 42-47), through the peripheral bus
    DurnetMemory &durnet() { return m_durnet; }

    // ---- DSP data memories (spaces 48-51), read and written a word at a time
    /// The DSP access the spaces go through; null reads as not connected.
    void setDsp(DspAccess *dsp) { m_dsp = dsp; }
    DspAccess *dsp() const { return m_dsp; }
    DspMemoryImage &dspImage(DspMemory memory) { return memory == DspMemory::X ? m_dspX : m_dspY; }

    // ---- Velk arrays in external data: NVM (spaces 52/53) and MTP (54/55)
    VelkArray &velkNvm() { return m_velkNvm; }
    VelkArray &velkMtp() { return m_velkMtp; }

    const std::array<std::uint8_t, 256> &ramImage() const { return m_targetRam->ramImage(); }
    /// The write-back of the RAM window: the image bytes edits left waiting.
    bool HasDirtyRam() const { return m_targetRam->hasPendingRamEdits(); }
    adapter::AdapterStatus FlushRam();
    const std::array<std::uint8_t, 256> &shadowRam() const { return m_shadow; }
    bool shadowDirty() const { return m_shadowDirty; }
    /// The private-RAM window's write-back: the 32 bytes from 0x20 when an edit waits.
    adapter::AdapterStatus FlushShadowRam();

private:
    // The own RAM helpers' session: the host's run state, reads through the routing here.
    std::uint8_t runState() const override { return m_host.runState(); }
    adapter::AdapterStatus readTargetMemory(std::uint8_t space, std::uint32_t address,
                                            std::uint32_t count, std::uint8_t *buffer) override
    {
        return ReadTargetMemory(buffer, address, count, space);
    }

    adapter::AdapterStatus readCode(std::uint8_t *buffer, std::uint32_t address,
                                    std::uint32_t length);
    adapter::AdapterStatus readInternalRam(std::uint8_t *buffer, std::uint32_t address,
                                           std::uint32_t length);
    adapter::AdapterStatus readXdataSpace(std::uint8_t *buffer, std::uint32_t address,
                                          std::uint32_t length);
    adapter::AdapterStatus writeDirect(std::uint32_t count, std::uint32_t address,
                                       const std::uint8_t *data);
    adapter::AdapterStatus emifXdata(std::uint32_t count, std::uint32_t address,
                                     std::uint8_t *buffer, const std::uint8_t *data);
    adapter::AdapterStatus onChipXram(std::uint32_t count, std::uint32_t address,
                                      std::uint8_t *buffer, const std::uint8_t *data);
    bool halted() const { return m_host.runState() == 1; }
    std::uint8_t *fifoImage(std::uint8_t code);
    // True inside a refresh pass, whose first read here drops what an earlier pass kept.
    bool inPass();
    void forgetPassReads();
    // A read through the pass's kept bytes of `cache`; `read` fills the buffer from the target.
    template<typename Read>
    adapter::AdapterStatus readThroughPass(PassReads &cache, std::uint8_t *buffer,
                                           std::uint32_t address, std::uint32_t length,
                                           Read read);

    adapter::CBoardProtocol &m_protocol;
    adapter::LinkState &m_link;
    devices::DeviceSession &m_device;
    CodeImage &m_image;
    FlashEngine &m_flash;
    FlashHost &m_host;
    UsbFifoHost *m_usb = nullptr;
    ScratchPad m_scratch;
    RtcRamImage m_rtcRam;
    PeripheralBus *m_bus = nullptr;
    DspAccess *m_dsp = nullptr;
    DurnetMemory m_durnet;
    DspMemoryImage m_dspX{DspMemory::X};
    DspMemoryImage m_dspY{DspMemory::Y};
    VelkArray m_velkNvm{0x4080, 11};
    VelkArray m_velkMtp{0x4040, 16};
    adapter::LoggingLinkHost m_logHost;
    std::unique_ptr<adapter::TargetRam> m_ownRam;
    adapter::TargetRam *m_targetRam = nullptr;
    std::array<std::uint8_t, 256> m_shadow{};
    bool m_shadowDirty = false;
    std::vector<std::uint8_t> m_ownXdata; // the storage when the caller gave none
    std::span<std::uint8_t> m_xdata;
    std::array<std::uint32_t, kXdataFlagCount> m_xdataDirty{};
    std::array<std::uint32_t, kXdataFlagCount> m_xdataReadCache{};
    bool m_readCacheOn = false;
    bool m_xdataModified = false;
    std::array<std::vector<std::uint8_t>, 8> m_fifoImages;
    std::uint8_t m_fifoValid = 0;
    const DebugWindowPass *m_pass = nullptr;
    std::uint64_t m_keptPass = 0; // the pass whose reads are kept, 0 none
    PassReads m_passCode{0x20000, 64};
    PassReads m_passRam{256, 1};
    PassReads m_passDirect{0x80, 1};
};

} // namespace qm::debug
