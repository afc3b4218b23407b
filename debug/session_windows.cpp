// The debug session's side of the windows' refresh and write-back passes.

#include "debug_session.h"

#include "adapter/adapter_connection.h"
#include "adapter/target_link.h"
#include "adapter/target_ram.h"
#include "debug/memory_spaces.h"
#include "debug/run_control.h"
#include "devices/device_session.h"

#include <algorithm>
#include <array>

namespace qm::debug {

namespace {

// The peripheral windows' edits go out over the connection of the moment.
class SessionFieldTarget final : public RegisterFieldTarget
{
public:
    // Borrows all four objects. WriteBackRegisterFields builds one on its stack for each pass, so
    // nothing is held between passes.
    SessionFieldTarget(DebugSession &session, adapter::CBoardProtocol &protocol,
                       adapter::TargetRam &ram, CSFRIF &sfr)
        : m_session(session)
        , m_protocol(protocol)
        , m_ram(ram)
        , m_sfr(sfr)
    { }
    // Writes straight through the protocol, without any page handling.
    AdapterStatus c2WriteSfr(std::uint8_t sfr, std::uint8_t value) override
    {
        return m_protocol.C2WriteSfr(sfr, value);
    }
    AdapterStatus writeDirectByte(std::uint8_t address, std::uint8_t value) override
    {
        return m_ram.WriteDirectByte(address, value);
    }
    // Goes through CSFRIF, which selects the page, puts the old one back and reports a flash
    // failure as Ok.
    AdapterStatus writeSfr(std::uint8_t sfr, std::uint8_t value, std::uint16_t page) override
    {
        return m_sfr.WriteSfr(sfr, value, page);
    }
    AdapterStatus setProgramCounter(std::uint16_t value) override
    {
        return m_session.SetProgramCounter(value);
    }

private:
    DebugSession &m_session;
    adapter::CBoardProtocol &m_protocol;
    adapter::TargetRam &m_ram;
    CSFRIF &m_sfr;
};

} // namespace

adapter::AdapterStatus DebugSession::WriteOnboardRam(std::uint32_t address, std::uint32_t count,
                                                     const std::uint8_t *data)
{
    adapter::TargetRam *ram = m_connection ? m_connection->ram() : nullptr;
    // An address outside the image gives the same status as a missing connection, so callers
    // cannot tell the two apart.
    if (!ram || address >= adapter::TargetRam::ImageSize)
        return adapter::status::NotConnected;
    return ram->WriteOnboardRam(count, std::uint8_t(address), data);
}

adapter::AdapterStatus DebugSession::WritePrivateRamShadow()
{
    MemorySpaces *spaces = memorySpaces();
    if (!spaces)
        return adapter::status::NotConnected;
    // The private RAM window's bytes sit from direct address 0x20 of the shadow.
    std::array<std::uint8_t, 32> bytes{};
    // Takes shadow bytes 0x20 to 0x3F into a separate buffer, which is what the commit below is
    // given.
    std::copy_n(spaces->shadowRam().begin() + 0x20, bytes.size(), bytes.begin());
    spaces->CommitTargetWrite(bytes.data(), 0x20, std::uint32_t(bytes.size()),
                              space::Direct + 1);
    // The outcome is read from the shadow and not from the commit: a shadow that is still dirty
    // afterwards counts as a failure.
    return spaces->shadowDirty() ? -1 : 0;
}

adapter::AdapterStatus DebugSession::ReadHaltedPsw(std::uint8_t &psw)
{
    if (!m_device)
        return adapter::status::NotConnected;
    // The debug logic keeps PSW's own value in its halt copy while the core is halted.
    std::uint8_t copy[2] = {};
    const adapter::AdapterStatus r
        = ReadTargetMemory(copy, m_device->state().haltMap.psw, 2, space::Direct);
    // Assigned after a failed read too, so only the returned status tells whether the value means
    // anything.
    psw = copy[0];
    return r;
}

adapter::AdapterStatus DebugSession::ReadSfrPageOnce(std::uint16_t page,
                                                     const SfrSnapshot *&image)
{
    CSFRIF *sfr = m_sfrif.get();
    if (!sfr)
        return adapter::status::NotConnected;
    // The slot belongs to the CSFRIF cache. The caller gets a pointer into it and no copy, so a
    // later read into the same slot changes what the pointer shows.
    SfrSnapshot &slot = sfr->cacheSlot(page);
    // The window pass decides whether the read runs, so several windows that ask for one page in a
    // pass can share a snapshot.
    const adapter::AdapterStatus r = m_windowPass.readPageOnce(
        page, [sfr, &slot, page] { return sfr->ReadRegisterSnapshot(slot, page); });
    // After a failure the caller's pointer keeps its former value; check the status before using
    // it.
    if (r >= 0)
        image = &slot;
    return r;
}

adapter::AdapterStatus DebugSession::ReadStackWindow(StackWindowRead &out)
{
    MemorySpaces *spaces = memorySpaces();
    if (!m_run || !spaces)
        return adapter::status::NotConnected;
    const SfrSnapshot *unpaged = nullptr;
    adapter::AdapterStatus r = ReadSfrPageOnce(kUnpaged, unpaged);
    if (r < 0)
        return r;
    // Must come before the range below, which is worked out from the count in this state.
    if ((r = m_run->ReadDebugStatusRegisters(out.state)) < 0)
        return r;
    // Snapshot entries start at SFR 0x80, so 0x81 is entry 1 and 0x97 is entry 0x17.
    constexpr std::uint8_t kSp = 0x81, kStackStatus = 0x97;
    // The snapshot's SP is the direct byte at 0x81 (no core copy stands in for it), read
    // this pass or just now: a read of its own would give the same byte again.
    out.state.stackPointer = (*unpaged)[kSp - 0x80];
    out.sp = out.state.stackPointer;
    const StackRange range = stackReadRange(out.state.count, out.sp);
    // Each byte lands in the buffer at its own RAM address. Bytes outside the range keep what the
    // caller had there.
    r = ReadTargetMemory(out.ram.data() + range.start, range.start, range.length,
                         space::InternalRam);
    if (r < 0)
        return r;
    // Bit 3 of the status register counts as a stack error only while at least one check is armed.
    out.stackError = out.state.anyCheckArmed() && ((*unpaged)[kStackStatus - 0x80] & 0x08);
    return adapter::status::Ok;
}

adapter::AdapterStatus DebugSession::WriteStackWindow(const StackState &edited,
                                                      std::uint32_t editedMask)
{
    if (!m_protocol)
        return adapter::status::NotConnected;
    constexpr std::uint8_t kLimitRegister = 0xB2, kLimitBits = 11;
    std::uint32_t limit = 0;
    // Read first because the write at the end merges the edits into the present register value. A
    // failure here leaves the target unchanged.
    adapter::AdapterStatus r = m_protocol->JtagReadIndirect(kLimitRegister, kLimitBits, &limit);
    if (r < 0)
        return r;
    // The stack pointer is sent only when it was edited; r is left alone otherwise.
    if ((editedMask & stackedit::StackPointer)
        && (r = m_protocol->WriteSfr(0x81, edited.stackPointer)) < 0)
        return r;
    // Written even when just the stack pointer was edited; the mask tells the helper which edits
    // to merge into the limit that was read.
    return m_protocol->JtagWriteIndirect(kLimitRegister, kLimitBits,
                                         stackLimitRegister(limit, edited, editedMask));
}

adapter::AdapterStatus DebugSession::WriteBackRegisterFields(std::span<RegisterFieldWrite> items)
{
    adapter::TargetLink *link = m_connection ? &m_connection->link() : nullptr;
    adapter::TargetRam *ram = m_connection ? m_connection->ram() : nullptr;
    CSFRIF *sfr = m_sfrif.get();
    // All four parts are checked before the first item goes out, so a missing one cannot leave the
    // list half written.
    if (!sfr || !link || !ram || !m_device)
        return adapter::status::NotConnected;
    // Gathers what the write-back needs to know of the chip, so the free function works without
    // the session.
    RegisterFieldChip chip;
    chip.family = m_device->record().familyCode;
    chip.derivative = m_device->record().derivativeId;
    chip.c2 = link->state.isC2();
    chip.writeOnce = m_device->state().writeOnce;
    chip.haltMap = m_device->state().haltMap;
    SessionFieldTarget target(*this, link->protocol, *ram, *sfr);
    // The qualifier selects the free function; the bare name would find this member again.
    return debug::WriteBackRegisterFields(items, chip, target);
}

} // namespace qm::debug
