#pragma once

#include "views/model/target_memory.h"

#include <array>
#include <cstdint>
#include <vector>

class QFont;
class QMainWindow;

namespace qm::views {

class MemWnd;
class PeriphWnd;
struct RegisterDescriptor;

// How the memory windows of a special memory write their edits back, bound by the frame.
class SpecialMemoryTarget
{
public:
    using Status = std::int32_t;
    virtual ~SpecialMemoryTarget() = default;
    /// Edits of memory window 0 or 1 waiting, and their write; its failure text already shown.
    virtual bool memoryModified(int memory) const = 0;
    virtual Status writeBackMemory(int memory) = 0;
};

// The two memory windows and the register windows of a memory outside the 8051's own spaces
// (the DSP's, the Velk arrays'): created hidden with the frame, opened by their commands, and
// refreshed and written back only while shown.
class SpecialMemoryWindows
{
public:
    virtual ~SpecialMemoryWindows();

    MemWnd *memoryWindow(int memory) const { return m_memory[std::size_t(memory)]; }
    PeriphWnd *registerWindow(int index) const { return m_registers[std::size_t(index)]; }

    /// The View commands: a memory window toggles and reads the target when shown; a register
    /// window reads its block first (unless busy; a failed read leaves it as it was), then
    /// toggles.
    void toggleMemoryWindow(int memory, bool busy);
    void toggleRegisterWindow(int index, bool busy);
    /// Reads one register window's block and shows it; the read's status.
    virtual std::int32_t readRegisterWindow(int index) = 0;
    /// The target is gone: the register windows show '?' until a read succeeds.
    void showTargetLost();

protected:
    struct MemorySpec
    {
        int barId;
        const char *caption;
        const char *title;
        int addressDigits;
        int cellWidth;     ///< bytes per cell
        int digitsPerCell;
        std::uint32_t end; ///< in cells
        std::uint8_t readSpace; ///< written through the code one above
    };
    // Whether a register window's edit marks go when its write fails.
    enum class MarksOnFailure { Kept, Cleared };

    explicit SpecialMemoryWindows(TargetMemory &memory) : m_targetMemory(memory) { }
    void addMemoryWindow(QMainWindow &frame, int memory, const MemorySpec &spec);
    void addRegisterWindow(QMainWindow &frame, int barId, const char *caption,
                           const std::vector<RegisterDescriptor> &items);
    /// Docks every window on the frame's right, hidden.
    void dockHidden(QMainWindow &frame);

    std::vector<int> shownMemories() const;
    std::vector<int> shownRegisters() const;
    /// The shown memory windows, then the shown register windows; the first failure ends it.
    /// The last register read's status, or 0.
    std::int32_t refreshShown();
    /// The shown memory windows with edits through `target`, then the shown register windows
    /// with edits through writeRegisterItems; the first failure ends it. Without a target:
    /// not connected.
    std::int32_t writeBackShown(SpecialMemoryTarget *target, MarksOnFailure marks);
    virtual std::int32_t writeRegisterItems(int index) = 0;

    void applyFont(const QFont &font);
    void applyShowAscii(bool on);

    TargetMemory &m_targetMemory;
    std::array<MemWnd *, 2> m_memory{};
    std::vector<PeriphWnd *> m_registers;
};

} // namespace qm::views
