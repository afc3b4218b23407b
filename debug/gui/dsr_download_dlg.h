#pragma once

#include "debug/dsr_download.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QProgressBar;

namespace qm::debug::gui {

/// "Download DSR" (dialog 182): writes a DSR HEX image into the flash of a chip chosen by
/// family and device. The selections are the debug session's, shown again at the next
/// opening. Controls carry their dialog ids as object names.
class CDSRdownloadDlg : public QDialog, public DsrProgress
{
    Q_OBJECT
public:
    /// `download` may be null (no target): Download then says so and sends nothing.
    CDSRdownloadDlg(DsrSelections &remembered, DsrDownload *download, QWidget *parent = nullptr);

    /// Runs the dialog modally (through the modal-dialog seam).
    static void run(DsrSelections &remembered, DsrDownload *download, QWidget *parent);

    void OnInitDialog();
    void OnSelchangeFamily();
    void OnSelchangeDevice();
    void OnBrowse();
    void OnDownload();

    /// The fields as the controls show them.
    DsrSelections fields() const;

    void setRange(int maximum) override;
    void setValue(int value) override;

private:
    void FillDeviceList();

    DsrSelections &m_remembered;
    DsrDownload *m_download;
    int m_derivative = -1;
    QComboBox *m_family;
    QComboBox *m_device;
    QLineEdit *m_file;
    QCheckBox *m_calibration;
    QProgressBar *m_progress;
};

} // namespace qm::debug::gui
