#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

class QLineEdit;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace qm::debug {
class CBPIF;
} // namespace qm::debug

namespace qm::views {

// What the breakpoint dialogs do through the frame.
class BreakpointDialogHost
{
public:
    virtual ~BreakpointDialogHost() = default;
    virtual const debug::CBPIF *breakpoints() const = 0;
    virtual void toggleBreakpointInActiveView(uint32_t address) = 0;
    virtual void removeAllBreakpoints() = 0;
    virtual void setBreakpointEnabled(uint32_t address, bool enabled) = 0;
    virtual void toggleAllBreakpointsEnabled() = 0;
    virtual void goToFileLine(int line, const std::string &file) = 0;
};

// "Breakpoint Address" (dialog 163): an address in hex or decimal; OK toggles the breakpoint
// there.
class CAddBreakPoint : public QDialog
{
    Q_OBJECT
public:
    CAddBreakPoint(BreakpointDialogHost &host, QWidget *parent = nullptr);
    QLineEdit *edit() const { return m_edit; }
    QRadioButton *hexButton() const { return m_hex; }
    QRadioButton *decimalButton() const { return m_decimal; }
    void accept() override;

private:
    BreakpointDialogHost &m_host;
    QLineEdit *m_edit;
    QRadioButton *m_hex;
    QRadioButton *m_decimal;
    bool m_wasHex = true;
};

// "Breakpoints" (dialog 162): the list, newest first, with its buttons.
class CBreakpointDlg : public QDialog
{
    Q_OBJECT
public:
    CBreakpointDlg(BreakpointDialogHost &host, QWidget *parent = nullptr);

    QTreeWidget *list() const { return m_list; }
    QPushButton *button(int id) const;
    void refill();
    void activateItem(int row); ///< the double click

private:
    void updateButtons();
    uint32_t selectedAddress() const;

    BreakpointDialogHost &m_host;
    QTreeWidget *m_list;
    QPushButton *m_add, *m_remove, *m_removeAll, *m_enable, *m_disable, *m_disableAll;
};

} // namespace qm::views
