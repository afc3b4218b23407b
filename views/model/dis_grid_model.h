#pragma once

#include "objfiles/disassembly.h"
#include "views/model/mem_grid_model.h"

#include <functional>
#include <vector>

namespace qm::views {

// The rules of the Disassembly window's grid: one instruction a row (address, up to three code
// bytes, the text cut or padded to 16 characters), the program counter's row drawn blue, and
// typed digits written into the bytes of the line last clicked. Addresses are relative to the
// start address; reads and writes add it.
class DisGridModel : public MemGridModel
{
public:
    static constexpr int kTextWidth = 16;
    static constexpr int kBytesPerLine = 3;

    explicit DisGridModel(const objfiles::CDisassembly *disassembler = nullptr);
    void setDisassembler(const objfiles::CDisassembly *disassembler) { m_dis = disassembler; }

    void setViewport(int columns, int rows) override;
    std::uint32_t page() const override;
    std::uint32_t GetFirstVisibleAddress() const override;
    std::uint32_t GetLastVisibleAddress() const override;
    std::int32_t ReadVisible() override;
    void BuildMask() override;
    void MergeText() override;
    /// The program counter's row, blue (the only colour of this grid).
    void ColourChangedCells() override;
    bool Refresh() override;
    /// Puts the address's line on the middle row when the loaded lines allow it.
    void GoTo(std::uint32_t address) override;
    void Scroll(ScrollCode code, std::uint32_t thumb = 0) override;
    void clickAt(int line, int column, bool lineCutOff) override;
    bool OnKeyDown(MaskKey key, bool shift, int visibleLines = 1) override;
    void OnChar(char c) override;

    /// Blue for the line at the top offset while `pc` lies in the visible addresses.
    void HighlightPc(std::uint32_t pc);
    const std::vector<objfiles::DisassemblyLine> &lines() const { return m_lines; }
    int viewOffset() const { return m_view; }
    int TopOffset() const { return m_topOffset; }
    int clickedLine() const { return m_clicked; }
    /// The visible row drawn blue, -1 when none.
    int pcRow() const { return m_pcRow; }

private:
    int visibleLineCount() const;
    int lineIndexOfRow(int row) const { return m_view + row; }
    int codeEndColumn(int row) const;
    void loadFrom(std::uint32_t top);
    void rebuildView();
    bool writeTypedByte(int pos);

    const objfiles::CDisassembly *m_dis;
    std::vector<objfiles::DisassemblyLine> m_lines;
    std::vector<bool> m_known;  // per line: its bytes were read
    int m_view = 0;
    int m_topOffset = 0;
    int m_clicked = 0;
    int m_pcRow = -1;
    std::int64_t m_pc = -1;
};

} // namespace qm::views
