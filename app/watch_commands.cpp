/*
 * Turns the watch and watchpoint commands into calls on the watch bar, and answers the bar's and
 * the watchpoint dialog's questions about symbols, device and project. An add takes two steps:
 * noteEditorRequest() or noteSymbolViewRequest() records where the symbol comes from, then the
 * command's handler reads that record on its way through AddToWatch(). The project events carry
 * watch lists and number bases between the project and the windows, and afterHalt() opens the
 * watchpoint dialog when a watchpoint matched. The constructor hooks this object into the windows
 * and the destructor unhooks it.
 */
#include "watch_commands.h"

#include "adapter/adapter_connection.h"
#include "app/ide_settings.h"
#include "app/window_commands.h"
#include "debug/debug_session.h"
#include "debug/run_control.h"
#include "debug/watchpoints.h"
#include "devices/device_session.h"
#include "editor/document_manager.h"
#include "editor/workspace_manager.h"
#include "objfiles/sym_file.h"
#include "platform/gui/modal_dialog.h"
#include "platform/message_box.h"
#include "resources/command_ids.h"
#include "resources/command_table.h"
#include "toolchain/build_manager.h"
#include "toolchain/project_record.h"
#include "views/debug_windows.h"
#include "views/model/watch_types.h"
#include "views/sfr_page_num_dlg.h"
#include "views/warraydims.h"
#include "views/watch_control_bar.h"

#include <QMenu>
#include <QWidget>

#include <cstdio>

namespace qm::app {

namespace cmd = resources::cmd;
using namespace views::watch_type;

// Copies the stored entries in order, so a list keeps its row order through a load and a save;
// toWatchEntries() is the way back and carries the same five values.
views::WatchList toWatchList(const std::vector<editor_model::WatchEntry> &entries)
{
    views::WatchList list;
    for (const editor_model::WatchEntry &e : entries) {
        views::WatchSymbol s;
        s.name = e.name;
        s.module = e.module;
        s.function = e.function;
        s.typeCode = e.type;
        s.sfrPage = e.page;
        list.push_back(std::move(s));
    }
    return list;
}

std::vector<editor_model::WatchEntry> toWatchEntries(const views::WatchList &list)
{
    std::vector<editor_model::WatchEntry> entries;
    // The values are given by position, so their order must follow the members of WatchEntry.
    for (const views::WatchSymbol &s : list)
        entries.push_back({s.name, s.module, s.function, s.typeCode, s.sfrPage});
    return entries;
}

// Pairs each command with the type code its handler passes on; registerWith() walks the table, so
// a new typed watch command needs only a row here.
static constexpr std::pair<int, int> TypedCommands[] = {
    {cmd::WatchBit, Bit},
    {cmd::WatchSignedChar, SignedChar},
    {cmd::WatchUnsignedChar, UnsignedChar},
    {cmd::WatchSignedShort, Short},
    {cmd::WatchUnsignedShort, UnsignedShort},
    {cmd::WatchSignedInt, Int},
    {cmd::WatchUnsignedInt, UnsignedInt},
    {cmd::WatchSignedLong, Long},
    {cmd::WatchUnsignedLong, UnsignedLong},
    {cmd::WatchFloat, Float},
    {cmd::WatchSbit, Sbit},
    {cmd::WatchSfr, Sfr},
    {cmd::WatchSfr16, Sfr16},
};

// The element types offered for arrays. Bit, Sbit, Sfr and Sfr16 have no array command, so they
// appear only in the table above.
static constexpr std::pair<int, int> ArrayCommands[] = {
    {cmd::WatchSignedCharArray, SignedChar},
    {cmd::WatchUnsignedCharArray, UnsignedChar},
    {cmd::WatchSignedShortArray, Short},
    {cmd::WatchUnsignedShortArray, UnsignedShort},
    {cmd::WatchSignedIntArray, Int},
    {cmd::WatchUnsignedIntArray, UnsignedInt},
    {cmd::WatchSignedLongArray, Long},
    {cmd::WatchUnsignedLongArray, UnsignedLong},
    {cmd::WatchFloatArray, Float},
};

WatchCommands::WatchCommands(Parts parts)
    : m_parts(parts)
    , m_memory(parts.debug, parts.adapter)
{
    // The watch bar must exist by now, because bar() dereferences it without a test.
    views::WatchControlBar &watch = bar();
    watch.bind(m_memory, *this, *this);
    watch.setHost(this);
    m_parts.windows.setWatchpointHaltHandler(this);
}

WatchCommands::~WatchCommands()
{
    // Asks for the pointer instead of using bar(), as the watch bar may already be gone at this
    // point. The host and the halt handler are cleared so that neither keeps pointing at this
    // object.
    if (views::WatchControlBar *watch = m_parts.windows.watchBar())
        watch->setHost(nullptr);
    m_parts.windows.setWatchpointHaltHandler(nullptr);
}

views::WatchControlBar &WatchCommands::bar() const
{
    return *m_parts.windows.watchBar();
}

void WatchCommands::registerWith(CommandHub &hub)
{
    m_parts.documents.workspaceManager().subscribe(editor::WorkspaceRole::Watch, *this);
    m_handlers = hub.handlerToken();
    m_handlers.setHandler(cmd::WatchHex, [this] { OnWatchHex(); });
    m_handlers.setHandler(cmd::WatchDecimal, [this] { OnWatchDecimal(); });
    for (const auto &[id, code] : TypedCommands)
        m_handlers.setHandler(id, [this, code = code] { OnAddWatchTyped(code); });
    for (const auto &[id, code] : ArrayCommands)
        m_handlers.setHandler(id, [this, code = code] { OnAddWatchArray(code); });
    // These three commands name no type of their own and pass -1 in place of a code from the
    // tables.
    for (int id : {cmd::WatchDefaultType, cmd::WatchStruct, cmd::WatchUnion})
        m_handlers.setHandler(id, [this] { AddToWatch(-1); });
    m_handlers.setHandler(cmd::DeleteWatchList, [this] { OnDeleteWatchList(); });
    m_handlers.setHandler(cmd::RemoveWatch, [this] { OnRemoveWatch(); });
    m_handlers.setHandler(cmd::WatchWindow, [this] { OnToggleWatchWindow(); });
    m_handlers.setHandler(cmd::Watchpoints, [this] { OnWatchpointsDialog(); });
    // Clear Window empties the watch page while the bar has the focus, else the Build pane.
    views::WatchControlBar *watch = &bar();
    hub.setHandler(cmd::ClearWindow, watch, [watch] { watch->clearActivePage(); });
}

void WatchCommands::noteEditorRequest(const std::string &word, int line)
{
    // The source stays in force until the next note of either kind, so this must be called before
    // the add command runs. The candidate kept from the symbol view is left alone but not read
    // while the flag is true.
    m_fromEditor = true;
    m_editorWord = word;
    m_editorLine = line;
}

void WatchCommands::noteSymbolViewRequest(const views::WatchCandidate &candidate)
{
    // Switches the next add to the symbol view's candidate; the editor's word and line stay stored
    // but are not used.
    m_fromEditor = false;
    m_candidate = candidate;
}

void WatchCommands::OnWatchHex()
{
    // Base 0 is hexadecimal and base 1 decimal. The base is set before the refresh so that the
    // rows are drawn with it.
    bar().SetActiveBase(0);
    bar().RefreshAll();
}

void WatchCommands::OnWatchDecimal()
{
    bar().SetActiveBase(1);
    bar().RefreshAll();
}

void WatchCommands::OnAddWatchTyped(int typeCode)
{
    AddToWatch(typeCode);
}

void WatchCommands::OnAddWatchArray(int typeCode)
{
    // The last index that keeps the array inside its memory space.
    objfiles::OmfSymbolRecord record;
    // Stays the limit when the symbol is not found or its record has a negative address.
    int lastIndex = 0xFFFF;
    const bool found = m_fromEditor ? FindSymbol(views::watchLookupName(m_editorWord), record)
                                    : symbolViewRecord(record);
    if (found && record.address >= 0) {
        // The low three bits of symInfo give the memory class, and through it the last address of
        // the space.
        const std::uint32_t end =
            views::spaceEnd(views::MemoryClassToReadSpace(int(record.symInfo & 7)));
        // Counts the whole elements from the address to the end, less one. With an end of 0xFF, an
        // address of 0x80 and two-byte elements this is (256 - 128) / 2 - 1 = 63. The address is
        // capped at the end so that the unsigned subtraction cannot wrap.
        lastIndex = int((end + 1 - std::min<std::uint32_t>(std::uint32_t(record.address), end))
                            / std::uint32_t(views::TypeSize(typeCode))
                        - 1);
    }
    // When not even one element fits, lastIndex is -1, and the dialog is given 0 instead.
    const std::optional<int> row = views::Warraydims::ask(std::max(lastIndex, 0),
                                                          &m_parts.window);
    // No row means no choice was made, and nothing is added.
    if (!row)
        return;
    char suffix[32];
    // Both indexes get at least two digits and the second is always 0: row 5 gives "[05][00]".
    std::snprintf(suffix, sizeof suffix, "[%.*d][%.*d]", 2, *row, 2, 0);
    AddToWatch(typeCode, suffix);
}

bool WatchCommands::symbolViewRecord(objfiles::OmfSymbolRecord &out) const
{
    const objfiles::CSymFile *symbols = m_parts.debug.symFile();
    std::size_t index = m_candidate.symbolIndex;
    // False without a symbol file, or when it has no symbol at the candidate's index.
    return symbols && symbols->GetSymbolByIndex(index, out);
}

// Adds the noted symbol with the given type, and shows the watch window first if it is hidden. An
// editor word goes to the bar as text to be looked up with its line, while a symbol view candidate
// goes straight to the watch book with its record.
bool WatchCommands::AddToWatch(int typeCode, const std::string &suffix)
{
    views::WatchControlBar &watch = bar();
    // The toggle is called only for a hidden window; on a visible one it would hide it.
    if (!watch.isVisible())
        OnToggleWatchWindow();
    if (m_fromEditor)
        return watch.AddWatch(m_editorWord + suffix, typeCode, m_editorLine);
    // The row text is only the row's picture: its record gives the name, address, memory
    // class, module and function, and the text only an index suffix typed after it.
    objfiles::OmfSymbolRecord record;
    if (!symbolViewRecord(record))
        return false;
    std::string typedSuffix = suffix;
    // A suffix from the array command wins over one in the row text. Without it, the text "buf[3]"
    // adds "[3]" to the record's name.
    if (typedSuffix.empty()) {
        const std::size_t bracket = m_candidate.text.find('[');
        if (bracket != std::string::npos)
            typedSuffix = m_candidate.text.substr(bracket);
    }
    watch.book().addRecord(record, record.name + typedSuffix, typeCode);
    // The record went into the book behind the bar, so the bar is told to show its rows again.
    watch.showRows();
    return true;
}

void WatchCommands::OnDeleteWatchList()
{
    // Anything but OK, closing the box included, keeps the list.
    if (platform::AskQuestion("You are deleting the entire watch list!\n Do you want to proceed?",
                              platform::Buttons::OkCancel)
        != platform::Answer::Ok)
        return;
    bar().ClearAll();
}

void WatchCommands::OnRemoveWatch()
{
    bar().RemoveSelectedWatch();
}

void WatchCommands::OnToggleWatchWindow()
{
    views::WatchControlBar &watch = bar();
    watch.setVisible(!watch.isVisible());
    // A hidden window misses the halts' refreshes: shown on a halted target, it reads again.
    if (watch.isVisible() && m_parts.debug.targetHalted())
        watch.RefreshAll();
}

void WatchCommands::OnWatchpointsDialog()
{
    // Without a watchpoint list there is nothing to edit, and the dialog does not open.
    const debug::WatchpointList *list = m_parts.debug.watchpoints();
    if (!list)
        return;
    views::WatchpointNames names;
    // Without a device the dialog still opens, with the names left at their defaults.
    if (const devices::DeviceSession *device = m_parts.debug.device()) {
        names.paged = device->state().haltMap.pagedSfrNames != 0;
        names.table = device->sfrNameTable();
        names.list = &device->pagedSfrNames();
    }
    // The dialog gets this object as its way back: changed watchpoints return through
    // replaceWatchpoints(), and help requests through showHelpTopic().
    views::CWatchPointDlg dialog(*list, m_watchpointSettings, names, *this, &m_parts.window);
    platform::execModal(dialog, "CWatchPointDlg");
}

void WatchCommands::afterHalt()
{
    const debug::RunControl *run = m_parts.debug.runControl();
    const debug::WatchpointList *list = m_parts.debug.watchpoints();
    // The dialog opens only for a halt on a matched watchpoint while the list is enabled; other
    // halts pass without a sign.
    if (!run || !list || !run->watchpointMatched() || !list->enabled())
        return;
    // The matched SFR values come from this halt's snapshot of the unpaged registers. The
    // status bar already shows the halt and the match while the dialog is up.
    const debug::SfrSnapshot *image = nullptr;
    m_parts.debug.ReadSfrPageOnce(256, image);
    OnWatchpointsDialog();
    // Marks the match as shown only once the dialog call has returned.
    m_parts.debug.watchpointMatchShown();
}

void WatchCommands::showHelpTopic(const std::string &topic)
{
    openHelp(m_parts.helpFile, topic);
}

void WatchCommands::replaceWatchpoints(std::span<const debug::WatchpointRequest> requests,
                                       bool enabled)
{
    m_parts.debug.ReplaceWatchpoints(requests, enabled);
}

bool WatchCommands::FindSymbol(const std::string &name, objfiles::OmfSymbolRecord &out) const
{
    const objfiles::CSymFile *symbols = m_parts.debug.symFile();
    // Like the other lookups here, this gives false when no symbol file is loaded, so callers need
    // no test of their own.
    return symbols && symbols->FindSymbol(name, out);
}

bool WatchCommands::FindSymbolInModule(const std::string &name, const std::string &module,
                                       int line, objfiles::OmfSymbolRecord &out) const
{
    const objfiles::CSymFile *symbols = m_parts.debug.symFile();
    // HI-TECH's tables name no module a path could match.
    return symbols
           && symbols->FindSymbolInScope(name, vendor() == 4 ? nullptr : &module, line, out);
}

bool WatchCommands::LookupScopedSymbol(const std::string &name, const std::string &module,
                                       const std::string &function,
                                       objfiles::OmfSymbolRecord &out) const
{
    const objfiles::CSymFile *symbols = m_parts.debug.symFile();
    return symbols && symbols->FindScopedSymbol(name, module, function, out);
}

// Without a record the project's values are those a new record would take: an object
// downloaded on a fresh profile is read as SDCC stores it.
int WatchCommands::vendor() const
{
    // The record is asked for first, because the project's own vendor counts only when there is
    // one; otherwise the settings decide.
    if (m_parts.build.record())
        return m_parts.build.projectVendor();
    return toolchain::newRecordVendor(m_parts.settings.vendor);
}

bool WatchCommands::hitechPro() const
{
    return m_parts.build.proMode();
}

int WatchCommands::family() const
{
    const devices::DeviceSession *device = m_parts.debug.device();
    // 0 stands for no device.
    return device ? device->record().familyCode : 0;
}

std::string WatchCommands::activeDocumentPath() const
{
    std::string path;
    m_parts.documents.activeDocumentPath(path);
    return path;
}

bool WatchCommands::connectedIdle() const
{
    const commands::FrameState state = m_parts.hub.frameState();
    // Both are needed: a connected target that is busy does not count.
    return state.connected && state.idle();
}

std::optional<int> WatchCommands::askSfrPage()
{
    return views::SfrPageNumDlg::ask(&m_parts.window);
}

void WatchCommands::postCommand(int id)
{
    m_parts.hub.post(id);
}

void WatchCommands::showWatchMenu(const QPoint &globalPos)
{
    QMenu *menu = m_parts.hub.buildContextMenu(resources::MenuId::WatchContext, &m_parts.window);
    // popup() returns at once, so the menu cannot be deleted here and has to delete itself when it
    // closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

// --- the project's life: watch lists are pages 1 and 2, watch bases pages 0 and 1 ---

void WatchCommands::projectOpening(const editor::ProjectOpening &)
{
    // Empties the window before the next project's lists arrive, so that rows of two projects do
    // not mix.
    m_parts.windows.ClearWatchWindow();
}

void WatchCommands::projectLoaded(const editor::ProjectLoad &load, editor::LoadStep step)
{
    // A load is reported in several steps, and the watch values are taken in just one of them, so
    // they are not applied twice.
    if (step != editor::LoadStep::Values)
        return;
    for (int page = 0; page < 2; ++page) {
        // A base missing from the project leaves the page's present base as it is.
        if (const std::optional<int> base = load.result.watchBase[std::size_t(page)]) {
            bar().SetBase(page, *base);
            bar().RefreshAll();
        }
        // The watch window takes them once symbols are there to find them in.
        if (const auto &list = load.result.watchLists[std::size_t(page)]; !list.empty())
            m_parts.windows.SetPendingWatchList(toWatchList(list), page + 1);
    }
}

void WatchCommands::projectSaving(editor_model::ProjectFrameValues &values)
{
    for (int page = 0; page < 2; ++page) {
        const std::size_t index = std::size_t(page);
        // Uses the same shift as projectLoaded(), so each list returns to the page it was saved
        // from. Empty lists are written too, which clears what the project held before.
        values.watchLists[index] = toWatchEntries(m_parts.windows.GetWatchList(page + 1));
        values.watchBase[index] = bar().GetBase(page);
    }
}

void WatchCommands::projectSaved()
{
    // Passes on whether symbols are loaded at this moment, since pending lists wait for symbols to
    // be found in.
    m_parts.windows.FlushPendingWatchLists(m_parts.debug.symbolsLoaded());
}

void WatchCommands::projectClosing()
{
    // Clears the window on closing as well, so no rows of the closed project stay behind when no
    // other is opened.
    m_parts.windows.ClearWatchWindow();
}

} // namespace qm::app
