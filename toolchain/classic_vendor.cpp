/*
 * Runs the compile, assemble and link steps of tool chains that are driven by command templates.
 * Compiling and assembling share translate, which skips an up-to-date source, removes old results,
 * runs the tool with its output going to a temporary file and then shows those lines in the host's
 * pane. link instead gathers inputs, flags and output name in a command file. The hooks compiled,
 * linkFlags, linkEntry, linkOutput and linked add nothing of their own here, which leaves room for
 * a derived vendor. The aborted flag in BuildSteps is shared: once it is set, the later stages of
 * a step are passed over.
 */
#include "vendors_p.h"

#include "toolchain/build_host.h"
#include "toolchain/build_steps_p.h"
#include "toolchain/message_scan_p.h"
#include "toolchain/output_files.h"
#include "toolchain/tool_argv.h"

#include "platform/format.h"
#include "platform/message_box.h"
#include "platform/paths.h"

#include <filesystem>

namespace qm::toolchain {

namespace fs = std::filesystem;
using platform::format;

// The bool is ignored: each of the three tools has one path under the RIDE bin folder, and another
// tool kind yields an empty string.
std::string ClassicVendor::defaultExecutable(ToolKind tool, bool) const
{
    static const std::string rideBin = "C:\\Program Files\\Raisonance\\Ride\\bin\\";
    switch (tool) {
    case ToolKind::Assembler: return rideBin + "ma51.exe";
    case ToolKind::Compiler: return rideBin + "rc51.exe";
    case ToolKind::Linker: return rideBin + "lx51.exe";
    }
    return {};
}

bool ClassicVendor::compile(BuildSteps &steps, const std::string &path, bool clearPanes) const
{
    return translate(steps, path, clearPanes, true);
}

bool ClassicVendor::assemble(BuildSteps &steps, const std::string &path, bool clearPanes) const
{
    return translate(steps, path, clearPanes, false);
}

// Called by translate after a successful compile, but not after an assembly or for a source
// skipped as up to date.
void ClassicVendor::compiled(BuildSteps &, const std::string &) const { }

// The returned text replaces the flags placeholder in link's template. The last parameter is the
// start of the command file, so text an override puts there stands before the first input file.
std::string ClassicVendor::linkFlags(const ProjectBuildConfig &, std::string flags,
                                     std::string &) const
{
    return flags;
}

// link calls this for each input file and adds the separators itself. The second argument is the
// entry as the project holds it, the last its quoted on-disk path.
std::string ClassicVendor::linkEntry(const ProjectBuildConfig &, const std::string &,
                                     std::string quoted) const
{
    return quoted;
}

std::string ClassicVendor::linkOutput(const std::string &output) const
{
    return inQuotes(output);
}

// Reached only after LinkStep::finish has returned true; the last argument is the output path.
void ClassicVendor::linked(BuildSteps &, const ToolSetting &, const std::string &) const { }

bool ClassicVendor::translate(BuildSteps &steps, const std::string &path, bool clearPanes,
                              bool compile) const
{
    BuildSteps::StepScope step(steps, compile);
    BuildHost &host = steps.host();
    ProjectBuildConfig &record = steps.record();
    steps.setAborted(false);
    const platform::PathParts parts = platform::splitPath(path);
    const std::string folder = folderOf(path);
    const std::string fileName = parts.name + parts.extension;
    // The step must be named before names() supplies the paths to delete below.
    steps.nameStep(path, compile, compile ? ".hex" : ".obj");
    const BuildStepNames &names = steps.names();

    if (steps.upToDate(path, compile ? ToolKind::Compiler : ToolKind::Assembler))
        return true;

    const std::string tmpOut = folder + kTmpOut;
    const std::vector<std::string> deletes = {names.listingPath, names.objectPath, tmpOut};
    // guardSources comes first, so when it refuses, nothing has been deleted. Removing old results
    // before the run keeps a failed run from leaving an earlier listing or object behind.
    if (!steps.guardSources({names.listingPath, names.objectPath, withExtension(path, ".obj")})
        || !steps.deleteAll(deletes))
        return false;

    const ToolSetting tool = effectiveToolSetting(
        record, compile ? ToolKind::Compiler : ToolKind::Assembler, steps.proMode());
    const std::string program = steps.resolveOrReport(
        tool.executable, compile ? "Compiler not found: %s\n" : "Assembler not found: %s\n");
    bool ran = false;
    if (!steps.aborted()) {
        ToolRunSpec run;
        run.messageId = compile ? kTextCompiling : kTextAssembling;
        // The input is the bare file name because run.folder carries the source's folder. The
        // template is filled twice: arguments is for the tool, shown is the readable line, where
        // the input's quotes are added by hand.
        run.arguments = expandCommandTemplate(tool.templ,
                                              {{"<Executable Name>", TemplateValue::file(program)},
                                               {"<Input File(s)>", TemplateValue::file(fileName)},
                                               {"<Flags>", TemplateValue::flags(tool.flags)}});
        run.shown = shownCommand(tool.templ, program, inQuotes(fileName), tool.flags, "");
        run.folder = folder;
        run.output = tmpOut;
        run.clearPanes = clearPanes;
        ran = steps.runTool(run);
    }

    if (!steps.aborted()) {
        // A failed run's lines are shown too, so its errors can be double-clicked.
        const auto lines = readOutputLines(tmpOut);
        // An assembly without output lines shows the vendor's silent text if there is one. A
        // compile has no such text and then adds nothing.
        const std::string silent = compile ? std::string() : silentAssemblyText();
        if (!silent.empty() && (!lines || lines->empty()))
            host.appendBuildOutput(silent);
        else if (lines && !lines->empty())
            host.appendBuildOutput(*lines);
        // The old listing was deleted above, so after a failed run there may be none to load.
        if (record.disassemblyListing && ran)
            host.loadListOutput(names.listingPath);
    }

    // Tested before ran, because a cancelled step can also have ran false and would then be
    // reported as failed. Resetting the flag keeps the cancel from outliving this step.
    if (steps.aborted()) {
        steps.setAborted(false);
        host.clearBuildOutput();
        host.clearListOutput();
        host.appendBuildOutput(
            host.text(compile ? kTextCompileCancelled : kTextAssembleCancelled));
        return false;
    }
    if (!ran) {
        host.appendBuildOutput(host.text(compile ? kTextCompileFailed : kTextAssembleFailed));
        return false;
    }
    if (compile)
        compiled(steps, path);
    return true;
}

bool ClassicVendor::link(BuildSteps &steps) const
{
    BuildSteps::LinkStep link(steps, steps.proMode());
    BuildHost &host = steps.host();
    ProjectBuildConfig &record = steps.record();
    const ToolSetting &tool = link.tool();
    bool result = true;

    std::string outputFolder, out;
    if (!steps.aborted()) {
        steps.prepareOutputFile("");
        out = onDiskPath(record.outputFile);
        // An existing output file is moved to a numbered backup before linking; if that fails, the
        // link is aborted.
        if (!out.empty() && fileExists(out)
            && !MakeNumberedBackup(platform::toNativePath(out), steps.backupCount(),
                                   BackupMode::Move))
            steps.setAborted(true);
        outputFolder = folderOf(out);
        std::error_code ec;
        // A bare file name has no folder part, so the current directory is tested in its place.
        // Passing ec keeps a file system error from throwing.
        if (!steps.aborted() && !fs::is_directory(outputFolder.empty() ? "." : outputFolder, ec)) {
            const auto answer = platform::AskQuestion(
                format("The output file path does not exist: %s \nDo you want to browse for a "
                       "new output file location?",
                       out));
            std::string chosen;
            if (answer == platform::Answer::Yes && host.browseOutputFile(chosen)) {
                // The chosen path replaces the project's output file, hence the modified mark. If
                // its folder does not exist either, the link is aborted without a second question.
                record.outputFile = chosen;
                out = chosen;
                host.markProjectModified();
                outputFolder = folderOf(out);
                if (!fs::is_directory(outputFolder.empty() ? "." : outputFolder, ec)) {
                    platform::ShowWarning("An error was encountered with the output file path.");
                    steps.setAborted(true);
                }
            } else {
                steps.setAborted(true);
            }
        }
        if (!steps.aborted())
            DeleteOldOutput(outputFolder + kTmpOut);
    }

    // Filled in this order: text from linkFlags, the input files, the rest of the template. With
    // the default hooks, a.obj and b.obj give two quoted names with a comma and a line break
    // between them, and the template text follows directly.
    std::string fileText;
    if (!steps.aborted()) {
        const std::string flags = linkFlags(record, tool.flags, fileText);
        std::string templ = tool.templ;
        // The program goes to linkThroughCommandFile separately, so its placeholder is emptied.
        // The input placeholder is emptied further down, as the inputs already stand in fileText.
        ReplacePlaceholder(kExecutablePlaceholder, "", templ);
        ReplacePlaceholder(kFlagsPlaceholder, flags, templ);
        const auto &entries = record.libraryFiles;
        for (std::size_t i = 0; i < entries.size() && !steps.aborted(); ++i) {
            const std::string &entry = entries[i];
            // A quote would end the quoted name early, and a line break would split it over two
            // lines of the command file.
            if (entry.find_first_of("\"\r\n") != std::string::npos) {
                platform::ShowError("The linker command file cannot hold this file name:\n"
                                    + entry);
                steps.setAborted(true);
                result = false;
                break;
            }
            fileText += linkEntry(record, entry, inQuotes(onDiskPath(entry)));
            if (i + 1 < entries.size())
                fileText += ",\n";
        }
        // readyToLink also accepts a project that lists only source files, so the input list can
        // still be empty here.
        if (!steps.aborted() && entries.empty()) {
            platform::ShowMessage(host.text(kTextNoLinkFiles));
            result = false;
            steps.setAborted(true);
        } else if (!steps.aborted()) {
            ReplacePlaceholder(kInputPlaceholder, "", templ);
        }
        if (!steps.aborted() && record.outputFile.empty()) {
            platform::ShowMessage(host.text(kTextNoOutputFile));
            result = false;
            steps.setAborted(true);
        } else if (!steps.aborted()) {
            ReplacePlaceholder(kOutputPlaceholder, linkOutput(out), templ);
            fileText += templ;
        }
    }
    // Built only now, since browsing for another output file may have changed outputFolder.
    const std::string tmpOut = outputFolder + kTmpOut;
    if (!steps.aborted()
        && !steps.linkThroughCommandFile(link.program(), outputFolder, fileText, false))
        result = false;
    // No path above returns early, so finish also runs for aborted and failed links.
    if (!link.finish(tmpOut, result))
        return false;
    linked(steps, tool, out);
    return true;
}

bool ClassicVendor::readyToLink(BuildSteps &steps) const
{
    const ProjectBuildConfig &record = steps.record();
    if (!record.cFiles.empty() || !record.assemblyFiles.empty() || !record.libraryFiles.empty())
        return true;
    // Chosen now, the lists go to the link; their sources are translated by the next build.
    BuildHost &host = steps.host();
    // The build goes on only after a Yes and a successful defineBuildFiles; otherwise the user is
    // told and the link is not ready.
    if (platform::AskQuestion(host.text(kTextSelectFilesNow)) != platform::Answer::Yes
        || !host.defineBuildFiles(true)) {
        platform::ShowInformation(host.text(kTextBuildWithoutFiles));
        return false;
    }
    return true;
}

std::optional<BuildErrorLocation> ClassicVendor::parseErrorLine(const std::string &line,
                                                                const std::string &,
                                                                const std::string &) const
{
    std::size_t at = line.find("ERROR");
    if (const std::size_t warning = line.find("WARNING"); warning != std::string::npos)
        at = warning;
    if (at == std::string::npos)
        return std::nullopt;
    const bool assembler = line.find("ERROR #A") != std::string::npos;
    const auto fields
        = scanFields(line.substr(at), assembler ? "%s %s %s %s %s %s %d" : "%s %s %s %s %d %s %s");
    if (fields.empty())
        return std::nullopt;
    BuildErrorLocation loc;
    loc.file = wordAt(fields, assembler ? 4 : 6);
    loc.line = numberAt(fields, assembler ? 6 : 4);
    return loc;
}

namespace {

// Uses the classic steps unchanged; it has an empty name, and fillDefaults leaves the record as it
// is.
class OtherVendor final : public ClassicVendor
{
public:
    int code() const override { return kVendorNone; }
    std::string name() const override { return {}; }
    void fillDefaults(ProjectBuildConfig &, bool *) const override { }
};

} // namespace

// One shared instance, created at the first call and alive until the program ends; callers must
// not delete it.
const ToolVendor &otherVendor()
{
    static const OtherVendor vendor;
    return vendor;
}

} // namespace qm::toolchain
