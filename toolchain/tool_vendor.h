#pragma once

#include "toolchain/error_locator.h"
#include "toolchain/project_build_config.h"
#include "toolchain/tool_defaults.h"
#include "toolchain/tool_definition.h"

#include <optional>
#include <span>
#include <string>

namespace qm::toolchain {

class BuildSteps;
struct DirectivePage;

// One tool chain: the defaults a project gets for it, how the build runs its tools, and how its
// messages name a file and a line. There is one object per vendor code for the program's run;
// its members are const and called on the user-interface thread. The pure members are what
// each vendor must say; the others hold what most vendors share, and say what they default to.
class ToolVendor
{
public:
    virtual ~ToolVendor() = default;

    /// The code stored in projects and tool definitions; kVendorNone for the road that codes
    /// outside the table take.
    virtual int code() const = 0;
    /// The tool chain's name as the user reads it.
    virtual std::string name() const = 0;

    // ---- Defaults

    /// Writes the vendor's flags, templates, error formats and object extension into the
    /// record, whose tool paths must be set. `proMode` (may be null) receives HI-TECH PRO mode;
    /// the other vendors leave it alone.
    virtual void fillDefaults(ProjectBuildConfig &record, bool *proMode) const = 0;
    /// The executable a step runs when the record's path for that tool is empty.
    virtual std::string defaultExecutable(ToolKind tool, bool proMode) const = 0;
    /// The template a step runs when the record's template for that tool is empty: the one
    /// fillDefaults writes.
    std::string defaultTemplate(ToolKind tool) const;
    /// The object extension of the up-to-date test of a compile or assembly step; ".obj".
    virtual std::string upToDateExtension(ToolKind step) const;
    /// True when the vendor's objects list the files they were made from, so a newer include
    /// makes the object old; false.
    virtual bool objectsListDependencies() const { return false; }
    /// A tool's exit status that the vendor counts as a finished run; 0 only.
    virtual bool exitStatusSucceeds(int status) const { return status == 0; }

    // ---- Project files
    /// The extension of a C source's object when it is not the record's; empty.
    virtual std::string cObjectExtension(bool proMode) const { return {}; }
    /// An extension the output file must hold somewhere in its name, appended when it does
    /// not; none.
    virtual std::string requiredOutputExtension() const { return {}; }
    /// True when the link reads the project's bank map object by object, so an object leaving
    /// the build takes only its own entry with it; false: the map is cleared.
    virtual bool linksCodeBanks() const { return false; }
    /// False when the link takes the sources' outputs by its own rules: the project keeps no
    /// list of files to link; true.
    virtual bool hasLinkList() const { return true; }

    // ---- Build steps
    // Called by the build road with a record set, one step at a time. A step clears or keeps
    // the abort flag as its road says, records its names, shows its tool's output in the Build
    // pane and returns false when its tool failed, was stopped or could not run; a failed step
    // ends the build.

    virtual bool compile(BuildSteps &steps, const std::string &path, bool clearPanes) const = 0;
    virtual bool assemble(BuildSteps &steps, const std::string &path, bool clearPanes) const = 0;
    virtual bool link(BuildSteps &steps) const = 0;

    // ---- Project build
    /// False when the assembly sources are not assembled one by one but go into the link; true.
    virtual bool assemblesSourcesOneByOne() const { return true; }
    /// False when a failed compile ends the build before the assembly sources; true.
    virtual bool assemblesAfterFailedCompile() const { return true; }
    /// After the sources, before the link (also after a failed step): false, after its message,
    /// when the project holds nothing to link.
    virtual bool readyToLink(BuildSteps &steps) const = 0;
    /// True when a successful build loads the output's browse information; false.
    virtual bool hasBrowseInfo() const { return false; }
    /// The file the project's hex generator converts after a build; the output file.
    virtual std::string hexGeneratorInput(const ProjectBuildConfig &record) const
    {
        return record.outputFile;
    }

    // ---- Build-pane messages

    /// Reads a Build-pane line the way the vendor's tools write their messages. `above` is the
    /// line above it, `upwardFile` the file named by the nearest tool command line above. Any
    /// text is safe to pass.
    virtual std::optional<BuildErrorLocation> parseErrorLine(
        const std::string &clicked, const std::string &above,
        const std::string &upwardFile) const = 0;
    /// What a double-click does on a message that names no file; ScanFailed.
    virtual LocateResult::Action namelessErrorAction() const
    {
        return LocateResult::Action::ScanFailed;
    }
    /// False when a message without a line number can only mean the active document; true.
    virtual bool looksUpFileWithoutLine() const { return true; }

    // ---- Tool Chain Integration

    /// The name the dialog's "Tool Definition" caption gives; empty: none. The name().
    virtual std::string integrationName() const { return name(); }
    /// The options page behind the compiler tab's Customize; null: none.
    virtual const DirectivePage *compilerPage() const { return nullptr; }
    /// The options page behind the linker tab's Customize; null: none.
    virtual const DirectivePage *linkerPage() const { return nullptr; }
    /// True when the compiler tab's Customize opens the vendor's one dialog over the compiler
    /// and linker flags; false.
    virtual bool hasCompilerAndLinkerDialog() const { return false; }
    /// True when the compiler has a PRO (OCG) mode, which the linker tab's "OCG" box switches
    /// and which the definition's comparisons count; false.
    virtual bool hasProMode() const { return false; }
    /// "OCG" ticked or cleared: the definition's executables and compiler flags follow the
    /// mode. Nothing.
    virtual void applyProMode(ToolDefinition &, bool) const { }
    /// The flags with the connected part's name in place of the vendor's part placeholder;
    /// unchanged.
    virtual std::string withPartName(const std::string &flags, const std::string &) const
    {
        return flags;
    }
};

/// The vendor of a code; a code outside the table gets the classic road without defaults.
const ToolVendor &toolVendor(int code);
/// The seven tool chains, by name.
std::span<const ToolVendor *const> toolVendors();

} // namespace qm::toolchain
