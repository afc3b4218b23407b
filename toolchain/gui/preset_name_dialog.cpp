/*
 * Asks for a preset name and closes on OK only when the name is neither empty nor reserved. The
 * typed text stays in the edit until accept() has cleaned and checked it. Only then does it reach
 * `text`, so after Cancel `text` is still the initial name.
 */
#include "preset_name_dialog.h"

#include "platform/message_box.h"
#include "toolchain/tool_definition.h"
#include "toolchain/tool_presets.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>

#include <algorithm>

namespace qm::toolchain {

CPresetNameDlg::CPresetNameDlg(std::vector<std::string> reservedNames,
                               const std::string &initial, QWidget *parent)
    : QDialog(parent)
    , text(initial)
    , m_reserved(std::move(reservedNames))
{
    setObjectName("PresetNameDialog");
    setWindowTitle(tr("Enter Tool Definition Preset Name"));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName("PresetName");
    m_edit->setMaxLength(static_cast<int>(kMaxPathLength));
    m_edit->setMinimumWidth(260);
    m_edit->setText(QString::fromStdString(text));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto *layout = new QFormLayout(this);
    layout->addRow(tr("Preset Name:"), m_edit);
    layout->addRow(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CPresetNameDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CPresetNameDlg::reject);
}

bool CPresetNameDlg::IsNameTaken(const std::string &name) const
{
    // The match is exact, case included: with "Small" reserved, "small" is still free.
    return std::find(m_reserved.begin(), m_reserved.end(), name) != m_reserved.end();
}

void CPresetNameDlg::accept()
{
    // The cleaned name is both checked and stored, so the caller gets exactly the string that was
    // compared.
    const std::string name = oneLine(m_edit->text().toStdString());
    const char *problem = nullptr;
    if (name.empty())
        problem = "Please enter a preset name";
    else if (IsNameTaken(name))
        problem = "Preset name is already in use.\nPlease enter a new name.";
    // Returning without QDialog::accept() keeps the dialog open; the text is selected so that
    // typing replaces it.
    if (problem) {
        platform::messageBox({problem, "Invalid Preset Name", platform::Buttons::Ok,
                              platform::Icon::Warning, std::nullopt});
        m_edit->setFocus();
        m_edit->selectAll();
        return;
    }
    text = name;
    QDialog::accept();
}

} // namespace qm::toolchain
