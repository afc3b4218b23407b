/*
 * Saves a workspace tree to a profile file and loads it back, refusing trees or files that break
 * the format's rules. Saving runs checkTreeForSave first and only then lets a strategy write and
 * finish the file. Loading, from a path or from bytes, ends in the same treeOf: it demands a
 * filled root section, builds the nodes through a strategy that holds the parsed file, then
 * confirms that the listed children have their sections.
 */
#include "editor/model/workspace_file.h"

#include "editor/model/ptn_strategy_profile.h"
#include "editor/model/profile_file.h"
#include "platform/paths.h"

#include <set>

namespace qm::editor_model {

using Strategy = SECPTNStrategyProfile;

static std::string where(const SECPersistentTreeNode &node)
{
    return "[" + Strategy::BuildSectionName(node.GetPath()) + "]";
}

static bool hasLineBreakOrNul(const std::string &text)
{
    // The explicit length 3 keeps the NUL in the search set; a plain literal would end at it.
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

static bool hasEdgeBlank(const std::string &text)
{
    return !text.empty() && (text.front() == ' ' || text.front() == '\t' || text.back() == ' '
                             || text.back() == '\t');
}

// Returns the reason as text, empty when the name passes. A name becomes part of a "[...]" header
// line, hence the ban on "]".
static std::string checkName(const std::string &name)
{
    if (hasLineBreakOrNul(name))
        return "the name holds a line break";
    if (name.find(']') != std::string::npos)
        return "the name holds \"]\"";
    if (hasEdgeBlank(name))
        return "the name begins or ends with a blank";
    if (name.size() >= ProfileFile::kValueBuffer)
        return "the name is longer than 254 characters";
    return {};
}

// Checks one node's own keys and its direct children's names; deeper levels are left to the walk
// in checkTreeForSave.
static Status checkNode(const SECPersistentTreeNode &node, bool isRoot)
{
    const std::string here = where(node);
    std::size_t keyList = 0;
    std::set<std::string> keys;
    for (const auto &pair : node.pairs()) {
        // Each key takes its length plus one for a terminator in the list, so "abc" adds 4.
        keyList += pair.key.size() + 1;
        // The reader finds keys ignoring case and takes "ptn_Child..." for a child.
        if (!keys.insert(platform::lowerAscii(pair.key)).second)
            return makeError(here + " \"" + pair.key
                             + "\": another key has the same name ignoring case");
        if (pair.key.rfind(Strategy::kChildPrefix, 0) == 0)
            return makeError(here + " \"" + pair.key + "\": the key would name a child");
        if (hasLineBreakOrNul(pair.key) || hasLineBreakOrNul(pair.value))
            return makeError(here + " \"" + pair.key + "\": the text holds a line break");
        // In a profile line a "=" would end the key early, and a leading "[" would look like a
        // section header.
        if (pair.key.find('=') != std::string::npos || pair.key.front() == '['
            || hasEdgeBlank(pair.key))
            return makeError(here + " \"" + pair.key + "\": the key cannot be read back");
        if (pair.value.size() >= ProfileFile::kValueBuffer)
            return makeError(here + " \"" + pair.key
                             + "\": the value is longer than 254 characters");
    }
    std::set<std::string> seen;
    const auto &children = node.children();
    for (std::size_t i = 0; i < children.size(); ++i) {
        const SECPersistentTreeNode &child = *children[i];
        // Children are numbered from 1 and their entries share the list: the third, "ptn_Child3",
        // adds 9 + 1 + 1 = 11.
        keyList += std::string(Strategy::kChildPrefix).size() + std::to_string(i + 1).size() + 1;
        const std::string problem = checkName(child.name());
        if (!problem.empty())
            return makeError(here + " \"" + child.name() + "\": " + problem);
        if (!seen.insert(platform::lowerAscii(child.name())).second)
            return makeError(here + " \"" + child.name()
                             + "\": another entry has the same name ignoring case");
        // The marker name is allowed in one place, as the final child of the root: A then the
        // marker passes, the marker then A does not.
        const bool lastOfRoot = isRoot && i + 1 == children.size();
        if (Strategy::isEndMarkerSection(child.name()) && !lastOfRoot)
            return makeError(here + " \"" + child.name()
                             + "\": the name would end the file");
    }
    // 8192 - 2 = 8190: a list of exactly 8190 still passes, 8191 is refused.
    if (keyList > Strategy::kMaxKeyBuffer - 2)
        return makeError(here + ": the section has more keys than the file can list");
    return Ok{};
}

Status checkTreeForSave(const SECPersistentTreeNode &root)
{
    const std::string problem = checkName(root.name());
    if (!problem.empty())
        return makeError(where(root) + ": " + problem);
    Status status = Ok{};
    // The cast only serves the walker's signature; checkNode takes the node as const. status is
    // overwritten at each node, so the false returned after a failure is what lets the first error
    // survive.
    visitDepthFirst(const_cast<SECPersistentTreeNode &>(root), [&](SECPersistentTreeNode &node) {
        status = checkNode(node, &node == &root);
        return status.ok();
    });
    return status;
}

Status writeWorkspaceTree(SECPersistentTreeNode &root, const std::string &path,
                          SECPTNStrategyProfile *strategy)
{
    const std::string lead = "The workspace could not be saved: " + path + ": ";
    Status checked = checkTreeForSave(root);
    if (!checked)
        return makeError(lead + checked.error());
    SECPTNStrategyProfile plain(path);
    // A passed strategy writes to its own path; `path` then serves just the messages.
    SECPTNStrategyProfile *used = strategy ? strategy : &plain;
    root.SaveTo(used);
    // SaveTo's outcome is not looked at here because finish() fails after an earlier write error
    // and leaves the reason in error().
    if (!used->finish())
        return makeError(lead + used->error());
    return Ok{};
}

// Every node but the end marker was written with its header, so a missing one means a cut or
// edited file.
static Status checkSections(SECPersistentTreeNode &root, const Strategy &strategy,
                            const ProfileFile &file)
{
    Status status = Ok{};
    visitDepthFirst(root, [&](SECPersistentTreeNode &node) {
        if (&node == &root)
            return true;
        const std::string section = Strategy::BuildSectionName(node.GetPath());
        // The end marker is listed as a child but may lack a section of its own.
        if (!file.hasSection(section) && !Strategy::isEndMarkerSection(section))
            status = makeError(fileMessage(file.fileName(), strategy.listedAt(section),
                                           "the section [" + section + "] is missing"));
        return status.ok();
    });
    return status;
}

static Result<std::unique_ptr<SECPersistentTreeNode>> treeOf(Result<ProfileFile> file,
                                                             const std::string &path);

Result<std::unique_ptr<SECPersistentTreeNode>> readWorkspaceTree(const std::string &path)
{
    ProfileFile::Options options;
    options.requireFinalLineEnd = true;
    return treeOf(ProfileFile::read(path, options), path);
}

Result<std::unique_ptr<SECPersistentTreeNode>> parseWorkspaceTree(std::string_view bytes,
                                                                  const std::string &fileName)
{
    ProfileFile::Options options;
    options.requireFinalLineEnd = true;
    return treeOf(ProfileFile::parse(bytes, fileName, options), fileName);
}

static Result<std::unique_ptr<SECPersistentTreeNode>> treeOf(Result<ProfileFile> file,
                                                             const std::string &path)
{
    if (!file)
        return makeError(file.error());
    if (file->lineCount() == 0)
        return makeError(fileMessage(path, 0, "the file is empty"));
    const ProfileFile::Section *rootSection = file->findSection(kWorkspaceRoot);
    if (!rootSection)
        return makeError(fileMessage(path, 1, std::string("there is no section [")
                                                  + kWorkspaceRoot + "]"));
    if (rootSection->entries.empty())
        return makeError(fileMessage(path, rootSection->lineNo, std::string("the section [")
                                                                    + kWorkspaceRoot
                                                                    + "] is empty"));
    Strategy strategy(path);
    // rootSection points into the file that is moved from here, so it must not be used below.
    strategy.setProfile(std::move(file.value()));
    auto root = std::make_unique<SECPersistentTreeNode>();
    root->Create(kWorkspaceRoot);
    // Either sign is enough to reject the tree: a false result or an error recorded in the
    // strategy.
    if (!root->LoadFrom(&strategy) || !strategy.error().empty()) {
        const std::string reason = strategy.error().empty() ? "the file cannot be read"
                                                            : strategy.error();
        // A reason that already starts with the path is passed on as it is, so the file is not
        // named twice.
        return makeError(reason.rfind(path, 0) == 0 ? reason : fileMessage(path, 0, reason));
    }
    Status sections = checkSections(*root, strategy, *strategy.profile());
    if (!sections)
        return makeError(sections.error());
    return root;
}

} // namespace qm::editor_model
