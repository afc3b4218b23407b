/*
 * Gathers what the vendor classes share: helpers that write to or read from a build record, and
 * the lookup from a stored code to a vendor object. toolVendor() searches the list that
 * toolVendors() hands out and falls back to otherVendor(), so a lookup never yields null.
 * defaultTemplate() asks the vendor's own fillDefaults() for its texts, so each template is stated
 * in one place.
 */
#include "tool_vendor.h"

#include "toolchain/path_options.h"
#include "toolchain/vendors_p.h"

#include <algorithm>
#include <array>
#include <utility>

namespace qm::toolchain {

std::string ToolVendor::defaultTemplate(ToolKind tool) const
{
    // A throwaway record takes the defaults, so no project is changed; its type is set first
    // because helpers such as includeOption() read it.
    ProjectBuildConfig scratch;
    scratch.toolChainType = code();
    fillDefaults(scratch, nullptr);
    switch (tool) {
    case ToolKind::Assembler: return scratch.assemblerFormat;
    case ToolKind::Compiler: return scratch.compilerFormat;
    case ToolKind::Linker: return scratch.linkerFormat;
    }
    return {};
}

std::string ToolVendor::upToDateExtension(ToolKind) const
{
    return ".obj";
}

void writeToolTexts(ProjectBuildConfig &r, ToolTexts texts)
{
    r.assemblerFlags = std::move(texts.assemblerFlags);
    r.assemblerFormat = std::move(texts.assemblerFormat);
    r.compilerFlags = std::move(texts.compilerFlags);
    r.compilerFormat = std::move(texts.compilerFormat);
    r.linkerFlags = std::move(texts.linkerFlags);
    r.linkerFormat = std::move(texts.linkerFormat);
}

// A null scan leaves errorString as it was, and writeVendorTemplates() can detect that.
void writeErrorFormat(ProjectBuildConfig &r, const char *format, const char *scan)
{
    r.errorFormat = format;
    if (scan)
        r.errorString = scan;
}

std::string includeOption(const ProjectBuildConfig &r, ToolKind tool)
{
    const std::string *executable = &r.assemblerPath;
    if (tool == ToolKind::Compiler)
        executable = &r.compilerPath;
    else if (tool == ToolKind::Linker)
        executable = &r.linkerPath;
    return BuildIncludePathOption(r.toolChainType, tool, *executable);
}

bool hasBanking(const ProjectBuildConfig &r)
{
    return r.bankingPartNumber != 0x7FFF;
}

std::span<const ToolVendor *const> toolVendors()
{
    // Static because the returned span points into this array.
    static const std::array<const ToolVendor *, 7> all = {
        &dunfieldVendor(), &hiTechVendor(),     &iarVendor(),     &keilVendor(),
        &raisonanceVendor(), &sdccVendor(), &taskingVendor(),
    };
    return all;
}

const ToolVendor &toolVendor(int code)
{
    const auto all = toolVendors();
    const auto found = std::find_if(all.begin(), all.end(),
                                    [code](const ToolVendor *v) { return v->code() == code; });
    return found != all.end() ? **found : otherVendor();
}

} // namespace qm::toolchain
