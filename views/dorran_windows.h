#pragma once

#include "debug/debug_window_pass.h"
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

// What the DSP windows reach of the target, bound by the frame.
class DorranTarget
{
public:
    using Status = std::int32_t;
    virtual ~DorranTarget() = default;
    /// Register r into buffer[r - first].
    virtual Status readRegisters(std::uint8_t *buffer, std::uint8_t first, std::uint32_t count)
        = 0;
    virtual Status writeRegisters(const std::uint8_t *data, std::uint8_t first,
                                  std::uint32_t count)
        = 0;
    /// Edited words of memory 0 (X) or 1 (Y) written; its failure text already shown.
    virtual bool memoryModified(int memory) const = 0;
    virtual Status writeBackMemory(int memory) = 0;
};

// The DSP's "Dorran XMEM" and "Dorran YMEM" windows (one word per cell) and its eleven register
// windows, created hidden with the frame and opened by their commands.
class DorranWindows
{
public:
    static constexpr int kXmemBarId = 33246;
    static constexpr int kYmemBarId = 33247;
    static constexpr int kRegisterWindowCount = 11;

    DorranWindows(QMainWindow &frame, TargetMemory &memory);
    ~DorranWindows();
    void setTarget(std::shared_ptr<DorranTarget> target) { m_target = std::move(target); }

    MemWnd *memoryWindow(int memory) const { return m_memory[std::size_t(memory)]; }
    PeriphWnd *registerWindow(int index) const { return m_registers[std::size_t(index)]; }

    /// The View commands: a memory window toggles and reads the target when shown; a register
    /// window reads its registers first (unless busy), then toggles.
    void toggleMemoryWindow(int memory, bool busy);
    void toggleRegisterWindow(int index, bool busy);
    /// Reads one register window's registers and shows them; the read's status.
    std::int32_t readRegisterWindow(int index);
    /// The shown windows: 0 XMEM, 1 YMEM, 2 + n register window n (in the commands' order).
    std::vector<int> visibleWindows() const;

    /// Refresh after a halt and write-back before a run: visible windows only.
    std::int32_t RefreshDorranWindows();
    std::int32_t WriteBackDorranWindows();

    void SetDorranWindowsFont(const QFont &font);
    void SetDorranShowAscii(bool on);

private:
    std::int32_t writeRegisterItems(int index);

    TargetMemory &m_targetMemory;
    std::array<MemWnd *, 2> m_memory{};
    std::array<PeriphWnd *, kRegisterWindowCount> m_registers{};
    std::array<std::uint8_t, 256> m_registerImage{};
    std::shared_ptr<DorranTarget> m_target;
};

} // namespace qm::views
