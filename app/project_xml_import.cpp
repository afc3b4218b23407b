#include "project_xml_import.h"

#include "editor/model/project_nodes.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "toolchain/project_build_config.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <filesystem>

namespace qm::app {

namespace {

constexpr int kVendorMax = 6;

std::string trimmed(const char *text)
{
    if (!text)
        return {};
    std::string s(text);
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t begin = 0, end = s.size();
    while (begin < end && blank(s[begin]))
        ++begin;
    while (end > begin && blank(s[end - 1]))
        --end;
    return s.substr(begin, end - begin);
}

struct Reader
{
    const tinyxml2::XMLElement &root;
    std::string folder; ///< the .wsx file's folder, native
    std::string problem;

    bool fail(const std::string &why)
    {
        if (problem.empty())
            problem = why;
        return false;
    }

    /// A text of at most `capacity` bytes on one line; absent for a missing element or an
    /// empty text (but `keepEmpty`).
    std::optional<std::string> text(const char *name, std::size_t capacity,
                                    bool keepEmpty = false)
    {
        const tinyxml2::XMLElement *element = root.FirstChildElement(name);
        if (!element)
            return std::nullopt;
        std::string value = trimmed(element->GetText());
        if (value.empty() && !keepEmpty)
            return std::nullopt;
        checkValue(std::string("\"") + name + "\"", value, capacity);
        return value;
    }

    void checkValue(const std::string &what, const std::string &value, std::size_t capacity)
    {
        if (value.find_first_of("\r\n") != std::string::npos)
            fail(what + " holds a line break");
        else if (value.size() > capacity)
            fail(what + " is longer than " + std::to_string(capacity) + " characters");
    }

    std::optional<int> number(const char *name, int highest)
    {
        const std::optional<std::string> value = text(name, 16);
        if (!value)
            return std::nullopt;
        const bool digits = value->find_first_not_of("0123456789") == std::string::npos;
        const int n = digits ? std::atoi(value->c_str()) : -1;
        if (n < 0 || n > highest) {
            fail(std::string("\"") + name + "\" must be a number from 0 to "
                 + std::to_string(highest) + ", not \"" + *value + "\"");
            return std::nullopt;
        }
        return n;
    }

    /// A stored name, read with either separator; relative ones count from the .wsx file's
    /// folder, and a file on disk is found ignoring case.
    std::string resolve(const std::string &stored) const
    {
        return platform::resolveStoredPath(stored, folder);
    }

    std::optional<std::string> workspaceName()
    {
        std::optional<std::string> name = text("WorkSpaceName", kImportPathCapacity);
        if (!name)
            return std::nullopt;
        if (name->size() < 4 || platform::lowerAscii(name->substr(name->size() - 4)) != ".wsp") {
            fail("\"WorkSpaceName\" must name a .wsp file, not \"" + *name + "\"");
            return std::nullopt;
        }
        // A drive letter names no place here: the file goes beside the .wsx file.
        if (platform::hasDriveLetter(*name))
            return (std::filesystem::path(folder) / platform::GetPathFileName(*name)).string();
        return resolve(*name);
    }

    void groups(std::vector<ImportedGroup> &out)
    {
        const tinyxml2::XMLElement *folders = root.FirstChildElement("Folders");
        if (!folders)
            return;
        const toolchain::ProjectBuildConfig none;
        for (const tinyxml2::XMLElement *g = folders->FirstChildElement("Folder"); g;
             g = g->NextSiblingElement()) {
            ImportedGroup group;
            const char *name = g->Attribute("name");
            group.name = name ? name : "";
            const char *collapsed = g->Attribute("collapsed");
            group.collapsed = collapsed && std::string(collapsed).find("true") != std::string::npos;
            if (!group.name.empty()) {
                const Status named = editor_model::checkProjectGroupName(group.name, none);
                if (!named)
                    fail(named.error());
            }
            for (const tinyxml2::XMLElement *f = g->FirstChildElement("File"); f;
                 f = f->NextSiblingElement()) {
                const std::string name = trimmed(f->Attribute("name"));
                if (name.empty())
                    continue;
                checkValue("The file name \"" + name + "\"", name, kImportPathCapacity);
                const char *build = f->Attribute("build");
                group.files.push_back(
                    {resolve(name), build && std::string(build).find("true") != std::string::npos});
            }
            out.push_back(std::move(group));
        }
    }
};

std::string refusal(const std::string &path, const std::string &reason)
{
    return "The project file \"" + path + "\" could not be imported: " + reason;
}

} // namespace

Result<ProjectXmlDescription> readProjectXml(const std::string &path,
                                             std::size_t serialCapacity)
{
    tinyxml2::XMLDocument document;
    if (document.LoadFile(platform::toNativePath(path).c_str()) != tinyxml2::XML_SUCCESS)
        return makeError(refusal(path, document.ErrorStr()));
    const tinyxml2::XMLElement *root = document.FirstChildElement("ProjectXML");
    if (!root)
        return makeError(refusal(path, "it has no \"ProjectXML\" element"));
    Reader r{*root, platform::GetDirectoryPart(platform::GetFullPath(platform::toNativePath(path))),
             {}};
    ProjectXmlDescription d;
    d.workspaceName = r.workspaceName();
    d.partNumber = r.text("PartNumber", kImportPathCapacity, true);
    d.vendor = r.number("Vendor", kVendorMax);
    d.assembler = r.text("Assembler", kImportPathCapacity);
    d.assemblerFlags = r.text("AssFlag", kImportFlagCapacity);
    d.compiler = r.text("Compiler", kImportPathCapacity);
    d.compilerFlags = r.text("CompFlag", kImportFlagCapacity);
    d.linker = r.text("Linker", kImportPathCapacity);
    d.linkerFlags = r.text("LinkFlag", kImportFlagCapacity);
    d.debugInterface = r.number("KeltProtocol", 1);
    d.adapterSerial = r.text("AdapterSN", serialCapacity);
    r.groups(d.groups);
    if (!r.problem.empty())
        return makeError(refusal(path, r.problem));
    return d;
}

int applyProjectXml(const ProjectXmlDescription &d, ProjectImportHost &host)
{
    if (!host.closeProject())
        return 0;
    toolchain::ProjectBuildConfig &record = host.buildConfig();
    if (d.workspaceName)
        record.workspacePath = *d.workspaceName;
    if (d.partNumber)
        host.setPartNumberText(*d.partNumber);
    if (d.vendor) {
        record.toolChainType = *d.vendor;
        host.fillToolDefaults(record);
    }
    const std::pair<const std::optional<std::string> &, std::string &> texts[] = {
        {d.assembler, record.assemblerPath}, {d.assemblerFlags, record.assemblerFlags},
        {d.compiler, record.compilerPath},   {d.compilerFlags, record.compilerFlags},
        {d.linker, record.linkerPath},       {d.linkerFlags, record.linkerFlags},
    };
    for (const auto &[value, field] : texts) {
        if (value)
            field = *value;
    }
    if (d.debugInterface) {
        record.debugInterface = *d.debugInterface;
        host.selectDebugInterface(*d.debugInterface);
    }
    if (d.adapterSerial)
        host.setAdapterSerialNumber(*d.adapterSerial);
    for (const ImportedGroup &group : d.groups) {
        const std::uint32_t flags = group.collapsed ? 1 : 0;
        host.addFileToGroup(group.name, {}, flags);
        for (const ImportedFile &file : group.files) {
            host.addFileToGroup(group.name, file.path, flags);
            if (file.build)
                host.addFileToBuild(file.path, true);
        }
    }
    host.refreshProjectTree();
    host.markProjectModified();
    // Without a name the user picks one; a Cancel leaves the project open and modified.
    if (!record.workspacePath.empty() ? host.saveWorkspaceTo(record.workspacePath)
                                      : host.saveWorkspaceAs())
        host.initDialogFoldersFromProject();
    return 1;
}

int ImportProjectXml(const std::string &path, ProjectImportHost &host,
                     std::size_t serialCapacity)
{
    const Result<ProjectXmlDescription> description = readProjectXml(path, serialCapacity);
    if (!description) {
        platform::ShowMessage(description.error(), platform::Icon::Warning,
                              platform::Buttons::Ok);
        return 0;
    }
    if (const std::optional<std::string> &target = description->workspaceName) {
        std::error_code ec;
        if (std::filesystem::exists(*target, ec)
            && platform::ShowMessage(*target + " already exists.\nDo you want to replace it?",
                                     platform::Icon::Warning, platform::Buttons::YesNo)
                   != platform::Answer::Yes)
            return 0;
    }
    return applyProjectXml(*description, host);
}

} // namespace qm::app
