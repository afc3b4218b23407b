#pragma once

#include "devices/target_device_record.h"
#include "views/model/cache_mem.h"
#include "views/model/mask_buffer.h"

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace qm::views {

enum class ScrollCode { LineUp, LineDown, PageUp, PageDown, ThumbPosition, Top, Bottom };

struct GoToResult
{
    bool ok = false;
    std::uint32_t address = 0;
    std::string message;  ///< for the warning box when `ok` is false
};

/// The address typed into a memory window's box: trimmed, upper-cased, only the text after its
/// last line break; then the device's address parser (banked code addresses included).
GoToResult parseAddressInput(const devices::TargetDeviceRecord &device, const std::string &text,
                             bool banked);

// The rules of a memory grid: the mask text of the visible rows, built from the page cache at
// every move; one row is an address, cells of 1, 2 or 4 hex digits and an optional ASCII
// column. Addresses count cells: a 2-byte cell advances the address by one.
class MemGridModel : public MaskBuffer
{
public:
    MemGridModel();

    CCacheMem &cache() { return m_cache; }
    void setDevice(const devices::TargetDeviceRecord &device) { m_device = device; }
    const devices::TargetDeviceRecord &device() const { return m_device; }
    void setBanked(bool banked) { m_banked = banked; }
    bool banked() const { return m_banked; }
    /// 1, 2 or 4; anything else is 2.
    void SetDigitsPerCell(int digits);
    int digitsPerCell() const { return m_digits; }
    void SetBytesPerCell(int bytes) { m_bytesPerCell = bytes == 2 ? 2 : 1; }
    int bytesPerCell() const { return m_bytesPerCell; }
    /// Characters of the address column, its trailing blank included.
    void SetAddressDigits(int width) { m_addressWidth = std::max(width, 2); }
    int addressWidth() const { return m_addressWidth; }
    void SetStartAddress(std::uint32_t start) { m_start = start; }
    std::uint32_t startAddress() const { return m_start; }
    void SetEndAddress(std::uint32_t end);
    std::uint32_t endAddress() const { return m_end; }
    void SetShowAscii(bool show);
    bool showAscii() const { return m_showAscii; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool readOnly() const { return m_readOnly; }

    /// Whole character columns and text lines the window holds.
    virtual void setViewport(int columns, int rows);
    int cellsPerRow() const { return m_cellsPerRow; }
    int visibleRows() const { return m_rows; }
    virtual std::uint32_t page() const
    {
        return std::uint32_t(m_cellsPerRow) * std::uint32_t(m_rows);
    }
    /// First cell column of a row: after the address and one blank.
    int firstCellColumn() const { return columnWidth() + 1; }
    /// The address column as laid out: the set width, or wider when the end needs more digits.
    int columnWidth() const;

    virtual std::uint32_t GetFirstVisibleAddress() const { return m_top; }
    virtual std::uint32_t GetLastVisibleAddress() const;
    std::int32_t lastReadStatus() const { return m_lastStatus; }
    /// The header text of an address: formatted for the device, one blank after it.
    std::string addressText(std::uint32_t address) const;

    /// Reads the visible cells through the cache; '?' for a failed read.
    virtual std::int32_t ReadVisible();
    /// Mask and text of the visible rows from the last read; red for the changed cells.
    virtual void BuildMask();
    virtual void MergeText();
    virtual void ColourChangedCells();
    void Rebuild();
    /// Reads again past the cache. A failed read keeps the display and returns false.
    virtual bool Refresh();
    void InvalidateCache() { m_cache.InvalidateAll(); }

    /// `start` <= address <= `end`, else a message that names the range.
    GoToResult GoToAddress(std::uint32_t address);
    void ScrollTo(std::uint32_t address);
    /// Where GoToAddress goes once the address is accepted.
    virtual void GoTo(std::uint32_t address) { ScrollTo(address); }
    virtual void Scroll(ScrollCode code, std::uint32_t thumb = 0);
    /// The cells the last Refresh changed, by cell address.
    const std::set<std::uint32_t> &changedCells() const { return m_changed; }
    /// The cell address under a display position, -1 when none.
    std::int64_t cellAddressAt(int pos) const;
    /// A click on (line, column): not left of the first cell, on the line above a cut-off one.
    virtual void clickAt(int line, int column, bool lineCutOff);

    bool OnKeyDown(MaskKey key, bool shift, int visibleLines = 1) override;
    void OnChar(char c) override;

    /// After every move, with the first visible address (the window's address box).
    std::function<void(std::uint32_t)> topChanged;
    /// After a write the target accepted: byte address and bytes, for other windows' caches.
    std::function<void(std::uint32_t, const std::uint8_t *, int)> written;

protected:
    /// The masked typing rule for `c`; the position it went to, or -1 when it was not taken.
    int placeTypedChar(char c);
    void rebuildKeepingCaret();
    void notifyTop()
    {
        if (topChanged)
            topChanged(GetFirstVisibleAddress());
    }
    std::uint32_t m_top = 0;
    std::int32_t m_lastStatus = -1;
    int m_rows = 1;

private:
    std::uint32_t maxTop() const;
    std::uint32_t clampTop(std::int64_t top) const;
    void moveTop(std::int64_t top);
    bool writeTypedCell(int pos);
    void layoutText(std::string &mask, std::string &values) const;
    void nextRowFirstCell(int line);
    bool isRowLastCell(int pos) const;
    int rowCells(int line) const;
    int asciiColumn(int line) const;
    bool lastLineShown() const;
    void caretToFirstCell(int line);
    std::int64_t cellValue(std::uint32_t cell) const;

    CCacheMem m_cache;
    devices::TargetDeviceRecord m_device{};
    bool m_banked = false;
    int m_digits = 2;
    int m_bytesPerCell = 1;
    int m_addressWidth = 5;
    std::uint32_t m_start = 0;
    std::uint32_t m_end = 256;
    bool m_showAscii = false;
    bool m_readOnly = false;
    int m_columns = 0;
    int m_cellsPerRow = 1;
    // The last read: bytes from the top's byte address; a byte below 0 is not known.
    std::vector<int> m_data;
    std::set<std::uint32_t> m_changed;
};

} // namespace qm::views
