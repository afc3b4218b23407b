/*
 * Moves a project between a ProjectBuildConfig and the child nodes of a workspace root.
 * saveProjectNodes checks the group names first and then builds the nodes through NodeWriter;
 * loadProjectNodes looks the same names up again and fills the configuration from what it finds. A
 * plain setting is a node with one entry of its own name, long flags are cut into numbered nodes,
 * and lists are chains of nested nodes. Paths of project files go through MakeWorkspaceRelative on
 * saving and through a resolver on loading. A setting added to the root also has to be known to
 * isReservedName, so that no group can take its name.
 */
#include "editor/model/project_nodes.h"

#include "editor/model/profile_file.h"
#include "editor/model/ptn_strategy_profile.h"
#include "toolchain/path_options.h"
#include "platform/paths.h"

#include <algorithm>

namespace qm::editor_model {

using toolchain::ProjectBuildConfig;
using toolchain::ProjectGroup;

namespace {

// Base names of the settings that WriteFlagString may spread over several nodes. isReservedName
// uses them to refuse the numbered names, such as CompFlag1, as group names.
constexpr const char *kFlagKeys[] = {"AssFlag", "CompFlag", "LinkFlag", "PreprocFlag"};
// Indexed by watch page and shared by saving and loading: entry 3 of page 0 is the root child
// "WatchList1:3".
constexpr const char *kWatchPrefixes[] = {"WatchList1:", "WatchList2:"};

// Root children the project writes itself; a group of such a name would lose its files.
constexpr const char *kReservedNames[] = {
    "DockState", "ToolBarMgr", "Frames", "ProjectTarget", "hardwareId", "derivId", "SerialPort",
    "StepInc", "DisassemblyAutoView", "Watch0Base", "Watch1Base", "Vendor", "HITECHPRO",
    "Assembler", "AssFlag", "AssFormat", "Compiler", "CompFlag", "CompFormat", "RunOptimizer",
    "Linker", "LinkFlag", "LinkFormat", "PreprocFlag", "PreprocFormat", "DisList", "DisOP",
    "ParseErr", "Download", "AutoSave", "UseMake", "ErrorFormat", "ErrorString",
    "MultiDeviceJTAG", "BankingPN", "OutputFile", "MakeFile", "HexGenerator", "GenHex", "CExt",
    "IDEVer", "KeltProtocol", "C2StrobeTime", "Adapter", "AdapterSN", "USB Adapter Power",
    "PFiles", "AFiles", "CFiles", "LFiles", "BankMap", "Folders", "BrenwickCloseFileFlag",
};

// The empty text is refused explicitly, because all_of is true for an empty range.
bool isDigits(std::string_view text)
{
    return !text.empty()
           && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool startsWithIgnoringCase(const std::string &text, std::string_view prefix)
{
    return text.size() >= prefix.size()
           && equalsIgnoringCase(std::string_view(text).substr(0, prefix.size()), prefix);
}

// Tests the fixed table, then a flag key followed by digits, then a watch prefix followed by
// anything. "compflag12" is refused because piece 12 of CompFlag would go there, while "CompFlagX"
// passes. Case is ignored because a ProfileFile finds sections that way.
bool isReservedName(const std::string &name)
{
    for (const char *reserved : kReservedNames) {
        if (equalsIgnoringCase(name, reserved))
            return true;
    }
    for (const char *key : kFlagKeys) {
        const std::string_view k(key);
        if (startsWithIgnoringCase(name, k) && isDigits(std::string_view(name).substr(k.size())))
            return true;
    }
    for (const char *prefix : kWatchPrefixes) {
        if (startsWithIgnoringCase(name, prefix))
            return true;
    }
    return false;
}

std::string rightTrimmed(std::string text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    return text;
}

// Adds nodes below one root and keeps the first error, so saveProjectNodes can write its settings
// one after another and ask error() once at the end. Later calls still run after a failure. The
// factory and the root are borrowed and have to outlive the writer; the nodes made belong to the
// factory.
class NodeWriter
{
public:
    NodeWriter(SECPTNFactory &factory, SECPersistentTreeNode *root)
        : m_factory(factory), m_root(root)
    {}

    SECPersistentTreeNode *node(const std::string &name, SECPersistentTreeNode *parent)
    {
        SECPersistentTreeNode *made = m_factory.CreateNode(name, parent);
        if (!made && m_error.empty())
            m_error = "\"" + name + "\": another entry has that name";
        // A null result has to be tested before it is used as a parent: value() takes a null
        // parent to mean the root, so the children of a failed node would land there.
        return made;
    }
    // A node named like its one entry, the storage of every plain setting.
    SECPersistentTreeNode *value(const std::string &key, const std::string &text,
                                 SECPersistentTreeNode *parent = nullptr)
    {
        SECPersistentTreeNode *made = node(key, parent ? parent : m_root);
        if (made)
            made->SetString(key, text);
        return made;
    }
    SECPersistentTreeNode *value(const std::string &key, int number,
                                 SECPersistentTreeNode *parent = nullptr)
    {
        return value(key, std::to_string(number), parent);
    }
    // Same-named entries as a chain of nested nodes, because sibling names are unique.
    void fileChain(SECPersistentTreeNode *head, const std::vector<std::string> &files,
                   const std::string &folder)
    {
        // Two files give head, FileName, FileName, each nested in the one before and holding its
        // path under the key FileName. A failed link ends the chain, since handing null on would
        // continue it at the root.
        SECPersistentTreeNode *link = head;
        for (const std::string &file : files) {
            if (!link)
                return;
            link = value("FileName", MakeWorkspaceRelative(file, folder), link);
        }
    }
    void flag(const std::string &key, const std::string &text)
    {
        // The limit is the one at which ReadFlagString cuts, so longer flags would not come back
        // whole. The pieces are still written, but the recorded error makes saveProjectNodes fail.
        if (text.size() > kFlagFieldLength && m_error.empty())
            m_error = "\"" + key + "\": the flags are longer than 8,191 characters";
        if (!WriteFlagString(m_factory, m_root, key, text) && m_error.empty())
            m_error = "\"" + key + "\": another entry has that name";
    }
    SECPersistentTreeNode *root() const { return m_root; }
    const std::string &error() const { return m_error; }

private:
    SECPTNFactory &m_factory;
    SECPersistentTreeNode *m_root;
    std::string m_error;
};

// A null node reads as 0, which lets callers pass the result of FindChild straight in.
int intValue(const SECPersistentTreeNode *node, const std::string &key)
{
    int value = 0;
    if (node)
        node->GetInt(key, value, 0);
    return value;
}

// The text counterpart of intValue: a null node gives an empty string.
std::string textValue(const SECPersistentTreeNode *node, const std::string &key)
{
    std::string value;
    if (node)
        node->GetString(key, value);
    return value;
}

// The setting of a root child named like its key; unset when the node is missing.
std::optional<int> intSetting(const SECPersistentTreeNode &root, const std::string &key)
{
    const SECPersistentTreeNode *node = root.FindChild(key);
    if (!node)
        return std::nullopt;
    // A node that is present but lacks the entry gives 0 rather than unset, so only a missing node
    // counts as a missing setting.
    return intValue(node, key);
}

std::optional<std::string> textSetting(const SECPersistentTreeNode &root, const std::string &key)
{
    const SECPersistentTreeNode *node = root.FindChild(key);
    if (!node)
        return std::nullopt;
    return textValue(node, key);
}

// A missing setting leaves the field alone, so the values that config held before loading serve as
// the defaults.
template<typename T>
void setIf(const std::optional<int> &value, T &field)
{
    if (value)
        field = static_cast<T>(*value);
}

// Walks the chain that NodeWriter::fileChain builds. An empty entry is skipped but the walk goes
// on below it, so the files after it are not lost. resolve decides how a stored path becomes a
// full one.
std::vector<std::string> readFileChain(const SECPersistentTreeNode *head,
                                       const std::string &folder,
                                       std::string (*resolve)(const std::string &,
                                                              const std::string &)
                                       = ResolveWorkspacePath)
{
    std::vector<std::string> files;
    for (const SECPersistentTreeNode *link = head ? head->FindChild("FileName") : nullptr; link;
         link = link->FindChild("FileName")) {
        const std::string stored = textValue(link, "FileName");
        if (!stored.empty())
            files.push_back(resolve(stored, folder));
    }
    return files;
}

// Each field sits in a child node of its own, as NodeWriter::value writes it; a missing one reads
// as an empty text or 0.
WatchEntry readWatchEntry(const SECPersistentTreeNode &node)
{
    WatchEntry entry;
    entry.name = textValue(node.FindChild("Name"), "Name");
    entry.module = textValue(node.FindChild("Module"), "Module");
    entry.function = textValue(node.FindChild("Function"), "Function");
    entry.type = intValue(node.FindChild("Type"), "Type");
    entry.page = intValue(node.FindChild("Page"), "Page");
    return entry;
}

// slot points at the pointer that holds the current group: firstGroup, then each next. At the end
// of the list it rests on the empty pointer to fill, so an empty list needs no special case. Names
// are compared byte for byte, and a new group goes last, which keeps the order of the Folders
// chain.
ProjectGroup *findOrAddGroup(ProjectBuildConfig &config, const std::string &name)
{
    std::unique_ptr<ProjectGroup> *slot = &config.firstGroup;
    while (*slot) {
        if ((*slot)->name == name)
            return slot->get();
        slot = &(*slot)->next;
    }
    *slot = std::make_unique<ProjectGroup>();
    (*slot)->name = name;
    return slot->get();
}

bool hasExtension(const std::string &path, const char *extension)
{
    return equalsIgnoringCase(platform::GetPathExtension(path), extension);
}

// Cuts the current extension off the end, dot included, before adding the new one: "a/foo.obj"
// with ".p1" becomes "a/foo.p1".
std::string withExtension(const std::string &path, const std::string &extension)
{
    const std::string current = platform::GetPathExtension(path);
    return path.substr(0, path.size() - current.size()) + extension;
}

// Supplies the tool settings for a converted workspace that has no tool chain. The tool paths have
// to be set before the flags, because each BuildIncludePathOption call takes the path of its tool.
// The preprocessor fields are left as they are.
void fillLegacyDefaults(ProjectBuildConfig &config)
{
    const std::string bin = "C:\\Program Files\\Raisonance\\Ride\\bin\\";
    config.toolChainType = 1;
    config.assemblerPath = bin + "ma51.exe";
    config.compilerPath = bin + "rc51.exe";
    config.linkerPath = bin + "lx51.exe";
    config.disassemblyListing = config.disassemblyOperands = config.parseErrors = 1;
    config.downloadAfterBuild = config.autoSave = 1;
    config.useMake = 0;
    using toolchain::BuildIncludePathOption;
    using toolchain::ToolKind;
    config.assemblerFlags = "DEBUG EP QUIET"
                            + BuildIncludePathOption(1, ToolKind::Assembler, config.assemblerPath);
    config.compilerFlags = "DB OE QUIET INTXD OT(7,Speed)"
                           + BuildIncludePathOption(1, ToolKind::Compiler, config.compilerPath);
    config.linkerFlags = "RS(256) PL(68) PW(78) OUTPUTSUMMARY"
                         + BuildIncludePathOption(1, ToolKind::Linker, config.linkerPath);
    config.assemblerFormat = config.compilerFormat = "<Executable Name> <Input File(s)> <Flags> ";
    config.linkerFormat = "<Executable Name> <Input File(s)> TO( <Output File> ) <Flags> ";
    config.errorFormat = "CS CS CS CS CS LN";
    config.errorString = "%s %s %s %s %s %d";
    config.objectExtension = ".obj";
    config.generateHex = 0;
    config.hexGenerator.clear();
}

} // namespace

// Stores one long text in sibling nodes: the first is named by the key itself, the next ones by
// the key with 1, 2 and so on. A text of two and a half piece lengths under AssFlag becomes
// AssFlag, AssFlag1 and AssFlag2; one of exactly two lengths stops after AssFlag1. False means
// that a node could not be made, and the pieces before it stay in the tree.
bool WriteFlagString(SECPTNFactory &factory, SECPersistentTreeNode *parent,
                     const std::string &key, const std::string &text)
{
    std::size_t piece = 0;
    // The body runs before the test so that an empty text still gets its one node.
    do {
        const std::string name = piece == 0 ? key : key + std::to_string(piece);
        SECPersistentTreeNode *node = factory.CreateNode(name, parent);
        if (!node)
            return false;
        node->SetString(name, text.substr(std::min(text.size(), piece * kFlagPieceLength),
                                          kFlagPieceLength));
        ++piece;
    } while (piece * kFlagPieceLength < text.size());
    return true;
}

// Joins the pieces in the order of their numbers, up to the first number that is missing. The
// destination is cleared first, so a missing setting empties it, whereas setIf would keep the old
// value.
void ReadFlagString(const SECPersistentTreeNode &parent, const std::string &key,
                    std::string &destination)
{
    destination.clear();
    for (std::size_t piece = 0;; ++piece) {
        const std::string name = piece == 0 ? key : key + std::to_string(piece);
        const SECPersistentTreeNode *node = parent.FindChild(name);
        if (!node)
            break;
        const std::string text = textValue(node, name);
        destination += text;
        // Only an empty text has an empty piece; a damaged file may list endless ones.
        if (text.empty() || destination.size() >= kFlagFieldLength)
            break;
    }
    // The loop tests the length after appending, so the last piece can carry the text over the
    // limit.
    if (destination.size() > kFlagFieldLength)
        destination.resize(kFlagFieldLength);
}

std::string workspaceFolder(const std::string &workspacePath)
{
    return platform::GetDirectoryPart(workspacePath);
}

// An empty path means no file and is stored empty; readFileChain and loadProjectNodes skip such
// entries on the way back.
std::string MakeWorkspaceRelative(const std::string &path, const std::string &folder)
{
    if (path.empty())
        return path;
    // A drive-letter path names nothing here: it goes back the way Windows writes it.
    if (platform::hasDriveLetter(path)) {
        std::string windows = path;
        std::replace(windows.begin(), windows.end(), '/', '\\');
        return windows;
    }
    return platform::toNativePath(platform::MakeRelativePath(path, folder + "/"));
}

std::string ResolveWorkspacePath(const std::string &path, const std::string &folder)
{
    if (path.empty())
        return path;
    return platform::GetFullPath(platform::resolveStoredPath(path, folder));
}

// Differs from ResolveWorkspacePath in not calling resolveStoredPath: a relative path is joined to
// the folder here, and an absolute one is not. loadProjectNodes uses it for the output file and
// the library files. With an empty folder the path goes on unjoined.
std::string ResolveWorkspaceOutputPath(const std::string &path, const std::string &folder)
{
    if (path.empty())
        return path;
    std::string native = platform::toNativePath(path);
    if (!platform::isAbsolutePath(native) && !folder.empty())
        native = platform::toNativePath(folder) + "/" + native;
    return platform::GetFullPath(platform::normalizePath(native));
}

// Tries the path as given, then its bare file name in the workspace's folder, which finds a file
// that moved along with the workspace. On a hit, path takes the spelling that findFileIgnoringCase
// returned; on Missing it keeps its old value.
LocateResult locateProjectFileWithoutAsking(std::string &path, const std::string &workspacePath)
{
    if (auto found = platform::findFileIgnoringCase(path)) {
        path = *found;
        return LocateResult::Found;
    }
    const std::string beside
        = workspaceFolder(workspacePath) + "/" + platform::GetPathFileName(path);
    if (auto found = platform::findFileIgnoringCase(beside)) {
        path = *found;
        return LocateResult::FoundBesideWorkspace;
    }
    return LocateResult::Missing;
}

// A group becomes a root child beside the settings and is looked up by name on loading, so its
// name has to come back from the file unchanged and clash with nothing. except is the group that
// owns the name; it is told apart by address, so that it does not clash with itself. Pass null to
// compare with every group.
Status checkProjectGroupName(const std::string &name, const ProjectBuildConfig &config,
                             const ProjectGroup *except)
{
    auto refuse = [&](const std::string &reason) {
        return makeError("The group \"" + name + "\" cannot be saved: " + reason);
    };
    if (name.empty())
        return refuse("the name is empty");
    // The length 4 is given because the string would otherwise end before the NUL in the set.
    // ProfileFile::parse closes a section name at the first "]", splits lines at a line feed and
    // refuses a NUL.
    if (name.find_first_of(std::string("]\r\n\0", 4)) != std::string::npos)
        return refuse("the name holds \"]\" or a line break");
    // parse trims section names, so " Main" would come back as "Main".
    if (trimBlanks(name) != name)
        return refuse("the name begins or ends with a blank");
    // 254 characters is what ProfileFile::getString keeps of a value with its default buffer of
    // 255.
    if (name.size() > 254)
        return refuse("the name is longer than 254 characters");
    if (SECPTNStrategyProfile::isEndMarkerSection(name))
        return refuse("the name would end the workspace file");
    if (isReservedName(name))
        return refuse("the workspace uses that name for a setting");
    for (const ProjectGroup *group = config.firstGroup.get(); group; group = group->next.get()) {
        // Section lookup ignores case, so "Main" and "MAIN" would both lead to the first of the
        // two sections.
        if (group != except && equalsIgnoringCase(group->name, name))
            return refuse("another group has the same name ignoring case");
    }
    return Ok{};
}

// The root must not hold these settings yet: CreateNode refuses a name that a sibling already has,
// and that becomes the returned error. The nodes belong to the factory, which therefore has to
// live as long as the tree is in use.
Status saveProjectNodes(SECPTNFactory &factory, SECPersistentTreeNode *root,
                        const std::string &workspacePath, ProjectBuildConfig &config,
                        const ProjectFrameValues &frame)
{
    if (!root)
        return makeError("no workspace root");
    // Runs before the checks and changes config itself, so the group in memory carries the same
    // name as the saved one.
    if (config.firstGroup && equalsIgnoringCase(config.firstGroup->name, kFirstGroupDefaultName))
        config.firstGroup->name = kFirstGroupName;
    // All names are checked before the first node is made, so a refused name leaves the tree as it
    // was.
    for (const ProjectGroup *group = config.firstGroup.get(); group; group = group->next.get()) {
        Status status = checkProjectGroupName(group->name, config, group);
        if (!status)
            return status;
    }

    const std::string folder = workspaceFolder(workspacePath);
    NodeWriter w(factory, root);
    // The three nodes are written together or not at all, because workspaceIdentity accepts
    // nothing less than all three.
    if (frame.identity) {
        w.value("ProjectTarget", frame.identity->partName);
        w.value("hardwareId", frame.identity->familyCode);
        w.value("derivId", frame.identity->derivativeId);
    }
    w.value("SerialPort", frame.serialPort);
    w.value("StepInc", frame.stepIncrement);
    w.value("DisassemblyAutoView", frame.disassemblyAutoView);
    w.value("Watch0Base", frame.watchBase[0]);
    w.value("Watch1Base", frame.watchBase[1]);
    for (int page = 0; page < 2; ++page) {
        const auto &list = frame.watchLists[page];
        for (std::size_t n = 0; n < list.size(); ++n) {
            const std::string name = kWatchPrefixes[page] + std::to_string(n);
            SECPersistentTreeNode *node = w.node(name, root);
            if (!node)
                continue;
            // Entries of the second page also carry their number in the node itself;
            // loadProjectNodes does not read it back.
            if (page == 1)
                node->SetInt(name, static_cast<int>(n));
            w.value("Name", list[n].name, node);
            w.value("Module", list[n].module, node);
            w.value("Function", list[n].function, node);
            w.value("Type", list[n].type, node);
            w.value("Page", list[n].page, node);
        }
    }
    w.value("Vendor", config.toolChainType);
    w.value("HITECHPRO", frame.hitechPro);
    w.value("Assembler", config.assemblerPath);
    w.flag("AssFlag", config.assemblerFlags);
    w.value("AssFormat", config.assemblerFormat);
    w.value("Compiler", config.compilerPath);
    w.flag("CompFlag", config.compilerFlags);
    w.value("CompFormat", config.compilerFormat);
    w.value("RunOptimizer", config.runOptimizer);
    w.value("Linker", config.linkerPath);
    w.flag("LinkFlag", config.linkerFlags);
    w.value("LinkFormat", config.linkerFormat);
    w.flag("PreprocFlag", config.preprocessorFlags);
    w.value("PreprocFormat", config.preprocessorFormat);
    w.value("DisList", config.disassemblyListing);
    w.value("DisOP", config.disassemblyOperands);
    w.value("ParseErr", config.parseErrors);
    w.value("Download", config.downloadAfterBuild);
    w.value("AutoSave", config.autoSave);
    w.value("UseMake", config.useMake);
    w.value("ErrorFormat", config.errorFormat);
    w.value("ErrorString", config.errorString);
    // These four numbers are entries of one node instead of nodes of their own, so loading reads
    // them from this node and not through intSetting.
    if (SECPersistentTreeNode *jtag = w.node("MultiDeviceJTAG", root)) {
        jtag->SetInt("DevicesAfterTarget", config.devicesAfterTarget);
        jtag->SetInt("DevicesBeforeTarget", config.devicesBeforeTarget);
        jtag->SetInt("BitsAfterTargetIR", config.irBitsAfterTarget);
        jtag->SetInt("BitsBeforeTargetIR", config.irBitsBeforeTarget);
    }
    w.value("BankingPN", config.bankingPartNumber);
    std::string output = MakeWorkspaceRelative(config.outputFile, folder);
    // An output that still has the default name is stored under the base name of the workspace
    // file. The comparison uses the relative form, so the same name in another folder does not
    // match. config.outputFile itself stays unchanged.
    if (equalsIgnoringCase(output, kFirstGroupDefaultName))
        output = platform::GetPathBaseName(workspacePath);
    w.value("OutputFile", output);
    w.value("MakeFile", MakeWorkspaceRelative(config.makeFile, folder));
    w.value("HexGenerator", config.hexGenerator);
    w.value("GenHex", config.generateHex);
    w.value("CExt", config.objectExtension);
    w.value("IDEVer", frame.version);
    w.value("KeltProtocol", config.debugInterface);
    w.value("C2StrobeTime", config.c2StrobeTime);
    w.value("Adapter", config.adapterKind);
    w.value("AdapterSN", frame.adapterSerial);
    w.value("USB Adapter Power", config.usbAdapterPower);
    w.fileChain(w.node("PFiles", root), config.projectFiles, folder);
    w.fileChain(w.node("AFiles", root), config.assemblyFiles, folder);
    w.fileChain(w.node("CFiles", root), config.cFiles, folder);
    w.fileChain(w.node("LFiles", root), config.libraryFiles, folder);
    // Each link holds a path and can have two children, its BankNum and the next FileName, which
    // ties a number to its path. A null link ends the loop, because value() would take it for the
    // root.
    SECPersistentTreeNode *link = w.node("BankMap", root);
    for (const auto &[path, bank] : config.bankMap) {
        if (!link)
            break;
        link = w.value("FileName", MakeWorkspaceRelative(path, folder), link);
        if (link)
            w.value("BankNum", bank, link);
    }
    // This chain records the names and the order of the groups; their flags and files go to root
    // children of the same names in the loop after it.
    link = w.node("Folders", root);
    for (const ProjectGroup *group = config.firstGroup.get(); group && link;
         group = group->next.get())
        link = w.value("FolderName", group->name, link);
    for (const ProjectGroup *group = config.firstGroup.get(); group; group = group->next.get()) {
        SECPersistentTreeNode *node = w.node(group->name, root);
        if (!node)
            break;
        // The flags pass through int both ways: 0xFFFFFFFF is written as -1 and cast back to the
        // same bits on loading, so the stored number stays in the range that GetInt can return.
        w.value("FolderFlags", static_cast<int>(group->flags), node);
        w.fileChain(node, group->files, folder);
    }
    // Comes after the other nodes made here, since children keep the order in which they were
    // added and a section of this name ends the workspace file.
    w.node(SECPTNStrategyProfile::kEndMarker, root);
    // One test covers all the writes above. On failure the nodes already made stay under the root.
    if (!w.error().empty())
        return makeError(w.error());
    return Ok{};
}

// The two numbers are fetched as text first, because an empty entry has to be refused and would
// read as 0 through intSetting.
std::optional<WorkspaceIdentity> workspaceIdentity(const SECPersistentTreeNode &root)
{
    const auto part = textSetting(root, "ProjectTarget");
    const auto family = textSetting(root, "hardwareId");
    const auto derivative = textSetting(root, "derivId");
    if (!part || !family || !derivative || part->empty() || family->empty()
        || derivative->empty())
        return std::nullopt;
    return WorkspaceIdentity{*part, static_cast<std::uint16_t>(leadingInt(*family)),
                             static_cast<std::uint8_t>(leadingInt(*derivative))};
}

// Fits the stored library list to the tool chain. Type 5 drops .obj files; type 4 with hitechPro
// turns foo.obj into foo.p1 unless foo.as or foo.asm is among the assembly files. Other files pass
// unchanged and the order is kept. The assembly files have to be resolved already, because they
// are compared as paths.
std::vector<std::string> applyLibraryFileRules(const std::vector<std::string> &libraryFiles,
                                               int toolChainType, bool hitechPro,
                                               const std::vector<std::string> &assemblyFiles)
{
    auto inAssembly = [&](const std::string &path) {
        return std::any_of(assemblyFiles.begin(), assemblyFiles.end(),
                           [&](const std::string &a) { return platform::PathsEqual(a, path); });
    };
    std::vector<std::string> out;
    for (const std::string &file : libraryFiles) {
        const bool object = hasExtension(file, ".obj");
        if (toolChainType == 5 && object)
            continue;
        if (toolChainType == 4 && hitechPro && object && !inAssembly(withExtension(file, ".as"))
            && !inAssembly(withExtension(file, ".asm"))) {
            out.push_back(withExtension(file, ".p1"));
            continue;
        }
        out.push_back(file);
    }
    return out;
}

// The order of the reads matters in two places. Vendor, HITECHPRO and AFiles come before LFiles,
// because the library rules use all three. PFiles and Folders come before the conversion at the
// end, which runs only when both left the project without files and groups.
ProjectLoadResult loadProjectNodes(const SECPersistentTreeNode &root,
                                   const std::string &workspacePath, ProjectBuildConfig &config)
{
    ProjectLoadResult result;
    const std::string folder = workspaceFolder(workspacePath);
    result.identity = workspaceIdentity(root);
    result.serialPort = intSetting(root, "SerialPort");
    result.stepIncrement = intSetting(root, "StepInc");
    result.disassemblyAutoView = intSetting(root, "DisassemblyAutoView");
    result.watchBase[0] = intSetting(root, "Watch0Base");
    result.watchBase[1] = intSetting(root, "Watch1Base");
    for (int page = 0; page < 2; ++page) {
        // No count is stored, so a list ends at the first number without a node, and a gap would
        // hide the entries behind it.
        for (int n = 0;; ++n) {
            const SECPersistentTreeNode *node
                = root.FindChild(kWatchPrefixes[page] + std::to_string(n));
            if (!node)
                break;
            result.watchLists[page].push_back(readWatchEntry(*node));
        }
    }

    config.workspacePath = workspacePath;
    setIf(intSetting(root, "Vendor"), config.toolChainType);
    result.hitechPro = intSetting(root, "HITECHPRO").value_or(0);
    if (auto text = textSetting(root, "Assembler"))
        config.assemblerPath = *text;
    if (auto text = textSetting(root, "Compiler")) {
        config.compilerPath = *text;
        // The compiler assigns this flag while the linker and UseMake below can only raise it, so
        // the compiler has to come first. An empty compiler path with a linker path set still ends
        // as true.
        result.projectBuildDefined = !text->empty();
    }
    if (auto text = textSetting(root, "Linker")) {
        config.linkerPath = *text;
        if (!text->empty())
            result.projectBuildDefined = true;
    }
    // The reader drops a template's trailing blank, and a reload of the tree just written
    // still has it: trim, then give back exactly one. An empty template stays empty, so a
    // project saves the same bytes before and after a reload.
    const std::pair<const char *, std::string *> templates[] = {
        {"AssFormat", &config.assemblerFormat},
        {"CompFormat", &config.compilerFormat},
        {"LinkFormat", &config.linkerFormat},
        {"PreprocFormat", &config.preprocessorFormat},
    };
    for (const auto &[key, field] : templates) {
        // "a b" and "a b" with three blanks after it both end up with one blank, while a text of
        // blanks alone becomes empty.
        if (auto text = textSetting(root, key))
            *field = rightTrimmed(*text).empty() ? std::string() : rightTrimmed(*text) + " ";
    }
    ReadFlagString(root, "AssFlag", config.assemblerFlags);
    ReadFlagString(root, "CompFlag", config.compilerFlags);
    ReadFlagString(root, "LinkFlag", config.linkerFlags);
    ReadFlagString(root, "PreprocFlag", config.preprocessorFlags);
    setIf(intSetting(root, "RunOptimizer"), config.runOptimizer);
    setIf(intSetting(root, "DisList"), config.disassemblyListing);
    setIf(intSetting(root, "DisOP"), config.disassemblyOperands);
    setIf(intSetting(root, "ParseErr"), config.parseErrors);
    setIf(intSetting(root, "Download"), config.downloadAfterBuild);
    setIf(intSetting(root, "AutoSave"), config.autoSave);
    if (auto useMake = intSetting(root, "UseMake")) {
        config.useMake = *useMake;
        if (*useMake != 0)
            result.projectBuildDefined = true;
    }
    if (auto text = textSetting(root, "ErrorFormat"))
        config.errorFormat = *text;
    if (auto text = textSetting(root, "ErrorString"))
        config.errorString = *text;
    // An entry missing inside the node reads as 0, while a missing node leaves all four fields
    // alone.
    if (const SECPersistentTreeNode *jtag = root.FindChild("MultiDeviceJTAG")) {
        config.devicesAfterTarget = static_cast<std::uint8_t>(intValue(jtag, "DevicesAfterTarget"));
        config.devicesBeforeTarget
            = static_cast<std::uint8_t>(intValue(jtag, "DevicesBeforeTarget"));
        config.irBitsAfterTarget = static_cast<std::uint16_t>(intValue(jtag, "BitsAfterTargetIR"));
        config.irBitsBeforeTarget
            = static_cast<std::uint16_t>(intValue(jtag, "BitsBeforeTargetIR"));
    }
    setIf(intSetting(root, "BankingPN"), config.bankingPartNumber);
    // An empty path leaves the field as it was, whereas an empty HexGenerator or CExt below is
    // taken over as the value.
    if (auto text = textSetting(root, "OutputFile"); text && !text->empty())
        config.outputFile = ResolveWorkspaceOutputPath(*text, folder);
    if (auto text = textSetting(root, "MakeFile"); text && !text->empty())
        config.makeFile = ResolveWorkspacePath(*text, folder);
    setIf(intSetting(root, "GenHex"), config.generateHex);
    if (auto text = textSetting(root, "HexGenerator"))
        config.hexGenerator = *text;
    if (auto text = textSetting(root, "CExt"))
        config.objectExtension = *text;
    setIf(intSetting(root, "KeltProtocol"), config.debugInterface);
    setIf(intSetting(root, "C2StrobeTime"), config.c2StrobeTime);
    setIf(intSetting(root, "Adapter"), config.adapterKind);
    setIf(intSetting(root, "USB Adapter Power"), config.usbAdapterPower);

    const std::pair<const char *, std::vector<std::string> *> lists[] = {
        {"PFiles", &config.projectFiles},
        {"AFiles", &config.assemblyFiles},
        {"CFiles", &config.cFiles},
    };
    // A head node without links empties its list; a missing head keeps the list that config came
    // with.
    for (const auto &[key, list] : lists) {
        if (const SECPersistentTreeNode *head = root.FindChild(key))
            *list = readFileChain(head, folder);
    }
    if (const SECPersistentTreeNode *head = root.FindChild("LFiles"))
        config.libraryFiles = applyLibraryFileRules(readFileChain(head, folder,
                                                                  ResolveWorkspaceOutputPath),
                                                    config.toolChainType, result.hitechPro != 0,
                                                    config.assemblyFiles);
    if (const SECPersistentTreeNode *head = root.FindChild("BankMap")) {
        // The stored map replaces the old one instead of merging with it. A link without a number
        // or a path is left out, but the walk still goes on to the links below it.
        config.bankMap.clear();
        for (const SECPersistentTreeNode *link = head->FindChild("FileName"); link;
             link = link->FindChild("FileName")) {
            const SECPersistentTreeNode *bank = link->FindChild("BankNum");
            const std::string stored = textValue(link, "FileName");
            if (bank && !stored.empty())
                config.bankMap.emplace(ResolveWorkspacePath(stored, folder),
                                       intValue(bank, "BankNum"));
        }
    }
    if (const SECPersistentTreeNode *head = root.FindChild("Folders")) {
        for (const SECPersistentTreeNode *link = head->FindChild("FolderName"); link;
             link = link->FindChild("FolderName")) {
            const std::string name = textValue(link, "FolderName");
            if (name.empty())
                continue;
            // Groups that config already holds stay: a name found among them keeps its place,
            // takes the stored flags and has the stored files appended. A name without a root
            // child still gets its group, with no flags or files read for it.
            ProjectGroup *group = findOrAddGroup(config, name);
            if (const SECPersistentTreeNode *node = root.FindChild(name)) {
                group->flags = static_cast<std::uint32_t>(
                    intValue(node->FindChild("FolderFlags"), "FolderFlags"));
                for (std::string &file : readFileChain(node, folder))
                    group->files.push_back(std::move(file));
            }
        }
    }

    // A workspace from before projects held files: its open documents become the project.
    if (!config.firstGroup && config.projectFiles.empty()) {
        // Set before the search, so a workspace without a single open document also counts as
        // converted.
        result.converted = result.modified = true;
        const SECPersistentTreeNode *frames = root.FindChild("Frames");
        const SECPersistentTreeNode *children = frames ? frames->FindChild("ChildFrames")
                                                       : nullptr;
        const std::vector<SECPersistentTreeNode *> none;
        // The empty list stands in for a missing ChildFrames node, so the loop simply runs zero
        // times. It is const to match what children() returns, which lets the loop refer to either
        // list without copying.
        for (const SECPersistentTreeNode *doc : children ? children->children() : none) {
            for (const SECPersistentTreeNode *view : doc->children()) {
                const std::string stored = textValue(view, "DocPathName");
                if (stored.empty())
                    continue;
                // Stored relative to the workspace, as every other file of it.
                const std::string path = ResolveWorkspacePath(stored, folder);
                auto &files = config.projectFiles;
                // Several views can show the same document, so a path is added only when no listed
                // one equals it under PathsEqual.
                const bool listed = std::any_of(files.begin(), files.end(), [&](const auto &f) {
                    return platform::PathsEqual(f, path);
                });
                if (!listed)
                    files.push_back(path);
            }
        }
        // Still -1 when neither the caller nor a Vendor setting gave another value; a workspace
        // with a tool chain keeps the tools and flags it was loaded with.
        if (config.toolChainType == -1)
            fillLegacyDefaults(config);
    }
    return result;
}

} // namespace qm::editor_model
