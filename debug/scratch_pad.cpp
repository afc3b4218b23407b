/*
 * Keeps the scratch-pad flash in step with an image held in the device state. Edits go into the
 * image and set a mark per byte, reads lay marked bytes over what the target returned, and the
 * write-back programs the pad from the image. The write-back is a nested sequence: scratch access,
 * cache state save, control bits, flash access, page write, then the same things undone in turn.
 * The marks are cleared only when the page write succeeded, so a failed write can be tried again.
 */
#include "debug/scratch_pad.h"

#include "platform/message_box.h"
#include "platform/format.h"

#include <algorithm>

namespace qm::debug {

using adapter::AdapterStatus;

namespace {

// Treated apart from other failures: a cache save or restore that ends with it gives an
// information box and not the target-failure recovery. It is also what the write-back returns for
// a page that was not written.
constexpr AdapterStatus kFlashState = adapter::status::FlashFailure;
// Every flash control write ORs these in while a scratch-pad operation runs.
constexpr std::uint8_t kScratchControlBits = 0x80;

bool failed(AdapterStatus s)
{
    return s < 0;
}

// The flash control bits go back to 0 on every exit, so later code-flash commands do not
// reach the scratch pad.
class ControlBits
{
public:
    explicit ControlBits(adapter::CBoardProtocol &protocol) : m_protocol(protocol)
    {
        m_protocol.SetFlashControlBits(kScratchControlBits);
    }
    ~ControlBits() { m_protocol.SetFlashControlBits(0); }
    // A copy would clear the bits in its own destructor while the first object's operation is
    // still running.
    ControlBits(const ControlBits &) = delete;
    ControlBits &operator=(const ControlBits &) = delete;

private:
    adapter::CBoardProtocol &m_protocol;
};

} // namespace

ScratchPad::ScratchPad(FlashEngine &flash, adapter::CBoardProtocol &protocol,
                       devices::DeviceSession &device, FlashHost &host)
    : m_flash(flash)
    , m_protocol(protocol)
    , m_device(device)
    , m_host(host)
{}

AdapterStatus ScratchPad::ReadScratchBlock(std::uint32_t count, std::uint32_t address,
                                           std::uint8_t *buffer)
{
    AdapterStatus s = 0;
    {
        // The inner scope drops the control bits as soon as the read is over, whether it failed or
        // not.
        ControlBits bits(m_protocol);
        s = m_flash.ReadFlashBlock(count, address, buffer, true, true);
    }
    if (failed(s))
        return s;
    const devices::DeviceState &state = m_device.state();
    // Pending edits win over the flash content. The address test bounds the image: 16 bytes read
    // at 1020 have only the first four looked up, and the rest stay as read.
    for (std::uint32_t i = 0; i < count && address + i < devices::kScratchImageSize; ++i) {
        if (state.scratchEdited[address + i])
            buffer[i] = state.scratchImage[address + i];
    }
    return s;
}

int ScratchPad::WriteScratchImage(std::uint32_t count, std::uint32_t address,
                                  const std::uint8_t *data)
{
    devices::DeviceState &state = m_device.state();
    // Bytes past the end of the image are dropped without an error, and the result is still 1.
    for (std::uint32_t i = 0; i < count && address + i < devices::kScratchImageSize; ++i) {
        state.scratchImage[address + i] = data[i];
        state.scratchEdited[address + i] = true;
    }
    return 1;
}

void ScratchPad::SetScratchImageByte(std::uint32_t position, std::uint8_t value)
{
    // Unlike WriteScratchImage this sets no edit mark, so the byte alone does not make the pad
    // dirty.
    if (position < devices::kScratchImageSize)
        m_device.state().scratchImage[position] = value;
}

bool ScratchPad::WriteScratchPage(std::uint32_t count, std::uint32_t address, bool skipErase,
                                  DownloadProgress *progress, bool verify)
{
    if (!skipErase && failed(m_flash.ErasePage(address))) {
        platform::ShowWarning(platform::format(
            "Failed erasing scratch flash address %04XH\r\nPossible locked sector.\r\n",
            address));
        return false;
    }
    if (address >= devices::kScratchImageSize)
        return false;
    // The check above keeps this subtraction from wrapping. A count of 512 at address 768 is cut
    // to 256.
    count = std::min<std::uint32_t>(count, devices::kScratchImageSize - address);
    return m_flash.WriteFlashPage(address, count, progress, verify,
                                  m_device.state().scratchImage.data())
           == PageWrite::Written;
}

bool ScratchPad::askReset()
{
    // An answer of 0 starts the target-failure recovery here, so a caller that gets false must
    // send nothing more.
    if (m_host.askHardwareReset() != 0)
        return true;
    m_host.onTargetFailure(kTargetFailedString);
    return false;
}

AdapterStatus ScratchPad::SyncFlashCache()
{
    // Says whether there is a saved cache state to put back. A flash state error on the save skips
    // only the restore; the pad is still written.
    bool cacheSaved = true;
    AdapterStatus s = m_flash.SetScratchAccess(true);
    if (failed(s))
        return s;
    s = m_flash.SaveFlashCacheState();
    if (s == kFlashState) {
        cacheSaved = false;
        platform::ShowInformation(
            "Flash state error preventing cache save and restore operation.\r");
    } else if (failed(s)) {
        platform::ShowWarning("Error completing operation\n\r");
        m_host.onTargetFailure(kTargetFailedString);
        return s;
    }
    bool written = false;
    {
        // Lives until the end of this block, so each early return below clears the bits after the
        // flash access was ended or abandoned.
        ControlBits bits(m_protocol);
        if (failed(s = m_flash.BeginFlashAccess(true))) {
            platform::ShowWarning("Flash Initialization error.");
            askReset();
            return s;
        }
        const std::uint32_t size = std::min<std::uint32_t>(m_device.record().scratchSize,
                                                           devices::kScratchImageSize);
        written = WriteScratchPage(size, 0, false, nullptr, true);
        // Declined, the recovery has dropped the target: the bracket closes on the host only,
        // and nothing more is sent to a link that is gone.
        if (!written && !askReset()) {
            m_flash.AbandonFlashAccess();
            return kFlashState;
        }
        // Also reached after a failed page write when the reset question was answered with a
        // reset, since the access has to be ended on the target then too.
        if (failed(s = m_flash.EndFlashAccess())) {
            platform::ShowWarning("Flash Configuration Error.\n" + adapter::GetErrorText(s));
            askReset();
            return s;
        }
    }
    if (failed(s = m_flash.RestorePsctl()))
        return s;
    if (cacheSaved) {
        s = m_flash.RestoreFlashCacheState();
        if (s == kFlashState) {
            platform::ShowInformation("Locked flash prevented cache restore");
            // The pad itself is programmed at this point, so its marks go although the status
            // reports the cache problem.
            if (written)
                m_device.state().scratchEdited.reset();
            return kFlashState;
        }
        if (failed(s)) {
            platform::ShowWarning("Error completing operation\r\n" + adapter::GetErrorText(s));
            m_host.onTargetFailure(kTargetFailedString);
            return s;
        }
    }
    // A failed page write keeps the edits for the next write-back.
    if (!written)
        return kFlashState;
    m_device.state().scratchEdited.reset();
    return s;
}

} // namespace qm::debug
