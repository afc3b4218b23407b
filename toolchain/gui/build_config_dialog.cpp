/*
 * Edits a copy of the build settings in a dialog and hands them back in its public values. The
 * constructor fills the controls from that copy, sets which of them are enabled, and only then
 * connects the signals. While the dialog is open, the build choice and the hex option are written
 * to the copy at once; the other settings are collected by readControls() when the user accepts.
 * Accepting also asks about gaps in the settings before the dialog closes.
 */
#include "build_config_dialog.h"

#include "platform/file_dialog_service.h"
#include "platform/message_box.h"
#include "toolchain/dialog_folders.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qm::toolchain {

static const char kNoBuildFilesQuestion[]
    = "No files have been selected to assemble, compile or link!\n"
      "Do you want to select files now?";
static const char kNoBatchFileQuestion[]
    = "The execute batch file option has been selected, but a batch file name has not been "
      "defined.\nWould you like to complete this before exiting?";
static const char kNoOutputFileQuestion[]
    = "The absolute OMF filename in the 'Download File Generation' section has not been "
      "defined.\nWould you like to complete this before exiting?";

// Gives the button an object name, by which it can be found, since several share the caption
// Browse.
static QPushButton *namedButton(const QString &text, const char *name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    // Push buttons in a QDialog are auto-default unless told otherwise; without this, Enter in an
    // edit could open a Browse dialog instead of reaching OK.
    button->setAutoDefault(false);
    return button;
}

CBuildConfigDlg::CBuildConfigDlg(const BuildConfigValues &initial, DialogFolders &folders,
                                 std::function<bool()> noBuildLists, QWidget *parent)
    : QDialog(parent)
    , values(initial)
    , m_folders(folders)
    , m_noBuildLists(std::move(noBuildLists))
{
    setObjectName("BuildConfigDialog");
    setWindowTitle(tr("Target Build Configuration"));

    auto *download = new QGroupBox(tr("Download File Generation"), this);
    m_output = new QLineEdit(QString::fromStdString(values.outputFile), download);
    m_output->setMinimumWidth(320);
    QPushButton *outputBrowse = namedButton(tr("Browse"), "OutputBrowse", download);
    auto *downloadGrid = new QGridLayout(download);
    downloadGrid->addWidget(m_output, 0, 0);
    downloadGrid->addWidget(outputBrowse, 0, 1);

    auto *build = new QGroupBox(tr("Build Process"), this);
    m_define = new QRadioButton(tr("Define Build Process"), build);
    m_customize = namedButton(tr("Customize"), "Customize", build);
    m_useBatch = new QRadioButton(tr("Execute batch file on Build Command"), build);
    m_batch = new QLineEdit(QString::fromStdString(values.makeFile), build);
    m_batchBrowse = namedButton(tr("Browse"), "BatchBrowse", build);
    auto *buildGrid = new QGridLayout(build);
    buildGrid->addWidget(m_define, 0, 0);
    buildGrid->addWidget(m_customize, 0, 1);
    buildGrid->addWidget(m_useBatch, 1, 0, 1, 2);
    buildGrid->addWidget(m_batch, 2, 0);
    buildGrid->addWidget(m_batchBrowse, 2, 1);

    auto *hex = new QGroupBox(tr("Hex File Generation"), this);
    m_generateHex = new QCheckBox(tr("Generate hex file"), hex);
    m_hex = new QLineEdit(QString::fromStdString(values.hexGenerator), hex);
    m_hexBrowse = namedButton(tr("Browse"), "HexBrowse", hex);
    auto *hexGrid = new QGridLayout(hex);
    hexGrid->addWidget(m_generateHex, 0, 0, 1, 2);
    hexGrid->addWidget(m_hex, 1, 0);
    hexGrid->addWidget(m_hexBrowse, 1, 1);

    m_autoSave = new QCheckBox(tr("Save all files before build"), this);
    m_download = new QCheckBox(tr("Connect and download after build"), this);
    m_runToMain = new QCheckBox(tr("Run to main() on code download."), this);

    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QDialogButtonBox::Ok);
    buttons->addButton(QDialogButtonBox::Cancel);
    QPushButton *help = buttons->addButton(tr("Help"), QDialogButtonBox::HelpRole);
    // Kept for the dialog's familiar face; resetting to defaults has no rule of its own.
    QPushButton *reset = buttons->addButton(tr("Reset Defaults"), QDialogButtonBox::ResetRole);
    reset->setEnabled(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(download);
    layout->addWidget(build);
    layout->addWidget(hex);
    layout->addWidget(m_autoSave);
    layout->addWidget(m_download);
    layout->addWidget(m_runToMain);
    layout->addWidget(buttons);

    // The controls get their state before any signal is connected, so filling them triggers no
    // slot. The two calls that follow bring the enabled states in line with it.
    m_autoSave->setChecked(values.autoSave);
    m_download->setChecked(values.download);
    m_runToMain->setChecked(values.runToMain);
    m_generateHex->setChecked(values.generateHex);
    chooseBatchBuild(values.useMake);
    updateHexControls();

    connect(outputBrowse, &QPushButton::clicked, this, &CBuildConfigDlg::browseOutputFile);
    connect(m_batchBrowse, &QPushButton::clicked, this, &CBuildConfigDlg::browseBatchFile);
    connect(m_hexBrowse, &QPushButton::clicked, this, &CBuildConfigDlg::browseHexGenerator);
    // clicked comes from the user only, not from setChecked(), so chooseBatchBuild() can set both
    // radio buttons without being called again.
    connect(m_define, &QRadioButton::clicked, this, [this] { chooseBatchBuild(false); });
    connect(m_useBatch, &QRadioButton::clicked, this, [this] { chooseBatchBuild(true); });
    connect(m_generateHex, &QCheckBox::toggled, this, &CBuildConfigDlg::updateHexControls);
    // The hook is optional and is tested at the click, so the owner may set it after construction.
    connect(m_customize, &QPushButton::clicked, this, [this] {
        if (customize)
            customize();
    });
    connect(help, &QPushButton::clicked, this, [this] {
        if (showHelpTopic)
            showHelpTopic("::/html\\targetbuildconfig.htm");
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &CBuildConfigDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CBuildConfigDlg::reject);
}

// Keeps the stored choice, both radio buttons and the enabled controls in step. With useBatch true
// the batch edit and its Browse are usable and Customize is not; with false it is the other way
// round.
void CBuildConfigDlg::chooseBatchBuild(bool useBatch)
{
    values.useMake = useBatch;
    m_useBatch->setChecked(useBatch);
    // Qt does not let the checked button of an exclusive group be unchecked directly, so going
    // back to the defined process takes effect here, where checking this button releases the
    // other.
    m_define->setChecked(!useBatch);
    m_batch->setEnabled(useBatch);
    m_batchBrowse->setEnabled(useBatch);
    m_customize->setEnabled(!useBatch);
}

// Greys out the generator's edit and Browse while no hex file is wanted. Their text stays, so
// ticking the box again brings it back.
void CBuildConfigDlg::updateHexControls()
{
    values.generateHex = m_generateHex->isChecked();
    m_hex->setEnabled(values.generateHex);
    m_hexBrowse->setEnabled(values.generateHex);
}

// Shared by the three Browse buttons. Saving starts from the name already in the edit, or from the
// remembered folder when the edit is empty; opening starts in the remembered folder. A cancelled
// dialog changes nothing.
void CBuildConfigDlg::browseInto(QLineEdit *edit, const char *caption, int folderKind,
                                 const char *filter, bool save)
{
    const std::string folder = m_folders.GetRememberedFolder(folderKind);
    const std::string qtFilter = platform::filterFromPipes(filter);
    const std::optional<std::string> chosen
        = save ? platform::getSaveFileName(caption, edit->text().isEmpty()
                                                        ? folder
                                                        : edit->text().toStdString(),
                                           qtFilter)
               : platform::getOpenFileName(caption, folder, qtFilter);
    if (!chosen)
        return;
    // folderKind is the slot read above, so each kind goes back to its own last folder. The output
    // and the batch file share slot 0, the hex generator uses slot 1.
    m_folders.RememberDialogFolder(folderKind, {*chosen});
    edit->setText(QString::fromStdString(*chosen));
}

void CBuildConfigDlg::browseOutputFile()
{
    // The output file is chosen with a save dialog, since the build creates it and it need not
    // exist yet.
    browseInto(m_output, "Absolute OMF file location...", 0,
               "Absolute OMF-51 (*.*; *.omf)|*.*;*.omf|All Files (*.*)|*.*||", true);
}

void CBuildConfigDlg::browseBatchFile()
{
    browseInto(m_batch, "Build file Location...", 0,
               "All Build Files (*.bat; makefile.*)|*.bat;makefile.*;makefile|Batch File (*.bat)|"
               "*.bat|Make File (makefile.*)|makefile.*;makefile|All Files (*.*)|*.*||",
               false);
}

void CBuildConfigDlg::browseHexGenerator()
{
    browseInto(m_hex, "Hex file generation utility...", 1,
               "Hex File Generation (*.exe)|*.exe|All Files (*.*)|*.*||", false);
}

// Copies the controls to values, with the edits trimmed, so a name of blanks alone counts as empty
// in the checks of accept().
void CBuildConfigDlg::readControls()
{
    values.outputFile = m_output->text().trimmed().toStdString();
    values.makeFile = m_batch->text().trimmed().toStdString();
    values.hexGenerator = m_hex->text().trimmed().toStdString();
    values.autoSave = m_autoSave->isChecked();
    values.download = m_download->isChecked();
    values.runToMain = m_runToMain->isChecked();
    values.generateHex = m_generateHex->isChecked();
    values.useMake = m_useBatch->isChecked();
}

// The questions only offer to fill a gap. After No, or after a browse that was cancelled, the next
// check still runs and the dialog closes with the settings as they are.
void CBuildConfigDlg::accept()
{
    // Read first, so that the checks below judge what is on screen and not the values the dialog
    // was opened with.
    readControls();
    // The tests run from left to right: a batch build never asks about build lists, and without
    // the customize hook a Yes has nothing to open.
    if (!values.useMake && m_noBuildLists && m_noBuildLists()
        && platform::AskQuestion(kNoBuildFilesQuestion) == platform::Answer::Yes && customize)
        customize();
    // Asked for a batch build only; a Yes opens the same file dialog as the Browse button.
    if (values.useMake && values.makeFile.empty()
        && platform::AskQuestion(kNoBatchFileQuestion) == platform::Answer::Yes)
        browseBatchFile();
    if (values.outputFile.empty()
        && platform::AskQuestion(kNoOutputFileQuestion) == platform::Answer::Yes)
        browseOutputFile();
    // Read again, because browsing for the batch or output file puts the name into the edit only,
    // not into values.
    readControls();
    QDialog::accept();
}

} // namespace qm::toolchain
