#pragma once

#include "views/special_memory_windows.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QFont;
class QMainWindow;

namespace qm::views {

// What the Velk windows reach of the target, bound by the frame; memory 0 is the MTP array,
// 1 the NVM array.
class VelkTarget : public SpecialMemoryTarget
{
public:
    virtual Status readXdata(std::uint8_t *buffer, std::uint32_t address, std::uint32_t count)
        = 0;
    virtual Status writeXdata(const std::uint8_t *data, std::uint32_t address,
                              std::uint32_t count)
        = 0;
};

// The Velk target's "abMTP_RDATA" and "abXREG_NVM_PACK" memory windows and its "XREG
// Registers" and "System Variables" windows, all in external data; created hidden with the
// frame and opened by their commands.
class VelkWindows : public SpecialMemoryWindows
{
public:
    static constexpr int kMtpBarId = 33294;
    static constexpr int kNvmBarId = 33295;

    VelkWindows(QMainWindow &frame, TargetMemory &memory);
    void setTarget(std::shared_ptr<VelkTarget> target) { m_target = std::move(target); }

    std::int32_t readRegisterWindow(int index) override;
    /// The shown windows: 0 XREG, 1 System Variables, 2 MTP, 3 NVM (the commands' order).
    std::vector<int> visibleWindows() const;

    std::int32_t RefreshVelkWindows() { return refreshShown(); }
    std::int32_t WriteBackVelkWindows();

    void SetVelkWindowsFont(const QFont &font) { applyFont(font); }
    void SetVelkShowAscii(bool on) { applyShowAscii(on); }

private:
    std::int32_t writeRegisterItems(int index) override;

    std::array<std::array<std::uint8_t, 256>, 2> m_images{};
    std::shared_ptr<VelkTarget> m_target;
};

} // namespace qm::views
