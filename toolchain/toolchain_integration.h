#pragma once

#include "toolchain/project_build_config.h"
#include "toolchain/tool_definition.h"

#include <string>

namespace qm::toolchain {

// What the integration dialog edits of the project: the tool definition and the preprocessor
// flags, which no tab shows and which pass through.
struct IntegrationValues
{
    ToolDefinition definition;
    std::string preprocessorFlags;
};

/// The dialog's values from the record and the frame's HI-TECH PRO flag.
IntegrationValues integrationValuesOf(const ProjectBuildConfig &record, bool proMode);

/// OK of the dialog: the values back into the record (the bank map emptied without banking),
/// the new vendor's templates, error format, scan string, output mask and banking written, and
/// the link list renamed when the vendor changed. `oldProMode` is the PRO flag before the
/// dialog, which names the old objects of a HI-TECH project.
void applyToolChainIntegration(ProjectBuildConfig &record, const IntegrationValues &values,
                               bool oldProMode);

/// The templates and formats the command writes for a vendor; flags stay.
void writeVendorTemplates(ProjectBuildConfig &record, int vendor);

/// True when a change of vendor renames the objects of the link list.
bool linkListRenameDue(int oldVendor, int newVendor);
/// One link-list entry with the old vendor's object extension replaced by the new one's; the
/// extension is compared ignoring case, and only the entry's own extension counts.
std::string renameLinkEntry(const std::string &entry, int oldVendor, int newVendor,
                            bool oldProMode);

} // namespace qm::toolchain
