/*
 * Edits the four numbers that place a target in a JTAG chain and hands an accepted result back to
 * the host. Values go in through setChain, which fills both the stored chain and the text fields,
 * and come out when OK parses the fields back into the stored chain. editJtagChain wraps this: it
 * picks the starting values, runs the dialog modally and writes the result to its destinations.
 */
#include "jtag_chain_dlg.h"

#include "adapter/connection_models.h"
#include "adapter/tool_host.h"
#include "platform/gui/modal_dialog.h"
#include "platform/message_box.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QVBoxLayout>

namespace qm::adapter {

CMultiDeviceJTAGDlg::CMultiDeviceJTAGDlg(QWidget *parent)
    : QDialog(parent)
    , m_irAfter(new QLineEdit(this))
    , m_irBefore(new QLineEdit(this))
    , m_devicesAfter(new QLineEdit(this))
    , m_devicesBefore(new QLineEdit(this))
{
    setObjectName("CMultiDeviceJTAGDlg");
    setWindowTitle("Multi-device JTAG Programming");
    m_irAfter->setObjectName("1508");
    m_irBefore->setObjectName("1229");
    m_devicesAfter->setObjectName("1506");
    m_devicesBefore->setObjectName("1507");
    auto *box = new QGroupBox("Set Target JTAG Device ", this);
    auto *form = new QFormLayout(box);
    form->addRow("Enter the number of IR bits after the  target's IR register:", m_irAfter);
    form->addRow("Enter the number of IR bits before the  target's IR register:", m_irBefore);
    form->addRow("Enter the number of devices in chain after the target:", m_devicesAfter);
    form->addRow("Enter the number of devices in chain before the target:", m_devicesBefore);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CMultiDeviceJTAGDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CMultiDeviceJTAGDlg::reject);
    // Starts from a default chain, so the fields hold numbers and not empty text until a caller
    // sets its own.
    setChain({});
}

// Shows the values as given, with no range check; the limits are applied only on OK.
void CMultiDeviceJTAGDlg::setChain(const JtagChain &chain)
{
    m_chain = chain;
    m_irAfter->setText(QString::number(chain.irBitsAfter));
    m_irBefore->setText(QString::number(chain.irBitsBefore));
    m_devicesAfter->setText(QString::number(chain.devicesAfter));
    m_devicesBefore->setText(QString::number(chain.devicesBefore));
}

void CMultiDeviceJTAGDlg::accept()
{
    struct Field
    {
        QLineEdit *edit;
        std::uint32_t max;
        std::uint32_t value = 0;
    };
    // The order here is the order of checking, and the assignments after the loop pick the values
    // by the same index.
    Field fields[] = {{m_irAfter, JtagChainIrBitsMax},
                      {m_irBefore, JtagChainIrBitsMax},
                      {m_devicesAfter, JtagChainDevicesMax},
                      {m_devicesBefore, JtagChainDevicesMax}};
    // Nothing reaches m_chain until all four fields have passed, so a refusal in the last field
    // still leaves the previous chain whole.
    for (Field &f : fields) {
        const std::optional<std::uint32_t> value
            = chainFieldValue(f.edit->text().toStdString(), f.max);
        if (!value) {
            platform::ShowMessage(chainFieldMessage(f.max), platform::Icon::Warning);
            f.edit->setFocus();
            f.edit->selectAll();
            return;
        }
        f.value = *value;
    }
    // The narrowing casts rely on the two maxima fitting 16 and 8 bits.
    m_chain.irBitsAfter = std::uint16_t(fields[0].value);
    m_chain.irBitsBefore = std::uint16_t(fields[1].value);
    m_chain.devicesAfter = std::uint8_t(fields[2].value);
    m_chain.devicesBefore = std::uint8_t(fields[3].value);
    QDialog::accept();
}

bool editJtagChain(ToolHost &host, QWidget *parent)
{
    const std::optional<JtagChain> project = host.projectJtagChain();
    CMultiDeviceJTAGDlg dialog(parent);
    dialog.setChain(project ? *project : host.frameJtagChain());
    if (platform::execModal(dialog, "CMultiDeviceJTAGDlg") != QDialog::Accepted)
        return false;
    // The optional read before the dialog opened also decides the destination, so the project's
    // record is written exactly when the starting values came from it.
    if (project)
        host.setProjectJtagChain(dialog.chain());
    host.setFrameJtagChain(dialog.chain());
    return true;
}

} // namespace qm::adapter
