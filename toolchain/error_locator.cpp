/*
 * Turns a clicked Build-pane line into an action for the editor. The project's vendor parses the
 * line, then the file it names is looked up in the project and, failing that, compared with the
 * active document. A line that yields no position gives the default result, which does nothing.
 */
#include "error_locator.h"

#include "toolchain/project_record.h"
#include "toolchain/tool_vendor.h"

#include "platform/paths.h"

namespace qm::toolchain {

std::optional<BuildErrorLocation> parseBuildErrorLine(int vendor, const std::string &clicked,
                                                      const std::string &above,
                                                      const std::string &upwardFile)
{
    return toolVendor(vendor).parseErrorLine(clicked, above, upwardFile);
}

LocateResult LocateBuildError(const ProjectBuildConfig *record, const std::string &activeDocument,
                              const std::string &clicked, const std::string &above,
                              const std::string &upwardFile)
{
    // A null record is allowed and selects the vendor for kVendorNone.
    const ToolVendor &vendor = toolVendor(record ? record->toolChainType : kVendorNone);
    LocateResult result;
    const auto loc = vendor.parseErrorLine(clicked, above, upwardFile);
    if (!loc)
        return result;
    result.line = loc->line;
    if (loc->file.empty()) {
        result.action = vendor.namelessErrorAction();
        return result;
    }
    if (!vendor.looksUpFileWithoutLine() && loc->line <= 0) {
        // Without a line number only the active document can be meant.
    } else if (std::string path; FindProjectFile(record, loc->file, path)) {
        result.action = LocateResult::Action::Open;
        result.path = platform::toNativePath(path);
        return result;
    }
    // The whole names are compared, ignoring ASCII case, so a bare file name does not match an
    // active document given with its folder.
    if (!activeDocument.empty()
        && platform::lowerAscii(activeDocument) == platform::lowerAscii(loc->file))
        result.action = LocateResult::Action::MarkActive;
    return result;
}

} // namespace qm::toolchain
