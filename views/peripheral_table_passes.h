#pragma once

#include "debug/debug_window_pass.h"
#include "debug/peripheral_bus.h"
#include "devices/target_device_record.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace qm::views {

class ADC0CptWnd;
class Cache0DataWnd;
class CANMsgRegWnd;
class CANRegWnd;
class DMA0InstrWnd;
class TracRecWnd;

// What the CAN, trace, DMA0, ADC calibration and cache windows reach of the target, bound by
// the frame. User-interface thread only; the target is halted.
class PeripheralTablesTarget
{
public:
    using Status = std::int32_t;
    using PageImage = std::array<std::uint8_t, 128>; ///< byte k: the SFR at 0x80 + k
    virtual ~PeripheralTablesTarget() = default;
    /// The halt snapshot of `page`, read at most once between two halts.
    virtual Status readPage(std::uint16_t page, const PageImage *&image) = 0;
    /// Edited SFRs as the peripheral windows send them (debug copies where the halt keeps
    /// one); clears the flag of each one written.
    virtual Status writeFields(std::span<debug::RegisterFieldWrite> items) = 0;
    virtual debug::PeripheralBus &bus() = 0;
    /// The run-control state the JTAG cache read goes back to (0xFF: none).
    virtual std::uint8_t runControlState() const = 0;
};

// The windows, any of which may be missing (null).
struct PeripheralTableWindows
{
    CANRegWnd *can = nullptr;
    CANMsgRegWnd *messages = nullptr;
    TracRecWnd *trace = nullptr;
    DMA0InstrWnd *dma = nullptr;
    ADC0CptWnd *adc = nullptr;
    Cache0DataWnd *cache = nullptr;
};

/// Whether the chip's menus offer `command` (so that no command reaches another chip's window).
bool chipOffersCommand(const devices::TargetDeviceRecord &record, int command);

/// The View commands of the windows that are shown.
std::vector<int> visibleTableCommands(const PeripheralTableWindows &windows);

/// After an identification: the CAN0 fields shown and their pages, the trace layout, the
/// cache's limit SFR and the DMA0 and ADC calibration SFRs. A visible window the chip does not
/// offer hides.
void applyPeripheralSetup(const PeripheralTableWindows &windows,
                          const devices::TargetDeviceRecord &record);

// The reads the passes and the View commands share. Each makes its window writable, reads the
// target and fills the window; a failure leaves the window's contents and is returned.
std::int32_t RefreshCanRegisters(CANRegWnd &w, PeripheralTablesTarget &target);
std::int32_t RefreshCanMessages(CANMsgRegWnd &w, PeripheralTablesTarget &target);
/// The trace window stays read-only: it takes no typing.
std::int32_t RefreshTraceRecords(TracRecWnd &w, PeripheralTablesTarget &target);
std::int32_t RefreshDma0Instructions(DMA0InstrWnd &w, PeripheralTablesTarget &target);
std::int32_t RefreshAdcCalibration(ADC0CptWnd &w, PeripheralTablesTarget &target);
/// `suspendFailed` as debug::ReadCacheData gives it.
std::int32_t RefreshCacheData(Cache0DataWnd &w, PeripheralTablesTarget &target,
                              bool &suspendFailed);

// The write-backs: each sends the window's edits (also of a hidden window) and clears them.
std::int32_t WriteBackCanRegisters(CANRegWnd &w, PeripheralTablesTarget &target);
std::int32_t WriteBackCanMessages(CANMsgRegWnd &w, PeripheralTablesTarget &target);
std::int32_t WriteBackDma0Instructions(DMA0InstrWnd &w, PeripheralTablesTarget &target);
std::int32_t WriteBackAdcCalibration(ADC0CptWnd &w, PeripheralTablesTarget &target);

// Their slots in pass order: CAN registers, CAN messages, trace, DMA0, ADC calibration, cache
// for the refresh; CAN registers, CAN messages, DMA0, ADC calibration for the write-back.
std::vector<debug::WindowSlot> peripheralTableRefreshSlots(
    PeripheralTableWindows windows, std::shared_ptr<PeripheralTablesTarget> target);
std::vector<debug::WindowSlot> peripheralTableWriteBackSlots(
    PeripheralTableWindows windows, std::shared_ptr<PeripheralTablesTarget> target);

} // namespace qm::views
