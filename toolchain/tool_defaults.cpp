/*
 * Passes each question about tool defaults on to the vendor object that belongs to a vendor code,
 * and fills the gaps in a record's own tool settings from that same object.
 */
#include "tool_defaults.h"

#include "toolchain/tool_vendor.h"

#include "platform/paths.h"

namespace qm::toolchain {

bool IsProCompilerPath(const std::string &path)
{
    // Both conversions come before the search, so "C:\HTSOFT\PRO\9.70" is found as "/pro/". The
    // separators on both sides keep "Program Files" from matching.
    const std::string lowered = platform::toNativePath(platform::lowerAscii(path));
    return lowered.find("/pro/") != std::string::npos;
}

void FillToolDefaults(ProjectBuildConfig &record, bool *proMode)
{
    toolVendor(record.toolChainType).fillDefaults(record, proMode);
}

std::string defaultExecutable(int vendor, ToolKind tool, bool proMode)
{
    return toolVendor(vendor).defaultExecutable(tool, proMode);
}

std::string defaultTemplate(int vendor, ToolKind tool)
{
    return toolVendor(vendor).defaultTemplate(tool);
}

bool exitStatusSucceeds(int vendor, int status)
{
    return toolVendor(vendor).exitStatusSucceeds(status);
}

ToolSetting effectiveToolSetting(const ProjectBuildConfig &r, ToolKind tool, bool proMode)
{
    ToolSetting s;
    switch (tool) {
    case ToolKind::Assembler: s = {r.assemblerPath, r.assemblerFormat, r.assemblerFlags}; break;
    case ToolKind::Compiler: s = {r.compilerPath, r.compilerFormat, r.compilerFlags}; break;
    case ToolKind::Linker: s = {r.linkerPath, r.linkerFormat, r.linkerFlags}; break;
    }
    const ToolVendor &vendor = toolVendor(r.toolChainType);
    // Each field is tested by itself: a record with its own executable but no template keeps the
    // first and takes only the template from the vendor.
    if (s.executable.empty())
        s.executable = vendor.defaultExecutable(tool, proMode);
    if (s.templ.empty())
        s.templ = vendor.defaultTemplate(tool);
    return s;
}

} // namespace qm::toolchain
