/*
 * Collects two file paths, two byte texts and an adapter model, and hands them to
 * createFirmwareHeader(). The Browse buttons only fill the path fields, which can also be typed.
 * The three model boxes act as an optional exclusive choice, which model() turns into one value.
 * OnCreate() shows the outcome in either case and closes the dialog only when the header was
 * created.
 */
#include "create_fw_dlg.h"

#include "debug/gui/console_widgets.h"
#include "platform/file_dialog_service.h"
#include "platform/gui/modal_dialog.h"
#include "platform/message_box.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm::debug::gui {

// The widgets are made without a parent. They become children of the dialog once their layouts are
// attached to the layout installed on it, and are then deleted with it.
CCreateFWDlg::CCreateFWDlg(QWidget *parent)
    : QDialog(parent)
    , m_hex(named(new QLineEdit, "1226"))
    , m_header(named(new QLineEdit, "1444"))
    , m_go(named(new QLineEdit, "1448"))
    , m_version(named(new QLineEdit, "1447"))
    , m_kelt3(named(new QCheckBox(tr("Kelt3 Firmware")), "1517"))
    , m_daisytab(named(new QCheckBox(tr("Daisytab Firmware")), "1569"))
    , m_kelt3V2(named(new QCheckBox(tr("Kelt3 V2 Firmware")), "1515"))
{
    setObjectName("190");
    setWindowTitle(tr("Create Firmware File"));
    auto *browseHex = named(new QPushButton(tr("Browse")), "1443");
    auto *browseHeader = named(new QPushButton(tr("Browse")), "1445");

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("Select Firmware Hex File:")), 0, 0);
    grid->addWidget(m_hex, 0, 1);
    grid->addWidget(browseHex, 0, 2);
    grid->addWidget(new QLabel(tr("Select Firmware Object File:")), 1, 0);
    grid->addWidget(m_header, 1, 1);
    grid->addWidget(browseHeader, 1, 2);
    grid->addWidget(new QLabel(tr("'Go' command value (byte):")), 2, 0);
    grid->addWidget(m_go, 2, 1);
    grid->addWidget(new QLabel(tr("Firmware version (byte):")), 3, 0);
    grid->addWidget(m_version, 3, 1);
    auto *models = new QVBoxLayout;
    models->addWidget(m_kelt3);
    models->addWidget(m_kelt3V2);
    models->addWidget(m_daisytab);
    // The model boxes span rows 2 and 3 in the third column, beside the two byte fields, which
    // have no Browse button there.
    grid->addLayout(models, 2, 2, 2, 1);

    auto *buttons = new QDialogButtonBox;
    QPushButton *create
        = buttons->addButton(tr("Create Firmware Object File"), QDialogButtonBox::AcceptRole);
    create->setObjectName("1");
    create->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel)->setObjectName("2");

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);

    // The accept role leads to OnCreate() rather than straight to accept(), so a failed attempt
    // leaves the dialog open with its entries intact.
    connect(buttons, &QDialogButtonBox::accepted, this, &CCreateFWDlg::OnCreate);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browseHex, &QPushButton::clicked, this, &CCreateFWDlg::OnBrowseHex);
    connect(browseHeader, &QPushButton::clicked, this, &CCreateFWDlg::OnBrowseHeader);
    // clicked comes from user action and not from setChecked(), so the unticking done in OnModel()
    // does not call it again. The lambda copies the box pointer because the loop variable ends
    // with each pass.
    for (QCheckBox *box : {m_kelt3, m_daisytab, m_kelt3V2})
        connect(box, &QCheckBox::clicked, this, [this, box] { OnModel(box); });
    OnInitDialog();
}

void CCreateFWDlg::run(QWidget *parent)
{
    CCreateFWDlg dialog(parent);
    platform::execModal(dialog, "CCreateFWDlg");
}

// Starts with no model ticked, which model() reads as Kelt2.
void CCreateFWDlg::OnInitDialog()
{
    for (QCheckBox *box : {m_kelt3, m_daisytab, m_kelt3V2})
        box->setChecked(false);
}

// A cancelled dialog gives no path and leaves the field as it was.
void CCreateFWDlg::OnBrowseHex()
{
    if (const std::optional<std::string> path = platform::getOpenFileName(
            "Firmware Hex Filename...", {},
            platform::filterFromPipes("Hex Files (*.hex)|*.hex|All Files (*.*)|*.*||")))
        m_hex->setText(QString::fromStdString(*path));
}

void CCreateFWDlg::OnBrowseHeader()
{
    // The header is usually a new file, so the dialog lets a name be typed.
    if (const std::optional<std::string> path = platform::getSaveFileName(
            "IDE Firmware Filename...", {},
            platform::filterFromPipes("IDE Structure Files (*.h)|*.h|All Files (*.*)|*.*||")))
        m_header->setText(QString::fromStdString(*path));
}

// Unticking a box needs no further work, since having none ticked is a valid choice. This is why
// the boxes are not radio buttons, which would not let the user clear the last one.
void CCreateFWDlg::OnModel(QCheckBox *box)
{
    if (!box->isChecked())
        return;
    for (QCheckBox *other : {m_kelt3, m_daisytab, m_kelt3V2})
        if (other != box)
            other->setChecked(false);
}

// Clicks leave at most one box ticked, so the order of the tests matters only if code ticks
// several: Kelt3 then wins over Kelt3 V2, and that over Daisytab.
FirmwareModel CCreateFWDlg::model() const
{
    if (m_kelt3->isChecked())
        return FirmwareModel::Kelt3;
    if (m_kelt3V2->isChecked())
        return FirmwareModel::Kelt3V2;
    if (m_daisytab->isChecked())
        return FirmwareModel::Daisytab;
    return FirmwareModel::Kelt2;
}

// The paths are trimmed, so stray blanks around a pasted name do no harm. The go and version texts
// are passed on exactly as typed, and this dialog does not check that they are bytes.
void CCreateFWDlg::OnCreate()
{
    FirmwareHeaderRequest request;
    request.hexPath = m_hex->text().trimmed().toStdString();
    request.headerPath = m_header->text().trimmed().toStdString();
    request.goText = m_go->text().toStdString();
    request.versionText = m_version->text().toStdString();
    request.model = model();
    const FirmwareHeaderOutcome outcome = createFirmwareHeader(request);
    platform::ShowMessage(outcome.message);
    if (outcome.created) {
        // The typed texts are used once.
        m_go->clear();
        m_version->clear();
        // This is reached only after the message box has been shown, so the user reads the result
        // before the dialog closes.
        accept();
    }
}

} // namespace qm::debug::gui
