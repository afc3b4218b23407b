/*
 * Reads an XML project description into a ProjectXmlDescription, or refuses it with one message
 * for the user. readProjectXml loads the bytes under a size limit, parses them, finds the root
 * element and hands it to a Reader, which picks out elements by name. The Reader notes the first
 * problem and reads on, so its values count only once readProjectXml has seen that no problem was
 * noted.
 */
#include "project_xml.h"

#include "platform/paths.h"
#include "platform/user_file.h"

#include <tinyxml2.h>

#include <cstdlib>
#include <filesystem>

namespace qm::toolchain {

namespace {

constexpr int kVendorMax = 6;
// A project of a few hundred files is some tens of KB; no tool writes one this large.
constexpr std::uint64_t kMaxProjectXmlBytes = std::uint64_t(16) << 20;

// The parser's detail names the element at fault as "XMLElement name=<name>".
std::string elementNamed(const char *detail)
{
    static const std::string key = "XMLElement name=";
    const std::string text = detail ? detail : "";
    const std::size_t at = text.find(key);
    if (at == std::string::npos)
        return {};
    const std::size_t from = at + key.size();
    // When nothing follows the name, find_first_of gives npos; the count is then far too large and
    // substr stops at the end of the text.
    return text.substr(from, text.find_first_of(" \t\r\n", from) - from);
}

// The parser's refusal in words, with its line, as the workspace reader gives its own.
std::string parseProblem(const tinyxml2::XMLDocument &document)
{
    const std::string element = elementNamed(document.ErrorStr());
    const std::string named = element.empty() ? "an element" : "element " + element;
    std::string what;
    switch (document.ErrorID()) {
    case tinyxml2::XML_ERROR_PARSING_ATTRIBUTE:
        what = "an attribute of " + named + " is damaged";
        break;
    case tinyxml2::XML_ERROR_PARSING_ELEMENT: what = named + " is damaged"; break;
    case tinyxml2::XML_ERROR_MISMATCHED_ELEMENT:
        what = named + " is closed by another element's end tag";
        break;
    case tinyxml2::XML_ERROR_PARSING_TEXT: what = "a text is damaged"; break;
    case tinyxml2::XML_ERROR_PARSING_CDATA: what = "a CDATA section is damaged"; break;
    case tinyxml2::XML_ERROR_PARSING_COMMENT: what = "a comment is damaged"; break;
    case tinyxml2::XML_ERROR_PARSING_DECLARATION: what = "a declaration is damaged"; break;
    case tinyxml2::XML_ERROR_PARSING_UNKNOWN: what = "a \"<!\" tag is damaged"; break;
    case tinyxml2::XML_ERROR_EMPTY_DOCUMENT: what = "the file holds no XML"; break;
    case tinyxml2::XML_ELEMENT_DEPTH_EXCEEDED: what = "the elements nest too deeply"; break;
    default: what = "the XML is damaged"; break;
    }
    const int line = document.ErrorLineNum();
    return line > 0 ? "line " + std::to_string(line) + ": " + what : what;
}

// Takes a null pointer as an empty text, so the results of GetText and Attribute can be passed in
// unchecked.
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

// Holds only a reference to the root element, so the XMLDocument that owns the element must
// outlive the Reader.
struct Reader
{
    const tinyxml2::XMLElement &root;
    std::string folder; ///< the .wsx file's folder, native
    std::string problem;

    // Later problems are dropped: the user sees the first one in the order readProjectXml reads
    // the elements, which need not be their order in the file.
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
        // A value that fails the check is still returned; the noted problem later makes
        // readProjectXml refuse the whole file.
        checkValue(std::string("\"") + name + "\"", value, capacity);
        return value;
    }

    // Callers pass trimmed text, so a line break found here lies inside the value. A value of
    // exactly `capacity` bytes passes.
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
        // Signs and letters are refused along with numbers that are too high: "-1" and "2a" both
        // become -1 here, and "7" fails against a highest of 6. The text cannot be empty, since
        // text() reports an empty one as absent.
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
        // The length is tested first because size() - 4 would wrap around for a shorter name and
        // substr would throw. The ending is compared in lower case, so "Demo.WSP" passes.
        if (name->size() < 4 || platform::lowerAscii(name->substr(name->size() - 4)) != ".wsp") {
            fail("\"WorkSpaceName\" must name a .wsp file, not \"" + *name + "\"");
            return std::nullopt;
        }
        // A drive letter names no place here: the file goes beside the .wsx file.
        if (platform::hasDriveLetter(*name))
            return (std::filesystem::path(folder) / platform::GetPathFileName(*name)).string();
        return resolve(*name);
    }

    // Groups and their files keep the order of the document. A group without a name attribute gets
    // the empty name, which means the top level.
    void groups(std::vector<ImportedGroup> &out)
    {
        const tinyxml2::XMLElement *folders = root.FirstChildElement("Folders");
        if (!folders)
            return;
        for (const tinyxml2::XMLElement *g = folders->FirstChildElement("Folder"); g;
             g = g->NextSiblingElement()) {
            ImportedGroup group;
            const char *name = g->Attribute("name");
            group.name = name ? name : "";
            const char *collapsed = g->Attribute("collapsed");
            // A missing attribute means false. Otherwise the value only has to contain "true" in
            // lower case: " true " counts, "True" does not. The build mark below is read the same
            // way.
            group.collapsed = collapsed && std::string(collapsed).find("true") != std::string::npos;
            for (const tinyxml2::XMLElement *f = g->FirstChildElement("File"); f;
                 f = f->NextSiblingElement()) {
                const std::string name = trimmed(f->Attribute("name"));
                // An entry with a missing or blank name is skipped and does not make the import
                // fail.
                if (name.empty())
                    continue;
                // The limit applies to the name as stored, before resolve() adds a folder to it.
                checkValue("The file name \"" + name + "\"", name, kImportPathCapacity);
                const char *build = f->Attribute("build");
                group.files.push_back(
                    {resolve(name), build && std::string(build).find("true") != std::string::npos});
            }
            out.push_back(std::move(group));
        }
    }
};

} // namespace

std::string projectXmlRefusal(const std::string &path, const std::string &reason)
{
    return "The project file \"" + path + "\" could not be imported: " + reason;
}

Result<ProjectXmlDescription> readProjectXml(const std::string &path,
                                             std::size_t serialCapacity)
{
    std::string bytes;
    if (const std::optional<platform::FileRefusal> refused
        = platform::readUserFile(platform::toNativePath(path), kMaxProjectXmlBytes, bytes))
        return makeError(projectXmlRefusal(path, refused->reason));
    tinyxml2::XMLDocument document;
    if (document.Parse(bytes.data(), bytes.size()) != tinyxml2::XML_SUCCESS)
        return makeError(projectXmlRefusal(path, parseProblem(document)));
    const tinyxml2::XMLElement *root = document.FirstChildElement("ProjectXML");
    if (!root)
        return makeError(projectXmlRefusal(path, "it has no \"ProjectXML\" element"));
    Reader r{*root, platform::GetDirectoryPart(platform::GetFullPath(platform::toNativePath(path))),
             {}};
    ProjectXmlDescription d;
    d.workspaceName = r.workspaceName();
    // Keeps an empty element as an empty string, so the import can tell it from a missing one.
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
    // This test has to follow the last read: a refused number comes back absent, just like a
    // missing element, and only `problem` tells the two apart.
    if (!r.problem.empty())
        return makeError(projectXmlRefusal(path, r.problem));
    return d;
}

} // namespace qm::toolchain
