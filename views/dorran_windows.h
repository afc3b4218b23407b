#pragma once

#include "debug/debug_window_pass.h"
#include "views/special_memory_windows.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QFont;
class QMainWindow;

namespace qm::views {

// What the DSP windows reach of the target, bound by the frame; memory 0 is X, 1 is Y.
class DorranTarget : public SpecialMemoryTarget
{
public:
    /// Register r into buffer[r - first].
    virtual Status readRegisters(std::uint8_t *buffer, std::uint8_t first, std::uint32_t count)
        = 0;
    virtual Status writeRegisters(const std::uint8_t *data, std::uint8_t first,
                                  std::uint32_t count)
        = 0;
};

// The DSP's "Dorran XMEM" and "Dorran YMEM" windows (one word per cell) and its eleven register
// windows, created hidden with the frame and opened by their commands.
class DorranWindows : public SpecialMemoryWindows
{
public:
    static constexpr int kXmemBarId = 33246;
    static constexpr int kYmemBarId = 33247;
    static constexpr int kRegisterWindowCount = 11;

    DorranWindows(QMainWindow &frame, TargetMemory &memory);
    ~DorranWindows() override;
    void setTarget(std::shared_ptr<DorranTarget> target) { m_target = std::move(target); }

    /// Reads one register window's registers and shows them; the read's status.
    std::int32_t readRegisterWindow(int index) override;
    /// The shown windows: 0 XMEM, 1 YMEM, 2 + n register window n (in the commands' order).
    std::vector<int> visibleWindows() const;

    /// Refresh after a halt and write-back before a run: visible windows only.
    std::int32_t RefreshDorranWindows() { return refreshShown(); }
    std::int32_t WriteBackDorranWindows();

    void SetDorranWindowsFont(const QFont &font) { applyFont(font); }
    void SetDorranShowAscii(bool on) { applyShowAscii(on); }

private:
    std::int32_t writeRegisterItems(int index) override;

    std::array<std::uint8_t, 256> m_registerImage{};
    std::shared_ptr<DorranTarget> m_target;
};

} // namespace qm::views
