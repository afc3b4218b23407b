/*
 * Describes the Tasking 8051 tools to the build, where both compiling and linking take a second
 * tool run. After a compile, compiled assembles the .src file that the compiler left; after a
 * link, linked turns a.out into the real output file with the OMF formatter. Error lines come in
 * two layouts, and one of them names no file, so parseErrorLine also needs the line above and the
 * file found further up.
 */
#include "vendors_p.h"

#include "toolchain/build_host.h"
#include "toolchain/build_steps_p.h"
#include "toolchain/message_scan_p.h"
#include "toolchain/output_files.h"
#include "toolchain/tool_process.h"

namespace qm::toolchain {

namespace {

class TaskingVendor final : public ClassicVendor
{
public:
    int code() const override { return kVendorTasking; }
    std::string name() const override { return "Tasking"; }

    void fillDefaults(ProjectBuildConfig &r, bool *) const override
    {
        writeToolTexts(r, {.assemblerFlags = "DB AL" + includeOption(r, ToolKind::Assembler),
                           .assemblerFormat
                           = "<Executable Name> <Input File(s)> <Flags> ep(tmp.out)",
                           .compilerFlags = "-g -l -e -O0" + includeOption(r, ToolKind::Compiler),
                           .compilerFormat = kFlagsFirstTemplate,
                           .linkerFlags = "-lc51s RS(256)" + includeOption(r, ToolKind::Linker),
                           .linkerFormat
                           = "<Executable Name> <Input File(s)> -o <Output File> <Flags> "});
        writeErrorFormat(r, "CS LN CS CS CS CS", "%s %d %s %s %s %s");
        r.objectExtension = ".obj";
    }

    // An error line names no file: it is the line above, and the file that of the nearest
    // tool command above.
    std::optional<BuildErrorLocation> parseErrorLine(const std::string &clicked,
                                                     const std::string &above,
                                                     const std::string &upwardFile) const override
    {
        // A clicked line that starts with E or W is the message itself, and the position stands in
        // the line above; any other line is taken as the position line.
        const std::string source
            = !clicked.empty() && (clicked[0] == 'E' || clicked[0] == 'W') ? above : clicked;
        const std::string line = trimSpace(source);
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos)
            return std::nullopt;
        BuildErrorLocation loc;
        if (line.find("line #") != std::string::npos) {
            // Only the text before the colon is scanned, so words of the message cannot be taken
            // for fields. Fields count from 0: the file is the fourth word and the line number the
            // sixth.
            const auto fields = scanFields(line.substr(0, colon), "%s %s %s %s %s %s");
            if (fields.empty())
                return std::nullopt;
            loc.file = innerOf(wordAt(fields, 3));
            loc.line = leadingNumber(innerOf(wordAt(fields, 5)));
        } else {
            // This layout starts with the line number, as in "12 ...: ...", and has no file name,
            // so the caller's upwardFile is used.
            const auto fields = scanFields(line, "%d %s %s %s %s %s");
            if (fields.empty())
                return std::nullopt;
            loc.line = numberAt(fields, 0);
            loc.file = upwardFile;
        }
        return loc;
    }
    LocateResult::Action namelessErrorAction() const override
    {
        return LocateResult::Action::MarkActive;
    }

protected:
    // The assembler writes nothing when all is well.
    std::string silentAssemblyText() const override
    {
        return "ASM51 COMPILER COMPLETE. 0 WARNINGS, 0 ERRORS \r\n\r\n";
    }
    // The compiler writes assembly: name.src beside the source.
    void compiled(BuildSteps &steps, const std::string &path) const override
    {
        const std::string src = withExtension(path, ".src");
        // When the compiler left no .src file there is nothing to assemble, and the step ends
        // here.
        if (fileExists(src))
            assemble(steps, src, false);
    }
    // The linker writes a.out, which the OMF formatter beside it turns into the output file.
    std::string linkOutput(const std::string &) const override { return "\"a.out\""; }
    // Runs after the linker and expects a.out in the folder of the output file. It returns
    // nothing, so a failure shows only as text in the build output.
    void linked(BuildSteps &steps, const ToolSetting &linker,
                const std::string &output) const override
    {
        const std::string outputFolder = folderOf(output);
        const auto formatter = resolveToolProgram(folderOf(linker.executable) + "omf51.exe");
        const std::string tmpOut = outputFolder + kTmpOut;
        ToolRunSpec run;
        run.messageId = kTextOmfFormatter;
        const std::string aOut = outputFolder + "a.out";
        // Argument order is program, input, output. The bare name "omf51" only serves the shown
        // text: without a resolved formatter the condition below fails before runTool is called.
        run.arguments = {formatter.value_or("omf51"), aOut, output};
        run.shown = run.arguments[0] + " " + inQuotes(aOut) + " " + inQuotes(output);
        run.folder = outputFolder;
        run.output = tmpOut;
        if (formatter && steps.runTool(run))
            CopyOutputToBuildWindow(steps.host(), tmpOut);
        else
            steps.host().appendBuildOutput("OMF51 object file formatter failed.\n");
    }
};

} // namespace

const ToolVendor &taskingVendor()
{
    static const TaskingVendor vendor;
    return vendor;
}

} // namespace qm::toolchain
