/*
 * Connects the debugger's windows to one debug session. Small adapter classes implement the
 * interfaces the windows expect; each holds only a reference to the session and forwards to it, so
 * images, snapshots and edit marks stay in the session. bindSessionPasses hands out these
 * adapters, assembles the refresh and write-back lists in their required order and installs them
 * in the session's window pass. bindDeviceWindows does the matching work for a chip's own windows.
 * The watch memory and register bus methods at the end forward in the same way.
 */
#include "session_passes.h"

#include "adapter/adapter_connection.h"
#include "debug/debug_session.h"
#include "views/debug_windows.h"
#include "views/device_windows.h"
#include "views/further_windows.h"
#include "views/peripheral_table_passes.h"
#include "views/usb_windows.h"
#include "views/dorran_windows.h"
#include "views/durnet_windows.h"
#include "views/velk_windows.h"

#include <algorithm>
#include <string>

namespace qm::views {

namespace {

using Edits = debug::DebugSession::MemoryEdits;

// The memory windows' and R0-R7's write-back through the session's memory images; without
// them there is nothing to send.
class SessionWriteBack final : public DebugWindowsWriteBack
{
public:
    // Only the reference is kept, here and in the other adapters, so the session has to outlive
    // each window or slot that holds one.
    explicit SessionWriteBack(debug::DebugSession &session) : m_session(session) { }
    Status writeOnboardRam(std::uint32_t address, std::uint32_t count,
                           const std::uint8_t *data) override
    {
        return m_session.WriteOnboardRam(address, count, data);
    }
    // Each query and the write-back next to it must name the same Edits value. If they differed,
    // one memory's edits would be reported while another memory was sent.
    bool hasDirtyRam() const override { return m_session.memoryEdited(Edits::Ram); }
    Status flushRam() override { return m_session.WriteBackMemoryEdits(Edits::Ram); }
    bool hasDirtyXdata() const override { return m_session.memoryEdited(Edits::Xdata); }
    Status flushXdata() override { return m_session.WriteBackMemoryEdits(Edits::Xdata); }
    bool shadowDirty() const override { return m_session.memoryEdited(Edits::PrivateRam); }
    Status writeShadow() override { return m_session.WriteBackMemoryEdits(Edits::PrivateRam); }
    bool hasDirtyPages() const override { return m_session.memoryEdited(Edits::CodePages); }
    Status programFlash() override { return m_session.WriteBackMemoryEdits(Edits::CodePages); }
    bool hasDirtyScratch() const override { return m_session.memoryEdited(Edits::ScratchPad); }
    Status syncScratch() override { return m_session.WriteBackMemoryEdits(Edits::ScratchPad); }
    Status readPsw(std::uint8_t &psw) override { return m_session.ReadHaltedPsw(psw); }
    // Has no matching query in this class, unlike the memories above, so the call goes straight to
    // the session.
    Status flushRtcRam() override { return m_session.WriteBackMemoryEdits(Edits::RtcRam); }

private:
    debug::DebugSession &m_session;
};

// The peripheral windows' reads and writes through the session's halt snapshots: once per
// pass inside the passes, anew for a command.
class SessionSfrTarget final : public PeripheralPassTarget
{
public:
    explicit SessionSfrTarget(debug::DebugSession &session) : m_session(session) { }
    std::uint32_t pc() const override { return std::uint32_t(m_session.pc()); }
    Status readPage(std::uint16_t page, const PageImage *&image) override
    {
        // SessionTablesTarget reads through the same session call, so a page wanted by both kinds
        // of window comes from one place.
        return m_session.ReadSfrPageOnce(page, image);
    }
    Status writeFields(std::span<debug::RegisterFieldWrite> items) override
    {
        return m_session.WriteBackRegisterFields(items);
    }

private:
    debug::DebugSession &m_session;
};

// The USB windows through the session's bus and FIFO images of the moment.
class SessionUsbTarget final : public UsbWindowsTarget
{
public:
    explicit SessionUsbTarget(debug::DebugSession &session) : m_session(session) { }
    debug::PeripheralBus &bus() override { return m_session.peripheralBus(); }
    std::int32_t updateFifoWindow(std::uint8_t endpoint) override
    {
        return m_session.UpdateUsbFifoWindow(endpoint);
    }
    void invalidateFifoImages() override { m_session.invalidateUsbFifoImages(); }

private:
    debug::DebugSession &m_session;
};

// `slot` goes right after the slot named `after`, or at the end without it.
void insertAfter(std::vector<debug::WindowSlot> &order, const std::string &after,
                 debug::WindowSlot slot)
{
    // The first slot with the name counts. With slots A, B, C and B as the name, the new slot
    // lands at index 2 and C moves to 3. The end iterator is used as it is, since stepping past it
    // would be invalid.
    auto at = std::find_if(order.begin(), order.end(),
                           [&](const debug::WindowSlot &s) { return s.name == after; });
    order.insert(at == order.end() ? at : at + 1, std::move(slot));
}

// The CAN, trace, DMA0, ADC calibration and cache windows' reads and writes.
class SessionTablesTarget final : public PeripheralTablesTarget
{
public:
    explicit SessionTablesTarget(debug::DebugSession &session) : m_session(session) { }
    Status readPage(std::uint16_t page, const PageImage *&image) override
    {
        return m_session.ReadSfrPageOnce(page, image);
    }
    Status writeFields(std::span<debug::RegisterFieldWrite> items) override
    {
        return m_session.WriteBackRegisterFields(items);
    }
    debug::PeripheralBus &bus() override { return m_session.peripheralBus(); }
    // RefreshCacheData puts this value into its read plan. A running core gives 0xFF, the
    // interface's mark for no state to go back to; otherwise it is 1.
    std::uint8_t runControlState() const override
    {
        // The windows are read while the core is stopped; after the read it is halted again.
        return debug::isRunningState(m_session.runState()) ? 0xFF : 1;
    }

private:
    debug::DebugSession &m_session;
};

// The DSP windows' registers and memories through the session.
class SessionDorranTarget final : public DorranTarget
{
public:
    explicit SessionDorranTarget(debug::DebugSession &session) : m_session(session) { }
    Status readRegisters(std::uint8_t *buffer, std::uint8_t first, std::uint32_t count) override
    {
        return m_session.ReadDspRegisters(buffer, first, count);
    }
    Status writeRegisters(const std::uint8_t *data, std::uint8_t first,
                          std::uint32_t count) override
    {
        return m_session.WriteDspRegisters(data, first, count);
    }
    bool memoryModified(int memory) const override
    {
        return m_session.memoryEdited(toEdits(memory));
    }
    Status writeBackMemory(int memory) override
    {
        return m_session.WriteBackMemoryEdits(toEdits(memory));
    }

private:
    // Memory 0 is X and any other number is Y. Query and write-back both convert here, so they
    // cannot disagree about which memory is meant.
    static Edits toEdits(int memory) { return memory == 0 ? Edits::DspX : Edits::DspY; }
    debug::DebugSession &m_session;
};

// The Durnet flash image of the session's memory spaces, programmed over its peripheral bus.
class SessionDurnetTarget final : public DurnetTarget
{
public:
    explicit SessionDurnetTarget(debug::DebugSession &session) : m_session(session) { }
    bool flashModified() const override { return m_session.memoryEdited(Edits::DurnetFlash); }
    Status programFlash() override { return m_session.WriteBackMemoryEdits(Edits::DurnetFlash); }
    void freeBuffers() override { m_session.FreeDurnetBuffers(); }

private:
    debug::DebugSession &m_session;
};

// The Velk windows through the session's external-data road and its arrays' images.
class SessionVelkTarget final : public VelkTarget
{
public:
    explicit SessionVelkTarget(debug::DebugSession &session) : m_session(session) { }
    Status readXdata(std::uint8_t *buffer, std::uint32_t address, std::uint32_t count) override
    {
        // The bus takes the count first and the buffer last, the reverse of this interface.
        // Address and count have the same type, so swapping them would still compile and read the
        // wrong range.
        return m_session.peripheralBus().readXdata(count, address, buffer);
    }
    Status writeXdata(const std::uint8_t *data, std::uint32_t address,
                      std::uint32_t count) override
    {
        return m_session.peripheralBus().writeXdata(count, address, data);
    }
    bool memoryModified(int array) const override
    {
        return m_session.memoryEdited(toEdits(array));
    }
    Status writeBackMemory(int array) override
    {
        return m_session.WriteBackMemoryEdits(toEdits(array));
    }

private:
    // Array 0 is the MTP and any other number the NVM, for the query and the write-back alike.
    static Edits toEdits(int array) { return array == 0 ? Edits::VelkMtp : Edits::VelkNvm; }
    debug::DebugSession &m_session;
};

} // namespace

// Gives the chip-specific windows their targets, then builds both slot lists step by step and
// installs them last. The device windows are reached through the chip function, which may return
// null, instead of a pointer fixed here. Slot positions are found by name, so renaming a slot
// elsewhere can move others in the pass.
void bindSessionPasses(DebugWindows &windows, std::function<DeviceWindows *()> chip,
                       debug::DebugSession &session)
{
    PeripheralSlots periph = peripheralSlots(chip, sessionSfrTarget(session));
    if (DurnetWindows *durnet = windows.durnet())
        durnet->setTarget(std::make_shared<SessionDurnetTarget>(session));
    if (DorranWindows *dorran = windows.dorran())
        dorran->setTarget(std::make_shared<SessionDorranTarget>(session));
    if (VelkWindows *velk = windows.velk())
        velk->setTarget(std::make_shared<SessionVelkTarget>(session));
    debug::DebugWindowPass &pass = session.windowPass();
    // Copied now because periph.refresh is moved into the list below, and the name is still needed
    // to place the USB slots.
    const std::string periphName = periph.refresh.name;
    FurtherSlots further = furtherWindowSlots(
        [chip] {
            DeviceWindows *w = chip();
            return w ? &w->further() : nullptr;
        },
        session.peripheralBus());
    std::vector<debug::WindowSlot> refresh
        = windows.refreshSlots(std::move(periph.refresh), std::move(further.refresh));
    std::vector<debug::WindowSlot> writeBack
        = windows.writeBackSlots(std::make_shared<SessionWriteBack>(session),
                                 std::move(periph.writeBack), std::move(further.writeBack));
    // The USB windows follow the peripheral windows in both passes, before the indirect ones.
    UsbSlots usb = usbSlots([chip] {
        DeviceWindows *w = chip();
        return w ? &w->usb() : nullptr;
    });
    insertAfter(refresh, periphName, std::move(usb.refresh));
    // Searches by the refresh slot's name, so the peripheral write-back slot has to carry the same
    // one; otherwise the USB slot would go to the end of the list.
    insertAfter(writeBack, periphName, std::move(usb.writeBack));
    // Between R0-R7 and the stack when refreshing (before the watch and the special memories);
    // after the stack when writing back, which ends that list.
    const std::shared_ptr<PeripheralTablesTarget> tables = sessionTablesTarget(session);
    // Stops at whichever of the two names comes first. If neither is present, the table slots are
    // added at the end.
    auto at = std::find_if(refresh.begin(), refresh.end(), [](const debug::WindowSlot &s) {
        return s.name == "Stack" || s.name == "Watchpoints";
    });
    // Inserting can move the vector's storage, so the position is taken anew from each insert.
    // Stepping one past the new slot keeps the given order: if the stack is at index 4, the six
    // slots take 4 to 9 and the stack ends up at 10.
    for (debug::WindowSlot &slot : peripheralTableRefreshSlots(windows.peripheralTables(), tables))
        at = refresh.insert(at, std::move(slot)) + 1;
    for (debug::WindowSlot &slot :
         peripheralTableWriteBackSlots(windows.peripheralTables(), tables))
        writeBack.push_back(std::move(slot));
    pass.setRefreshOrder(std::move(refresh));
    pass.setWriteBackOrder(std::move(writeBack));
}

std::int32_t SessionWatchMemory::read(std::uint8_t *buffer, std::uint32_t address,
                                      std::uint32_t length, std::uint8_t space)
{
    return m_session.ReadTargetMemory(buffer, address, length, space);
}

std::int32_t SessionWatchMemory::write(const std::uint8_t *data, std::uint32_t address,
                                       std::uint32_t length, std::uint8_t space)
{
    return m_session.WriteTargetMemory(data, address, length, space);
}

// Asks the adapter, not the session, unlike the other methods of this class.
bool SessionWatchMemory::connected() const
{
    return m_adapter.isConnected();
}

std::int32_t SessionWatchMemory::commit(const std::uint8_t *data, std::uint32_t address,
                                        std::uint32_t length, std::uint8_t space)
{
    return m_session.CommitTargetWrite(data, address, length, space);
}

std::int32_t SessionWatchMemory::readSfrSnapshot(std::uint8_t *destination, std::uint8_t sfr,
                                                 std::uint32_t length, std::uint16_t page)
{
    return m_session.ReadSfrSnapshot(destination, sfr, length, page);
}

void SessionWatchMemory::setPassCache(bool on)
{
    m_session.setXdataPassCache(on);
}

// The arguments change places on the way: the bus wants count, address, buffer. The SFR calls
// below keep their order.
ExtRegBus::Status SessionExtRegBus::readXdata(std::uint32_t address, std::uint8_t *buffer,
                                              std::uint32_t count)
{
    return m_session.peripheralBus().readXdata(count, address, buffer);
}

ExtRegBus::Status SessionExtRegBus::writeXdata(std::uint32_t address, const std::uint8_t *data,
                                               std::uint32_t count)
{
    return m_session.peripheralBus().writeXdata(count, address, data);
}

ExtRegBus::Status SessionExtRegBus::readSfr(std::uint8_t address, std::uint8_t &value,
                                            std::uint16_t page)
{
    return m_session.peripheralBus().readSfr(address, value, page);
}

ExtRegBus::Status SessionExtRegBus::writeSfr(std::uint8_t address, std::uint8_t value,
                                             std::uint16_t page)
{
    return m_session.peripheralBus().writeSfr(address, value, page);
}

// Passes addresses, not copies: the chip's windows get the target memory inside windows, and the
// session gets the chip's USB windows as its FIFO host. Those objects must be alive whenever the
// pointers are used, and a new set of device windows needs this call again.
void bindDeviceWindows(DeviceWindows &chip, DebugWindows &windows, debug::DebugSession &session)
{
    chip.setTargetMemory(&windows.targetMemory());
    chip.usb().setTarget(std::make_shared<SessionUsbTarget>(session));
    session.setUsbFifoHost(&chip.usb());
}

// Callers see just the interface, since the class is local to this source. Each call makes a new
// adapter, but two adapters for one session share that session's snapshots.
std::shared_ptr<PeripheralTablesTarget> sessionTablesTarget(debug::DebugSession &session)
{
    return std::make_shared<SessionTablesTarget>(session);
}

std::shared_ptr<PeripheralPassTarget> sessionSfrTarget(debug::DebugSession &session)
{
    return std::make_shared<SessionSfrTarget>(session);
}

} // namespace qm::views
