/*
 * Collects an address range, a fill byte and an optional log file, then has the filler write the
 * memory. The widgets hold the typed texts, while m_addressRadix and m_byteRadix record the base
 * those texts are in; a radio change converts the text first and updates the record after.
 * SetAddressRange supplies the memory kind and limits before the dialog is used and resets the
 * choices. On Fill, request gathers the raw input, planFill checks it, and only an accepted plan
 * reaches the filler.
 */
#include "fill_dlg.h"

#include "platform/file_dialog_service.h"
#include "platform/message_box.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qm::views {

// Returns the widget with its own type, so the constructor's initializer list can create, name and
// store it in one expression.
template<typename W>
static W *named(W *widget, const char *id)
{
    widget->setObjectName(id);
    return widget;
}

// Two radio buttons of their own group, so each pair switches apart from the pattern choice.
static void pairUp(QWidget *owner, QRadioButton *a, QRadioButton *b)
{
    auto *group = new QButtonGroup(owner);
    group->addButton(a);
    group->addButton(b);
}

CFillDlg::CFillDlg(MemoryFiller &filler, const devices::TargetDeviceRecord &device,
                   QWidget *parent)
    : QDialog(parent)
    , m_filler(filler)
    , m_device(device)
    , m_start(named(new QLineEdit, "1170"))
    , m_end(named(new QLineEdit, "1171"))
    , m_addressDecimal(named(new QRadioButton(tr("Decimal")), "1177"))
    , m_addressHex(named(new QRadioButton(tr("Hex")), "1176"))
    , m_ff(named(new QRadioButton(tr("FF")), "1172"))
    , m_zero(named(new QRadioButton(tr("00")), "1173"))
    , m_user(named(new QRadioButton(tr("Enter Byte for Fill:")), "1174"))
    , m_byte(named(new QLineEdit, "1175"))
    , m_byteDecimal(named(new QRadioButton(tr("Decimal")), "1178"))
    , m_byteHex(named(new QRadioButton(tr("Hex")), "1179"))
    , m_log(named(new QCheckBox(tr("Log Results to a file")), "1131"))
    , m_logFile(named(new QLineEdit, "1182"))
    , m_browse(named(new QPushButton(tr("Browse")), "1105"))
{
    setObjectName("171");
    setWindowTitle(tr("Fill Memory"));

    // The widgets were created without a parent; placing them in these layouts gives them to the
    // group boxes and, through the main layout, to the dialog.
    auto *range = new QGroupBox(tr("Address Range Selection"));
    auto *rangeGrid = new QGridLayout(range);
    rangeGrid->addWidget(new QLabel(tr("Enter Starting Address:")), 0, 0);
    rangeGrid->addWidget(m_start, 0, 1);
    rangeGrid->addWidget(m_addressDecimal, 0, 2);
    rangeGrid->addWidget(new QLabel(tr("Enter Ending Address:")), 1, 0);
    rangeGrid->addWidget(m_end, 1, 1);
    rangeGrid->addWidget(m_addressHex, 1, 2);
    pairUp(this, m_addressDecimal, m_addressHex);

    auto *pattern = new QGroupBox(tr("Pattern Selection"));
    auto *patternGrid = new QGridLayout(pattern);
    patternGrid->addWidget(m_ff, 0, 0);
    patternGrid->addWidget(m_zero, 1, 0);
    patternGrid->addWidget(m_user, 2, 0);
    patternGrid->addWidget(m_byte, 2, 1);
    patternGrid->addWidget(m_byteDecimal, 2, 2);
    patternGrid->addWidget(m_byteHex, 3, 2);
    // All five radio buttons of this box have the same parent, and Qt makes such siblings
    // exclusive by default. Without separate groups, checking the byte's Hex button in
    // OnInitDialog would uncheck FF.
    auto *patterns = new QButtonGroup(this);
    patterns->addButton(m_ff);
    patterns->addButton(m_zero);
    patterns->addButton(m_user);
    pairUp(this, m_byteDecimal, m_byteHex);

    auto *output = new QGroupBox(tr("Output"));
    auto *outputGrid = new QGridLayout(output);
    outputGrid->addWidget(m_log, 0, 0, 1, 2);
    outputGrid->addWidget(m_logFile, 1, 0);
    outputGrid->addWidget(m_browse, 1, 1);

    auto *buttons = new QDialogButtonBox;
    QPushButton *fill = buttons->addButton(tr("Fill"), QDialogButtonBox::AcceptRole);
    fill->setObjectName("1");
    fill->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel)->setObjectName("2");

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(range);
    layout->addWidget(pattern);
    layout->addWidget(output);
    layout->addWidget(buttons);

    // Goes to OnOK and not straight to accept, so a refused request can leave the dialog open with
    // its input.
    connect(buttons, &QDialogButtonBox::accepted, this, &CFillDlg::OnOK);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A switch emits toggled twice, once for the button going off and once for the one going on.
    // Acting on the second alone gives one update per change, and the same holds for the radix
    // buttons below.
    for (QRadioButton *b : {m_ff, m_zero, m_user})
        connect(b, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                patternChanged();
        });
    connect(m_addressDecimal, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            addressRadixChanged(10);
    });
    connect(m_addressHex, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            addressRadixChanged(16);
    });
    connect(m_byteDecimal, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            byteRadixChanged(10);
    });
    connect(m_byteHex, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            byteRadixChanged(16);
    });
    connect(m_log, &QCheckBox::toggled, this, &CFillDlg::logToggled);
    connect(m_browse, &QPushButton::clicked, this, &CFillDlg::browse);
    // Runs last because it uses the widgets built above. SetAddressRange calls it again, as the
    // title depends on the memory kind.
    OnInitDialog();
}

// One string shared by all dialogs while the program runs, so a new dialog starts browsing where
// the last one ended. It is returned by reference because browse also assigns to it.
std::string &CFillDlg::rememberedFolder()
{
    static std::string folder;
    return folder;
}

void CFillDlg::SetAddressRange(int kind, std::uint32_t start, std::uint32_t end)
{
    m_kind = kind;
    m_rangeStart = start;
    m_rangeEnd = end;
    // Base 16 has to agree with the radix OnInitDialog sets next; otherwise the first switch to
    // Decimal would convert from the wrong base.
    m_start->setText(QString::fromStdString(fillAddressText(m_device, kind, start, 16)));
    m_end->setText(QString::fromStdString(fillAddressText(m_device, kind, end, 16)));
    OnInitDialog();
}

void CFillDlg::OnInitDialog()
{
    setWindowTitle(m_kind == FillCode  ? tr("Code Memory Fill")
                   : m_kind == FillRam ? tr("RAM Memory Fill")
                                       : tr("External Memory Fill"));
    // The texts are in hexadecimal here; the radio changes below must not convert them.
    m_addressRadix = 16;
    m_byteRadix = 16;
    m_ff->setChecked(true);
    m_addressHex->setChecked(true);
    m_byteHex->setChecked(true);
    // Called directly because setChecked emits nothing for a button that is already checked, and
    // the byte field must still be emptied and disabled. The same goes for the log fields.
    patternChanged();
    logToggled(m_log->isChecked());
}

// The byte and its radix choice count only for the user pattern. Choosing FF or 00 discards a
// typed byte, so it does not reappear when the user pattern is chosen again.
void CFillDlg::patternChanged()
{
    const bool user = m_user->isChecked();
    if (!user)
        m_byte->clear();
    m_byte->setEnabled(user);
    m_byteDecimal->setEnabled(user);
    m_byteHex->setEnabled(user);
}

void CFillDlg::addressRadixChanged(int radix)
{
    if (radix == m_addressRadix)
        return;
    // Both texts are converted from the old base before the record changes: a switch from Hex to
    // Decimal passes 16 and 10 for each. Updating m_addressRadix earlier would make the old and
    // new base equal.
    for (QLineEdit *edit : {m_start, m_end})
        edit->setText(QString::fromStdString(convertAddressText(
            m_device, m_kind, edit->text().toStdString(), m_addressRadix, radix)));
    m_addressRadix = radix;
}

void CFillDlg::byteRadixChanged(int radix)
{
    // Returns when the text is already in this base, as when OnInitDialog sets the record to 16
    // and then checks Hex. The byte's base is independent of the addresses' base.
    if (radix == m_byteRadix)
        return;
    m_byte->setText(QString::fromStdString(
        convertByteText(m_byte->text().toStdString(), m_byteRadix, radix)));
    m_byteRadix = radix;
}

void CFillDlg::logToggled(bool on)
{
    m_logFile->setEnabled(on);
    m_browse->setEnabled(on);
}

void CFillDlg::browse()
{
    // The frame's folder is used only until a file has been picked in some dialog of this run.
    const std::string &start = rememberedFolder().empty() ? m_frameFolder : rememberedFolder();
    const std::optional<std::string> path = platform::getOpenFileName(
        tr("Results Log Filename...").toStdString(), start,
        platform::filterFromPipes("Text Files (*.txt)|*.txt|All Files (*.*)|*.*||"));
    // Cancelling keeps the file name and both folders as they were.
    if (!path)
        return;
    m_logFile->setText(QString::fromStdString(*path));
    m_chosenFolder = QFileInfo(QString::fromStdString(*path)).absolutePath().toStdString();
    rememberedFolder() = m_chosenFolder;
}

// Copies the input as typed, with the base of each text beside it, and leaves parsing and range
// checks to planFill. FF is what remains when neither of the other two patterns is checked.
FillRequest CFillDlg::request() const
{
    FillRequest r;
    r.kind = m_kind;
    r.rangeStart = m_rangeStart;
    r.rangeEnd = m_rangeEnd;
    r.startText = m_start->text().toStdString();
    r.endText = m_end->text().toStdString();
    r.addressRadix = m_addressRadix;
    r.pattern = m_user->isChecked() ? FillPattern::UserByte
                : m_zero->isChecked() ? FillPattern::Zero
                                      : FillPattern::Ff;
    r.byteText = m_byte->text().toStdString();
    r.byteRadix = m_byteRadix;
    return r;
}

void CFillDlg::OnOK()
{
    const FillPlan plan = planFill(request(), m_device);
    // A refused plan shows its error and returns before anything is written, with the dialog still
    // open for correction. A warning is shown but does not stop the fill.
    if (!plan.ok) {
        platform::ShowError(plan.error);
        return;
    }
    if (!plan.warning.empty())
        platform::ShowWarning(plan.warning);
    // The log is opened only for a fill that will run, so a refused request leaves no file.
    const std::string logFile = m_logFile->text().trimmed().toStdString();
    // A ticked log box with a blank name, or one of spaces alone, fills without a log. The flag is
    // kept so that the close below matches the open.
    const bool logOpened = m_log->isChecked() && !logFile.empty();
    if (logOpened)
        m_filler.OpenResultsLog(logFile);
    // Uses the addresses and value worked out in the plan, not the texts, and runs before accept,
    // so the dialog closes only after this call returns.
    m_filler.FillMemory(m_kind, plan.start, plan.end, plan.value);
    if (logOpened)
        m_filler.CloseResultsLog();
    accept();
}

} // namespace qm::views
