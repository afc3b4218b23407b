/*
 * Lets the user choose a file to download to the target, or erase the code space at once.
 * OnDownload() only checks the name and closes the dialog; run() then starts the download through
 * the session. An erase runs while the dialog is open, and the m_busy flag it sets makes the
 * buttons, Escape and the window's close request do nothing until it ends. The session supplies
 * the initial file name and remembers the last folder.
 */
#include "download_dlg.h"

#include "debug/debug_session.h"
#include "debug/download_services.h"
#include "devices/device_session.h"
#include "platform/file_dialog_service.h"
#include "platform/format.h"
#include "platform/gui/modal_dialog.h"
#include "platform/message_box.h"
#include "platform/paths.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <filesystem>

namespace qm::debug::gui {

namespace {

void notice(const std::string &text)
{
    platform::messageBox(
        {text, kNoticeCaption, platform::Buttons::Ok, platform::Icon::Error, {}});
}

// Finds the file even when the case of its name differs. The error_code overload turns a file
// system error into false instead of an exception, and a directory does not count as a file.
bool fileExists(const std::string &path)
{
    const auto found = platform::findFileIgnoringCase(platform::toNativePath(path));
    std::error_code ec;
    return found && std::filesystem::is_regular_file(*found, ec);
}

// Windows patterns were matched without regard to case; SDCC names its HEX files ".ihx".
constexpr const char *kBrowseFilter
    = "Absolute OMF-51 (* *.omf *.OMF);;Intel Hex (*.hex *.HEX *.ihx *.IHX);;All Files (*)";

} // namespace

CDownloadDlg::CDownloadDlg(DebugSession &session, std::uint16_t familyCode,
                           std::uint8_t derivativeId, QWidget *parent)
    : QDialog(parent)
    , m_session(session)
    , m_derivativeId(derivativeId)
    , m_familyCode(familyCode)
{
    setObjectName("CDownloadDlg157");
    setWindowTitle(tr("Download"));
    auto *prompt = new QLabel(tr("Select download Filename:"), this);
    prompt->setObjectName("1106");
    m_name = new QLineEdit(QString::fromStdString(session.downloadFilePath()), this);
    m_name->setObjectName("1052");
    auto *browse = new QPushButton(tr("Browse"), this);
    browse->setObjectName("1105");
    m_eraseAll = new QPushButton(tr("Erase all code space."), this);
    m_eraseAll->setObjectName("1048");
    auto *download = new QPushButton(tr("Download"), this);
    download->setObjectName("1050");
    download->setDefault(true);
    m_bankLabel = new QLabel(tr("Bank# (Hex file only)"), this);
    m_bankLabel->setObjectName("1505");
    m_banks = new QComboBox(this);
    m_banks->setObjectName("1504");
    // Each item carries its bank number as data, with -1 for none. The first item matches the
    // initial value of m_bank, so the two agree before any change signal arrives.
    m_banks->addItem("Not Banked", -1);
    m_banks->addItem("Common+BANK1", 1);
    m_banks->addItem("Common+BANK2", 2);
    m_banks->addItem("Common+BANK3", 3);
    m_banks->setCurrentIndex(0);

    auto *grid = new QGridLayout(this);
    grid->addWidget(prompt, 0, 0, 1, 2);
    grid->addWidget(m_name, 1, 0);
    grid->addWidget(browse, 1, 1);
    grid->addWidget(m_bankLabel, 2, 0);
    grid->addWidget(m_banks, 3, 0);
    grid->addWidget(m_eraseAll, 4, 0);
    grid->addWidget(download, 4, 1);

    // Where the list is hidden the user cannot change it, so bankSelection() stays at -1.
    const bool banked = showsBankList(familyCode, derivativeId);
    m_bankLabel->setVisible(banked);
    m_banks->setVisible(banked);
    m_eraseAll->setVisible(familyCode != 36);

    // Stores the item's data, not its index, so reordering the items would do no harm. A cleared
    // selection counts as not banked.
    connect(m_banks, &QComboBox::currentIndexChanged, this,
            [this](int index) { m_bank = index < 0 ? -1 : m_banks->itemData(index).toInt(); });
    connect(browse, &QPushButton::clicked, this, &CDownloadDlg::OnBrowse);
    connect(download, &QPushButton::clicked, this, &CDownloadDlg::OnDownload);
    connect(m_eraseAll, &QPushButton::clicked, this, &CDownloadDlg::OnEraseAll);
}

void CDownloadDlg::run(DebugSession &session, QWidget *parent)
{
    // The device is dereferenced just below, so this check has to come first.
    if (!session.downloadServices() || !session.device())
        return;
    const devices::TargetDeviceRecord &record = session.device()->record();
    CDownloadDlg dialog(session, record.familyCode, record.derivativeId, parent);
    // Closing the dialog only hides it. The object lives to the end of this function, so its file
    // name and bank can still be read.
    if (platform::execModal(dialog, "CDownloadDlg") != QDialog::Accepted)
        return;
    // The download runs after the dialog has gone, so its progress dialog is the only window
    // above the frame.
    session.DownloadFile(dialog.fileName(), dialog.bankSelection());
}

// Trimming makes a name of blanks count as empty in OnDownload(), and run() passes on the same
// trimmed name that was checked.
std::string CDownloadDlg::fileName() const
{
    return m_name->text().trimmed().toStdString();
}

void CDownloadDlg::setFileName(const std::string &name)
{
    m_name->setText(QString::fromStdString(name));
}

// The derivative is tested whatever the family is. Derivative 75 shows the list in any family,
// while 80 shows it only in family 42.
bool CDownloadDlg::showsBankList(std::uint16_t familyCode, std::uint8_t derivativeId)
{
    return familyCode == 42 || (derivativeId >= 72 && derivativeId <= 79) || derivativeId == 107
        || derivativeId == 108;
}

// The search for a dot starts after the last slash, so dots in folder names are left alone:
// "/work/v1.2/main.c" becomes "/work/v1.2/main.hex". A name without a dot just gets ".hex" added,
// and an empty path stays empty.
std::string CDownloadDlg::proposedHexName(const std::string &documentPath)
{
    if (documentPath.empty())
        return {};
    const std::string native = platform::toNativePath(documentPath);
    const std::size_t slash = native.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t dot = native.find('.', nameStart);
    return (dot == std::string::npos ? native : native.substr(0, dot)) + ".hex";
}

// Without download services no name is proposed, but the dialog still opens. The folder is
// remembered only after a file was accepted, so cancelling changes neither the folder nor the
// name.
void CDownloadDlg::OnBrowse()
{
    if (m_busy)
        return;
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogKind::Open;
    request.caption = "Open";
    request.filter = kBrowseFilter;
    const DownloadServices *services = m_session.downloadServices();
    if (services)
        request.fileName = proposedHexName(services->views.activeDocumentPath());
    request.folder = m_session.downloadFolder();
    const platform::FileDialogResult result = platform::runFileDialog(request);
    if (!result.accepted || result.paths.empty())
        return;
    const std::string &path = result.paths.front();
    m_session.rememberDownloadFolder(platform::GetDirectoryPart(path));
    setFileName(path);
}

// The checks run from cheap to specific, and the session is asked about the file type only once
// the file is known to exist. Each failure keeps the dialog open; a missing or unsupported file
// also clears the name field.
void CDownloadDlg::OnDownload()
{
    if (m_busy)
        return;
    const std::string name = fileName();
    if (name.empty()) {
        notice("Filename not specified!\r\nDownload aborted.");
        return;
    }
    if (!fileExists(name)) {
        notice(platform::format("File %s not found!", name));
        setFileName({});
        return;
    }
    if (m_session.chooseDownloadFile(name) == DownloadFileType::Unsupported) {
        platform::ShowMessage("Unsupported file type!");
        setFileName({});
        return;
    }
    accept();
}

// The flag is set before the erase starts, so that any events handled while it runs cannot start a
// second erase or close the dialog. Override cursors are stacked in Qt, so each set needs its own
// restore.
void CDownloadDlg::OnEraseAll()
{
    if (m_busy)
        return;
    m_busy = true;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_session.EraseCodeSpace();
    QApplication::restoreOverrideCursor();
    m_busy = false;
}

// Escape arrives here too, so this check covers the keyboard as well.
void CDownloadDlg::reject()
{
    if (!m_busy)
        QDialog::reject();
}

void CDownloadDlg::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps the window open, so the dialog outlasts the erase that its own
    // handler is still running.
    if (m_busy) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

} // namespace qm::debug::gui
