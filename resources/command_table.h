#pragma once

#include "resources/command_rule.h"

#include <array>
#include <cstdint>
#include <span>

namespace qm::resources {

// Who handles a command first: the active view, its document, its child frame, then the main
// frame and the application. Dialog commands belong to a dialog's own menu.
enum class Route : std::uint8_t { View, Document, ChildFrame, Frame, Application, Dialog };

// Where a key chord is live: the whole main window, the source editor, or a dialog's window.
enum class KeyScope : std::uint8_t { Frame, Editor, Dialog };

// Every menu and pop-up the table places commands in. Menu-bar menus have the parent MenuBar;
// context menus have no parent and are built on request.
enum class MenuId : std::uint8_t {
    None,
    MenuBar,
    File,
    RecentProjects,
    Edit,
    Bookmarks,
    View,
    DebugWindows,
    Peripherals,
    UsbRegisters,
    UsbFifos,
    Durnet,
    DurnetIndirect,
    Dorran,
    DorranRegisters,
    Velk,
    Project,
    Debug,
    Tools,
    MemoryFill,
    Options,
    DisassemblyView,
    Window,
    Help,
    WatchContext,
    WatchNumberBase,
    EditorContext,
    EditorAddToWatch,
    SymbolContext,
    SymbolAddToWatch,
    DetailedType,
    TypeChar,
    TypeShort,
    TypeInt,
    TypeLong,
    TypeArray,
    ArrayChar,
    ArrayShort,
    ArrayInt,
    ArrayLong,
    WatchDefault,
    WatchStructure,
    ExternalViewContext,
    ExternalNumberBase,
    OutputBarContext,
    Terminal,
    TerminalFile,
    TerminalOptions,
    Count
};

// The tool-bar pictures, one per file under icons/; toolBarIcons() lists their names in this
// order.
enum class Icon : std::int8_t {
    None = -1,
    StepInto,
    RunToCursor,
    Stop,
    CodeMemory,
    Build,
    StopBuild,
    Download,
    Reset,
    Compile,
    RemoveBreakpoints,
    Breakpoint,
    ToggleAllBreakpoints,
    ToggleBreakpoint,
    Go,
    Step,
    Refresh,
    Ram,
    Sfr,
    Watchpoints,
    Disassembly,
    Connect,
    Disconnect,
    MultipleStep,
    StepOver,
    StopStepping,
    Registers,
    Watch,
    Rebuild,
    DebugModeStandard,
    DebugModeOnline,
    GoBack,
    GoForward,
    PreviousReference,
    NextReference,
    ToggleBookmark,
    NextBookmark,
    PreviousBookmark,
    RemoveBookmark,
    NewFile,
    OpenFile,
    Save,
    Print,
    Copy,
    Cut,
    Paste,
    Count
};

// Tool-bar ids; the frame's saved bar layout names each bar by its id.
enum class ToolBarId : int {
    File = 59392,
    BookMark = 59397,
    Debug = 59398,
    Build = 59399,
    View = 59400,
    Configure = 59401,
    Navigate = 59402,
};

struct MenuPlace
{
    MenuId menu = MenuId::None;
    std::int16_t order = 0;         ///< items and pop-ups of one menu sort by this
    bool separatorBefore = false;
    bool runtime = false;           ///< not built with the menu: inserted by id at run time
};

struct CommandRow
{
    int id = 0;
    const char *name = "";          ///< symbolic name
    Route route = Route::Frame;
    Rule rule = Rule::AlwaysEnabled;
    Mark mark = Mark::None;
    MarkRule markRule = MarkRule::None;
    MenuPlace place = {};
    const char *text = nullptr;     ///< menu text exactly as shown, nullptr without a menu item
    std::array<const char *, 3> keys = {};  ///< portable QKeySequence texts
    KeyScope keyScope = KeyScope::Frame;
    Icon icon = Icon::None;         ///< a tool-bar button, or swapped in for one
    int promptId = 0;               ///< string id of "prompt\ntip", 0 for none
    const char *label = "";         ///< short name for tips and the customise sheet
    int count = 1;                  ///< a range row covers ids id .. id + count - 1
    int ruleArg = 0;                ///< index for the indexed rules
};

// A second menu place of a command, with its own text where the menus differ.
struct ExtraPlace
{
    int id = 0;
    MenuPlace place = {};
    const char *text = nullptr;     ///< nullptr: the row's text
};

struct PopupRow
{
    MenuId id = MenuId::None;
    MenuId parent = MenuId::None;
    MenuPlace place = {};           ///< place.menu is the parent
    const char *text = "";
    MenuId sameAs = MenuId::None;   ///< shows the items of another pop-up
};

/// Stands in a bar's list of commands for a separator.
inline constexpr int kSeparator = 0;

struct ToolBarRow
{
    ToolBarId id = ToolBarId::File;
    const char *title = "";
    bool visibleAtStart = true;
    std::span<const int> items;     ///< command ids and kSeparator, left to right
};

std::span<const CommandRow> commandTable();
std::span<const ExtraPlace> extraPlaces();
std::span<const PopupRow> popupTable();
std::span<const ToolBarRow> toolBarTable();   ///< in creation order
std::span<const char *const> toolBarIcons();  ///< base names of the icon files, by Icon

/// The row of id, also for an id inside a range row; nullptr when the table has none.
const CommandRow *findCommand(int id);
const PopupRow *findPopup(MenuId id);

} // namespace qm::resources
