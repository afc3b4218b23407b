#pragma once

#include "views/model/mem_grid_model.h"

#include <array>
#include <cstdint>
#include <string>

namespace qm::views {

// The two FIFOs of an endpoint, as the FIFO window's panes and the memory-space codes order
// them.
enum class FifoPane { In = 0, Out = 1 };

// The endpoint flags a FIFO window shows in its check boxes; `inSide` picks the one pane shown
// while SPLIT is off. A new window shows SPLIT, DBIEN and INPRDY checked, IN side.
struct UsbFifoFlags
{
    bool split = true, dbien = true, dboen = false, inprdy = true, oprdy = false;
    bool inSide = true;
    bool operator==(const UsbFifoFlags &) const = default;
};

// The check boxes left to right.
enum class FifoCheck { Inprdy, Oprdy, Dbien, Dboen, Split };
inline constexpr std::array<const char *, 5> kFifoCheckTexts = {"INPRDY", "OPRDY", "DBIEN",
                                                                "DBOEN", "SPLIT"};

// The rules of a USB FIFO window: which pane shows, the captions, the counts and the flags;
// the window only draws them.
class UsbFifoModel
{
public:
    void setFlags(const UsbFifoFlags &flags) { m_flags = flags; }
    const UsbFifoFlags &flags() const { return m_flags; }
    bool checked(FifoCheck box) const;
    /// Endpoint 0: one FIFO for both directions; the boxes are disabled and the captions lose
    /// "In" and "Out".
    void setSingleFifoMode() { m_single = true; }
    bool singleFifo() const { return m_single; }
    bool checkBoxesEnabled() const { return !m_single; }

    /// Both panes with SPLIT on, else the one of the IN-side flag.
    bool paneShown(FifoPane pane) const;
    std::string offsetCaption(FifoPane pane) const;
    std::string countCaption(FifoPane pane) const;

    void setCount(FifoPane pane, int count) { m_counts[index(pane)] = count; }
    int count(FifoPane pane) const { return m_counts[index(pane)]; }
    /// The count box's text: the count as an unsigned number.
    std::string countText(FifoPane pane) const;

    /// Pane 0 is IN and 1 OUT; any other number names no pane.
    static bool isPane(int pane) { return pane == 0 || pane == 1; }

private:
    static std::size_t index(FifoPane pane) { return pane == FifoPane::In ? 0 : 1; }
    UsbFifoFlags m_flags;
    bool m_single = false;
    std::array<int, 2> m_counts{};
};

// A FIFO pane's grid: offsets 0 to the FIFO's size (Go To takes the end itself), read from
// `space`, one byte per cell. Its cache holds 1024 pages of 64 bytes.
void setUpFifoGrid(MemGridModel &grid, std::uint32_t fifoBytes, std::uint8_t space,
                   int addressDigits);

} // namespace qm::views
