#pragma once

#include <QDialog>

#include <cstdint>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qm::debug {
class DebugSession;
}

namespace qm::debug::gui {

/// The Download dialog (dialog 157): a file name, Browse, Erase all code space and, for the
/// banked derivatives, a bank for HEX files. Download checks the name and closes; the session then
/// downloads the file (run()). Browse proposes the active document's HEX file in the remembered
/// download folder, which the session gives.
class CDownloadDlg : public QDialog
{
    Q_OBJECT
public:
    CDownloadDlg(DebugSession &session, std::uint16_t familyCode, std::uint8_t derivativeId,
                 QWidget *parent = nullptr);

    /// Shows the dialog modally (through the modal-dialog seam) for the session's device and
    /// downloads what it chose; nothing before the session has its target and device.
    static void run(DebugSession &session, QWidget *parent);

    std::string fileName() const;
    void setFileName(const std::string &name);
    /// The chosen bank's item data; -1 for none.
    int bankSelection() const { return m_bank; }
    bool busy() const { return m_busy; }

    /// Browse's proposed name: the document's path with the extension of its file name
    /// replaced by ".hex" (a dotted folder stays whole).
    static std::string proposedHexName(const std::string &documentPath);
    /// The bank list belongs to the banked derivatives.
    static bool showsBankList(std::uint16_t familyCode, std::uint8_t derivativeId);

    void OnBrowse();
    void OnDownload();
    void OnEraseAll();

    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    DebugSession &m_session;
    QLineEdit *m_name = nullptr;
    QComboBox *m_banks = nullptr;
    QLabel *m_bankLabel = nullptr;
    QPushButton *m_eraseAll = nullptr;
    int m_bank = -1;
    bool m_busy = false;
    std::uint16_t m_derivativeId = 0x7FFF;
    std::uint16_t m_familyCode = 0;
};

} // namespace qm::debug::gui
