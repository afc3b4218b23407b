#pragma once

#include "views/debug_bar.h"
#include "views/model/usb_fifo_model.h"

#include <array>
#include <cstdint>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;

namespace qm::views {

class CAddressEdit;
class CMemEdit;
class TargetMemory;

// The FIFOs of one USB endpoint: its name, five endpoint flags as check boxes the user cannot
// change, and the IN and OUT FIFOs as two read-only memory grids, each with its offset and
// byte count. The device set-up configures it once; the USB refresh passes the flags and
// counts in and redraws it.
class USBFIFOWnd : public DebugBar
{
    Q_OBJECT
public:
    USBFIFOWnd(int barId, const QString &caption, QWidget *parent = nullptr);

    // ---- Set-up
    void SetAddressLabel(const std::string &text) { m_addressLabel = text; }
    const std::string &addressLabel() const { return m_addressLabel; }
    /// The two memory-space codes, IN then OUT.
    void SetReadSpaces(std::uint8_t inSpace, std::uint8_t outSpace);
    void SetWindowId(int id);
    void SetAddressDigits(int digits);
    void SetDigitsPerCell(int digits);
    void SetCellWidth(int bytes);
    void SetStartAddress(std::uint32_t address);
    void SetEndpointName(const std::string &name);
    const std::string &endpointName() const { return m_endpointName; }
    /// Each grid's end: the FIFO's size in bytes.
    void SetFifoSizes(std::uint32_t inSize, std::uint32_t outSize);
    void SetSingleFifoMode();
    /// Where the grids read; not owned. Null reads as "not connected".
    void setTargetMemory(TargetMemory *memory);

    // ---- Per refresh
    void SetEndpointState(const UsbFifoFlags &flags);
    void SetInCount(int count) { setCount(FifoPane::In, count); }
    void SetOutCount(int count) { setCount(FifoPane::Out, count); }
    /// Reads both FIFOs again past their caches, red for what changed; the first failed read's
    /// status (the grid shows '?'), else 0.
    std::int32_t UpdateAll();
    void SetLayoutFlag(int value) { m_layoutFlag = value; }
    int layoutFlag() const { return m_layoutFlag; }

    // ---- Navigation
    /// Pane 0 IN, 1 OUT; outside the pane's range a warning names it. True when accepted.
    bool GoToAddress(std::uint32_t address, int pane);
    void ShowTopAddress(std::uint32_t address, int pane);

    void SetFont(const QFont &font);
    virtual void Relayout();

    const UsbFifoModel &model() const { return m_model; }
    CMemEdit *grid(FifoPane pane) const { return m_panes[index(pane)].grid; }
    CAddressEdit *offsetBox(FifoPane pane) const { return m_panes[index(pane)].offset; }
    QLineEdit *countBox(FifoPane pane) const { return m_panes[index(pane)].count; }
    QLabel *offsetCaption(FifoPane pane) const { return m_panes[index(pane)].offsetCaption; }
    QLabel *countCaption(FifoPane pane) const { return m_panes[index(pane)].countCaption; }
    QCheckBox *checkBox(FifoCheck box) const { return m_checks[std::size_t(box)]; }
    QLabel *titleBox() const { return m_title; }

protected:
    void readOnlyChanged(bool readOnly) override;

private:
    struct Pane
    {
        QWidget *header = nullptr; // the count and offset rows
        QLabel *countCaption = nullptr;
        QLineEdit *count = nullptr;
        QLabel *offsetCaption = nullptr;
        CAddressEdit *offset = nullptr;
        CMemEdit *grid = nullptr;
    };
    static std::size_t index(FifoPane pane) { return pane == FifoPane::In ? 0 : 1; }
    void buildPane(FifoPane pane, QWidget *content);
    void setCount(FifoPane pane, int count);
    void goTyped(FifoPane pane, const QString &text);

    UsbFifoModel m_model;
    std::string m_addressLabel = "Offset:";
    std::string m_endpointName = "ENDPOINT 0";
    int m_layoutFlag = 1;
    QLabel *m_title = nullptr;
    std::array<QCheckBox *, 5> m_checks{};
    std::array<Pane, 2> m_panes{};
};

} // namespace qm::views
