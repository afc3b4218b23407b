#pragma once

#include "debug/memory_upload.h"
#include "devices/target_device_record.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QRadioButton;

namespace qm::adapter {
class ToolHost;
}

namespace qm::debug {
class DebugSession;
class DownloadFrame;
}

namespace qm::debug::gui {

/// "Upload Memory to File" (dialog 191): a range of internal RAM, code or external RAM into a
/// text file, one byte per line. GO writes the file and closes; a refused range, a failed read
/// or a file that cannot be made is told and the dialog stays open. The settings it is given
/// are read when it opens and written after every GO. Controls carry their dialog ids as object
/// names.
class OutFileMem : public QDialog
{
    Q_OBJECT
public:
    /// Every reference must outlive the dialog; `frame` gives the progress dialog, `tools` the
    /// remembered folders.
    OutFileMem(UploadSettings &settings, const devices::TargetDeviceRecord &device,
               UploadSource &source, DownloadFrame &frame, adapter::ToolHost &tools,
               QWidget *parent = nullptr);

    /// Runs the dialog modally (through the modal-dialog seam) with the session's settings,
    /// device and download frame; nothing before the session has its target and device.
    static void run(DebugSession &session, UploadSource &source, adapter::ToolHost &tools,
                    QWidget *parent);

    void OnInitDialog();
    void OnSelectMemory();
    void OnAddressRadix(bool decimal);
    void OnBrowse();
    /// GO.
    void OnOK();

private:
    UploadSettings current() const;
    bool isCode() const;

    UploadSettings &m_settings;
    devices::TargetDeviceRecord m_device;
    UploadSource &m_source;
    DownloadFrame &m_frame;
    adapter::ToolHost &m_tools;
    bool m_addressesDecimal = false;

    QComboBox *m_memory;
    QLineEdit *m_start;
    QLineEdit *m_end;
    QRadioButton *m_addressHex;
    QRadioButton *m_addressDecimal;
    QLineEdit *m_file;
    QRadioButton *m_outputHex;
    QRadioButton *m_outputDecimal;
};

} // namespace qm::debug::gui
