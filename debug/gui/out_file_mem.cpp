/*
 * Asks for a memory, an address range, a number base and a file, then writes that range of target
 * memory as text. The constructor builds the controls and fills them from the settings it was
 * given; choosing a memory proposes a range, and changing the address base rewrites both
 * addresses. On GO, current() gathers the fields, checkUpload turns them into a plan or a message,
 * and writeUpload carries the plan out. The member m_addressesDecimal must match the base the two
 * address texts are written in, since both conversions rely on it.
 */
#include "out_file_mem.h"

#include "adapter/tool_host.h"
#include "debug/debug_session.h"
#include "debug/download_progress.h"
#include "debug/download_services.h"
#include "devices/banked_address.h"
#include "devices/device_session.h"
#include "platform/file_dialog_service.h"
#include "platform/gui/modal_dialog.h"
#include "platform/message_box.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cctype>

namespace qm::debug::gui {

namespace {

// Download, upload and log files share the remembered folder of this kind.
constexpr int kFolderKind = 2;

// Returns the widget with its own type, which lets the member initializers create and name a
// control in one step.
template<typename W>
W *named(W *widget, const char *id)
{
    widget->setObjectName(id);
    return widget;
}

// An explicit group makes the two buttons exclusive whatever their parent widget is. The owner
// deletes the group.
void pairUp(QWidget *owner, QRadioButton *a, QRadioButton *b)
{
    auto *group = new QButtonGroup(owner);
    group->addButton(a);
    group->addButton(b);
}

// Accepts both kinds of separator and drops the last one: "out/mem.txt" gives "out". A bare file
// name gives an empty folder.
std::string folderOf(const std::string &path)
{
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

} // namespace

// The device record is copied into the dialog, while the settings, source, frame and tools are
// held by reference.
OutFileMem::OutFileMem(UploadSettings &settings, const devices::TargetDeviceRecord &device,
                       UploadSource &source, DownloadFrame &frame, adapter::ToolHost &tools,
                       QWidget *parent)
    : QDialog(parent)
    , m_settings(settings)
    , m_device(device)
    , m_source(source)
    , m_frame(frame)
    , m_tools(tools)
    , m_memory(named(new QComboBox, "1463"))
    , m_start(named(new QLineEdit, "1170"))
    , m_end(named(new QLineEdit, "1171"))
    , m_addressHex(named(new QRadioButton(tr("Hex")), "1176"))
    , m_addressDecimal(named(new QRadioButton(tr("Decimal")), "1177"))
    , m_file(named(new QLineEdit, "1182"))
    , m_outputHex(named(new QRadioButton(tr("Hex")), "1180"))
    , m_outputDecimal(named(new QRadioButton(tr("Decimal")), "1181"))
{
    setObjectName("191");
    setWindowTitle(tr("Upload Memory to File"));
    // The list position is stored as the memory setting and compared with UploadCode, so the order
    // of these items must not change on its own.
    m_memory->addItems({tr("RAM"), tr("CODE"), tr("External Memory")});

    auto *range = new QGroupBox;
    auto *grid = new QGridLayout(range);
    grid->addWidget(new QLabel(tr("Select Memory:")), 0, 0);
    grid->addWidget(m_memory, 0, 1);
    grid->addWidget(new QLabel(tr("Enter Starting Address:")), 1, 0);
    grid->addWidget(m_start, 1, 1);
    grid->addWidget(m_addressHex, 1, 2);
    grid->addWidget(new QLabel(tr("Enter Ending Address:")), 2, 0);
    grid->addWidget(m_end, 2, 1);
    grid->addWidget(m_addressDecimal, 2, 2);
    pairUp(this, m_addressHex, m_addressDecimal);

    auto *output = new QGroupBox(tr("Output File"));
    auto *outputGrid = new QGridLayout(output);
    auto *browse = named(new QPushButton(tr("Browse")), "1105");
    outputGrid->addWidget(m_file, 0, 0, 1, 2);
    outputGrid->addWidget(browse, 0, 2);
    outputGrid->addWidget(new QLabel(tr("Select Output Base:")), 1, 0);
    outputGrid->addWidget(m_outputHex, 1, 1);
    outputGrid->addWidget(m_outputDecimal, 1, 2);
    pairUp(this, m_outputHex, m_outputDecimal);

    auto *buttons = new QDialogButtonBox;
    // GO has the accept role, but accepted is connected to OnOK and not to accept(), so a refused
    // or failed upload can keep the dialog open.
    QPushButton *go = buttons->addButton(tr("GO"), QDialogButtonBox::AcceptRole);
    go->setObjectName("1");
    go->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel)->setObjectName("2");

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(range);
    layout->addWidget(output);
    layout->addWidget(buttons);

    connect(buttons, &QDialogButtonBox::accepted, this, &OutFileMem::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(browse, &QPushButton::clicked, this, &OutFileMem::OnBrowse);
    // The clicked signal fires for the user's clicks and not for setChecked, so restoring the
    // buttons in OnInitDialog does not convert the address texts.
    connect(m_addressHex, &QRadioButton::clicked, this, [this] { OnAddressRadix(false); });
    connect(m_addressDecimal, &QRadioButton::clicked, this, [this] { OnAddressRadix(true); });
    OnInitDialog();
    connect(m_memory, &QComboBox::activated, this, &OutFileMem::OnSelectMemory);
}

void OutFileMem::run(DebugSession &session, UploadSource &source, adapter::ToolHost &tools,
                     QWidget *parent)
{
    // Without download services or a device there is nothing to upload from, and no dialog opens.
    const DownloadServices *services = session.downloadServices();
    const devices::DeviceSession *device = session.device();
    if (!services || !device)
        return;
    // The settings belong to the session, so what is stored after GO appears again at the next
    // opening.
    OutFileMem dialog(session.uploadSettings(), device->record(), source, services->frame, tools,
                      parent);
    platform::execModal(dialog, "OutFileMem");
}

// The stored addresses are shown as they were typed, without conversion, because the stored base
// is restored with them.
void OutFileMem::OnInitDialog()
{
    m_addressesDecimal = m_settings.addressesDecimal;
    m_memory->setCurrentIndex(m_settings.memory);
    m_start->setText(QString::fromStdString(m_settings.start));
    m_end->setText(QString::fromStdString(m_settings.end));
    m_file->setText(QString::fromStdString(m_settings.file));
    m_addressDecimal->setChecked(m_addressesDecimal);
    m_addressHex->setChecked(!m_addressesDecimal);
    m_outputDecimal->setChecked(m_settings.outputDecimal);
    m_outputHex->setChecked(!m_settings.outputDecimal);
}

// The answer follows the list as it stands now, so addresses are formatted and converted for the
// memory currently selected.
bool OutFileMem::isCode() const
{
    return m_memory->currentIndex() == UploadCode;
}

// The proposed range is written in the radix the addresses are read in.
void OutFileMem::OnSelectMemory()
{
    const int radix = m_addressesDecimal ? 10 : 16;
    const int memory = m_memory->currentIndex();
    auto text = [&](std::uint32_t value) {
        std::string t = devices::formatAddress(m_device, value, isCode(), radix);
        // The cast is needed because toupper is undefined for negative values, which a plain char
        // can hold.
        for (char &c : t)
            c = char(std::toupper(static_cast<unsigned char>(c)));
        return QString::fromStdString(t);
    };
    // Choosing a memory replaces whatever range was typed, with 0 as the start and an end that
    // depends on the memory and the device.
    m_start->setText(text(0));
    m_end->setText(text(uploadDefaultEnd(memory, m_device)));
}

// Rewrites both addresses in the new base. A click on the button already selected returns early,
// as the texts are in that base already.
void OutFileMem::OnAddressRadix(bool decimal)
{
    if (decimal == m_addressesDecimal)
        return;
    // The member still tells the old base here: a switch to Decimal converts from 16 to 10. It is
    // changed only after both fields are done, otherwise the texts would be read in the wrong
    // base.
    const int from = m_addressesDecimal ? 10 : 16;
    const int to = decimal ? 10 : 16;
    for (QLineEdit *edit : {m_start, m_end})
        edit->setText(QString::fromStdString(
            convertAddressText(m_device, edit->text().toStdString(), isCode(), from, to)));
    m_addressesDecimal = decimal;
}

void OutFileMem::OnBrowse()
{
    platform::FileDialogRequest request;
    request.kind = platform::FileDialogKind::Save;
    request.caption = "Memory Output File...";
    request.filter = platform::filterFromPipes("Text Files (*.txt)|*.txt|All Files (*.*)|*.*||");
    // The picker does not ask about an existing file; choosing a name here writes nothing, as the
    // file is made on GO.
    request.confirmOverwrite = false;
    request.folder = m_settings.browseFolder;
    // The folder kept by the tool host wins over the one in the settings, which serves only when
    // the host has none.
    const std::string remembered = m_tools.rememberedFolder(kFolderKind);
    if (!remembered.empty())
        request.folder = remembered;
    const platform::FileDialogResult result = platform::runFileDialog(request);
    if (!result.accepted || result.paths.empty())
        return;
    const std::string &path = result.paths.front();
    // Both folder memories are updated at once, so the choice is kept even if the dialog is
    // cancelled afterwards.
    m_tools.rememberFolder(kFolderKind, folderOf(path));
    m_file->setText(QString::fromStdString(path));
    m_settings.browseFolder = folderOf(path);
}

// Starts from a copy of the stored settings so that values without a control, such as the browse
// folder, are carried over when OnOK stores the result.
UploadSettings OutFileMem::current() const
{
    UploadSettings s = m_settings;
    s.addressesDecimal = m_addressesDecimal;
    s.outputDecimal = m_outputDecimal->isChecked();
    s.start = m_start->text().toStdString();
    s.end = m_end->text().toStdString();
    s.file = m_file->text().trimmed().toStdString();
    s.memory = m_memory->currentIndex();
    return s;
}

// Checks, writes and stores, in that order. The fields are read once at the start, so the check,
// the file and the stored settings use the same values.
void OutFileMem::OnOK()
{
    const UploadSettings settings = current();
    const UploadCheck check = checkUpload(settings, m_device);
    bool written = false;
    // No plan means the input was refused; the message tells why, and neither the target nor the
    // file is touched.
    if (!check.plan) {
        platform::ShowMessage(check.message);
    } else {
        std::optional<std::string> failure;
        {
            // The inner block ends the life of the progress object before a failure is shown, so
            // the message does not appear while the progress display is still up.
            std::unique_ptr<DownloadProgress> progress
                = m_frame.createProgress("Memory Read Progress");
            failure = writeUpload(*check.plan, settings.file, settings.outputDecimal, m_source,
                                  progress.get());
        }
        if (failure)
            platform::ShowMessage(*failure);
        written = !failure;
    }
    // Stored after a refusal or failure too, so the entries are there again if the user then
    // cancels and reopens the dialog.
    m_settings = settings;
    if (written)
        accept();
}

} // namespace qm::debug::gui
