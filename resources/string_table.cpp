/*
 * Holds the program's fixed texts in a table compiled into it and finds them by numeric id.
 * findString does the search and hands out the stored text itself; loadString builds on it and
 * returns a copy, with an empty string for an unknown id. stringIds lists what the table contains.
 * The search is binary, so the order of the rows is part of the contract: a new row goes in at its
 * sorted place, not at the end. Nothing here changes at run time, so the functions can be called
 * in any order.
 */
#include "resources/string_table.h"

#include <algorithm>
#include <iterator>

namespace qm::resources {

namespace {

// One table entry. Both members are constant expressions, so the whole table is built at compile
// time and needs no start-up code that other static objects would have to wait for.
struct StringRow
{
    // Must be unique as well as ascending. Of two rows with the same id the search finds only the
    // first, while stringIds would report the id twice.
    int id;
    // A string literal, so it lives as long as the program. Some texts need work by the caller:
    // 61699 holds a %1 to be replaced by a name, 20681 is a file filter with its parts divided by
    // bars, and the prompts carry prompt and tip in one string.
    const char *text;
};

// Ascending ids. Texts are kept byte for byte, blanks and line ends included; a status prompt
// is "prompt\ntip".
constexpr StringRow kStrings[] = {
    {101, "&About Vantrig..."},
    {129, "\nSource\nSource\n\n\nSource.File\nSource File"},
    {20538, "Customize"},
    {20680, "Select Program"},
    {20681, "Programs|*.exe;*.pif;*.com;*.bat|All files (*.*)|*.*||"},
    {20682, "Select Initial Directory"},
    {20683, "(new tool)"},
    {20684, "The menu text cannot be blank"},
    {20685, "(none)"},
    {20686, "Open Workspace"},
    {20687, "Workspaces"},
    {20688, "All Files"},
    {20689, "Save Workspace"},
    {20690, "Invalid workspace. Operation has been cancelled."},
    {22579, "Ln 9999, Col 9999"},
    {32787, "Clear Window"},
    {32914, "Select the language for this document\nSelect language"},
    {33234, "Switch the chip to its standard debug mode\nStandard Debug Mode"},
    {33235, "Switch the chip to its online debug mode\nOnline Debug Mode"},
    {33268, "Go to previous location \nGo Back (Alt+Left)"},
    {33269, "Go to next location \nGo Forward (Alt+Right)"},
    {33273, "Go to previous reference \nPrevious Reference (Ctrl+Alt+Left)"},
    {33274, "Go to next reference \nNext Reference (Ctrl+Alt+Right)"},
    {43008, "Open an existing workspace"},
    {43009, "Save the active workspace"},
    {43012, "Close the active workspace"},
    {43013, "Saves the currently open windows to the selected workspace"},
    {43031, "Open the selected workspace"},
    {43032, "Open the selected workspace"},
    {43033, "Open the selected workspace"},
    {43034, "Open the selected workspace"},
    {43035, "Open the selected workspace"},
    {43036, "Open the selected workspace"},
    {43037, "Open the selected workspace"},
    {43038, "Open the selected workspace"},
    {43039, "Open the selected workspace"},
    {57344, "Quillmark IDE"},
    {59137, "CAP"},
    {59138, "NUM"},
    {59139, "SCRL"},
    {59140, "OVR"},
    {61443, "Untitled"},
    {61699, "Save changes to %1?"},
    {61846, "Commands"},
    {61861, "."},
    {61862, "\n"},
    {61869, "Address is Invalid"},
    {61870, "Address is out of range."},
    {61871, "Downloading to flash"},
    {61875, "Ram Viewer"},
    {61879, "Resetting the hardware......"},
    {61880, "Resetting the debugger......"},
    {61881, "Reset the system"},
    {61883, "Prepare code for debugging."},
    {61887, "Unsupported file type!"},
    {61891, "Stack Viewer"},
    {61897, "Stack error has occurred!"},
    {61905, "Disassembly Window"},
    {61920, "PC: ????"},
    {61921, "Not Connected       "},
    {61924,
        "File has been modified since the last download\nPlease Save, Assemble, and "
        "Download before continuing."},
    {61925, "Writing Flash blocks..."},
    {61926, "Downloading code space into flash"},
    {61929, "Detected un-supported target revision.\nPlease obtain a newer version of this "
            "program from the maker's web site or from a sales representative."},
    {61930, "Target: Tarnexxxxx      "},
    {61931, "OMF file appears to be corrupt!"},
    {61933, "Compiler invocation cancelled...."},
    {61936, "Project Data Corrupted or not found!\nProject will need to be re-generated."},
    {61939, "Private Ram Viewer"},
    {61946, "Download successful.\n"},
    {61947, "Download failed!\n"},
    {61948, "Invalid Folder Name"},
    {61950, "Do you want to save the current session?"},
    {61951, "Download cancelled.\n"},
    {61954, "Watchpoints ????????"},
    {61956, "External Ram Viewer"},
    {61960, "No Symbol Information"},
    {61962, "Updating symbol information."},
    {61963, "OMF File did not contain debug records!"},
    {61968, "You are about to close this project.\nDo you want to save this project?"},
    {61969, "Invalid file extension"},
    {61970, "Cannot operate on this file"},
    {61971, "Remove file(s) from project?"},
    {61972,
        "There are no files in the project!\nUse the 'Add Files to Project ' button to "
        "add files so that they can be included in the build."},
    {61973,
        "Watchpoints have been defined, but are not enabled!\nDo you want to enable them "
        "now?"},
    {61976,
        "No files have been selected to assemble, compile or link!\nDo you want to select "
        "files now?"},
    {61977,
        "Default assemble, compile, and link selections have been made based on project "
        "file extensions.\nEnsure that all files have been correctly included in build "
        "process."},
    {61979, "Upgrading serial adapter firmware..."},
    {61980, "Writing firmware blocks..."},
    {61987,
        "The absolute OMF filename in the 'Download File Generation' section has not been "
        "defined.\nWould you like to complete this before exiting?"},
    {61988,
        "The execute batch file option has been selected, but a batch file name has not "
        "been defined.\nWould you like to complete this before exiting?"},
    {61996, "Flash Addressing Error!"},
    {61997, "Flash Control State Error!"},
    {62000, "Flash Read Command Failure!"},
    {62003, "Target could not be reset.\r\nConfirm cable and power connections and retry.\r\n"},
    {62007, "Register Viewer"},
    {62014, "Scratch Pad Viewer"},
    {62024, "Add Files to project"},
    {62028, "Add Groups to project"},
    {62030, "Add file to group"},
    {62035,
        "You are attempting to program the read protect byte of flash!\nAre you sure you "
        "want to proceed?\n\nNote: If 'No' is selected this byte will be skipped, but "
        "programming will continue."},
    {62037,
        "HTML help failure has occurred.\nTo manually open the help information, open the "
        "file hlp\\indexframe.htm."},
    {62038, "Save Project"},
    {62043,
        "The selected group contains files!\nAre you sure you want to remove the group "
        "and its files? "},
    {62044, "New_Project"},
    {62046, "Memory Read Progress"},
    {62052,
        "Debug Interface Protocol has changed!\nMust reconnect to target.\n\nEnsure "
        "correct target hardware is attached and press OK."},
    {62055, "Processing OMF file..."},
    {62057, "User Space Erase in Progress..."},
    {62058, "Erasing flash blocks..."},
    {62060, "Preparing for user space erase..."},
    {62062, "CAN SFR's"},
    {62063, "CAN Message Registers"},
    {62069, "Target failed to respond.\r\nSystem is being disconnected."},
    {62077, "DMA0 Instruction RAM"},
    {62083, "ADC Calibration"},
    {62088, "Cache Data"},
    {62089, "Trace Record"},
    {62094, "You are deleting the entire watch list!\n Do you want to proceed?"},
    {62095, "?????????????"},
    {62103, "Preparing for memory fill..."},
    {62104, "Filling local memory image..."},
    {62109, "Verifying Flash blocks..."},
    {62118, "Unable to erase code space.  The device is running."},
    {62120, "Flash Erased\n"},
    {62123, "Invoking DSP Assembler."},
    {62125, "The object file and OTP contents match."},
    {62127, "Warning! The object file and the OTP contents\ndo not match."},
    {62129, "Adapter: Not Connected"},
    {62134, "5.18.00"},
};

} // namespace

// Returns the text of id, or nullptr when no row has it. The pointer leads into the table's own
// literals, so the caller neither frees it nor has to copy it to keep it. Line feeds and trailing
// blanks come back as stored; splitting a prompt from its tip is left to the caller.
const char *findString(int id)
{
    // lower_bound passes the row first and the wanted value second, which is why the two
    // parameters differ in type.
    const auto byId = [](const StringRow &row, int value) { return row.id < value; };
    // Finds the first row whose id is not below the wanted one, which need not be a match. For
    // 61870 it stops on that very row; for 61872, which is not in the table, it stops on 61875;
    // for 70000 it runs to the end.
    const auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id, byId);
    // The end test must come first, because the end iterator has no row to read. The id test then
    // turns a near miss, such as 61875 found for 61872, into nullptr.
    return it != std::end(kStrings) && it->id == id ? it->text : nullptr;
}

// Gives the caller its own copy, which can be changed or filled in without touching the table. An
// unknown id is not reported: it yields an empty string. Since no row has an empty text, an empty
// result does mean the id is missing; use findString where that should be an explicit test.
std::string loadString(int id)
{
    const char *text = findString(id);
    // The null test is needed because building a std::string from a null pointer is undefined
    // behaviour.
    return text ? std::string(text) : std::string();
}

// Returns the ids in table order, hence ascending, starting with 101 and ending with 62134. The
// vector is built anew on each call and belongs to the caller.
std::vector<int> stringIds()
{
    std::vector<int> ids;
    // The final size is known, so one allocation is enough for the loop below.
    ids.reserve(std::size(kStrings));
    for (const StringRow &row : kStrings)
        ids.push_back(row.id);
    return ids;
}

} // namespace qm::resources
