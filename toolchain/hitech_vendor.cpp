/*
 * Supplies the HI-TECH side of a build: default flags and templates, the outputs and input of a
 * compile or assemble step, the link, and the reading of error lines. PRO mode runs through all of
 * it, because it changes the program, the compiler flags and the object type, which is .p1 for C.
 * The step and link code work on the project's own record, so a part name or an output extension
 * filled in during a build stays there and marks the project modified. In the link, the aborted
 * flag of BuildSteps carries a failure past the stages that remain.
 */
#include "vendors_p.h"

#include "toolchain/build_host.h"
#include "toolchain/build_steps_p.h"
#include "toolchain/message_scan_p.h"
#include "toolchain/path_options.h"
#include "toolchain/tool_argv.h"
#include "toolchain/tool_definition.h"

#include "platform/message_box.h"
#include "platform/paths.h"

#include <algorithm>

namespace qm::toolchain {

namespace {

// "--Chip=none" takes the connected part's name, in the record too.
std::string withChip(BuildHost &host, std::string &flags)
{
    const std::string part = host.connectedPartName();
    static const std::string placeholder = "--Chip=none";
    // With no part name the placeholder stays in the flags, so a later build with a part can still
    // fill it.
    if (part.empty())
        return flags;
    bool changed = false;
    for (std::size_t at = flags.find(placeholder); at != std::string::npos;
         at = flags.find(placeholder, at)) {
        const std::size_t end = at + placeholder.size();
        if (end < flags.size() && flags[end] != ' ') {
            at = end;
            continue; // "--Chip=nonesuch" is another value
        }
        // The value starts 7 characters in, after "--Chip=", and "none" is 4 long. With part
        // "X51", "-C --Chip=none" becomes "-C --Chip=X51".
        flags.replace(at + 7, 4, part);
        changed = true;
        // The search goes on behind the inserted name; a part whose own name starts with "none"
        // would otherwise be matched again without end.
        at += 7 + part.size();
    }
    if (changed)
        host.markProjectModified();
    return flags;
}

class HiTechVendor final : public DriverVendor
{
public:
    int code() const override { return kVendorHiTech; }
    std::string name() const override { return "HI-TECH"; }
    std::string integrationName() const override { return "Hi-Tech"; }
    bool hasProMode() const override { return true; }

    // Ticked keeps compiler flags that already name a pass; the three tools are one program.
    void applyProMode(ToolDefinition &d, bool pro) const override
    {
        d.proMode = pro ? 1 : 0;
        const std::string executable = pro ? kHiTechProExecutable : kHiTechExecutable;
        // Without PRO mode the flags are always rewritten. With it, the text "pass" anywhere in
        // them is enough to keep them as they are.
        if (!pro || d.compilerFlags.find("pass") == std::string::npos) {
            d.compilerFlags = (pro ? kHiTechProCompilerFlags : kHiTechCompilerFlags)
                              + BuildIncludePathOption(kVendorHiTech, ToolKind::Compiler,
                                                       executable);
        }
        d.assembler = d.compiler = d.linker = executable;
    }

    // Only the value of "--Chip=none": a folder named "nonesuch" keeps its name.
    std::string withPartName(const std::string &flags, const std::string &part) const override
    {
        static const std::string placeholder = "--Chip=none";
        std::string out = flags;
        if (part.empty())
            return out;
        // Unlike withChip, this works on a copy, leaves the project unmarked and also accepts a
        // closing quote after the value. Restarting at at + 1 steps past the match just handled,
        // so the loop ends whatever the part is called.
        for (std::size_t at = out.find(placeholder); at != std::string::npos;
             at = out.find(placeholder, at + 1)) {
            const std::size_t end = at + placeholder.size();
            if (end < out.size() && out[end] != ' ' && out[end] != '"')
                continue;
            out.replace(at + 7, 4, part);
        }
        return out;
    }

    // PRO mode follows the linker path: the OCG compiler takes other flags.
    void fillDefaults(ProjectBuildConfig &r, bool *proMode) const override
    {
        // The mode is read from the record's linker path, so that path has to be set before the
        // defaults are filled. The caller may pass null when it does not need the answer.
        const bool pro = IsProCompilerPath(r.linkerPath);
        if (proMode)
            *proMode = pro;
        writeToolTexts(
            r,
            {.assemblerFlags = "-C -G --Chip=none" + includeOption(r, ToolKind::Assembler),
             .assemblerFormat = kFlagsFirstTemplate,
             .compilerFlags
             = std::string(pro ? kHiTechProCompilerFlags : kHiTechCompilerFlags)
                 + includeOption(r, ToolKind::Compiler),
             .compilerFormat = kFlagsFirstTemplate,
             .linkerFlags
             = "-Bs -M --OUTPUT=eomf51 --Chip=none" + includeOption(r, ToolKind::Linker),
             .linkerFormat = "<Executable Name> <Flags> -O<Output File> <Input File(s)> "});
        writeErrorFormat(r, "CS CS CS CS CS LN", "%s %s %s %d");
        r.objectExtension = ".obj";
    }
    std::string defaultExecutable(ToolKind tool, bool proMode) const override
    {
        return tool == ToolKind::Assembler && !proMode ? kHiTechExecutable
                                                       : kHiTechProExecutable;
    }
    // The extension of the file whose age stands for a finished step: C ends in .p1, assembly in
    // .obj.
    std::string upToDateExtension(ToolKind step) const override
    {
        return step == ToolKind::Compiler ? ".p1" : ".obj";
    }
    // The OCG compiler of PRO mode writes name.p1, which the linker takes.
    std::string cObjectExtension(bool proMode) const override { return proMode ? ".p1" : ""; }
    std::string requiredOutputExtension() const override { return ".omf"; }

    bool link(BuildSteps &steps) const override;

    std::optional<BuildErrorLocation> parseErrorLine(const std::string &clicked,
                                                     const std::string &,
                                                     const std::string &) const override
    {
        // The third word is the file and the fourth the line. "Error [192] main.c: 12" gives
        // main.c and 12, once the colon behind the name is dropped. A line without these fields
        // yields no location.
        const auto fields = scanFields(clicked, "%s %s %s %d");
        if (fields.empty())
            return std::nullopt;
        BuildErrorLocation loc;
        for (char c : trimSpace(wordAt(fields, 2))) {
            if (c != ':')
                loc.file += c;
        }
        loc.line = numberAt(fields, 3);
        return loc;
    }

protected:
    // Describes one run for a source file. The outputs are named after the source with its
    // extension swapped, so main.c lists main.lst, main.p1, main.obj and main.sdb.
    Step step(BuildSteps &steps, const std::string &path, bool compile) const override
    {
        ProjectBuildConfig &record = steps.record();
        Step spec;
        const std::vector<const char *> exts = compile
            ? std::vector<const char *>{".lst", ".p1", ".obj", ".sdb"}
            : std::vector<const char *>{".lst", ".hex", ".obj"};
        for (const char *ext : exts)
            spec.outputs.push_back(withExtension(path, ext));
        spec.tool = effectiveToolSetting(
            record, compile ? ToolKind::Compiler : ToolKind::Assembler, steps.proMode());
        // Replaces the flags of the effective setting with the record's own, after the part name
        // has been written into them. withChip takes a reference, so passing a copy here would
        // lose that change to the project.
        spec.tool.flags
            = withChip(steps.host(), compile ? record.compilerFlags : record.assemblerFlags);
        spec.input = platform::GetPathFileName(path);
        spec.scanForError = compile;
        return spec;
    }
};

// Builds the linker's command text from the template, writes it through a command file and lets
// LinkStep close the run. A failure sets both the aborted flag, which skips the later stages, and
// the result, which is what finish receives.
bool HiTechVendor::link(BuildSteps &steps) const
{
    const bool proMode = steps.proMode();
    BuildSteps::LinkStep link(steps, proMode);
    BuildHost &host = steps.host();
    ProjectBuildConfig &record = steps.record();
    const ToolSetting &tool = link.tool();
    bool result = true;
    const std::string outputFolder = link.prepareOutput(".omf", {".omf", ".sym", ".hex"},
                                                        {kLinkCommandFile, "l.sym", kTmpOut});
    // No short names here: an entry with a blank is quoted, one with a quote cannot be written.
    auto entry = [](const std::string &path, std::string &out) {
        // A quote would end a quoted entry early and a line break would split it, so such a name
        // is refused with a message and the caller aborts.
        if (path.find_first_of("\"\r\n") != std::string::npos) {
            platform::ShowError("The linker command file cannot hold this file name:\n" + path);
            return false;
        }
        out = path.find(' ') != std::string::npos ? inQuotes(path) : path;
        return true;
    };
    std::string commandText;
    if (!steps.aborted()) {
        std::string templ = tool.templ;
        // The program is passed on separately below, so its place in the command text is left
        // blank.
        ReplacePlaceholder(kExecutablePlaceholder, "", templ);
        ReplacePlaceholder(kFlagsPlaceholder, withChip(host, record.linkerFlags), templ);
        std::string inputs;
        for (const std::string &file : record.libraryFiles) {
            std::string input = file;
            // In PRO mode an .obj entry stands for a C file unless the assembly list has the same
            // path with .as or .asm. So main.obj is linked as main.p1, while start.obj stays when
            // start.asm is listed. Other extensions pass unchanged.
            if (proMode && platform::lowerAscii(platform::GetPathExtension(file)) == ".obj") {
                const auto &a = record.assemblyFiles;
                const bool assembled
                    = std::find(a.begin(), a.end(), withExtension(file, ".as")) != a.end()
                    || std::find(a.begin(), a.end(), withExtension(file, ".asm")) != a.end();
                if (!assembled)
                    input = withExtension(file, ".p1"); // a compiled C file
            }
            std::string text;
            if (!entry(onDiskPath(input), text)) {
                steps.setAborted(true);
                result = false;
                break;
            }
            inputs += text + " ";
        }
        // Testing the flag first keeps a refused file name from raising a second message.
        if (!steps.aborted() && record.libraryFiles.empty()) {
            platform::ShowMessage(host.text(kTextNoLinkFiles));
            steps.setAborted(true);
            result = false;
        }
        if (!steps.aborted())
            ReplacePlaceholder(kInputPlaceholder, inputs, templ);
        // A reference, so the extension added below is kept in the project and not just in this
        // link.
        std::string &out = record.outputFile;
        if (!steps.aborted() && out.empty()) {
            platform::ShowMessage(host.text(kTextNoOutputFile));
            steps.setAborted(true);
            result = false;
        }
        // In PRO mode "app" becomes "app.omf". "APP.OMF" stays, since the name is compared in
        // lower case, and so does any name with "omf" somewhere in it.
        if (!steps.aborted()) {
            // Only the file name is looked at: a dotted folder changes nothing.
            if (proMode
                && platform::lowerAscii(platform::GetPathFileName(out)).find("omf")
                    == std::string::npos) {
                out += ".omf";
                host.markProjectModified();
            }
            std::string text;
            if (entry(onDiskPath(out), text)) {
                ReplacePlaceholder(kOutputPlaceholder, text, templ);
                commandText = templ;
            } else {
                steps.setAborted(true);
                result = false;
            }
        }
    }
    const std::string tmpOut = outputFolder + kTmpOut;
    if (!steps.aborted()
        && !steps.linkThroughCommandFile(link.program(), outputFolder, commandText, true))
        result = false;
    // Reached after an abort too, so the LinkStep opened at the top is finished on every path.
    return link.finish(tmpOut, result);
}

} // namespace

const ToolVendor &hiTechVendor()
{
    // The class holds no data, so one const object, built on the first call, serves every caller.
    static const HiTechVendor vendor;
    return vendor;
}

} // namespace qm::toolchain
