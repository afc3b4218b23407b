/*
 * Moves tool chain settings between a project's build record and the values a dialog edits.
 * integrationValuesOf() copies them out; applyToolChainIntegration() copies them back, then lets
 * writeVendorTemplates() replace what depends on the vendor, and finally renames the link list's
 * objects if the old and new vendors call for it. The old vendor and the old PRO flag are needed
 * for that last step, since they tell which extension the entries carry now.
 */
#include "toolchain_integration.h"

#include "toolchain/tool_vendor.h"

#include "platform/paths.h"

namespace qm::toolchain {

IntegrationValues integrationValuesOf(const ProjectBuildConfig &r, bool proMode)
{
    IntegrationValues v;
    ToolDefinition &d = v.definition;
    d.vendor = r.toolChainType;
    d.assembler = r.assemblerPath;
    d.assemblerFlags = r.assemblerFlags;
    d.compiler = r.compilerPath;
    d.compilerFlags = r.compilerFlags;
    d.linker = r.linkerPath;
    d.linkerFlags = r.linkerFlags;
    d.proMode = proMode ? 1 : 0;
    d.objectExtension = r.objectExtension;
    d.bankedPart = r.bankingPartNumber;
    v.preprocessorFlags = r.preprocessorFlags;
    return v;
}

void writeVendorTemplates(ProjectBuildConfig &r, int vendor)
{
    ProjectBuildConfig scratch;
    scratch.toolChainType = vendor;
    // fillDefaults() runs on a scratch record because it also writes flags, which must stay as the
    // user set them. The marker shows whether it wrote errorString: if the marker survives, the
    // project keeps its own scan string.
    static const std::string kept = "\x01kept";
    scratch.errorString = kept;
    toolVendor(vendor).fillDefaults(scratch, nullptr);
    r.assemblerFormat = scratch.assemblerFormat;
    r.compilerFormat = scratch.compilerFormat;
    r.linkerFormat = scratch.linkerFormat;
    if (vendor == kVendorDunfield)
        r.preprocessorFormat = scratch.preprocessorFormat;
    r.errorFormat = scratch.errorFormat;
    if (scratch.errorString != kept)
        r.errorString = scratch.errorString;
    r.outputMask = vendor == kVendorTasking || vendor == kVendorHiTech ? "*.omf" : "*.";
    if (vendor != kVendorKeil && vendor != kVendorRaisonance)
        r.bankingPartNumber = 0x7FFF;
}

bool linkListRenameDue(int oldVendor, int newVendor)
{
    if (oldVendor == newVendor)
        return false;
    // Vendors not named here use ".obj", so a change between two of them needs no renaming.
    // HI-TECH counts only as the old vendor: its PRO objects end in ".p1", while renameLinkEntry()
    // names new ones with PRO off.
    return oldVendor == kVendorSdcc || oldVendor == kVendorIar || newVendor == kVendorSdcc
           || newVendor == kVendorIar || oldVendor == kVendorHiTech;
}

static std::string objectExtensionOf(int vendor, bool pro)
{
    switch (vendor) {
    case kVendorIar: return ".r51";
    case kVendorSdcc: return ".rel";
    case kVendorHiTech: return pro ? ".p1" : ".obj";
    default: return ".obj";
    }
}

std::string renameLinkEntry(const std::string &entry, int oldVendor, int newVendor,
                            bool oldProMode)
{
    const std::string from = objectExtensionOf(oldVendor, oldProMode);
    const std::string to = objectExtensionOf(newVendor, false);
    const std::string extension = platform::GetPathExtension(entry);
    if (!platform::PathsEqual(extension, from))
        return entry;
    // From Keil to SDCC, "main.OBJ" loses its last four characters and becomes "main.rel";
    // "extra.lib" has returned unchanged above.
    return entry.substr(0, entry.size() - extension.size()) + to;
}

void applyToolChainIntegration(ProjectBuildConfig &r, const IntegrationValues &values,
                               bool oldProMode)
{
    // Read before the record's type is overwritten below.
    const int oldVendor = r.toolChainType;
    const ToolDefinition &d = values.definition;
    r.assemblerPath = d.assembler;
    r.assemblerFlags = d.assemblerFlags;
    r.compilerPath = d.compiler;
    r.compilerFlags = d.compilerFlags;
    r.linkerPath = d.linker;
    r.linkerFlags = d.linkerFlags;
    r.preprocessorFlags = values.preprocessorFlags;
    r.toolChainType = static_cast<signed char>(d.vendor);
    r.objectExtension = d.objectExtension;
    r.bankingPartNumber = d.bankedPart;
    if (r.bankingPartNumber == 0x7FFF)
        r.bankMap.clear();
    // Runs after the values are copied, since it may reset the banking part number just written.
    writeVendorTemplates(r, r.toolChainType);
    if (linkListRenameDue(oldVendor, r.toolChainType)) {
        for (std::string &entry : r.libraryFiles)
            entry = renameLinkEntry(entry, oldVendor, r.toolChainType, oldProMode);
    }
}

} // namespace qm::toolchain
