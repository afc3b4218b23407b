#pragma once

#include "debug/firmware_header.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;

namespace qm::debug::gui {

/// "Create Firmware File" (dialog 190): an adapter firmware HEX image into the C header of its
/// sector tables for one adapter model. Create tells the outcome; a created header closes the
/// dialog. Controls carry their dialog ids as object names.
class CCreateFWDlg : public QDialog
{
    Q_OBJECT
public:
    explicit CCreateFWDlg(QWidget *parent = nullptr);

    /// Runs the dialog modally (through the modal-dialog seam).
    static void run(QWidget *parent);

    void OnInitDialog();
    void OnBrowseHex();
    void OnBrowseHeader();
    /// A model box: ticked, it unticks the other two.
    void OnModel(QCheckBox *box);
    void OnCreate();

    FirmwareModel model() const;

private:
    QLineEdit *m_hex;
    QLineEdit *m_header;
    QLineEdit *m_go;
    QLineEdit *m_version;
    QCheckBox *m_kelt3;
    QCheckBox *m_daisytab;
    QCheckBox *m_kelt3V2;
};

} // namespace qm::debug::gui
