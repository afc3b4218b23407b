/*
 * Moves bytes between the debugger and the target's data RAM and keeps a 256-byte image of that
 * RAM with a bit for each edited byte. WriteRamImage changes the image only; WriteOnboardRam
 * carries bytes to the target and clears the bits of edits that have arrived. The block transfers
 * refuse to run unless the target is halted. The first three bytes take a path of their own,
 * through registers named by the device's halt map.
 */
#include "adapter/target_ram.h"

#include "adapter/connect_road.h"

#include <algorithm>

namespace qm::adapter {

namespace {

constexpr uint8_t kInternalRamSpace = 0x12;

} // namespace

TargetRam::TargetRam(CBoardProtocol &protocol, LinkHost &host,
                     const devices::DeviceSession &device, Session *session)
    : m_protocol(protocol), m_host(host), m_device(device), m_session(session)
{}

bool TargetRam::halted() const
{
    return !m_session || m_session->runState() == runstate::Halted;
}

// Keeps the device's size within the image, so addresses below it can index m_image and m_pending:
// 128 stays 128, 1024 becomes 256 and a negative size becomes 0.
int TargetRam::ramSize() const
{
    const int size = m_device.record().internalRamSize;
    return std::clamp(size, 0, ImageSize);
}

// Expects an address from 0 to 2; a larger one would also give r2.
uint8_t TargetRam::lowByteRegister(uint32_t address) const
{
    const devices::HaltRegisterMap &map = m_device.state().haltMap;
    return address == 0 ? map.r0 : address == 1 ? map.r1 : map.r2;
}

AdapterStatus TargetRam::ReadRAM(uint32_t count, uint8_t address, uint8_t *buffer)
{
    if (!halted()) {
        m_host.warn("Could not read RAM since board\nwas not in the HALT state.");
        return status::NotHaltedState;
    }
    const AdapterStatus r = m_protocol.ReadDirect(count, buffer, address);
    if (r < 0)
        m_host.warn("Failed reading Private RAM.\n" + GetErrorText(r));
    return r;
}

// Writes byte by byte and stops at the first failure; the bytes before it stay written. An empty
// count returns Ok.
AdapterStatus TargetRam::WriteRAM(uint32_t count, uint8_t address, const uint8_t *data)
{
    if (!halted()) {
        m_host.warn("Could not write RAM since board\nwas not in the HALT state.");
        return status::NotHaltedState;
    }
    AdapterStatus r = status::Ok;
    for (uint32_t i = 0; i < count && r >= 0; ++i)
        r = WriteDirectByte(uint8_t(address + i), data[i]);
    return r;
}

AdapterStatus TargetRam::ReadOnboardRam(uint32_t count, uint8_t address, uint8_t *buffer)
{
    if (!halted())
        return status::NotHaltedState;
    const AdapterStatus r = m_protocol.ReadRam(count, buffer, address);
    // A lost connection gives no message box here, unlike in ReadRAM; the caller still gets the
    // code.
    if (r < 0 && !isNotConnectedCode(r))
        m_host.warn("Failed reading Onboard RAM.\n" + GetErrorText(r));
    return r;
}

AdapterStatus TargetRam::WriteOnboardRam(uint32_t count, uint8_t address, const uint8_t *data)
{
    if (!halted())
        return status::NotHaltedState;
    // Dropped before the first byte goes out, so even a write that fails halfway makes the next
    // WriteRamImage read the target again.
    m_imageValid = false;
    // Bytes past the end of the device's RAM are left out without an error.
    const uint32_t end = std::min<uint32_t>(address + count, uint32_t(ramSize()));
    AdapterStatus r = status::Ok;
    uint32_t a = address;
    for (; a < 3 && a < end; ++a) {
        r = WriteDirectByte(lowByteRegister(a), data[a - address]);
        if (r < 0)
            return r;
    }
    // Remembers where the block writes begin, so that pairing a last byte cannot step back into
    // the register bytes. Address 2 with count 4 writes byte 2 through its register, then the pair
    // 3-4, then the pair 4-5, sending byte 4 twice. A single byte at the start goes alone.
    const uint32_t first = a;
    while (a < end) {
        uint32_t n = std::min<uint32_t>(2, end - a);
        uint32_t at = a;
        // A lone last byte goes with its neighbour, so the block never passes the RAM's end.
        if (n == 1 && at > first) {
            --at;
            n = 2;
        }
        r = m_protocol.WriteRam(n, uint8_t(at), data + (at - address));
        if (r < 0) {
            m_host.warn("Failed writing Onboard RAM.\n" + GetErrorText(r));
            return r;
        }
        a = at + n;
    }
    // An edit is done once the target holds its value, whichever buffer carried it.
    for (uint32_t i = address; i < end; ++i) {
        // If the image has moved on to another value since data was taken, the newer edit stays
        // pending. A failed write returns earlier and clears nothing.
        if (data[i - address] == m_image[i])
            m_pending.reset(i);
    }
    return r;
}

void TargetRam::SetRamImageByte(uint32_t address, uint8_t value)
{
    if (address < uint32_t(ramSize()) && !m_pending.test(address))
        m_image[address] = value;
}

// Fills the image first if it is not valid, then lays the edits over it. The edits are stored even
// when the fill fails, and the result is 1 in either case.
int TargetRam::WriteRamImage(uint32_t count, uint32_t address, const uint8_t *data)
{
    if (!m_imageValid) {
        // The cache is off during the fill so the engine does not answer from it, and is then put
        // back to its former setting.
        const bool cache = m_session ? m_session->setMemoryCache(false) : false;
        bool complete = true;
        for (int i = 0; i < ImageBlocks && complete; ++i) {
            const uint32_t at = uint32_t(i * ImageBlockSize);
            const AdapterStatus r =
                m_session ? m_session->readTargetMemory(kInternalRamSpace, at, ImageBlockSize,
                                                        m_image.data() + at)
                          : ReadOnboardRam(ImageBlockSize, uint8_t(at), m_image.data() + at);
            complete = r >= 0;
        }
        if (m_session)
            m_session->setMemoryCache(cache);
        // A partly read image would pass stale bytes off as the target's.
        m_imageValid = complete;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t a = address + i;
        if (a < uint32_t(ramSize())) {
            m_image[a] = data[i];
            m_pending.set(a);
        }
    }
    return 1;
}

AdapterStatus TargetRam::RereadLowRamBytes()
{
    if (!m_session)
        return status::Ok;
    uint8_t discarded[3] = {};
    // The local buffer only satisfies the call; the bytes are wanted for what the engine's read
    // does with them on the way.
    return m_session->readTargetMemory(kInternalRamSpace, 0, 3, discarded);
}

AdapterStatus TargetRam::RestoreLowRamBytes()
{
    return WriteOnboardRam(3, 0, m_image.data());
}

// This and the two byte helpers below go straight to the protocol without a halt check or a
// warning; both are left to the caller.
AdapterStatus TargetRam::ReadDirectWord(uint8_t address, uint8_t *buffer)
{
    return m_protocol.ReadDirect(2, buffer, address);
}

AdapterStatus TargetRam::ReadDirectByte(uint8_t *buffer, uint8_t address)
{
    return m_protocol.ReadDirect(1, buffer, address);
}

AdapterStatus TargetRam::WriteDirectByte(uint8_t address, uint8_t value)
{
    return m_protocol.WriteSfr(address, value);
}

} // namespace qm::adapter
