#pragma once

#include "devices/target_device_record.h"
#include "views/debug_bar.h"

#include <cstdint>
#include <string>

class QLabel;

namespace qm::views {

class CAddressEdit;
class CMemEdit;
class TargetMemory;

// The settings a memory viewer is created with.
struct MemoryViewSettings
{
    std::string title;
    int addressDigits = 5;
    std::uint32_t startAddress = 0;
    std::uint32_t endAddress = 0;
    std::uint8_t readSpace = 0;
    std::uint8_t writeSpace = 0;
    int digitsPerCell = 2;
    int cellWidth = 1;
    int pageSize = 0;
    int pageCount = 0;
    int windowId = 0;
};

// A memory window: a header of title and address box over one memory grid with its page cache.
class MemWnd : public DebugBar
{
    Q_OBJECT
public:
    MemWnd(int barId, const QString &caption, QWidget *parent = nullptr);

    void SetTitle(const std::string &title);
    void SetReadSpace(std::uint8_t space);
    void SetWriteSpace(std::uint8_t space);
    void SetAddressDigits(int digits);
    // 1, 2 or 4; anything else is taken as 2.
    void SetDigitsPerCell(int digits);
    void SetCellWidth(int bytes);
    void SetStartAddress(std::uint32_t address);
    void SetEndAddress(std::uint32_t address);
    void SetWindowId(int id);
    void SetPageCache(int pageSize, int pageCount);
    void SetShowAscii(bool show);
    bool showAscii() const { return m_showAscii; }
    /// Code windows of a banked device show and take addresses with their bank.
    void SetBanked(bool banked);
    bool banked() const { return m_banked; }
    void setDevice(const devices::TargetDeviceRecord &device);
    /// Where the cache reads and writes; not owned. Null reads as "not connected".
    void setTargetMemory(TargetMemory *memory);

    /// Reads the visible memory again past the cache, red for what changed. A failed read keeps
    /// the display as it was and returns false.
    bool Refresh();
    /// After the target is lost: the grid reads again, finds no target and shows every cell
    /// as unknown, where Refresh would keep the old bytes on screen.
    void ShowUnread();
    int ResetCache();
    /// Scrolls to the address; outside the window's range a warning names the range.
    bool GoToAddress(std::uint32_t address);
    void ShowTopAddress(std::uint32_t address);
    void SetLayoutFlag(int value) { m_layoutFlag = value; }
    int layoutFlag() const { return m_layoutFlag; }
    void SetFont(const QFont &font);
    /// Puts bytes another window wrote into this window's cache and view (code and Disassembly
    /// share the code space).
    void PatchCache(std::uint32_t byteAddress, const std::uint8_t *data, int count);

    virtual bool GoToRelative(std::uint32_t address);
    virtual void Relayout();

    const MemoryViewSettings &settings() const { return m_settings; }
    CMemEdit *grid() const { return m_grid; }
    CAddressEdit *addressBox() const { return m_addressBox; }
    QLabel *titleBox() const { return m_titleBox; }

signals:
    /// A typed cell the target accepted: the byte address and its bytes.
    void bytesWritten(std::uint8_t writeSpace, std::uint32_t byteAddress, const QByteArray &bytes);

protected:
    /// With the grid a subclass brings (the Disassembly window's).
    MemWnd(int barId, const QString &caption, CMemEdit *grid, QWidget *parent);
    void readOnlyChanged(bool readOnly) override;
    void showEvent(QShowEvent *event) override;
    void ParseAndGo(const QString &text);

private:
    MemoryViewSettings m_settings;
    devices::TargetDeviceRecord m_device{};
    bool m_showAscii = true;
    bool m_banked = false;
    int m_layoutFlag = 1;
    bool m_relayoutPending = false;
    QWidget *m_header = nullptr;
    QLabel *m_titleBox = nullptr;
    CAddressEdit *m_addressBox = nullptr;
    CMemEdit *m_grid = nullptr;
};

} // namespace qm::views
