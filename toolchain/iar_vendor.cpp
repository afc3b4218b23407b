/*
 * Supplies the IAR side of a build: default tools and flags, the compile and assemble steps, and
 * the link. Both kinds of step end in a .r51 object. The link expands its template into an
 * argument list and runs the linker directly, without a command file. A second, quoted text of the
 * same command is made for display, so the two have to be changed together.
 */
#include "vendors_p.h"

#include "toolchain/build_host.h"
#include "toolchain/build_steps_p.h"
#include "toolchain/tool_definition.h"
#include "toolchain/tool_argv.h"

#include "platform/message_box.h"
#include "platform/paths.h"

namespace qm::toolchain {

namespace {

constexpr const char *kIarBin
    = "C:\\Program Files\\IAR Systems\\Embedded Workbench 7.60\\8051\\bin\\";

class IarVendor final : public DriverVendor
{
public:
    int code() const override { return kVendorIar; }
    std::string name() const override { return "IAR"; }
    bool hasCompilerAndLinkerDialog() const override { return true; }

    // The mode pointer is left untouched, as no PRO mode is set here. The compiler and linker
    // templates put the flags last, while the assembler's puts them first.
    void fillDefaults(ProjectBuildConfig &r, bool *) const override
    {
        writeToolTexts(
            r, {.assemblerFlags = "-v0 -s+ -M<> -r -w+" + includeOption(r, ToolKind::Assembler),
                .assemblerFormat = "<Executable Name> <Flags> -O<Output File> <Input File(s)> ",
                .compilerFlags = "-v0 --debug -e" + includeOption(r, ToolKind::Compiler),
                .compilerFormat = "<Executable Name> <Input File(s)> -o <Output File> <Flags> ",
                .linkerFlags = kIarLinkFlags + includeOption(r, ToolKind::Linker),
                .linkerFormat = "<Executable Name> <Input File(s)> -o <Output File> <Flags> "});
        writeErrorFormat(r, "CS:LN: CS CS CS CS ", nullptr);
        r.objectExtension = ".r51";
    }
    std::string defaultExecutable(ToolKind tool, bool) const override
    {
        switch (tool) {
        case ToolKind::Assembler: return std::string(kIarBin) + "a8051.exe";
        case ToolKind::Compiler: return std::string(kIarBin) + "icc8051.exe";
        case ToolKind::Linker: return std::string(kIarBin) + "xlink.exe";
        }
        // Reached just for a value outside the three cases; the caller then gets an empty path.
        return {};
    }
    std::string upToDateExtension(ToolKind) const override { return ".r51"; }

    bool link(BuildSteps &steps) const override;

    // A double-click on an IAR line does nothing.
    std::optional<BuildErrorLocation> parseErrorLine(const std::string &, const std::string &,
                                                     const std::string &) const override
    {
        return std::nullopt;
    }

protected:
    // The two kinds of step differ in how they name files. A compile takes the full source path
    // and names its object file, while an assembly takes the bare file name and gives a folder as
    // its output.
    Step step(BuildSteps &steps, const std::string &path, bool compile) const override
    {
        Step spec;
        const std::vector<const char *> exts = compile
            ? std::vector<const char *>{".lst", ".a51", ".d51"}
            : std::vector<const char *>{".a51", ".lst", ".r51"};
        for (const char *ext : exts) {
            // The file being assembled is never deleted.
            if (withExtension(path, ext) != path)
                spec.outputs.push_back(withExtension(path, ext));
        }
        spec.tool = effectiveToolSetting(steps.record(),
                                         compile ? ToolKind::Compiler : ToolKind::Assembler);
        if (compile) {
            spec.quoteExecutable = true;
            spec.input = path;
            // A name without a folder, so C:\p\main.c gives main.r51 and the folder the tool runs
            // in decides where it lands.
            spec.output = platform::GetPathBaseName(path) + ".r51";
        } else {
            // An assembler whose program is called "iar", in any case, also gets the source's
            // folder as an include path. The flag is stored twice, once for the run and once for
            // the shown command.
            if (platform::lowerAscii(platform::GetPathBaseName(spec.tool.executable)) == "iar") {
                const std::string include = withoutTrailingSeparator(folderOf(path));
                spec.extraFlags.push_back("-I" + include);
                spec.shownExtraFlags = " -I" + include;
            }
            spec.input = platform::GetPathFileName(path);
            spec.output = folderOf(path);
        }
        return spec;
    }
};

// Collects the objects, runs the linker once and closes the LinkStep. tool and program are
// references into link, so that object has to outlive their use.
bool IarVendor::link(BuildSteps &steps) const
{
    BuildSteps::LinkStep link(steps, false);
    BuildHost &host = steps.host();
    ProjectBuildConfig &record = steps.record();
    const ToolSetting &tool = link.tool();
    const std::string &program = link.program();
    bool result = true;
    const std::string outputFolder = link.prepareOutput(".a51", {".map", ".d51"}, {});
    const std::string testOut = outputFolder + "test.out";
    if (!steps.aborted()) {
        // The config and library folders are derived from the linker's own path, so they follow
        // the installation in use and not the default one.
        const std::string root = iarInstallRoot(tool.executable);
        const std::string config = root + "/8051/config";
        const std::string library = root + "/8051/LIB/clib";
        std::vector<std::string> inputs;
        std::string shownInputs;
        for (const std::string &file : record.libraryFiles) {
            // The text is looked for anywhere in the path, so a folder name holding ".rel" drops
            // the file as well.
            if (file.find(".rel") != std::string::npos)
                continue; // an SDCC object
            // Both lists grow together, keeping the shown command in the order of the real one.
            inputs.push_back(onDiskPath(file));
            shownInputs += inQuotes(inputs.back()) + " ";
        }
        // Tested after the filter, so a project whose entries were all skipped stops here too.
        if (inputs.empty()) {
            platform::ShowMessage(host.text(kTextNoLinkFiles));
            steps.setAborted(true);
            result = false;
        } else {
            const std::string out = onDiskPath(record.outputFile);
            ToolRunSpec run;
            run.messageId = kTextLinking;
            run.arguments = expandCommandTemplate(
                tool.templ,
                {{"<Executable Name>", TemplateValue::file(program)},
                 {"<Input File(s)>", TemplateValue::files(inputs)},
                 {"<Output File>",
                  TemplateValue::flags("",
                                       {out, "-I" + config, "-I" + library, "-f", "lnk51ew.xcl"})},
                 {"<Flags>", TemplateValue::flags(tool.flags)}});
            run.shown = shownCommand(tool.templ, inQuotes(program), shownInputs, tool.flags,
                                     inQuotes(out) + " -I" + inQuotes(config) + " -I"
                                         + inQuotes(library) + " -f  lnk51ew.xcl");
            run.folder = outputFolder;
            // The same path goes to finish below, so the run and the closing step use one file.
            run.output = testOut;
            host.appendBuildOutput("\n");
            // A failed run lowers the result without setting the aborted flag here.
            if (!steps.runTool(run))
                result = false;
        }
    }
    // Also called when nothing was run, so an aborted link is closed the same way.
    return link.finish(testOut, result);
}

} // namespace

const ToolVendor &iarVendor()
{
    // Built on the first call and shared afterwards, which works because the class has no fields
    // to change.
    static const IarVendor vendor;
    return vendor;
}

} // namespace qm::toolchain
