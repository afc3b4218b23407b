/*
 * Edits the tool definition of a project: three executables, their command line flags and the PRO
 * mode mark, with named presets to load, save, rename and delete. The working copy is `values`,
 * and storeControls and refreshControls move it out of and into the widgets. Handlers first store
 * the controls, then change `values`, then refresh, since a skipped store loses typed text and a
 * skipped refresh lets the next store undo the change. m_refreshing silences the change signals
 * while code sets the widgets. The caller must run open() before showing the dialog, because the
 * constructor leaves the fields and the preset list empty.
 */
#include "com_integrate_dialog.h"

#include "platform/file_dialog_service.h"
#include "platform/gui/modal_dialog.h"
#include "platform/gui/yes_no_cancel_box.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "toolchain/dialog_folders.h"
#include "toolchain/gui/dialog_widgets_p.h"
#include "toolchain/gui/iar_custom_build.h"
#include "toolchain/gui/options_page.h"
#include "toolchain/gui/preset_name_dialog.h"
#include "toolchain/option_text.h"
#include "toolchain/path_options.h"
#include "toolchain/tool_vendor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qm::toolchain {

// A small wrapped editor for a flag line that may be long but must remain one line. Tab moves the
// focus on instead of entering a tab character.
FlagEdit::FlagEdit(QWidget *parent)
    : QPlainTextEdit(parent)
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setTabChangesFocus(true);
    setFixedHeight(fontMetrics().lineSpacing() * 4 + 10);
    // Cuts the text after the fact, so typing, pasting and setFlags are all held to the limit. The
    // cursor goes to the end because setPlainText resets it.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = toPlainText();
        if (text.size() <= static_cast<int>(kMaxFlagsLength))
            return;
        // Without the blocker, setPlainText would emit textChanged and enter this handler again.
        // Slots connected later still get the outer signal, and they read the text already cut.
        const QSignalBlocker blocker(this);
        setPlainText(text.left(static_cast<int>(kMaxFlagsLength)));
        moveCursor(QTextCursor::End);
    });
}

std::string FlagEdit::flags() const
{
    return oneLine(toPlainText().toStdString());
}

// Unchanged flags are left alone because setPlainText would move the cursor to the start and drop
// the undo history. refreshControls runs often, even while the user is typing in another field.
void FlagEdit::setFlags(const std::string &flags)
{
    if (flags == this->flags())
        return;
    setPlainText(QString::fromStdString(oneLine(flags)));
}

void FlagEdit::keyPressEvent(QKeyEvent *event)
{
    // The event is accepted, not just ignored, so that Enter neither breaks the line nor travels
    // on to the dialog and presses its default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

// Pasted or dropped line breaks become spaces so that neighbouring flags do not run together. A
// Windows line end gives two spaces: "a\r\nb" becomes "a  b".
void FlagEdit::insertFromMimeData(const QMimeData *source)
{
    QString text = source->text();
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    insertPlainText(text);
}

namespace {

// The position is the tool number used throughout the dialog: 0 assembler, 1 compiler, 2 linker.
// It is also the tab index and is cast to ToolKind, so these orders must agree.
constexpr const char *kToolNames[3] = {"Assembler", "Compiler", "Linker"};

// A vendor without an integration name gets the bare caption; a name such as "Abc" gives "Tool
// Definition - Abc".
std::string definitionCaption(int vendor)
{
    const std::string name = toolVendor(vendor).integrationName();
    return name.empty() ? "Tool Definition" : "Tool Definition - " + name;
}

} // namespace

// Builds and connects the widgets but puts no values in them. `values` starts as a copy of
// `initial`, so the caller's object is untouched until it reads `values` back.
CComIntegrate::CComIntegrate(const IntegrationValues &initial, DialogFolders &folders,
                             const std::string &presetsPath, QWidget *parent)
    : QDialog(parent)
    , values(initial)
    , m_folders(folders)
    , m_session(presetsPath)
{
    setObjectName("ToolChainIntegrationDialog");
    setWindowTitle(tr("Tool Chain Integration"));

    m_presetGroup = new QGroupBox(tr("Tool Definition Presets"), this);
    m_presets = new QComboBox(m_presetGroup);
    m_presets->setObjectName("Presets");
    m_presets->setMinimumWidth(280);
    m_saveAs = dialogButton(tr("Save As"), "SaveAs", m_presetGroup);
    m_save = dialogButton(tr("Save"), "Save", m_presetGroup);
    m_rename = dialogButton(tr("Rename"), "Rename", m_presetGroup);
    m_delete = dialogButton(tr("Delete"), "Delete", m_presetGroup);
    m_keepFlags = new QCheckBox(tr("Keep current command line flags"), m_presetGroup);
    auto *presetGrid = new QGridLayout(m_presetGroup);
    presetGrid->addWidget(new QLabel(tr("Preset Name:"), m_presetGroup), 0, 0);
    presetGrid->addWidget(m_presets, 0, 1, 1, 4);
    presetGrid->addWidget(m_saveAs, 1, 1);
    presetGrid->addWidget(m_save, 1, 2);
    presetGrid->addWidget(m_rename, 1, 3);
    presetGrid->addWidget(m_delete, 1, 4);
    presetGrid->addWidget(m_keepFlags, 2, 1, 1, 4);

    m_definitionGroup = new QGroupBox(this);
    m_tabs = new QTabWidget(m_definitionGroup);
    m_tabs->setObjectName("ToolTabs");
    // Created without a parent; it gets one when its row is added to the layout of the linker
    // page.
    m_ocg = new QCheckBox(tr("OCG"));
    m_ocg->setObjectName("Ocg");
    for (int tool = 0; tool < 3; ++tool) {
        auto *page = new QWidget;
        auto *grid = new QGridLayout(page);
        m_executables[tool] = new QLineEdit(page);
        m_executables[tool]->setObjectName(QString(kToolNames[tool]) + "Executable");
        m_executables[tool]->setMaxLength(static_cast<int>(kMaxPathLength));
        m_flags[tool] = new FlagEdit(page);
        m_flags[tool]->setObjectName(QString(kToolNames[tool]) + "Flags");
        QPushButton *browse = dialogButton(tr("Browse"), "Browse", page);
        grid->addWidget(new QLabel(tr("Executable:"), page), 0, 0);
        grid->addWidget(m_executables[tool], 1, 0);
        grid->addWidget(browse, 1, 1);
        grid->addWidget(new QLabel(tr("Command line flags:"), page), 2, 0);
        grid->addWidget(m_flags[tool], 3, 0, 1, 2);
        auto *row = new QHBoxLayout;
        // The assembler page has no Customize button, so code that uses m_customize must stay with
        // indexes 1 and 2, as UpdateVendorButtons does.
        if (tool > 0) {
            m_customize[tool] = dialogButton(tr("Customize"), "Customize", page);
            row->addWidget(m_customize[tool]);
            connect(m_customize[tool], &QPushButton::clicked, this,
                    [this, tool] { OnCustomize(tool); });
        }
        if (tool == 2)
            row->addWidget(m_ocg);
        row->addStretch();
        grid->addLayout(row, 4, 0, 1, 2);
        m_tabs->addTab(page, tr(kToolNames[tool]));
        connect(browse, &QPushButton::clicked, this, [this, tool] { OnBrowse(tool); });
        // The user's own edits only: a preset applied sets the text without a rebuild.
        connect(m_executables[tool], &QLineEdit::textEdited, this, [this, tool] {
            // `values` still holds the path from before this keystroke, so it must be copied
            // before storeControls overwrites it. Typing b after "C:\a" hands on "C:\a" as the old
            // path and "C:\ab" as the new one.
            const std::string old = executableOf(tool);
            storeControls();
            RebuildToolPathOption(tool, old, executableOf(tool));
        });
        // refreshControls sets the fields one after another, and textChanged also fires for text
        // set by code. Storing after the first field would copy the stale text of the others back
        // over the new values, hence the test.
        connect(m_flags[tool], &QPlainTextEdit::textChanged, this, [this] {
            if (!m_refreshing)
                storeControls();
        });
    }
    auto *info = new QLabel(this);
    info->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    auto *infoText = new QLabel(
        tr("This tool vendor requires a command line flag to specify include file "
           "directories.\nPress the 'Add Include Path Flag' button to automatically add the "
           "default directory paths."),
        this);
    infoText->setWordWrap(true);
    QPushButton *addInclude
        = dialogButton(tr("Add Include Path Flag"), "AddIncludePathFlag", this);
    auto *infoRow = new QHBoxLayout;
    infoRow->addWidget(info);
    infoRow->addWidget(infoText, 1);
    infoRow->addWidget(addInclude);
    auto *definitionLayout = new QVBoxLayout(m_definitionGroup);
    definitionLayout->addWidget(m_tabs);
    definitionLayout->addLayout(infoRow);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton *help = buttons->addButton(tr("Help"), QDialogButtonBox::HelpRole);
    help->setObjectName("Help");
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_presetGroup);
    layout->addWidget(m_definitionGroup);
    layout->addWidget(buttons);
    resize(560, sizeHint().height());

    // This signal also fires when code changes the index. selectQuietly and FillPresetCombo raise
    // m_refreshing so that just the user's choice reaches the save question.
    connect(m_presets, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_refreshing)
            OnPresetSelChange(index);
    });
    connect(m_save, &QPushButton::clicked, this, &CComIntegrate::OnSave);
    connect(m_saveAs, &QPushButton::clicked, this, &CComIntegrate::OnSaveAs);
    connect(m_rename, &QPushButton::clicked, this, &CComIntegrate::OnRename);
    connect(m_delete, &QPushButton::clicked, this, &CComIntegrate::OnDelete);
    // clicked is used rather than toggled because setChecked in refreshControls does not emit it,
    // so showing a definition never applies PRO mode again.
    connect(m_ocg, &QCheckBox::clicked, this, &CComIntegrate::OnOcg);
    connect(addInclude, &QPushButton::clicked, this, &CComIntegrate::OnAddIncludePathFlag);
    connect(m_tabs, &QTabWidget::currentChanged, this, [this] {
        storeControls();
        UpdateVendorButtons();
    });
    connect(help, &QPushButton::clicked, this, [this] {
        if (m_frame.showHelpTopic)
            m_frame.showHelpTopic("::/html\\toolchainint.htm");
    });
    connect(buttons, &QDialogButtonBox::accepted, this, &CComIntegrate::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CComIntegrate::reject);
}

// Closes the preset session however the dialog ends. Preset changes go to the session and not to
// `values`, so choosing Cancel does not take them back here.
CComIntegrate::~CComIntegrate()
{
    if (const std::optional<std::string> failure = m_session.close())
        platform::ShowMessage(*failure, platform::Icon::Warning);
}

// The order matters. The fields must be filled before SelectMatchingPreset or UpdateVendorButtons
// runs, since both store the controls and empty fields would wipe `values`. The session must be
// open before FillPresetCombo reads the preset names.
void CComIntegrate::open(Frame frame)
{
    m_frame = std::move(frame);
    // Works on `values` directly and so may run before the fields are filled. It returns early
    // when no part is connected, which is why refreshControls follows in any case.
    ReplacePartPlaceholder();
    refreshControls();
    if (const auto notice = m_session.open()) {
        platform::messageBox({notice->text, notice->caption, platform::Buttons::Ok,
                              platform::Icon::Warning, std::nullopt});
        m_presetGroup->setTitle(tr("Tool Definition Presets") + " (Read Only)");
    }
    FillPresetCombo();
    SelectMatchingPreset();
    setDefinitionCaption(values.definition.vendor);
    UpdatePresetButtons();
    UpdateVendorButtons();
}

// Returns a reference into `values`, so a caller that needs the old path must copy it before
// storing. Any number other than 0 or 1 means the linker.
std::string &CComIntegrate::executableOf(int tool)
{
    ToolDefinition &d = values.definition;
    return tool == 0 ? d.assembler : tool == 1 ? d.compiler : d.linker;
}

std::string &CComIntegrate::flagsOf(int tool)
{
    ToolDefinition &d = values.definition;
    return tool == 0 ? d.assemblerFlags : tool == 1 ? d.compilerFlags : d.linkerFlags;
}

// Takes over everything that has a control. The vendor and the banked part have none and keep the
// values set by a preset or an options page.
void CComIntegrate::storeControls()
{
    for (int tool = 0; tool < 3; ++tool) {
        executableOf(tool) = oneLine(m_executables[tool]->text().toStdString());
        flagsOf(tool) = m_flags[tool]->flags();
    }
    values.definition.proMode = m_ocg->isChecked() ? 1 : 0;
}

// Shows `values` in the widgets. m_refreshing is a plain switch that ends up false, so this must
// not be called inside another stretch that still needs the signals silenced.
void CComIntegrate::refreshControls()
{
    m_refreshing = true;
    for (int tool = 0; tool < 3; ++tool) {
        // Setting equal text would still move the cursor to the end, which would disturb a user
        // typing in the middle of the path, as each keystroke leads here.
        if (m_executables[tool]->text().toStdString() != executableOf(tool))
            m_executables[tool]->setText(QString::fromStdString(executableOf(tool)));
        m_flags[tool]->setFlags(flagsOf(tool));
    }
    m_ocg->setChecked(values.definition.proMode != 0);
    m_refreshing = false;
}

// Not a pure getter: it brings `values` up to date first and then returns a copy, which later
// preset changes do not affect.
ToolDefinition CComIntegrate::GetDefinitionFromControls()
{
    storeControls();
    return values.definition;
}

void CComIntegrate::SetControlsFromDefinition(const ToolDefinition &definition)
{
    values.definition = definition;
    refreshControls();
}

// Combo entry 0 stands for no preset and gives false. Entries from 1 up to kBuiltInPresetCount are
// found by number, the later ones by their shown name, so the combo must list the built-in names
// first.
bool CComIntegrate::LoadPreset(int index, ToolDefinition &out) const
{
    if (index <= 0)
        return false;
    if (index < kBuiltInPresetCount) {
        const std::optional<ToolDefinition> builtIn = builtInPreset(index);
        if (!builtIn)
            return false;
        out = *builtIn;
        return true;
    }
    if (index >= m_presets->count())
        return false;
    return m_session.presets().LookupPreset(m_presets->itemText(index).toStdString(), out);
}

// An index that loads nothing, such as 0, leaves the fields as they are. Otherwise the whole
// definition is replaced, including the vendor, so the caption and the vendor's buttons must
// follow.
void CComIntegrate::ApplyPreset(int index)
{
    ToolDefinition definition;
    if (!LoadPreset(index, definition))
        return;
    SetControlsFromDefinition(definition);
    setDefinitionCaption(definition.vendor);
    // Folder slot 1 is where OnBrowse starts, so the next Browse opens beside the linker of the
    // new preset.
    m_folders.SetRememberedFolder(platform::GetDirectoryPart(definition.linker), 1);
    UpdateVendorButtons();
}

// Moves the combo without running OnPresetSelChange. It does not touch m_currentPreset, which the
// caller must set to the same index.
void CComIntegrate::selectQuietly(int index)
{
    m_refreshing = true;
    m_presets->setCurrentIndex(index);
    m_refreshing = false;
}

// Clearing and refilling changes the index several times, so the signals are silenced throughout.
// The selection ends at entry 0, and a caller wanting another one must look it up again by name,
// since old indexes may no longer fit.
void CComIntegrate::FillPresetCombo()
{
    m_refreshing = true;
    m_presets->clear();
    for (const char *name : builtInPresetNames())
        m_presets->addItem(QString::fromUtf8(name));
    std::vector<std::string> names;
    m_session.presets().GetPresetNames(names);
    for (const std::string &name : names)
        m_presets->addItem(QString::fromStdString(name));
    m_presets->setCurrentIndex(0);
    m_refreshing = false;
    m_currentPreset = 0;
}

// The first match wins, so built-in presets come before the user's own. Entry 0 never loads and is
// passed over; with no match the combo stays at the 0 set by FillPresetCombo.
void CComIntegrate::SelectMatchingPreset()
{
    const ToolDefinition current = GetDefinitionFromControls();
    for (int i = 0; i < m_presets->count(); ++i) {
        ToolDefinition preset;
        if (LoadPreset(i, preset) && current.MatchesTrimmed(preset)) {
            selectQuietly(i);
            m_currentPreset = i;
            return;
        }
    }
}

// Save As needs just a writable session because it makes a new entry. The other three change an
// existing entry and so also need one of the user's own to be selected.
void CComIntegrate::UpdatePresetButtons()
{
    const bool writable = !m_session.readOnly();
    const bool user = m_presets->currentIndex() >= kBuiltInPresetCount;
    m_saveAs->setEnabled(writable);
    m_save->setEnabled(writable && user);
    m_delete->setEnabled(writable && user);
    m_rename->setEnabled(writable && user);
}

// Must run whenever the vendor may have changed. The controls are stored first because the last
// step writes flags back into them and would otherwise discard newer text.
void CComIntegrate::UpdateVendorButtons()
{
    storeControls();
    const ToolVendor &vendor = toolVendor(values.definition.vendor);
    // Only vendors with an options dialog show the button; none leads nowhere.
    m_customize[1]->setVisible(vendor.compilerPage() || vendor.hasCompilerAndLinkerDialog());
    m_customize[2]->setVisible(vendor.linkerPage() != nullptr);
    m_ocg->setVisible(vendor.hasProMode());
    ReplacePartPlaceholder();
}

// Does nothing unless the frame reports a connected part and can name it. It reads the flags from
// `values`, not from the fields, so pending edits must be stored beforehand.
void CComIntegrate::ReplacePartPlaceholder()
{
    if (!m_frame.connected || !m_frame.connected() || !m_frame.partName)
        return;
    const std::string part = m_frame.partName();
    const ToolVendor &vendor = toolVendor(values.definition.vendor);
    for (int tool = 0; tool < 3; ++tool)
        flagsOf(tool) = vendor.withPartName(flagsOf(tool), part);
    refreshControls();
}

// Hands the current flags with the old and new tool path to RebuildPathOptions and shows the
// result. The fields must already hold the new path, because the store here copies them into
// `values`.
void CComIntegrate::RebuildToolPathOption(int tool, const std::string &oldPath,
                                          const std::string &newPath)
{
    storeControls();
    flagsOf(tool) = RebuildPathOptions(values.definition.vendor, static_cast<ToolKind>(tool),
                                       flagsOf(tool), oldPath, newPath);
    refreshControls();
}

// Replaces a user preset by removing it and adding it again under the same name, so the combo
// needs no refill. Entry 0, the built-in presets and indexes past the end are refused.
bool CComIntegrate::SavePresetAt(int index, const ToolDefinition &definition)
{
    if (index < kBuiltInPresetCount || index >= m_presets->count())
        return false;
    const std::string name = m_presets->itemText(index).toStdString();
    m_session.presets().RemovePreset(name);
    m_session.presets().AddPreset(name, definition);
    return true;
}

// Gives the name dialog the user's and the built-in names as reserved. `name` is set after OK
// alone, and the caller must refill the combo to show the new entry.
bool CComIntegrate::SavePresetAs(const ToolDefinition &definition, std::string &name)
{
    std::vector<std::string> reserved;
    m_session.presets().GetPresetNames(reserved);
    for (const char *builtIn : builtInPresetNames())
        reserved.emplace_back(builtIn);
    CPresetNameDlg dialog(reserved, {}, this);
    if (platform::execModal(dialog, "PresetNameDialog") != QDialog::Accepted)
        return false;
    name = dialog.text;
    m_session.presets().AddPreset(name, definition);
    return true;
}

// The combo has already moved when this runs, so m_currentPreset is the one record of where it
// was. Nothing is applied until the save question is settled: Cancel goes back to the old entry,
// No drops the changes and Yes saves them first.
void CComIntegrate::OnPresetSelChange(int selected)
{
    const int old = m_currentPreset;
    int next = selected;
    if (next == old || next < 0)
        return;
    // Taken before ApplyPreset overwrites the fields. It serves both as the definition to save and
    // as the source of the flags to keep.
    const ToolDefinition current = GetDefinitionFromControls();
    auto revert = [&] {
        selectQuietly(old);
        m_currentPreset = old;
        UpdatePresetButtons();
    };
    bool due = false;
    if (!m_session.readOnly()) {
        ToolDefinition before;
        ToolDefinition shown = current;
        // PRO mode shows only where the vendor has it: elsewhere the user cannot have edited it.
        if (LoadPreset(old, before) && !toolVendor(shown.vendor).hasProMode())
            shown.proMode = before.proMode;
        // Leaving a real preset asks when it differs from the fields. Leaving entry 0 has nothing
        // to compare with, so going from 0 to 3, for example, asks even if nothing was edited.
        // With a read-only session the question is skipped.
        due = old != 0 ? LoadPreset(old, before) && !before.Equals(shown) : next != 0;
    }
    if (due) {
        const std::string text = "Do you want to save the changes you've made to the preset?";
        const std::string caption = "Save Modified Preset";
        ToolDefinition target;
        int answer = platform::CYesNoCancelBox::kCancel;
        // A target that cannot be loaded, such as entry 0, has no vendor to compare and gets the
        // plain question.
        if (LoadPreset(next, target) && target.vendor != current.vendor) {
            platform::CWarningBox box(text, caption,
                                      "You are changing tool chain vendors.\nPlease check "
                                      "your command line flags before proceeding.",
                                      this);
            answer = box.DoModal();
        } else {
            platform::CYesNoCancelBox box(text, caption, this);
            answer = box.DoModal();
        }
        if (answer == platform::CYesNoCancelBox::kCancel) {
            revert();
            return;
        }
        if (answer == platform::CYesNoCancelBox::kYes) {
            // A built-in preset or entry 0 cannot be overwritten, so its changes need a new name.
            // Giving up in the name dialog counts as Cancel for the whole switch.
            if (old < kBuiltInPresetCount) {
                const QString nextText = m_presets->itemText(next);
                std::string name;
                if (!SavePresetAs(current, name)) {
                    revert();
                    return;
                }
                // The new name may shift the entries after it, so the target is found again by the
                // text saved before the refill.
                FillPresetCombo();
                next = m_presets->findText(nextText);
            } else {
                SavePresetAt(old, current);
            }
        }
    }
    selectQuietly(next);
    m_currentPreset = next;
    UpdatePresetButtons();
    ApplyPreset(next);
    // Takes the executables and the vendor from the preset but puts the earlier flags back. This
    // has to follow ApplyPreset, which replaces all of them.
    if (m_keepFlags->isChecked()) {
        values.definition.assemblerFlags = current.assemblerFlags;
        values.definition.compilerFlags = current.compilerFlags;
        values.definition.linkerFlags = current.linkerFlags;
        refreshControls();
    }
}

void CComIntegrate::OnSave()
{
    SavePresetAt(m_presets->currentIndex(), GetDefinitionFromControls());
}

// The fields already show what was saved, so the new entry is just selected, not applied. Setting
// m_currentPreset makes the next switch compare against it.
void CComIntegrate::OnSaveAs()
{
    std::string name;
    if (!SavePresetAs(GetDefinitionFromControls(), name))
        return;
    FillPresetCombo();
    const int index = m_presets->findText(QString::fromStdString(name));
    selectQuietly(index);
    m_currentPreset = index;
    UpdatePresetButtons();
}

// The combo falls back to entry 0, while the fields keep the definition of the deleted preset.
void CComIntegrate::OnDelete()
{
    const int index = m_presets->currentIndex();
    if (index < kBuiltInPresetCount || m_session.readOnly())
        return;
    m_session.presets().RemovePreset(m_presets->itemText(index).toStdString());
    FillPresetCombo();
    UpdatePresetButtons();
}

// Changes the name alone; edits in the fields are neither saved nor lost. The refill resets the
// selection, so the entry is found again under its new name.
void CComIntegrate::OnRename()
{
    const int index = m_presets->currentIndex();
    if (index < kBuiltInPresetCount || m_session.readOnly())
        return;
    const std::string old = m_presets->itemText(index).toStdString();
    std::vector<std::string> reserved;
    m_session.presets().GetPresetNames(reserved);
    for (const char *builtIn : builtInPresetNames())
        reserved.emplace_back(builtIn);
    CPresetNameDlg dialog(reserved, old, this);
    if (platform::execModal(dialog, "PresetNameDialog") != QDialog::Accepted)
        return;
    m_session.presets().RenamePreset(old, dialog.text);
    FillPresetCombo();
    const int renamed = m_presets->findText(QString::fromStdString(dialog.text));
    selectQuietly(renamed);
    m_currentPreset = renamed;
    UpdatePresetButtons();
}

// Typed text is stored first, so the vendor changes the current flags and not older ones. The
// placeholder step comes last because it has to see the flags as PRO mode left them.
void CComIntegrate::OnOcg(bool ticked)
{
    storeControls();
    toolVendor(values.definition.vendor).applyProMode(values.definition, ticked);
    refreshControls();
    ReplacePartPlaceholder();
}

// Passes the same path as old and new, so the options are rebuilt for the tool on the open tab
// without a change of path.
void CComIntegrate::OnAddIncludePathFlag()
{
    storeControls();
    const int tool = m_tabs->currentIndex();
    RebuildToolPathOption(tool, executableOf(tool), executableOf(tool));
}

void CComIntegrate::OnBrowse(int tool)
{
    storeControls();
    static const char *const titles[3] = {"Assembler Executable Filename...",
                                          "Compiler Executable Filename...",
                                          "Linker Executable Filename..."};
    // Programs here have no extension, so every file comes first.
    const std::optional<std::string> chosen = platform::getOpenFileName(
        titles[tool], m_folders.GetRememberedFolder(1), "All Files (*);;Executable (*.exe)");
    if (!chosen)
        return;
    m_folders.RememberDialogFolder(1, {*chosen});
    // Copied before the next line writes through the same reference; otherwise the old and new
    // paths would be equal.
    const std::string old = executableOf(tool);
    executableOf(tool) = *chosen;
    // Needed before the rebuild, which stores the controls first and would put the old path from
    // the field back over the chosen one.
    refreshControls();
    RebuildToolPathOption(tool, old, *chosen);
}

// A vendor with a combined dialog gets it from the compiler tab, and it edits compiler and linker
// flags together. Otherwise the tool's own option page opens, if the vendor has one. Results are
// copied after OK alone, so Cancel leaves the definition as it was.
void CComIntegrate::OnCustomize(int tool)
{
    storeControls();
    ToolDefinition &d = values.definition;
    const ToolVendor &vendor = toolVendor(d.vendor);
    if (tool == 1 && vendor.hasCompilerAndLinkerDialog()) {
        CIARCustomBuild dialog(d.compilerFlags, d.linkerFlags, this);
        if (platform::execModal(dialog, "IarCustomBuild") == QDialog::Accepted) {
            d.compilerFlags = dialog.compilerFlags();
            d.linkerFlags = dialog.linkerFlags();
        }
    } else if (const DirectivePage *table = tool == 1   ? vendor.compilerPage()
                                            : tool == 2 ? vendor.linkerPage()
                                                        : nullptr) {
        std::string &flags = tool == 1 ? d.compilerFlags : d.linkerFlags;
        OptionsPage page(*table, flags, executableOf(tool), d.bankedPart, this);
        if (platform::execModal(page, table->objectName) == QDialog::Accepted) {
            flags = trimmed(page.flags());
            // The banked part is taken from the linker page; the compiler page receives it as
            // input but does not change it.
            if (tool == 2)
                d.bankedPart = page.bankedPart();
        }
    }
    refreshControls();
}

void CComIntegrate::setDefinitionCaption(int vendor)
{
    m_definitionGroup->setTitle(QString::fromStdString(definitionCaption(vendor)));
}

// A last store before the dialog closes. `values` also changes while the user edits, so the caller
// should take it over after OK and ignore it after Cancel.
void CComIntegrate::accept()
{
    storeControls();
    QDialog::accept();
}

} // namespace qm::toolchain
