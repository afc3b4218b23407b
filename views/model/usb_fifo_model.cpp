/*
 * Answers what a USB FIFO window shows, from the endpoint flags, the single-FIFO mode and the
 * stored counts, and prepares a memory grid for a FIFO's bytes. The answers are worked out anew at
 * each call, so the window has to ask again after a change.
 */
#include "usb_fifo_model.h"

namespace qm::views {

bool UsbFifoModel::checked(FifoCheck box) const
{
    switch (box) {
    case FifoCheck::Inprdy:
        return m_flags.inprdy;
    case FifoCheck::Oprdy:
        return m_flags.oprdy;
    case FifoCheck::Dbien:
        return m_flags.dbien;
    case FifoCheck::Dboen:
        return m_flags.dboen;
    case FifoCheck::Split:
        return m_flags.split;
    }
    // Reached only by a number cast to FifoCheck that names no box.
    return false;
}

bool UsbFifoModel::paneShown(FifoPane pane) const
{
    if (m_flags.split)
        return true;
    // Both sides are booleans: the In pane matches a set inSide, the Out pane a cleared one.
    return (pane == FifoPane::In) == m_flags.inSide;
}

std::string UsbFifoModel::offsetCaption(FifoPane pane) const
{
    if (m_single)
        return " FIFO Offset:";
    return pane == FifoPane::In ? " In FIFO Offset:" : " Out FIFO Offset:";
}

std::string UsbFifoModel::countCaption(FifoPane pane) const
{
    if (m_single)
        return " FIFO Count:";
    return pane == FifoPane::In ? " In FIFO Count:" : " Out FIFO Count:";
}

std::string UsbFifoModel::countText(FifoPane pane) const
{
    // The cast means a negative count would appear as a large number: -1 gives 4294967295.
    return std::to_string(static_cast<unsigned>(count(pane)));
}

void setUpFifoGrid(MemGridModel &grid, std::uint32_t fifoBytes, std::uint8_t space,
                   int addressDigits)
{
    grid.SetStartAddress(0);
    grid.SetEndAddress(fifoBytes);
    grid.SetAddressDigits(addressDigits);
    grid.SetDigitsPerCell(2);
    grid.SetBytesPerCell(1);
    grid.cache().SetReadSpace(space);
    grid.cache().Init(64, 1024);
    // The FIFOs are shown, never typed into.
    grid.setReadOnly(true);
}

} // namespace qm::views
