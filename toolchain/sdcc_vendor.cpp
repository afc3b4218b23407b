/*
 * Describes the SDCC tools to the build: default flags and command templates, how an error line is
 * read, what the step for one source runs and writes, and how the link is done. step only fills in
 * a specification, while link prepares the output, builds the arguments, runs the tool and ends in
 * finish on every path. Both keep two forms of a command side by side, unquoted arguments for the
 * process and quoted text for display, so a change to one has to be made in the other too.
 */
#include "vendors_p.h"

#include "toolchain/build_host.h"
#include "toolchain/build_steps_p.h"
#include "toolchain/message_scan_p.h"
#include "toolchain/tool_argv.h"

#include "platform/message_box.h"
#include "platform/paths.h"

#include <filesystem>

namespace qm::toolchain {

namespace fs = std::filesystem;

namespace {

// Tells the sdcc driver from other programs set for a tool, ignoring case. Only the driver gets
// the extra -I and -o arguments; the default assembler, sdas8051, runs without them.
bool isSdccProgram(const std::string &executable)
{
    return platform::lowerAscii(platform::GetPathBaseName(executable)) == "sdcc";
}

class SdccVendor final : public DriverVendor
{
public:
    int code() const override { return kVendorSdcc; }
    std::string name() const override { return "SDCC"; }

    void fillDefaults(ProjectBuildConfig &r, bool *) const override
    {
        // Two details of the linker template matter. "-o" touches <Output File>, so the expander
        // makes one argument such as -oapp.hex, and the closing blank is there because
        // ReplacePlaceholder looks for a placeholder together with the blank after it.
        writeToolTexts(r, {.assemblerFlags = "-plosgff" + includeOption(r, ToolKind::Assembler),
                           .assemblerFormat = kFlagsFirstTemplate,
                           .compilerFlags = "-c --debug --use-stdout -V"
                               + includeOption(r, ToolKind::Compiler),
                           .compilerFormat = kFlagsFirstTemplate,
                           .linkerFlags = "--debug --use-stdout -V"
                               + includeOption(r, ToolKind::Linker),
                           .linkerFormat
                           = "<Executable Name> <Flags> -o<Output File> <Input File(s)> "});
        writeErrorFormat(r, "CS:LN: CS CS CS CS ", nullptr);
        r.objectExtension = ".rel";
    }
    std::string defaultExecutable(ToolKind tool, bool) const override
    {
        return std::string("C:\\Program Files\\SDCC\\bin\\")
            + (tool == ToolKind::Assembler ? "sdas8051.exe" : "sdcc.exe");
    }
    std::string upToDateExtension(ToolKind) const override { return ".rel"; }
    // The generator (packihx) packs the Intel HEX the linker writes beside the .omf.
    std::string hexGeneratorInput(const ProjectBuildConfig &record) const override
    {
        return withExtension(record.outputFile, ".hex");
    }

    bool link(BuildSteps &steps) const override;

    // "file:line: message"; a drive letter's colon is passed over: the name ends at the first
    // colon past position 1 of what is left after dropping leading characters.
    std::optional<BuildErrorLocation> parseErrorLine(const std::string &clicked,
                                                     const std::string &,
                                                     const std::string &) const override
    {
        std::size_t dropped = 0;
        std::size_t colon = clicked.find(':');
        // For "C:\a.c:12: error" the colon at 1 is too close to the start, so dropped goes to 1,
        // where the same colon is found again, and then to 2. The next search finds the colon at
        // 6, which is 4 past dropped, and the loop ends with "C:\a.c" before it and 12 behind it.
        // The search starts at dropped, so the subtraction cannot wrap.
        while (colon != std::string::npos && colon - dropped <= 1) {
            ++dropped;
            colon = clicked.find(':', dropped);
        }
        if (colon == std::string::npos)
            return std::nullopt;
        const std::size_t next = clicked.find(':', colon + 1);
        if (next == std::string::npos)
            return std::nullopt;
        BuildErrorLocation loc;
        loc.file = clicked.substr(0, colon);
        loc.line = leadingNumber(clicked.substr(colon + 1, next - colon - 1));
        return loc;
    }

protected:
    Step step(BuildSteps &steps, const std::string &path, bool compile) const override
    {
        Step spec;
        // The compiler writes name.asm: a project source of that name would be lost.
        if (compile)
            spec.outputs.push_back(withExtension(path, ".asm"));
        for (const char *ext : {".hex", ".lst", ".sym", ".rel", ".rst", ".adb"})
            spec.outputs.push_back(withExtension(path, ext));
        spec.tool = effectiveToolSetting(steps.record(),
                                         compile ? ToolKind::Compiler : ToolKind::Assembler);
        if (isSdccProgram(spec.tool.executable)) {
            const std::string include = withoutTrailingSeparator(folderOf(path));
            // The argument reaches the tool whole and needs no quotes; the shown copy is quoted so
            // that a folder with a blank in its name still reads as one argument.
            spec.extraFlags.push_back("-I" + include);
            spec.shownExtraFlags = " -I" + inQuotes(include);
            // sdcc hands its assembler the object's bare name, which a leading "-" makes an
            // option there; an object named by its path keeps sdcc's own calls safe.
            if (platform::GetPathFileName(path).starts_with('-')) {
                // For p/-x.c this adds the single argument -op/-x.rel.
                const std::string object = withExtension(path, ".rel");
                spec.extraFlags.push_back("-o" + object);
                spec.shownExtraFlags += " -o" + inQuotes(object);
            }
        }
        // The compiler gets the path as given, the assembler only the file name, which resolves
        // only when the step runs in the folder of the source.
        spec.input = compile ? path : platform::GetPathFileName(path);
        return spec;
    }
};

bool SdccVendor::link(BuildSteps &steps) const
{
    BuildSteps::LinkStep link(steps, false);
    BuildHost &host = steps.host();
    ProjectBuildConfig &record = steps.record();
    const ToolSetting &tool = link.tool();
    const std::string &program = link.program();
    bool result = true;
    // SDCC writes name.omf beside the -o name.hex: a defaulted output names the .omf.
    const std::string outputFolder = link.prepareOutput(
        ".omf", {".hex", "", ".cdb", ".map", ".mem", ".lk"}, {kLinkCommandFile, kTmpOut});
    // Read after prepareOutput, since that call may fill in a defaulted output name. With app.omf
    // as the output the linker is told to write app.hex, and both names are needed again to clean
    // up after a failed link.
    const std::string out = onDiskPath(record.outputFile);
    const std::string hexPath = withExtension(out, ".hex");

    const std::string tmpOut = outputFolder + kTmpOut;
    // An abort is carried by steps and not by result, which is still true here; finish is called
    // either way.
    if (!steps.aborted()) {
        std::vector<std::string> extra;
        std::string shownFlags = tool.flags;
        if (isSdccProgram(tool.executable)) {
            const std::string include = withoutTrailingSeparator(outputFolder);
            extra.push_back("-I" + include);
            shownFlags += " -I" + inQuotes(include);
        }
        // This reorders the record's own list, so a change has to mark the project as modified. It
        // must run before inputs is copied from that list, or the link would use the old order.
        if (MoveMainModuleFirst(record.libraryFiles))
            host.markProjectModified();
        std::vector<std::string> inputs;
        for (const std::string &file : record.libraryFiles)
            inputs.push_back(onDiskPath(file));
        // An empty list never reaches the tool: the user is told, and the build is aborted as well
        // as the link failed.
        if (inputs.empty()) {
            platform::ShowMessage(host.text(kTextNoLinkFiles));
            steps.setAborted(true);
            result = false;
        } else {
            std::string shownInputs;
            for (const std::string &input : inputs)
                shownInputs += inQuotes(input) + " ";
            ToolRunSpec run;
            run.messageId = kTextLinking;
            // Flags "--debug" and inputs a.rel and b.rel become --debug, the -I argument, -o with
            // the .hex path, a.rel and b.rel, each a separate argument. Quotes in a path would
            // become part of its name here, so the plain paths are passed.
            run.arguments
                = expandCommandTemplate(tool.templ,
                                        {{"<Executable Name>", TemplateValue::file(program)},
                                         {"<Flags>", TemplateValue::flags(tool.flags, extra)},
                                         {"<Output File>", TemplateValue::file(hexPath)},
                                         {"<Input File(s)>", TemplateValue::files(inputs)}});
            std::string shown = tool.templ;
            ReplacePlaceholder(kExecutablePlaceholder, program, shown);
            ReplacePlaceholder(kFlagsPlaceholder, shownFlags, shown);
            ReplacePlaceholder(kOutputPlaceholder, inQuotes(hexPath), shown);
            ReplacePlaceholder(kInputPlaceholder, shownInputs, shown);
            run.shown = shown;
            run.folder = outputFolder;
            run.output = tmpOut;
            host.appendBuildOutput("\n");
            if (!steps.runTool(run)) {
                // The linker writes its files even after an undefined symbol: a failed link
                // must leave nothing that could be downloaded.
                result = false;
                // With an error code remove does not throw, so a file that was never written or
                // cannot be deleted does not stop the build from reaching finish.
                std::error_code ec;
                fs::remove(hexPath, ec);
                fs::remove(out, ec);
            }
        }
    }
    return link.finish(tmpOut, result);
}

} // namespace

const ToolVendor &sdccVendor()
{
    static const SdccVendor vendor;
    return vendor;
}

} // namespace qm::toolchain
