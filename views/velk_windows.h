#pragma once

#include "views/model/target_memory.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QFont;
class QMainWindow;

namespace qm::views {

class MemWnd;
class PeriphWnd;

// What the Velk windows reach of the target, bound by the frame.
class VelkTarget
{
public:
    using Status = std::int32_t;
    virtual ~VelkTarget() = default;
    virtual Status readXdata(std::uint8_t *buffer, std::uint32_t address, std::uint32_t count)
        = 0;
    virtual Status writeXdata(const std::uint8_t *data, std::uint32_t address,
                              std::uint32_t count)
        = 0;
    /// Edits of array 0 (MTP) or 1 (NVM) waiting, and their write; its failure text shown.
    virtual bool arrayModified(int array) const = 0;
    virtual Status writeBackArray(int array) = 0;
};

// The Velk target's "abMTP_RDATA" and "abXREG_NVM_PACK" memory windows and its "XREG
// Registers" and "System Variables" windows, all in external data; created hidden with the
// frame and opened by their commands.
class VelkWindows
{
public:
    static constexpr int kMtpBarId = 33294;
    static constexpr int kNvmBarId = 33295;

    VelkWindows(QMainWindow &frame, TargetMemory &memory);
    void setTarget(std::shared_ptr<VelkTarget> target) { m_target = std::move(target); }

    MemWnd *memoryWindow(int array) const { return m_memory[std::size_t(array)]; }
    PeriphWnd *registerWindow(int index) const { return m_registers[std::size_t(index)]; }

    void toggleMemoryWindow(int array, bool busy);
    void toggleRegisterWindow(int index, bool busy);
    std::int32_t readRegisterWindow(int index);
    /// The shown windows: 0 XREG, 1 System Variables, 2 MTP, 3 NVM (the commands' order).
    std::vector<int> visibleWindows() const;

    std::int32_t RefreshVelkWindows();
    std::int32_t WriteBackVelkWindows();

    void SetVelkWindowsFont(const QFont &font);
    void SetVelkShowAscii(bool on);

private:
    std::int32_t writeItems(int index);

    TargetMemory &m_targetMemory;
    std::array<MemWnd *, 2> m_memory{};
    std::array<PeriphWnd *, 2> m_registers{};
    std::array<std::array<std::uint8_t, 256>, 2> m_images{};
    std::shared_ptr<VelkTarget> m_target;
};

} // namespace qm::views
