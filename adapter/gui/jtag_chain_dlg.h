#pragma once

#include "adapter/connect_road.h"

#include <QDialog>

class QLineEdit;

namespace qm::adapter {

class ToolHost;

// "Multi-device JTAG Programming": the devices and instruction-register bits before and after
// the target in its JTAG chain. OK checks each field's range; a refused field keeps the
// dialog open with the focus on it.
class CMultiDeviceJTAGDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CMultiDeviceJTAGDlg(QWidget *parent = nullptr);

    void setChain(const JtagChain &chain);
    /// The values as last accepted (or set).
    const JtagChain &chain() const { return m_chain; }

    QLineEdit *irBitsAfterEdit() const { return m_irAfter; }
    QLineEdit *irBitsBeforeEdit() const { return m_irBefore; }
    QLineEdit *devicesAfterEdit() const { return m_devicesAfter; }
    QLineEdit *devicesBeforeEdit() const { return m_devicesBefore; }

    /// OK: checks the fields; a refused one keeps the dialog open.
    void accept() override;

private:
    JtagChain m_chain;
    QLineEdit *m_irAfter = nullptr;
    QLineEdit *m_irBefore = nullptr;
    QLineEdit *m_devicesAfter = nullptr;
    QLineEdit *m_devicesBefore = nullptr;
};

/// The one chain edit (Connection Options' JTAG Chain Configuration and its key): the dialog
/// on the open project's values, else the program's; after OK the values go into the
/// project's record when one is open and always into the program's. True after OK.
bool editJtagChain(ToolHost &host, QWidget *parent);

} // namespace qm::adapter
