#pragma once

#include "views/dis_mask.h"
#include "views/mem_wnd.h"

#include <functional>

namespace qm::views {

// "Disassembly Window": the code around the program counter, its row blue.
class DissMemWnd : public MemWnd
{
    Q_OBJECT
public:
    DissMemWnd(int barId, const QString &caption, QWidget *parent = nullptr);

    /// The frame's disassembler; not owned.
    void setDisassembler(const objfiles::CDisassembly *disassembler);
    /// Where the program counter comes from (the debug session's).
    void setPcSource(std::function<std::uint32_t()> pc) { m_pc = std::move(pc); }
    void HighlightPc();
    /// Goes to the address (the program counter after a halt), then marks the PC's row.
    bool GoToRelative(std::uint32_t address) override;
    /// The grid laid out again, then at the program counter (when one is bound).
    void Relayout() override;
    CDisMask *disGrid() const { return static_cast<CDisMask *>(grid()); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeBody();

    std::function<std::uint32_t()> m_pc;
    QWidget *m_body = nullptr;
    QWidget *m_margins[2] = {};
};

} // namespace qm::views
