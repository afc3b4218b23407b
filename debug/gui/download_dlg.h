#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qm::debug {
class DownloadRoad;
}

namespace qm::debug::gui {

/// What the Download dialog needs of the program around the download road.
struct DownloadDialogContext
{
    /// The active editor document's path; empty when none.
    std::function<std::string()> activeDocumentPath;
    /// The remembered download folder; Browse starts there and updates it after OK.
    std::function<std::string()> downloadFolder;
    std::function<void(const std::string &)> rememberDownloadFolder;
};

/// The Download dialog (dialog 157): a file name, Browse, Erase all code space and, for the
/// banked derivatives, a bank for HEX files. Download checks the name and closes; the road then
/// downloads the file (run()).
class CDownloadDlg : public QDialog
{
    Q_OBJECT
public:
    CDownloadDlg(DownloadRoad &road, DownloadDialogContext context, std::uint16_t familyCode,
                 std::uint8_t derivativeId, QWidget *parent = nullptr);

    /// Shows the dialog modally (through the modal-dialog seam) and downloads what it chose.
    static void run(DownloadRoad &road, const DownloadDialogContext &context,
                    std::uint16_t familyCode, std::uint8_t derivativeId, QWidget *parent);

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
    DownloadRoad &m_road;
    DownloadDialogContext m_context;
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
