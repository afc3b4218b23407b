/*
 * Collects a family, a device, a HEX file and a calibration option, and hands them to a
 * DsrDownload that does the work. The device list depends on the family, and the derivative number
 * follows the device picked, so a change of family refreshes all three in that order. The
 * constructor restores the remembered selections before it connects the list signals. During a
 * download the dialog is also the progress sink, its bar driven through setRange and setValue.
 */
#include "dsr_download_dlg.h"

#include "debug/gui/console_widgets.h"
#include "devices/part_names.h"
#include "platform/file_dialog_service.h"
#include "platform/gui/modal_dialog.h"
#include "platform/message_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace qm::debug::gui {

CDSRdownloadDlg::CDSRdownloadDlg(DsrSelections &remembered, DsrDownload *download,
                                 QWidget *parent)
    : QDialog(parent)
    , m_remembered(remembered)
    , m_download(download)
    , m_family(named(new QComboBox, "1594"))
    , m_device(named(new QComboBox, "1416"))
    , m_file(named(new QLineEdit, "1052"))
    , m_calibration(named(new QCheckBox(tr("Read Calibration Information")), "1512"))
    , m_progress(named(new QProgressBar, "1302"))
{
    setObjectName("182");
    setWindowTitle(tr("Download DSR"));
    auto *browse = named(new QPushButton(tr("Browse")), "1053");

    auto *grid = new QGridLayout;
    grid->addWidget(new QLabel(tr("Family:")), 0, 0);
    grid->addWidget(m_family, 0, 1, 1, 2);
    grid->addWidget(new QLabel(tr("Device:")), 1, 0);
    grid->addWidget(m_device, 1, 1, 1, 2);
    grid->addWidget(new QLabel(tr("Filename:")), 2, 0);
    grid->addWidget(m_file, 2, 1);
    grid->addWidget(browse, 2, 2);
    grid->addWidget(m_calibration, 3, 1, 1, 2);
    grid->addWidget(m_progress, 4, 0, 1, 3);
    m_progress->setTextVisible(false);

    auto *buttons = new QDialogButtonBox;
    // A button with the action role makes the box emit neither accepted nor rejected, so the
    // dialog stays open after a download. That is why its click is connected separately.
    QPushButton *downloadButton
        = buttons->addButton(tr("Download"), QDialogButtonBox::ActionRole);
    downloadButton->setObjectName("1");
    buttons->addButton(QDialogButtonBox::Close)->setObjectName("2");

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(buttons);

    // The position in this list is the family number used for the device lookups and the
    // remembered selection, so the items must keep the order of familyTexts().
    for (const char *text : devices::familyTexts())
        m_family->addItem(QString::fromUtf8(text));

    connect(downloadButton, &QPushButton::clicked, this, &CDSRdownloadDlg::OnDownload);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, &CDSRdownloadDlg::OnBrowse);
    OnInitDialog();
    // The activated signal comes only from a choice by the user, so filling the lists or setting
    // an index in code does not run these slots.
    connect(m_family, &QComboBox::activated, this, &CDSRdownloadDlg::OnSelchangeFamily);
    connect(m_device, &QComboBox::activated, this, &CDSRdownloadDlg::OnSelchangeDevice);
}

void CDSRdownloadDlg::run(DsrSelections &remembered, DsrDownload *download, QWidget *parent)
{
    CDSRdownloadDlg dialog(remembered, download, parent);
    platform::execModal(dialog, "CDSRdownloadDlg");
}

// The order matters: the device list is built from the current family, and FillDeviceList selects
// the first device, so the remembered device can be set only after it.
void CDSRdownloadDlg::OnInitDialog()
{
    m_family->setCurrentIndex(m_remembered.family);
    FillDeviceList();
    // Taken as stored, not worked out again from the device shown.
    m_derivative = m_remembered.derivative;
    // A remembered index the list no longer has shows no device rather than a wrong one.
    m_device->setCurrentIndex(m_remembered.deviceIndex < m_device->count()
                                  ? m_remembered.deviceIndex
                                  : -1);
    m_file->setText(QString::fromStdString(m_remembered.file));
    m_calibration->setChecked(m_remembered.calibration);
}

// Rebuilds the list for the current family and selects its first device. A family without devices
// leaves the list empty, with index -1.
void CDSRdownloadDlg::FillDeviceList()
{
    m_device->clear();
    for (const std::string &item : dsrDeviceItems(m_family->currentIndex()))
        m_device->addItem(QString::fromStdString(item));
    if (m_device->count() > 0)
        m_device->setCurrentIndex(0);
}

// Selecting the first device in code emits no activated signal, so the derivative has to be
// updated by calling the device slot directly.
void CDSRdownloadDlg::OnSelchangeFamily()
{
    FillDeviceList();
    OnSelchangeDevice();
}

// The lookup goes by family and device text, not by list position. When it finds no match, the
// previous derivative stays.
void CDSRdownloadDlg::OnSelchangeDevice()
{
    if (const std::optional<int> derivative
        = dsrDerivativeFor(m_family->currentIndex(), m_device->currentText().toStdString()))
        m_derivative = *derivative;
}

void CDSRdownloadDlg::OnBrowse()
{
    if (const std::optional<std::string> path = platform::getOpenFileName(
            "DSR Filename...", {},
            platform::filterFromPipes("Intel Hex (*.hex)|*.hex|All Files (*.*)|*.*||")))
        m_file->setText(QString::fromStdString(*path));
}

// Takes a snapshot of the controls. The derivative comes from the member, as no control shows it,
// and the device index is -1 when no device is selected.
DsrSelections CDSRdownloadDlg::fields() const
{
    DsrSelections s;
    s.family = m_family->currentIndex();
    s.derivative = m_derivative;
    s.deviceIndex = m_device->currentIndex();
    s.file = m_file->text().trimmed().toStdString();
    s.calibration = m_calibration->isChecked();
    return s;
}

void CDSRdownloadDlg::OnDownload()
{
    if (!m_download) {
        platform::ShowWarning("No target is connected!");
        return;
    }
    // The snapshot and the remembered selections go in as separate arguments; this dialog itself
    // never writes to the remembered ones. It passes itself as the receiver of progress calls.
    m_download->Download(fields(), m_remembered, *this);
}

// Qt shows a moving busy bar when the maximum is 0.
void CDSRdownloadDlg::setRange(int maximum)
{
    m_progress->setRange(0, maximum);
}

// QProgressBar ignores a value outside its range, so the range must be set before the values are
// reported.
void CDSRdownloadDlg::setValue(int value)
{
    m_progress->setValue(value);
}

} // namespace qm::debug::gui
