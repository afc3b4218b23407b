/*
 * Lets a user pick an assembler, a DSP source and two output files, then run the assembler, load
 * the result into the target and save the DSP data memories as text. Each Browse slot goes through
 * browse(), which stores the chosen path in a member string and mirrors it in a read-only field.
 * The action slots read those strings, never the fields. Assembling comes before downloading,
 * since both work from the same source path. The XMEM and YMEM slots share generate(), which reads
 * through the debug session and writes one file.
 */
#include "dsp_config_dlg.h"

#include "adapter/gui/progress_dlg.h"
#include "adapter/tool_host.h"
#include "debug/debug_session.h"
#include "debug/dsp_access.h"
#include "debug/dsp_code.h"
#include "platform/file_dialog_service.h"
#include "platform/gui/modal_dialog.h"
#include "platform/message_box.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <vector>

namespace qm::debug::gui {

namespace {

// The read loop divides these two, 1024 / 256 = 4 blocks, so the total must stay a multiple of the
// block size or the division drops the last words.
constexpr std::uint32_t kDspWords = 1024;
constexpr std::uint32_t kBlockWords = 256;

// Hands back the same pointer with its own type, so a widget can be created, named and stored
// within a member initializer.
template<typename W>
W *named(W *widget, const char *id)
{
    widget->setObjectName(id);
    return widget;
}

// Carries a cancel from the wait box to the running tool: the box's callback sets the flag and the
// tool run polls it. The flag is atomic, so setting and polling may happen on different threads.
class CancelWatch final : public adapter::ToolHost::ToolRunWatch
{
public:
    bool stopRequested() override { return stop; }
    std::atomic<bool> stop = false;
};

} // namespace

// The fields are created without a parent; they come to belong to the dialog once the layouts
// holding them are installed below. Both references are kept, so the tool host and the session
// must outlive the dialog.
CDSPConfigDlg::CDSPConfigDlg(adapter::ToolHost &tools, DebugSession &session, QWidget *parent)
    : QDialog(parent)
    , m_tools(tools)
    , m_session(session)
    , m_assemblerField(named(new QLineEdit, "1562"))
    , m_sourceField(named(new QLineEdit, "1564"))
    , m_xmemField(named(new QLineEdit, "1571"))
    , m_ymemField(named(new QLineEdit, "1573"))
{
    setObjectName("214");
    setWindowTitle(tr("DSP Control Dialog"));
    // Creates a button, names it and wires its click to a member slot in one expression, so it can
    // be passed straight to addWidget.
    auto button = [this](const QString &text, const char *id, void (CDSPConfigDlg::*slot)()) {
        auto *b = named(new QPushButton(text), id);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    auto *code = new QGridLayout;
    code->addWidget(new QLabel(tr("DSP Assembler:")), 0, 0);
    code->addWidget(m_assemblerField, 0, 1);
    code->addWidget(button(tr("Browse"), "1563", &CDSPConfigDlg::OnBrowseAssembler), 0, 2);
    code->addWidget(new QLabel(tr("DSP Source:")), 1, 0);
    code->addWidget(m_sourceField, 1, 1);
    code->addWidget(button(tr("Browse"), "1565", &CDSPConfigDlg::OnBrowseSource), 1, 2);
    auto *actions = new QHBoxLayout;
    actions->addWidget(button(tr("Assemble DSP Code"), "1566", &CDSPConfigDlg::OnAssemble));
    actions->addWidget(button(tr("Download DSP Code"), "1567", &CDSPConfigDlg::OnDownload));
    actions->addWidget(button(tr("DSP Memory XFer"), "1568", &CDSPConfigDlg::OnMemoryXfer));

    // The XMEM and YMEM groups differ only in texts, ids, field and slots. Capturing by reference
    // is enough because the lambda is called only within this constructor.
    auto memoryGroup = [&](const QString &title, QLineEdit *field, const char *browseId,
                           void (CDSPConfigDlg::*browseSlot)(), const QString &generate,
                           const char *generateId, void (CDSPConfigDlg::*generateSlot)()) {
        auto *group = new QGroupBox(title);
        auto *grid = new QGridLayout(group);
        grid->addWidget(new QLabel(tr("Select File Name:")), 0, 0);
        grid->addWidget(field, 0, 1);
        grid->addWidget(button(tr("Browse"), browseId, browseSlot), 0, 2);
        grid->addWidget(button(generate, generateId, generateSlot), 1, 1);
        return group;
    };
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(code);
    layout->addLayout(actions);
    layout->addWidget(memoryGroup(tr("DSP XMEM File Generation"), m_xmemField, "1572",
                                  &CDSPConfigDlg::OnBrowseXmem, tr("Generate XMEM File"),
                                  "1575", &CDSPConfigDlg::OnGenerateXmem));
    layout->addWidget(memoryGroup(tr("DSP YMEM File Generation"), m_ymemField, "1574",
                                  &CDSPConfigDlg::OnBrowseYmem, tr("Generate YMEM File"),
                                  "1576", &CDSPConfigDlg::OnGenerateYmem));
    // The paths are the ones Browse chose; a typed text is not used.
    for (QLineEdit *field : {m_assemblerField, m_sourceField, m_xmemField, m_ymemField})
        field->setReadOnly(true);
}

// The chosen paths live in the dialog object, so they are gone when it closes and the next opening
// starts with empty fields.
void CDSPConfigDlg::run(adapter::ToolHost &tools, DebugSession &session, QWidget *parent)
{
    CDSPConfigDlg dialog(tools, session, parent);
    platform::execModal(dialog, "CDSPConfigDlg");
}

// Returns true when a file was chosen. A cancelled picker leaves both the stored path and the
// field as they were, so the two stay in step.
bool CDSPConfigDlg::browse(std::string &into, QLineEdit *field, const char *caption,
                           const char *filter)
{
    // The filter text is a run of label and pattern pairs separated by pipes and closed by a
    // double pipe.
    const std::optional<std::string> path
        = platform::getOpenFileName(caption, {}, platform::filterFromPipes(filter));
    if (!path)
        return false;
    into = *path;
    field->setText(QString::fromStdString(into));
    return true;
}

void CDSPConfigDlg::OnBrowseAssembler()
{
    // The assembler is an outside program: Linux builds of it carry no ".exe".
    browse(m_assembler, m_assemblerField, "DSP Assembler Executable...",
           "DSP Assembler|Vorskasm;vorskasm;VORSKASM;Vorskasm.exe;vorskasm.exe;VORSKASM.EXE|"
           "All Files (*.*)|*.*||");
}

void CDSPConfigDlg::OnBrowseSource()
{
    browse(m_source, m_sourceField, "DSP Assembler Source...",
           "DSP Source Code (*.asm)|*.asm|All Files (*.*)|*.*||");
}

void CDSPConfigDlg::OnBrowseXmem()
{
    browse(m_xmem, m_xmemField, "DSP XMEM Output File...",
           "XMEM Output File (*.txt)|*.txt|All Files (*.*)|*.*||");
}

void CDSPConfigDlg::OnBrowseYmem()
{
    browse(m_ymem, m_ymemField, "DSP YMEM Output File...",
           "YMEM Output File (*.txt)|*.txt|All Files (*.*)|*.*||");
}

void CDSPConfigDlg::OnAssemble()
{
    const adapter::ToolRunRequest request = dspAssembleRequest(m_assembler, m_source);
    std::error_code ec;
    // Clears the output of an earlier run, so that a stale file is not taken for the result of
    // this one. The error code overload does not throw, and a file that is not there is no error.
    std::filesystem::remove(request.outputPath, ec);
    // Declared before the wait box because the box's callback refers to it: locals are destroyed
    // in reverse order, so the watch outlives the callback.
    CancelWatch watch;
    adapter::CResetDlg wait("Prepare code for debugging.", [&watch] { watch.stop = true; });
    // The box is modeless because runTool has to run while it is shown; a modal box would hold
    // this function here until it closed.
    wait.CreateModeless(this);
    wait.SetMessageText("Invoking DSP Assembler " + m_assembler + m_source);
    const adapter::ToolRunOutcome outcome = m_tools.runTool(request, watch);
    wait.DestroyWindow();
    // An empty message means there is nothing to tell, and no box appears.
    if (!outcome.message.empty())
        platform::ShowMessage(outcome.message);
}

void CDSPConfigDlg::OnDownload()
{
    // The download is given the source path, not an output path. A returned text is the reason for
    // a failure; without one nothing is shown.
    if (const std::optional<std::string> failure = m_session.DownloadDspCode(m_source))
        platform::ShowMessage(*failure);
}

void CDSPConfigDlg::OnMemoryXfer()
{
    platform::ShowMessage("Implementation TBD!");
}

void CDSPConfigDlg::OnGenerateXmem()
{
    generate(m_xmem, false);
}

void CDSPConfigDlg::OnGenerateYmem()
{
    generate(m_ymem, true);
}

// The XMEM file is the read with the space bit clear, the YMEM file the one with it set.
void CDSPConfigDlg::generate(const std::string &path, bool ymem)
{
    // Opening empties an existing file at once, before the first read from the target. Binary mode
    // keeps the line ends exactly as dspMemoryText makes them.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return;
    // Two bytes for each word, 2048 in all.
    std::vector<std::uint8_t> words(2 * kDspWords, 0);
    const DspMemory memory = ymem ? DspMemory::Y : DspMemory::X;
    bool ok = true;
    for (std::uint32_t block = 0; ok && block < kDspWords / kBlockWords; ++block) {
        // The buffer is counted in bytes but the target address in words: block 3 lands at byte
        // 1536 and is read from word 768. The loop ends at the first failed read.
        std::uint8_t *at = words.data() + 2 * block * kBlockWords;
        ok = !adapter::failed(
            m_session.ReadDspMemory(memory, at, block * kBlockWords, kBlockWords));
    }
    // Nothing is written until all four blocks have been read.
    if (ok)
        out << dspMemoryText(words);
    // Closing flushes the buffered text, so a late write error, such as a full disk, shows in the
    // stream state tested next.
    out.close();
    ok = ok && out;
    // A file cut at a failed read would pass for the whole memory.
    std::error_code ec;
    // Only a regular file is removed, so a path naming a device or another special file is left
    // alone.
    if (!ok && std::filesystem::is_regular_file(path, ec))
        std::filesystem::remove(path, ec);
    platform::ShowInformation(ok ? "File Generation Complete"
                                 : "Error occured during file generation");
}

} // namespace qm::debug::gui
