/*
 * Creates a project's settings record and edits the lists in it: sources to build, objects to
 * link, tree groups and bank assignments. Adding or removing a file first turns its name into a
 * full path; the object path is then derived from the source, so that the source list, the object
 * list and the bank map can be kept in step. Other functions look the opposite way, from a name to
 * a stored entry or a file on disk. All project state lives in the record the caller passes. Since
 * object paths depend on its vendor and extension, an object is found again on removal only if
 * these are the same as when it was added.
 */
#include "project_record.h"

#include "toolchain/build_texts.h"
#include "toolchain/tool_defaults.h"
#include "toolchain/tool_vendor.h"

#include "platform/message_box.h"
#include "platform/paths.h"

#include <QStandardPaths>

#include <algorithm>
#include <filesystem>

namespace qm::toolchain {

namespace fs = std::filesystem;

namespace {

bool equalsIgnoringCase(const std::string &a, const std::string &b)
{
    return platform::lowerAscii(a) == platform::lowerAscii(b);
}

// The extensions passed in must be lower case and include the dot, since only the path's side is
// lowered: "MAIN.C" matches ".c".
bool hasExtension(const std::string &path, std::initializer_list<const char *> extensions)
{
    const std::string ext = platform::lowerAscii(platform::GetPathExtension(path));
    return std::any_of(extensions.begin(), extensions.end(),
                       [&](const char *e) { return ext == e; });
}

// Removes just the first match; a caller that wants duplicates gone repeats the call until it
// returns false.
bool removeIgnoringCase(std::vector<std::string> &list, const std::string &path)
{
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const std::string &e) { return equalsIgnoringCase(e, path); });
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}

// Absolute POSIX paths count as drive-letter paths: they need no search.
bool isRooted(const std::string &path)
{
    return platform::hasDriveLetter(path) || (!path.empty() && path[0] == '/');
}

std::optional<std::string> existingFile(const std::string &path)
{
    // A drive-letter path is turned down here without a look at the disk.
    if (path.empty() || platform::hasDriveLetter(path))
        return std::nullopt;
    const auto found = platform::findFileIgnoringCase(path);
    std::error_code ec;
    // The error_code overload makes an unreadable path count as no file instead of throwing, and a
    // folder of that name is rejected too. The result has the spelling found on disk, which may
    // differ in case from the argument.
    if (found && fs::is_regular_file(*found, ec))
        return found;
    return std::nullopt;
}

// Copies the record's lists into the form the platform search takes. It is a snapshot, so later
// changes to the record do not show in it; the groups lose their names but keep their order.
platform::ProjectFileLists listsOf(const ProjectBuildConfig &r)
{
    platform::ProjectFileLists lists;
    lists.cFiles = r.cFiles;
    lists.pFiles = r.projectFiles;
    lists.aFiles = r.assemblyFiles;
    lists.lFiles = r.libraryFiles;
    for (const ProjectGroup *g = r.firstGroup.get(); g; g = g->next.get())
        lists.groups.push_back(g->files);
    lists.projectFile = r.workspacePath;
    return lists;
}

} // namespace

int newRecordVendor(int rememberedVendor)
{
    // Of the seven tool chains only SDCC runs natively here, so it is the first choice.
    return rememberedVendor == kVendorNone ? kVendorSdcc : rememberedVendor;
}

std::unique_ptr<ProjectBuildConfig> NewBuildConfig(bool withDefaults, const FrameSettings &frame,
                                                   RememberedTools &remembered, bool *proMode,
                                                   std::string *linkerFolder)
{
    auto r = std::make_unique<ProjectBuildConfig>();
    r->debugInterface = frame.debugInterface;
    r->adapterKind = frame.adapterKind;
    r->usbAdapterPower = frame.usbAdapterPower;
    r->disassemblyOperands = 0;
    r->parseErrors = 0;
    // The blank record gets 0 in place of the structure's own 0x7FFF, which returns below only
    // when defaults are wanted.
    r->bankingPartNumber = 0;
    // Without defaults the tool chain stays at -1, and `remembered`, `proMode` and `linkerFolder`
    // are left untouched.
    if (!withDefaults)
        return r;
    if (remembered.vendor == kVendorNone) {
        // A fresh profile: SDCC with its programs as found on PATH (empty when they are not
        // there: the build then looks for them by name).
        const auto onPath = [](const char *program) {
            return QStandardPaths::findExecutable(QString::fromLatin1(program)).toStdString();
        };
        // The result is written into `remembered`, not just the record, so the next new project
        // finds a vendor there and skips this search. One program, sdcc, serves as both compiler
        // and linker.
        remembered.vendor = newRecordVendor(kVendorNone);
        remembered.assembler = onPath("sdas8051");
        remembered.compiler = onPath("sdcc");
        remembered.linker = remembered.compiler;
    }
    r->toolChainType = remembered.vendor;
    r->assemblerPath = remembered.assembler;
    r->compilerPath = remembered.compiler;
    r->linkerPath = remembered.linker;
    r->disassemblyListing = 1;
    r->disassemblyOperands = 1;
    r->parseErrors = 1;
    r->autoSave = 1;
    r->downloadAfterBuild = 0;
    r->useMake = 0;
    r->runOptimizer = 0;
    r->bankingPartNumber = 0x7FFF;
    r->devicesBeforeTarget = frame.devicesBeforeTarget;
    r->devicesAfterTarget = frame.devicesAfterTarget;
    r->irBitsBeforeTarget = frame.irBitsBeforeTarget;
    r->irBitsAfterTarget = frame.irBitsAfterTarget;
    // Runs once the vendor and the tool paths are in the record, and before the linker folder is
    // taken, so that folder reflects the linker path as it stands afterwards.
    FillToolDefaults(*r, proMode);
    if (linkerFolder)
        *linkerFolder = platform::GetDirectoryPart(r->linkerPath);
    return r;
}

// The first group whose name matches ignoring case. The pointer is borrowed: the chain owns the
// group, and removing it leaves the pointer dangling.
ProjectGroup *FindProjectGroup(ProjectBuildConfig &record, const std::string &name)
{
    for (ProjectGroup *g = record.firstGroup.get(); g; g = g->next.get()) {
        if (equalsIgnoringCase(g->name, name))
            return g;
    }
    return nullptr;
}

ProjectGroup *AddProjectGroup(ProjectBuildConfig &record, const std::string &name)
{
    // Walking the owning pointers rather than the groups lets one assignment serve both an empty
    // chain and the end of a long one. Duplicate names are not checked here; FindOrAddProjectGroup
    // does that.
    std::unique_ptr<ProjectGroup> *slot = &record.firstGroup;
    while (*slot)
        slot = &(*slot)->next;
    *slot = std::make_unique<ProjectGroup>();
    (*slot)->name = name;
    return slot->get();
}

ProjectGroup *FindOrAddProjectGroup(ProjectBuildConfig &record, const std::string &name)
{
    if (ProjectGroup *g = FindProjectGroup(record, name))
        return g;
    return AddProjectGroup(record, name);
}

bool IsFileInGroup(const ProjectGroup &group, const std::string &path)
{
    return std::any_of(group.files.begin(), group.files.end(),
                       [&](const std::string &f) { return equalsIgnoringCase(f, path); });
}

int AddFileToGroup(ProjectBuildConfig &record, const std::string &group, const std::string &path,
                   uint32_t flags)
{
    // An empty group name means the project's top level, where `flags` is ignored and duplicates
    // are recognised by exact text, not ignoring case as in a group.
    if (group.empty()) {
        AddToListOnce(record.projectFiles, path);
        return 1;
    }
    ProjectGroup *g = FindOrAddProjectGroup(record, group);
    // The flags replace those of an existing group as well. With an empty path the call only
    // creates the group or updates its flags.
    g->flags = flags;
    if (!path.empty() && !IsFileInGroup(*g, path))
        g->files.push_back(path);
    return 1;
}

bool RemoveProjectGroup(ProjectBuildConfig &record, const std::string &name, bool proMode)
{
    std::unique_ptr<ProjectGroup> *slot = &record.firstGroup;
    // The name must match exactly here, unlike in FindProjectGroup. A group that does not exist
    // counts as removed.
    while (*slot && (*slot)->name != name)
        slot = &(*slot)->next;
    if (!*slot)
        return true;
    if (!(*slot)->files.empty()) {
        // Only a group with files asks first; any answer but Yes returns false with nothing
        // changed.
        if (platform::AskQuestion(buildText(kTextRemoveGroupWithFiles)) != platform::Answer::Yes)
            return false;
        // Iterates over a copy because RemoveFileFromProject erases entries from this very group
        // while the loop runs.
        const std::vector<std::string> files = (*slot)->files;
        for (const std::string &f : files)
            RemoveFileFromProject(record, f, proMode);
    }
    // The removals above may not reorder the chain, but look the slot up again to be safe.
    slot = &record.firstGroup;
    while (*slot && (*slot)->name != name)
        slot = &(*slot)->next;
    if (*slot)
        *slot = std::move((*slot)->next);
    return true;
}

bool isAssemblySource(const std::string &path)
{
    return hasExtension(path, {".asm", ".a51", ".as", ".s51", ".src"});
}

bool isCSource(const std::string &path)
{
    return hasExtension(path, {".c"});
}

std::string objectPathFor(const ProjectBuildConfig &record, const std::string &source, bool proMode)
{
    // The record's extension applies unless it is the marker for objects without one. A C source
    // takes the vendor's own C object extension instead, when there is one.
    std::string ext
        = record.objectExtension == kNoExtension ? std::string() : record.objectExtension;
    if (const std::string c = toolVendor(record.toolChainType).cObjectExtension(proMode);
        !c.empty() && isCSource(source))
        ext = c;
    // The object lies beside its source: with ".obj", "/p/main.c" gives "/p/main.obj".
    const platform::PathParts p = platform::splitPath(source);
    return platform::MakePath(p.drive, p.folder, p.name, ext);
}

int AddFileToBuild(ProjectBuildConfig &record, const std::string &path, bool proMode)
{
    std::string full;
    const bool assembly = isAssemblySource(path);
    // A rooted path passes the lookup even when the project does not list it; a bare name must be
    // listed. The type is judged from `path` as given, so a name without an extension is refused
    // even if the project knows the file.
    if (!FindProjectFile(&record, path, full) || !(assembly || isCSource(path))) {
        platform::ShowMessage("Could not add " + path
                              + " to build!\n\nUse the Project Menu 'Target Build "
                                "Configuration'\n dialog to manually add the file.");
        return 0;
    }
    std::vector<std::string> &sources = assembly ? record.assemblyFiles : record.cFiles;
    // A second add would list the file twice and build it twice.
    if (std::find(sources.begin(), sources.end(), full) != sources.end())
        return 1;
    sources.push_back(full);
    // The object is listed for linking in the same step as its source, and dropObject relies on
    // deriving the same path later.
    record.libraryFiles.push_back(objectPathFor(record, full, proMode));
    return 1;
}

// Takes the source's object out of the link list and the bank map together, as both are keyed by
// the object path.
static void dropObject(ProjectBuildConfig &record, const std::string &source, bool proMode)
{
    const std::string object = objectPathFor(record, source, proMode);
    RemoveFromList(record.libraryFiles, object);
    RemoveBankAssignment(record, object);
}

bool RemoveFileFromBuild(ProjectBuildConfig &record, const std::string &path, bool proMode)
{
    std::string full;
    if (!FindProjectFile(&record, path, full))
        return false;
    // The file may be in either source list, so both are tried and a miss is ignored. True means
    // that the name was resolved, not that something was removed.
    RemoveFromList(record.assemblyFiles, full);
    RemoveFromList(record.cFiles, full);
    dropObject(record, full, proMode);
    return true;
}

bool RemoveFileFromProject(ProjectBuildConfig &record, const std::string &path, bool proMode)
{
    std::string full;
    if (!FindProjectFile(&record, path, full))
        return false;
    RemoveFromList(record.projectFiles, full);
    RemoveFromList(record.assemblyFiles, full);
    RemoveFromList(record.cFiles, full);
    // Only sources have an object. Without this test, removing "main.h" would derive the object
    // path of "main.c" and take that object out of the link.
    if (isAssemblySource(full) || isCSource(full))
        dropObject(record, full, proMode);
    for (ProjectGroup *g = record.firstGroup.get(); g; g = g->next.get()) {
        // Repeats until nothing matches, so duplicates and entries that differ only in case go as
        // well.
        while (removeIgnoringCase(g->files, full)) { }
    }
    return true;
}

// Compares exact text, so it needs the path as stored. An object path counts as in the build too.
bool IsFileInBuild(const ProjectBuildConfig &record, const std::string &path)
{
    for (const auto *list : {&record.assemblyFiles, &record.cFiles, &record.libraryFiles}) {
        if (std::find(list->begin(), list->end(), path) != list->end())
            return true;
    }
    return false;
}

bool RemoveFromList(std::vector<std::string> &list, const std::string &text)
{
    const auto it = std::find(list.begin(), list.end(), text);
    if (it == list.end())
        return false;
    list.erase(it);
    return true;
}

bool AddToListOnce(std::vector<std::string> &list, const std::string &text)
{
    if (std::find(list.begin(), list.end(), text) != list.end())
        return false;
    list.push_back(text);
    return true;
}

void RemoveBankAssignment(ProjectBuildConfig &record, const std::string &objectPath)
{
    // A vendor that links code banks loses only this object's entry; for the others the whole map
    // is emptied.
    if (toolVendor(record.toolChainType).linksCodeBanks())
        record.bankMap.erase(objectPath);
    else
        record.bankMap.clear();
}

bool FindProjectFile(const ProjectBuildConfig *record, const std::string &name, std::string &out)
{
    // A rooted path is returned as it is, checked against neither the project nor the disk, and
    // this works even without a record.
    if (isRooted(name)) {
        out = name;
        return true;
    }
    if (!record)
        return false;
    // Without an extension only base names are compared, so "main" matches whichever of "main.c"
    // and "main.h" is listed first.
    const bool withExtension = !platform::GetPathExtension(name).empty();
    auto matches = [&](const std::string &entry) {
        const std::string entryName
            = withExtension ? platform::GetPathFileName(entry) : platform::GetPathBaseName(entry);
        return equalsIgnoringCase(entryName, name);
    };
    auto search = [&](const std::vector<std::string> &list) {
        const auto it = std::find_if(list.begin(), list.end(), matches);
        if (it == list.end())
            return false;
        out = *it;
        return true;
    };
    // Top-level files are searched before the groups, and the first match wins. On failure `out`
    // keeps its old value.
    if (search(record->projectFiles))
        return true;
    for (const ProjectGroup *g = record->firstGroup.get(); g; g = g->next.get()) {
        if (search(g->files))
            return true;
    }
    return false;
}

std::optional<std::string> ProjectFileEntry(const ProjectBuildConfig *record,
                                            const std::string &file)
{
    if (!record || file.empty())
        return std::nullopt;
    // A name without separators can only be matched by file name; a path is compared whole below.
    if (file.find_first_of("/\\") == std::string::npos) {
        std::string out;
        return FindProjectFile(record, file, out) ? std::optional<std::string>(out) : std::nullopt;
    }
    // Remembers the first entry that is equal only by PathsEqual. The search goes on, because an
    // exact match in a later list still takes precedence over it.
    const std::string *folded = nullptr;
    auto search = [&](const std::vector<std::string> &files) -> const std::string * {
        for (const std::string &entry : files) {
            if (entry == file)
                return &entry;
            if (!folded && platform::PathsEqual(entry, file))
                folded = &entry;
        }
        return nullptr;
    };
    if (const std::string *hit = search(record->projectFiles))
        return *hit;
    for (const ProjectGroup *g = record->firstGroup.get(); g; g = g->next.get()) {
        if (const std::string *hit = search(g->files))
            return *hit;
    }
    return folded ? std::optional<std::string>(*folded) : std::nullopt;
}

std::string FindModuleSource(const ProjectBuildConfig &record, const std::string &module)
{
    const platform::ProjectFileLists lists = listsOf(record);
    const std::string folder = platform::GetPathFolder(record.workspacePath);
    std::string found;
    // Only a name without an extension is ambiguous, so only then are the C, assembly and project
    // lists and the groups tried in turn. Other names go straight to the general search below,
    // which also serves as the fallback here.
    if (platform::GetPathExtension(module).empty()) {
        // Sources first: the object and library lists hold entries of the same base name.
        for (const auto *list : {&lists.cFiles, &lists.aFiles, &lists.pFiles}) {
            const auto it = std::find_if(list->begin(), list->end(), [&](const std::string &e) {
                return equalsIgnoringCase(platform::GetPathBaseName(e), module);
            });
            if (it != list->end())
                return platform::resolveStoredPath(*it, folder);
        }
        for (const auto &group : lists.groups) {
            for (const std::string &entry : group) {
                if (equalsIgnoringCase(platform::GetPathBaseName(entry), module))
                    return platform::resolveStoredPath(entry, folder);
            }
        }
    }
    platform::FindFileInProjectLists(&lists, module, found);
    return platform::resolveStoredPath(found, folder);
}

bool ResolveSourcePath(const ProjectBuildConfig *record, const std::string &reference,
                       const std::string &name, std::string &out)
{
    // Every candidate below passes through here, so `out` is set only to a file that exists, and a
    // failed try leads on to the next.
    auto accept = [&](const std::string &candidate) {
        if (const auto found = existingFile(candidate)) {
            out = *found;
            return true;
        }
        return false;
    };
    if (isRooted(name) && accept(name))
        return true;
    if (!record)
        return false;
    const platform::ProjectFileLists lists = listsOf(*record);
    const std::string dir = platform::GetPathDir(name);
    const std::string fileName = platform::GetPathFileName(name);
    std::string hit;
    // Takes `name` as relative to the folder of the referring file: with `reference` listed as
    // "/p/src/main.c", "inc/defs.h" is tried as "/p/src/inc/defs.h". When both names are the same
    // this lookup is skipped.
    if (name != reference && platform::FindFileInProjectLists(&lists, reference, hit)
        && accept(platform::GetPathFolder(hit) + platform::toNativePath(dir) + fileName)) {
        return true;
    }
    if (platform::FindFileInProjectLists(&lists, name, hit) && accept(hit))
        return true;
    // The whole name found nothing usable, so its directory is dropped and the file name alone is
    // searched for.
    if (platform::FindFileInProjectLists(&lists, fileName, hit) && accept(hit))
        return true;
    // The last try ignores the lists and puts the name's own directory on the workspace's drive.
    return accept(platform::GetPathDrive(record->workspacePath) + platform::toNativePath(dir)
                  + fileName);
}

} // namespace qm::toolchain
