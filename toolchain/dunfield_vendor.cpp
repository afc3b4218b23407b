/*
 * Drives a build with the Dunfield DOS tools and reads their messages back for error jumps. A C
 * source is preprocessed, compiled and, if asked for, optimized into an .asm file; link() joins
 * these with the project's assembly sources into one .d51 file, which is then assembled and
 * mapped. The programs for compiling and assembling go through run(), which puts the console stub
 * in front and reports the outcome, while link() starts the linker itself. Cancels travel in the
 * aborted flag of BuildSteps, which compiling and assembling clear as they begin, so success is
 * carried by the return values.
 */
#include "vendors_p.h"

#include "toolchain/build_host.h"
#include "toolchain/build_steps_p.h"
#include "toolchain/message_scan_p.h"
#include "toolchain/output_files.h"
#include "toolchain/tool_argv.h"
#include "toolchain/tool_process.h"

#include "platform/format.h"
#include "platform/message_box.h"
#include "platform/paths.h"

#include <fstream>

namespace qm::toolchain {

using platform::format;

namespace {

// The bracketed names are placeholders that run() binds to values. Compiler and preprocessor share
// this order, output before flags; the linker's default puts the flags first.
constexpr const char *kDunfieldTemplate
    = "<Executable Name> <Input File(s)> <Output File> <Flags> ";

// One of the five Dunfield programs a source goes through.
struct DunfieldTool
{
    std::string templ;
    std::string executable;
    const char *missingText;
    // Input and output are names relative to the source's folder, which run() makes the working
    // folder. An empty output leaves <Output File> without a binding.
    std::string input, flags, output;
    int messageId, cancelId, failureId;
    // Set for the assembler alone, whose errors run() fetches from the .lst file.
    bool scanListing = false;
};

// The DOS tools run under a console stub, found ignoring case in its folder and only there:
// never a program of that name on PATH.
std::string findDunfieldStub(const BuildSteps &steps)
{
    const std::string folder = steps.dunfieldStubFolder();
    // The bare name is tried before the .exe one and the first match wins. A match must also
    // resolve to its own path, or it is passed over.
    for (const char *name : {"dfstub", "dfstub.exe"}) {
        const auto found = platform::findFileIgnoringCase(folder + "/" + name);
        if (found && resolveToolProgram(*found) == *found)
            return *found;
    }
    // Empty stands for no stub; run() and link() both end their step on it.
    return {};
}

// The tools' folder: the compiler's, or C:\MC when no compiler is set.
std::string toolFolder(const ProjectBuildConfig &record)
{
    return record.compilerPath.empty() ? std::string("C:\\MC\\")
                                       : platform::GetPathFolder(record.compilerPath);
}

// Holds no data of its own: what changes during a build lives in BuildSteps and its record, so one
// constant instance can serve all callers.
class DunfieldVendor final : public ToolVendor
{
public:
    int code() const override { return kVendorDunfield; }
    std::string name() const override { return "Dunfield"; }
    /// The dialog's caption names no vendor for Dunfield.
    std::string integrationName() const override { return {}; }

    // No include-path options: the tools take none.
    void fillDefaults(ProjectBuildConfig &r, bool *) const override
    {
        writeToolTexts(r, {.assemblerFlags = "-f -i -s",
                           .assemblerFormat = kStdTemplate,
                           .compilerFlags = "-c -l -s m=3",
                           .compilerFormat = kDunfieldTemplate,
                           .linkerFlags = "i=\\mc\\lib51\\medium.lib -l l=\\mc\\lib51 -s",
                           .linkerFormat
                           = "<Executable Name> <Input File(s)> <Flags> <Output File> "});
        r.preprocessorFlags = "-c -l";
        r.preprocessorFormat = kDunfieldTemplate;
        // parseErrorLine() in this class does not read this format; it looks for fixed marks in
        // the message text.
        writeErrorFormat(r, "CS CS CS CS CS LN", "%s %s %s %s %s %d");
        r.objectExtension = ".obj";
    }
    std::string defaultExecutable(ToolKind tool, bool) const override
    {
        // These paths lie in the folder toolFolder() falls back to, so preprocessor, optimizer and
        // mapper are looked for beside them when no compiler is set.
        switch (tool) {
        case ToolKind::Assembler: return "C:\\MC\\asm51.exe";
        case ToolKind::Compiler: return "C:\\MC\\mcc51.exe";
        case ToolKind::Linker: return "C:\\MC\\slink.exe";
        }
        return {};
    }
    std::string upToDateExtension(ToolKind step) const override
    {
        // The compile chain ends in the .asm file that link() consumes, so that file stands for
        // the step.
        return step == ToolKind::Compiler ? ".asm" : ".hex";
    }

    bool compile(BuildSteps &steps, const std::string &path, bool clearPanes) const override;
    bool assemble(BuildSteps &steps, const std::string &path, bool clearPanes) const override
    {
        // Assembling a single file stops after the assembler; only link() asks for the mapper.
        return assembleSource(steps, path, clearPanes, false);
    }
    bool link(BuildSteps &steps) const override;

    // The linker takes the assembly sources and the compiler's output.
    bool assemblesSourcesOneByOne() const override { return false; }
    bool hasLinkList() const override { return false; }
    bool readyToLink(BuildSteps &steps) const override
    {
        const ProjectBuildConfig &record = steps.record();
        if (!record.cFiles.empty() || !record.assemblyFiles.empty())
            return true;
        platform::ShowMessage("Add files to project before building.");
        return false;
    }

    std::optional<BuildErrorLocation> parseErrorLine(const std::string &clicked,
                                                     const std::string &above,
                                                     const std::string &) const override;
    LocateResult::Action namelessErrorAction() const override
    {
        return LocateResult::Action::Nothing;
    }
    // A message without a line number is then compared with the active document only, not looked
    // up among the project files.
    bool looksUpFileWithoutLine() const override { return false; }

private:
    bool assembleSource(BuildSteps &steps, const std::string &path, bool clearPanes,
                        bool runMapper) const;
    // True only when the program ran and was not cancelled. The aborted flag is cleared before the
    // return, so callers must go by the result.
    bool run(BuildSteps &steps, const DunfieldTool &tool, const std::string &path,
             bool clearPanes) const;
    void scanListing(BuildHost &host, const std::string &source) const;
};

// Works in stages that check the aborted flag: find the program and build its command, find the
// stub, run. Once the flag is set, the later stages fall through to the report near the end; a
// missing stub reports and returns on its own.
bool DunfieldVendor::run(BuildSteps &steps, const DunfieldTool &tool, const std::string &path,
                         bool clearPanes) const
{
    BuildHost &host = steps.host();
    const std::string folder = folderOf(path);
    const std::string tmpOut = folder + kTmpOut;
    std::vector<std::string> arguments;
    std::string shown;
    if (!steps.aborted()) {
        const std::string program = steps.resolveOrReport(tool.executable, tool.missingText);
        if (!steps.aborted()) {
            std::vector<TemplateBinding> bindings
                = {{"<Executable Name>", TemplateValue::file(program)},
                   {"<Input File(s)>", TemplateValue::file(tool.input)},
                   {"<Flags>", TemplateValue::flags(tool.flags)}};
            if (!tool.output.empty())
                bindings.push_back({"<Output File>", TemplateValue::file(tool.output)});
            // Two forms of one command: the argument list to launch and the text shown to the
            // user.
            arguments = expandCommandTemplate(tool.templ, bindings);
            shown = shownCommand(tool.templ, program, tool.input, tool.flags, tool.output);
        }
    }
    bool ran = false;
    if (!steps.aborted()) {
        const std::string stub = findDunfieldStub(steps);
        if (stub.empty()) {
            platform::ShowInformation(format("Dunfield Win32 console stub not found: %s\n",
                                             steps.dunfieldStubFolder() + "/dfstub.exe"));
            // A missing stub counts as a failure, not as a cancel: the report gets false for both
            // ran and aborted.
            steps.setAborted(false);
            ReportToolStep(host, tmpOut, false, false, tool.cancelId, tool.failureId, clearPanes);
            return false;
        }
        // The stub is the program that is launched; the DOS tool and its arguments follow as the
        // stub's own arguments.
        arguments.insert(arguments.begin(), stub);
        ToolRunSpec spec;
        spec.messageId = tool.messageId;
        spec.arguments = arguments;
        spec.shown = stub + " " + shown;
        spec.folder = folder;
        spec.output = tmpOut;
        spec.clearPanes = clearPanes;
        spec.cancellable = true;
        host.appendBuildOutput("\n");
        ran = steps.runTool(spec);
    }
    // Copied before the flag is cleared below, because the report and the return value both depend
    // on it.
    const bool aborted = steps.aborted();
    ReportToolStep(host, tmpOut, ran, aborted, tool.cancelId, tool.failureId, clearPanes);
    steps.setAborted(false);
    if (aborted || !ran)
        return false;
    if (tool.scanListing)
        scanListing(host, path);
    return true;
}

// Turns one C source into an .asm file by running two or three programs in turn, each reading the
// file the one before it wrote. The first failure or cancel ends the chain.
bool DunfieldVendor::compile(BuildSteps &steps, const std::string &path, bool clearPanes) const
{
    BuildSteps::StepScope step(steps, true);
    const ProjectBuildConfig &record = steps.record();
    steps.setAborted(false);
    steps.nameStep(path, true, ".hex");
    if (steps.upToDate(path, ToolKind::Compiler))
        return true;
    std::vector<std::string> outputs;
    // The files the chain can leave for main.c: main.lst, main.hex, main.pre, main.opt and
    // main.asm. With old ones gone, a failed step cannot be hidden by a stale result.
    for (const char *ext : {".lst", ".hex", ".pre", ".opt", ".asm"})
        outputs.push_back(withExtension(path, ext));
    outputs.push_back(folderOf(path) + kTmpOut);
    // The guard has to come first: the list holds main.asm, a name an assembly source of the
    // project could also bear, and deleteAll() runs only if the guard agrees.
    if (!steps.guardSources(outputs) || !steps.deleteAll(outputs))
        return false;

    const std::string name = platform::GetPathBaseName(path);
    const std::string folder = toolFolder(record);
    // The preprocessor takes over the compiler's extension: with the compiler set to mcc51.com,
    // mcp.com is looked for in the same folder.
    const std::string compilerExt = record.compilerPath.empty()
        ? std::string(".exe")
        : platform::GetPathExtension(record.compilerPath);
    // Decides where the compiler writes. With the optimizer, main.pre becomes main.opt and then
    // main.asm; without it, main.pre becomes main.asm at once. Either way link() finds main.asm.
    const bool optimize = record.runOptimizer != 0;

    DunfieldTool pre{record.preprocessorFormat.empty() ? defaultTemplate(ToolKind::Compiler)
                                                       : record.preprocessorFormat,
                     folder + "mcp" + compilerExt,
                     "Preprocessor not found: %s\n",
                     platform::GetPathFileName(path),
                     record.preprocessorFlags,
                     name + ".pre",
                     kTextPreprocessing,
                     kTextCompileCancelled,
                     kTextCompileFailed};
    const ToolSetting cc = effectiveToolSetting(record, ToolKind::Compiler);
    DunfieldTool compiler{cc.templ,
                          cc.executable,
                          "Compiler not found: %s\n",
                          name + ".pre",
                          cc.flags,
                          name + (optimize ? ".opt" : ".asm"),
                          kTextCompiling,
                          kTextCompileCancelled,
                          kTextCompileFailed};
    DunfieldTool optimizer{"<Executable Name> <Input File(s)> <Output File> ",
                           folder + "mco51.com",
                           "Optimizer not found: %s\n",
                           name + ".opt",
                           "",
                           name + ".asm",
                           kTextOptimizing,
                           kTextCompileCancelled,
                           kTextCompileFailed};
    // Only the first program gets the caller's clearPanes; the later ones pass false, so that
    // messages already shown stay.
    bool ok = run(steps, pre, path, clearPanes);
    if (ok && !steps.aborted())
        ok = run(steps, compiler, path, false);
    if (ok && !steps.aborted() && optimize)
        ok = run(steps, optimizer, path, false);
    return ok;
}

// Shared by assemble() and link(). For link() the path is the linker's .d51 file and the mapper
// runs as well. An up-to-date file counts as success without running anything.
bool DunfieldVendor::assembleSource(BuildSteps &steps, const std::string &path, bool clearPanes,
                                    bool runMapper) const
{
    BuildSteps::StepScope step(steps, false);
    const ProjectBuildConfig &record = steps.record();
    steps.setAborted(false);
    steps.nameStep(path, false, ".hex");
    if (steps.upToDate(path, ToolKind::Assembler))
        return true;
    std::vector<std::string> outputs;
    // .d51 is not in this list, so the file link() hands over survives the deletion and can be
    // assembled.
    for (const char *ext : {".lst", ".hex", ".omf"})
        outputs.push_back(withExtension(path, ext));
    outputs.push_back(folderOf(path) + kTmpOut);
    if (!steps.guardSources(outputs) || !steps.deleteAll(outputs))
        return false;

    const ToolSetting as = effectiveToolSetting(record, ToolKind::Assembler);
    DunfieldTool assembler{as.templ,
                           as.executable,
                           "Assembler not found: %s\n",
                           platform::GetPathFileName(path),
                           as.flags,
                           "",
                           kTextAssembling,
                           kTextAssembleCancelledDriver,
                           kTextAssembleFailed,
                           true};
    // The mapper gets the bare name: for app.d51 the input is app, without folder or extension,
    // and it runs in the folder of app.d51.
    DunfieldTool mapper{"<Executable Name> <Input File(s)> <Flags> ",
                        toolFolder(record) + "mapomf51.com",
                        "OMF mapper not found: %s\n",
                        platform::GetPathBaseName(path),
                        "i=40.01 n=41.N",
                        "",
                        kTextMappingOmf,
                        kTextMapOmfCancelled,
                        kTextMapOmfFailed};
    bool ok = run(steps, assembler, path, clearPanes);
    // Mapping builds on the assembler's result, so a failed or cancelled assembly ends the step
    // here.
    if (ok && runMapper)
        ok = run(steps, mapper, path, false);
    return ok;
}

// Links in two phases: the linker merges the inputs into a .d51 assembly file, then
// assembleSource() turns that into the final object. A failed check sets both result and the
// aborted flag: the flag skips the rest of the first phase, and result keeps the second from
// starting, since assembleSource() clears the flag.
bool DunfieldVendor::link(BuildSteps &steps) const
{
    bool result = true;
    std::string outputFolder, d51;
    {
        // The inner block ends the link step before assembleSource() opens a step of its own; d51
        // is declared outside because the second phase needs it.
        BuildSteps::LinkStep link(steps, false);
        BuildHost &host = steps.host();
        ProjectBuildConfig &record = steps.record();
        const ToolSetting &tool = link.tool();
        const std::string &program = link.program();
        outputFolder = link.prepareOutput("", {".d51"}, {kTmpOut});
        d51 = withExtension(onDiskPath(record.outputFile), ".d51");
        std::vector<std::string> inputs;
        for (const std::string &a : record.assemblyFiles)
            inputs.push_back(onDiskPath(a));
        // C files enter as the .asm files compile() leaves: main.c is passed as main.asm, so the C
        // sources have to be compiled first.
        for (const std::string &c : record.cFiles)
            inputs.push_back(onDiskPath(withExtension(c, ".asm")));
        std::string commandText;
        for (const std::string &input : inputs) {
            if (steps.aborted())
                break;
            // The command file holds one path per line, so a newline inside a path would split it
            // in two. The flag set here ends the loop at the next input.
            if (input.find(' ') != std::string::npos || input.find('\n') != std::string::npos) {
                platform::ShowError(
                    format("A space character has been detected in the linker input "
                           "path:\n%s\n\nThe linker cannot process spaces in paths.\nPlease "
                           "re-locate the project into a directory without spaces.",
                           input));
                result = false;
                steps.setAborted(true);
            }
            commandText += input + "\n";
        }
        // Each check is skipped once the flag is set, so the user gets one message for the first
        // problem, not a series.
        if (!steps.aborted() && inputs.empty()) {
            platform::ShowMessage(host.text(kTextNoLinkFiles));
            result = false;
            steps.setAborted(true);
        }
        if (!steps.aborted() && record.outputFile.empty()) {
            platform::ShowMessage(host.text(kTextNoOutputFile));
            result = false;
            steps.setAborted(true);
        }
        const std::string commandFile = outputFolder + kLinkCommandFile;
        if (!steps.aborted()) {
            // Binary mode keeps the \n line ends as written. The flush brings out a failed open or
            // write before the linker starts, and the end of the block closes the file for the
            // linker to read.
            std::ofstream file(commandFile, std::ios::binary | std::ios::trunc);
            file << commandText;
            if (!file.flush()) {
                result = false;
                steps.setAborted(true);
            }
        }
        const std::string stub = steps.aborted() ? std::string() : findDunfieldStub(steps);
        if (!steps.aborted() && stub.empty()) {
            result = false;
            steps.setAborted(true);
        }
        const std::string tmpOut = outputFolder + kTmpOut;
        if (!steps.aborted()) {
            ToolRunSpec run;
            run.messageId = kTextLinking;
            // The inputs reach the linker through @ and the command file's name. No folder is
            // needed there, because the linker runs in outputFolder, where the file was written.
            run.arguments = expandCommandTemplate(
                tool.templ,
                {{"<Executable Name>", TemplateValue::file(program)},
                 {"<Input File(s)>", TemplateValue::file(std::string("@") + kLinkCommandFile)},
                 {"<Flags>", TemplateValue::flags(tool.flags)},
                 {"<Output File>", TemplateValue::file(d51)}});
            run.arguments.insert(run.arguments.begin(), stub);
            run.shown = stub + " "
                + shownCommand(tool.templ, program, std::string("@") + kLinkCommandFile, tool.flags,
                               d51);
            run.folder = outputFolder;
            run.output = tmpOut;
            run.cancellable = true;
            host.appendBuildOutput("\n");
            if (!steps.runTool(run))
                result = false;
        }
        // Reached also when a check above refused the input or the run failed, so the link step is
        // closed in those cases too.
        if (!link.finish(tmpOut, true))
            return false;
    }
    // The linked assembly file is assembled and mapped into the absolute object.
    if (result && !assembleSource(steps, d51, false, true))
        result = false;
    return result;
}

// The assembler reports in its listing: each error line, or the "** Line" line after it, goes
// to the Build pane with the source's name in front.
void DunfieldVendor::scanListing(BuildHost &host, const std::string &source) const
{
    const auto text = readOutputLines(withExtension(source, ".lst"));
    if (!text)
        return;
    // The last line longer than one character. Shorter lines are skipped without replacing it, so
    // a blank line between a source line and its error does not part them.
    std::string previous;
    bool first = true;
    std::size_t from = 0;
    while (from < text->size()) {
        const std::size_t end = text->find('\n', from);
        const std::string line = text->substr(from, end - from);
        from = end + 1;
        if (line.size() <= 1)
            continue;
        if (!first) {
            // The line before the error goes out first and unprefixed, because parseErrorLine()
            // takes the line number from it when the error below is clicked. The error itself
            // becomes (C:\p\a.asm)** ERROR ** - and so on, which supplies the file.
            if (line.find("** ERROR ** -") != std::string::npos) {
                host.appendBuildOutput(previous + "\n");
                host.appendBuildOutput("(" + source + ")" + line + "\n");
            } else if (previous.find("** Line") != std::string::npos) {
                // Printed once the line after it has been read, with the file in parentheses in
                // front as parseErrorLine() expects.
                host.appendBuildOutput("(" + source + ")" + previous + "\n");
            }
        }
        first = false;
        previous = line;
    }
}

// Knows three shapes: an assembler error, whose line number stands in the line above; a ** Line
// message, which carries file and number itself; and file(number): as in main.c(12):. The order of
// the tests matters, since the first two also contain parentheses. Other text gives nothing.
std::optional<BuildErrorLocation> DunfieldVendor::parseErrorLine(const std::string &clicked,
                                                                 const std::string &above,
                                                                 const std::string &) const
{
    // Text between the first ( and the first ), or empty when one is absent or they stand in the
    // wrong order.
    auto between = [](const std::string &s) -> std::string {
        const std::size_t open = s.find('(');
        const std::size_t close = s.find(')');
        if (open == std::string::npos || close == std::string::npos || close < open)
            return {};
        return s.substr(open + 1, close - open - 1);
    };
    // The next word at or after a position, skipping blanks; empty when the position is past the
    // end.
    auto wordFrom = [](const std::string &s, std::size_t at) -> std::string {
        while (at < s.size() && s[at] == ' ')
            ++at;
        std::size_t end = at;
        while (end < s.size() && s[end] != ' ')
            ++end;
        return at < s.size() ? s.substr(at, end - at) : std::string();
    };
    BuildErrorLocation loc;
    if (clicked.find("** ERROR ** -") != std::string::npos) {
        loc.file = between(clicked);
        std::size_t blanks = 0, at = 0;
        // Stops just past the eleventh blank, wherever the blanks stand. With 0000, eleven blanks
        // and 12, the loop ends at index 15, and wordFrom() starts from the blank at 14 and finds
        // 12. With fewer blanks the line number is 0.
        for (; at < above.size() && blanks < 11; ++at) {
            if (above[at] == ' ')
                ++blanks;
        }
        loc.line = blanks == 11 ? leadingNumber(wordFrom(above, at - 1)) : 0;
    } else if (clicked.find("** Line") != std::string::npos) {
        loc.file = between(clicked);
        const std::size_t close = clicked.find(')');
        loc.line = close == std::string::npos ? 0 : leadingNumber(wordFrom(clicked, close + 8));
    } else if (clicked.find("):") != std::string::npos && clicked.find('(') != std::string::npos) {
        const std::size_t open = clicked.find('(');
        loc.file = clicked.substr(0, open);
        // For main.c(12): the file is main.c, and the text from the ( onward yields 12.
        loc.line = leadingNumber(between(clicked.substr(open)));
    } else {
        return std::nullopt;
    }
    return loc;
}

} // namespace

const ToolVendor &dunfieldVendor()
{
    // Built on the first call and kept until the program ends, so the reference stays valid for
    // callers.
    static const DunfieldVendor vendor;
    return vendor;
}

} // namespace qm::toolchain
