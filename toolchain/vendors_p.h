#pragma once

#include "toolchain/tool_vendor.h"

#include <string>
#include <vector>

namespace qm::toolchain {

// The back-ends, one per file; tool_vendor.cpp lists them.
const ToolVendor &dunfieldVendor();
const ToolVendor &hiTechVendor();
const ToolVendor &iarVendor();
const ToolVendor &keilVendor();
const ToolVendor &raisonanceVendor();
const ToolVendor &sdccVendor();
const ToolVendor &taskingVendor();
/// The road of a code outside the table: the classic one, with no defaults.
const ToolVendor &otherVendor();

inline constexpr const char *kStdTemplate = "<Executable Name> <Input File(s)> <Flags> ";
inline constexpr const char *kFlagsFirstTemplate = "<Executable Name> <Flags> <Input File(s)> ";

/// The flag and template texts a vendor's defaults write.
struct ToolTexts
{
    std::string assemblerFlags, assemblerFormat;
    std::string compilerFlags, compilerFormat;
    std::string linkerFlags, linkerFormat;
};
void writeToolTexts(ProjectBuildConfig &record, ToolTexts texts);
/// The stored error-line pattern; a null `scan` keeps the record's scan format.
void writeErrorFormat(ProjectBuildConfig &record, const char *format, const char *scan);
/// The include-path option of the record's tool, appended to its default flags.
std::string includeOption(const ProjectBuildConfig &record, ToolKind tool);

/// True when the record names a banked part.
bool hasBanking(const ProjectBuildConfig &record);

// The Keil, Raisonance and Tasking road, also taken by codes outside the table: each source is
// translated in its own folder, and the linker reads a command file listing the objects.
class ClassicVendor : public ToolVendor
{
public:
    std::string defaultExecutable(ToolKind tool, bool proMode) const override;
    bool compile(BuildSteps &steps, const std::string &path, bool clearPanes) const override;
    bool assemble(BuildSteps &steps, const std::string &path, bool clearPanes) const override;
    bool link(BuildSteps &steps) const override;
    /// With no build lists at all, asks to choose them now.
    bool readyToLink(BuildSteps &steps) const override;
    /// The "ERROR" or "WARNING" line of the tools, the file in its own word.
    std::optional<BuildErrorLocation> parseErrorLine(const std::string &clicked,
                                                     const std::string &above,
                                                     const std::string &upwardFile) const override;

protected:
    /// What the Build pane shows for an assembly that wrote no output; nothing.
    virtual std::string silentAssemblyText() const { return {}; }
    /// After a successful compile; nothing.
    virtual void compiled(BuildSteps &steps, const std::string &path) const;
    /// The linker flags as the command file takes them; `head` receives the text the file
    /// starts with. The flags unchanged.
    virtual std::string linkFlags(const ProjectBuildConfig &record, std::string flags,
                                  std::string &head) const;
    /// An object's entry in the command file, given in quotes; unchanged.
    virtual std::string linkEntry(const ProjectBuildConfig &record, const std::string &object,
                                  std::string quoted) const;
    /// What the template's output placeholder becomes, for the output file as the disk spells
    /// it; that path in quotes.
    virtual std::string linkOutput(const std::string &output) const;
    /// After a successful link, with the linker's setting and the output file; the link's
    /// result stands whatever this does. Nothing.
    virtual void linked(BuildSteps &steps, const ToolSetting &linker,
                        const std::string &output) const;

private:
    bool translate(BuildSteps &steps, const std::string &path, bool clearPanes,
                   bool compile) const;
};

// The HI-TECH, IAR and SDCC drivers: a failed compile ends the build before the assembly
// sources, the link needs the project's link list, and each vendor describes its compile and
// assembly as a Step that one road runs.
class DriverVendor : public ToolVendor
{
public:
    bool compile(BuildSteps &steps, const std::string &path, bool clearPanes) const override;
    bool assemble(BuildSteps &steps, const std::string &path, bool clearPanes) const override;
    bool assemblesAfterFailedCompile() const override { return false; }
    bool readyToLink(BuildSteps &steps) const override;
    LocateResult::Action namelessErrorAction() const override
    {
        return LocateResult::Action::Nothing;
    }

protected:
    // One compile or assembly step as the driver runs it.
    struct Step
    {
        std::vector<std::string> outputs; ///< deleted first; none may be a project source
        ToolSetting tool;
        std::vector<std::string> extraFlags; ///< one argument each
        std::string shownExtraFlags;
        std::string input;
        std::string output; ///< for "<Output File>", when the template has it
        bool quoteExecutable = false;
        bool scanForError = false; ///< a line holding "Error" fails the step
    };
    /// The compile or assembly of the source.
    virtual Step step(BuildSteps &steps, const std::string &path, bool compile) const = 0;

private:
    /// Runs the step in the source's folder. A step of a build (no `clearPanes`) does not run
    /// after a stop; Assemble/Compile clears the abort flag before and after.
    bool translate(BuildSteps &steps, const std::string &path, bool clearPanes, bool compile,
                   const Step &step) const;
};

} // namespace qm::toolchain
