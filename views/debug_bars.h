#pragma once

#include <QDockWidget>

#include <cstdint>
#include <string>

class QLabel;

namespace qm::views {

// A docking window on target state. The windows are members of the main frame for its whole
// life: they are shown and hidden, never re-created.
class DebugBar : public QDockWidget
{
    Q_OBJECT
public:
    DebugBar(int barId, const QString &caption, int size, QWidget *parent = nullptr);

    int barId() const { return m_barId; }
    // Width or height the bar asks for when docked.
    int preferredSize() const { return m_size; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isReadOnly() const { return m_readOnly; }
    void SetDockable(bool dockable);
    bool isDockable() const { return m_dockable; }

protected:
    // Shown until the window's contents can be read from a halted target.
    QLabel *placeholder() const { return m_placeholder; }

private:
    int m_barId;
    int m_size;
    bool m_readOnly = false;
    bool m_dockable = false;
    QLabel *m_placeholder;
};

// The settings a memory viewer is created with; each setter only stores its value.
struct MemoryViewSettings
{
    std::string title;
    int addressDigits = 5;
    uint32_t startAddress = 0;
    uint32_t endAddress = 0;
    uint8_t readSpace = 0;
    uint8_t writeSpace = 0;
    int digitsPerCell = 2;
    int cellWidth = 1;
    int pageSize = 0;
    int pageCount = 0;
    int windowId = 0;
};

class MemWnd : public DebugBar
{
    Q_OBJECT
public:
    MemWnd(int barId, const QString &caption, QWidget *parent = nullptr);

    void SetTitle(const std::string &title) { m_settings.title = title; }
    void SetReadSpace(uint8_t space) { m_settings.readSpace = space; }
    void SetWriteSpace(uint8_t space) { m_settings.writeSpace = space; }
    void SetAddressDigits(int digits) { m_settings.addressDigits = digits; }
    // 1, 2 or 4; anything else is taken as 2.
    void SetDigitsPerCell(int digits);
    void SetCellWidth(int bytes) { m_settings.cellWidth = bytes; }
    void SetStartAddress(uint32_t address) { m_settings.startAddress = address; }
    void SetEndAddress(uint32_t address) { m_settings.endAddress = address; }
    void SetWindowId(int id) { m_settings.windowId = id; }
    void SetPageCache(int pageSize, int pageCount);
    void SetShowAscii(bool show) { m_showAscii = show; }
    bool showAscii() const { return m_showAscii; }

    const MemoryViewSettings &settings() const { return m_settings; }

private:
    MemoryViewSettings m_settings;
    bool m_showAscii = true;
};

class DissMemWnd : public MemWnd
{
    Q_OBJECT
public:
    using MemWnd::MemWnd;
};

// Register-type windows; their contents come with the debug windows.
class RnRegWnd : public DebugBar
{
public:
    using DebugBar::DebugBar;
};
class CANRegWnd : public DebugBar
{
public:
    using DebugBar::DebugBar;
};
class CANMsgRegWnd : public DebugBar
{
public:
    using DebugBar::DebugBar;
};
class TracRecWnd : public DebugBar
{
public:
    using DebugBar::DebugBar;
};
class DMA0InstrWnd : public DebugBar
{
public:
    using DebugBar::DebugBar;
};
class ADC0CptWnd : public DebugBar
{
public:
    using DebugBar::DebugBar;
};
class Cache0DataWnd : public DebugBar
{
public:
    using DebugBar::DebugBar;
};

class StackRegWnd : public DebugBar
{
public:
    using DebugBar::DebugBar;
    void SetShowContents(bool show) { m_showContents = show; }
    bool showContents() const { return m_showContents; }

private:
    bool m_showContents = true;
};

// "Watch Window": the two watch pages of the program's symbols.
class WatchControlBar : public QDockWidget
{
    Q_OBJECT
public:
    static constexpr int BarId = 59141;
    explicit WatchControlBar(QWidget *parent = nullptr);
    // Deletes every item of both pages together with its symbol record.
    void ClearAll();
    int watchCount() const { return m_count; }

private:
    int m_count = 0;
};

// One of the four views on a chip's extra register definition files.
class CExternalRegViewWnd : public QDockWidget
{
    Q_OBJECT
public:
    explicit CExternalRegViewWnd(const QString &caption, QWidget *parent = nullptr);
    void Clear();
};

} // namespace qm::views
