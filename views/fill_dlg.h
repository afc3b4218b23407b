#pragma once

#include "devices/target_device_record.h"
#include "views/model/fill_request.h"

#include <QDialog>

#include <string>

class QButtonGroup;
class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace qm::views {

// "Fill Memory": an address range of one memory kind, a pattern and an optional results log.
// Controls carry their dialog ids as object names.
class CFillDlg : public QDialog
{
    Q_OBJECT
public:
    /// `filler` does the fill; it must outlive the dialog.
    CFillDlg(MemoryFiller &filler, const devices::TargetDeviceRecord &device,
             QWidget *parent = nullptr);

    /// Before showing: the kind (FillKind) and the addresses the range allows.
    void SetAddressRange(int kind, std::uint32_t start, std::uint32_t end);
    void OnInitDialog();
    /// Fill: refuses a bad request with a message and stays open.
    void OnOK();

    /// The folder Browse last chose, where it starts again; kept for the program's run.
    static std::string &rememberedFolder();
    /// Where Browse starts while the dialog remembers no folder: the frame's remembered folder
    /// of the log's file kind.
    void setFrameFolder(const std::string &folder) { m_frameFolder = folder; }
    /// The folder Browse chose while shown, for the frame to remember; empty when none.
    const std::string &chosenFolder() const { return m_chosenFolder; }

private:
    void patternChanged();
    void addressRadixChanged(int radix);
    void byteRadixChanged(int radix);
    void logToggled(bool on);
    void browse();
    FillRequest request() const;

    MemoryFiller &m_filler;
    std::string m_frameFolder;
    std::string m_chosenFolder;
    devices::TargetDeviceRecord m_device;
    int m_kind = FillCode;
    std::uint32_t m_rangeStart = 0;
    std::uint32_t m_rangeEnd = 0;
    int m_addressRadix = 16;
    int m_byteRadix = 16;

    QLineEdit *m_start;
    QLineEdit *m_end;
    QRadioButton *m_addressDecimal;
    QRadioButton *m_addressHex;
    QRadioButton *m_ff;
    QRadioButton *m_zero;
    QRadioButton *m_user;
    QLineEdit *m_byte;
    QRadioButton *m_byteDecimal;
    QRadioButton *m_byteHex;
    QCheckBox *m_log;
    QLineEdit *m_logFile;
    QPushButton *m_browse;
};

} // namespace qm::views
