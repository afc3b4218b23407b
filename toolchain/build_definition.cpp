/*
 * Holds an editable copy of a project's build lists: `fill` reads the record, the add and remove
 * calls change the copy, and `store` writes it back. The source tabs feed the link tab: choosing a
 * source puts the object named by `objectName` into m_objects, the candidates for the link list.
 * Sources therefore have to be in place before `addAll` fills the link list. List entries are
 * matched by bare file name without case, while banks are keyed by the exact path text.
 */
#include "build_definition.h"

#include "toolchain/project_build_config.h"
#include "toolchain/project_record.h"
#include "toolchain/tool_defaults.h"
#include "toolchain/tool_vendor.h"

#include "platform/paths.h"

#include <algorithm>

namespace qm::toolchain {

static bool hasOneOf(const std::string &path, std::initializer_list<const char *> extensions)
{
    // The extension is lowered first, so `MAIN.A51` gives ".a51" and matches; the extensions
    // passed in must be lower case and carry the dot.
    const std::string ext = platform::lowerAscii(platform::GetPathExtension(path));
    return std::any_of(extensions.begin(), extensions.end(),
                       [&](const char *e) { return ext == e; });
}

static bool isAssemblyCandidate(const std::string &path)
{
    return hasOneOf(path, {".asm", ".a51", ".src"});
}

static bool isCCandidate(const std::string &path)
{
    return hasOneOf(path, {".c"});
}

BuildDefinition::BuildDefinition(const ProjectBuildConfig &record, bool proMode, bool withBankMap)
    : m_objectExtension(record.objectExtension)
    , m_cObjectExtension(toolVendor(record.toolChainType).cObjectExtension(proMode))
    , m_bankingPart(withBankMap ? record.bankingPartNumber : kNoBanking)
{
    // Without the map, m_bankMap starts empty and the part is kNoBanking, so `bankingOffered` is
    // false and `bankOf` answers CommonBank until `setBank` adds an entry.
    if (withBankMap)
        m_bankMap = record.bankMap;
}

std::string BuildDefinition::objectName(const std::string &source) const
{
    const platform::PathParts p = platform::splitPath(source);
    // kNoExtension is a marker, compared without case, for objects that carry no extension. A C
    // extension from the vendor still wins over it below.
    std::string ext = platform::lowerAscii(m_objectExtension) == kNoExtension
                          ? std::string()
                          : m_objectExtension;
    // The same rule as the objects AddFileToBuild names: the source's own extension.
    if (!m_cObjectExtension.empty() && isCSource(source))
        ext = m_cObjectExtension;
    return platform::MakePath(p.drive, p.folder, p.name, ext);
}

void BuildDefinition::refillProjectFiles(const ProjectBuildConfig &record)
{
    m_projectFiles = record.projectFiles;
    for (const ProjectGroup *g = record.firstGroup.get(); g; g = g->next.get())
        m_projectFiles.insert(m_projectFiles.end(), g->files.begin(), g->files.end());
}

BuildDefinition::FillNotes BuildDefinition::fill(const ProjectBuildConfig &record)
{
    refillProjectFiles(record);
    FillNotes notes;
    notes.noProjectFiles = m_projectFiles.empty();
    // One stored list is enough to make this false: a record with C files but no assembly files
    // shows an empty Assemble list and is not refilled by extension.
    const bool firstTime
        = record.assemblyFiles.empty() && record.cFiles.empty() && record.libraryFiles.empty();
    m_objects.clear();
    m_assemble.clear();
    m_compile.clear();
    m_link.clear();
    // A source list the record holds is shown as it is; on first use it is chosen by extension.
    auto takeSources = [&](Tab tab, const std::vector<std::string> &stored) {
        if (stored.empty()) {
            if (firstTime)
                addAll(tab);
            return;
        }
        chosenList(tab) = stored;
        for (const std::string &f : stored)
            m_objects.push_back(objectName(f));
    };
    // Both source lists come before the link list: on first use addAll(Tab::Link) copies
    // m_objects, which these two calls fill.
    takeSources(Tab::Assemble, record.assemblyFiles);
    takeSources(Tab::Compile, record.cFiles);
    if (!record.libraryFiles.empty())
        m_link = record.libraryFiles;
    else if (firstTime)
        addAll(Tab::Link);
    notes.defaultsChosen = firstTime && !notes.noProjectFiles;
    return notes;
}

const std::vector<std::string> &BuildDefinition::candidates(Tab tab) const
{
    return tab == Tab::Link ? m_objects : m_projectFiles;
}

const std::vector<std::string> &BuildDefinition::chosen(Tab tab) const
{
    return tab == Tab::Assemble ? m_assemble : tab == Tab::Compile ? m_compile : m_link;
}

std::vector<std::string> &BuildDefinition::chosenList(Tab tab)
{
    return tab == Tab::Assemble ? m_assemble : tab == Tab::Compile ? m_compile : m_link;
}

// A list holds one entry per file name: the dialog finds its entries by name, case ignored.
bool BuildDefinition::addUnique(std::vector<std::string> &list, const std::string &path)
{
    // Folders do not count: `Timer.c` from one folder keeps out `timer.c` from another.
    const std::string name = platform::lowerAscii(platform::GetPathFileName(path));
    for (const std::string &entry : list) {
        if (platform::lowerAscii(platform::GetPathFileName(entry)) == name)
            return false;
    }
    list.push_back(path);
    return true;
}

bool BuildDefinition::add(Tab tab, const std::string &path)
{
    if (!addUnique(chosenList(tab), path))
        return false;
    // A refused object does not undo the add: two sources that give the same object name share one
    // link candidate.
    if (tab != Tab::Link)
        addUnique(m_objects, objectName(path));
    return true;
}

void BuildDefinition::addAll(Tab tab)
{
    if (tab == Tab::Link) {
        for (const std::string &object : m_objects)
            addUnique(m_link, object);
        return;
    }
    for (const std::string &file : m_projectFiles) {
        if (tab == Tab::Assemble ? isAssemblyCandidate(file) : isCCandidate(file))
            add(tab, file);
    }
}

bool BuildDefinition::addExternalObject(const std::string &path)
{
    return addUnique(m_link, path);
}

void BuildDefinition::remove(Tab tab, std::size_t index)
{
    std::vector<std::string> &list = chosenList(tab);
    if (index >= list.size())
        return;
    const std::string removed = list[index];
    list.erase(list.begin() + std::ptrdiff_t(index));
    if (tab == Tab::Link) {
        // A bank left behind would come back if the same path were linked again.
        if (m_bankingPart != kNoBanking)
            m_bankMap.erase(removed);
        return;
    }
    // The removed source's own object goes, found by name: a position would hit another file.
    const std::string object = platform::lowerAscii(platform::GetPathFileName(objectName(removed)));
    const auto it = std::find_if(m_objects.begin(), m_objects.end(), [&](const std::string &o) {
        return platform::lowerAscii(platform::GetPathFileName(o)) == object;
    });
    if (it != m_objects.end())
        m_objects.erase(it);
}

void BuildDefinition::removeAll(Tab tab)
{
    chosenList(tab).clear();
    if (tab != Tab::Link)
        m_objects.clear();
    else if (m_bankingPart != kNoBanking)
        m_bankMap.clear();
}

void BuildDefinition::defaultSettings()
{
    // All three lists are emptied before the first is filled, because `removeAll` on a source tab
    // clears the whole of m_objects and would drop objects just added. The link list is filled
    // last, from the objects of both source lists.
    removeAll(Tab::Compile);
    removeAll(Tab::Link);
    removeAll(Tab::Assemble);
    addAll(Tab::Assemble);
    addAll(Tab::Compile);
    addAll(Tab::Link);
}

bool BuildDefinition::bankingOffered() const
{
    const uint16_t p = m_bankingPart;
    // kNoBanking (32767) lies outside these ranges, so a definition made without banking answers
    // false.
    return (p >= 72 && p <= 79) || p == 107 || p == 108 || (p >= 208 && p <= 229);
}

int BuildDefinition::bankOf(const std::string &path) const
{
    const auto it = m_bankMap.find(path);
    return it == m_bankMap.end() ? CommonBank : it->second;
}

void BuildDefinition::setBank(const std::string &path, int bank)
{
    // Common is stored as a missing entry: after setBank(path, 33) the path is gone and `bankOf`
    // falls back to 33.
    if (bank == CommonBank)
        m_bankMap.erase(path);
    else
        m_bankMap[path] = bank;
}

void BuildDefinition::store(ProjectBuildConfig &record) const
{
    // m_objects is not written; the next `fill` derives it again from the stored sources.
    record.assemblyFiles = m_assemble;
    record.cFiles = m_compile;
    record.libraryFiles = m_link;
    record.bankMap = m_bankMap;
}

} // namespace qm::toolchain
