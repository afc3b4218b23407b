#include "build_road.h"

#include "toolchain/build_host.h"
#include "toolchain/command_line.h"
#include "toolchain/output_files.h"
#include "toolchain/project_record.h"
#include "toolchain/tool_defaults.h"
#include "toolchain/up_to_date.h"

#include "platform/format.h"
#include "platform/message_box.h"
#include "platform/paths.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace qm::toolchain {

namespace fs = std::filesystem;
using platform::format;

namespace {

constexpr const char *kTmpOut = "tmp.out";
constexpr const char *kLinkCommandFile = "brwlink.txt";

std::string withExtension(const std::string &path, const std::string &extension)
{
    const platform::PathParts p = platform::splitPath(path);
    return platform::MakePath(p.drive, p.folder, p.name, extension);
}

std::string folderOf(const std::string &path)
{
    return platform::toNativePath(platform::GetPathFolder(path));
}

std::string withoutTrailingSeparator(std::string folder)
{
    while (folder.size() > 1 && platform::isPathSeparator(folder.back()))
        folder.pop_back();
    return folder;
}

std::string inQuotes(const std::string &text)
{
    return "\"" + text + "\"";
}

bool fileExists(const std::string &path)
{
    std::error_code ec;
    return !path.empty() && !platform::hasDriveLetter(path)
           && fs::is_regular_file(platform::toNativePath(path), ec);
}

// The text form of a command: what the Build pane shows.
std::string shownCommand(std::string templ, const std::string &executable,
                         const std::string &input, const std::string &flags,
                         const std::string &output)
{
    ReplacePlaceholder(kExecutablePlaceholder, executable, templ);
    ReplacePlaceholder(kInputPlaceholder, input, templ);
    ReplacePlaceholder(kFlagsPlaceholder, flags, templ);
    ReplacePlaceholder(kOutputPlaceholder, output, templ);
    return templ;
}

bool isSdccProgram(const std::string &executable)
{
    return platform::lowerAscii(platform::GetPathBaseName(executable)) == "sdcc";
}

// Removes the first "-VN" standing alone in the flags together with one following blank.
bool takeVnOption(std::string &flags)
{
    for (std::size_t at = flags.find("-VN"); at != std::string::npos;
         at = flags.find("-VN", at + 1)) {
        const bool startsWord = at == 0 || flags[at - 1] == ' ';
        const std::size_t end = at + 3;
        const bool endsWord = end == flags.size() || flags[end] == ' ';
        if (startsWord && endsWord) {
            flags.erase(at, end < flags.size() ? 4 : 3);
            return true;
        }
    }
    return false;
}

std::string trimBlanks(const std::string &s)
{
    const std::size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos)
        return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

} // namespace

struct BuildRoad::RunSpec
{
    int messageId = 0;
    std::vector<std::string> arguments; ///< the program first
    std::string shown;
    std::string folder;
    std::string output;
    bool clearPanes = false;
};

// The whole of a build command: the build commands stay disabled until it ends.
class BuildRoad::CommandScope
{
public:
    explicit CommandScope(BuildRoad &road) : m_road(road)
    {
        if (m_road.m_commandDepth++ == 0) {
            m_road.m_stopped = false;
            m_road.m_lastSucceeded = false;
        }
    }
    ~CommandScope()
    {
        if (--m_road.m_commandDepth == 0)
            m_road.m_host.restoreCompileButton();
    }

private:
    BuildRoad &m_road;
};

// One tool step: build-in-progress from its start to its end.
class BuildRoad::StepScope
{
public:
    StepScope(BuildRoad &road, bool compile) : m_road(road), m_compile(compile)
    {
        m_road.m_inProgress = true;
        m_road.m_host.toolStepStarted();
        if (m_compile)
            m_road.m_host.showStopBuildButton();
    }
    ~StepScope()
    {
        m_road.m_inProgress = false;
        if (m_compile)
            m_road.m_host.restoreCompileButton();
    }

private:
    BuildRoad &m_road;
    bool m_compile;
};

BuildRoad::BuildRoad(BuildHost &host) : m_host(host) {}

BuildRoad::~BuildRoad() = default;

int BuildRoad::vendor() const
{
    return m_record ? m_record->toolChainType : kVendorNone;
}

void BuildRoad::RequestBuildAbort()
{
    m_abort = true;
    if (isBuilding())
        m_stopped = true;
}

void BuildRoad::terminateRunningTool()
{
    m_abort = true;
    m_stopped = true;
    m_process.terminate();
}

bool BuildRoad::runTool(const RunSpec &spec)
{
    if (spec.clearPanes) {
        m_host.clearBuildOutput();
        m_host.clearListOutput();
    }
    m_host.appendBuildOutput(m_host.text(spec.messageId) + "\n" + spec.shown + "\n");
    ToolProcess::Hooks hooks;
    hooks.tick = [this] { m_host.appendBuildOutput(m_host.text(kTextTick)); };
    ToolRun run;
    run.program = spec.arguments.front();
    run.arguments.assign(spec.arguments.begin() + 1, spec.arguments.end());
    run.workingFolder = withoutTrailingSeparator(spec.folder);
    run.outputPath = spec.output;
    run.timeoutMs = m_toolTimeoutMs;
    const ToolRunResult result = m_process.run(run, hooks);
    m_host.appendBuildOutput(m_host.text(kTextRunEnd));
    switch (result.outcome) {
    case ToolRunResult::Outcome::Exited:
        return exitStatusSucceeds(vendor(), result.exitStatus);
    case ToolRunResult::Outcome::FailedToStart:
    case ToolRunResult::Outcome::OutputNotCreated:
        platform::ShowMessage(result.message);
        return false;
    case ToolRunResult::Outcome::TimedOut:
        m_host.appendBuildOutput("The tool did not end in time and was stopped.\n");
        return false;
    case ToolRunResult::Outcome::Crashed:
    case ToolRunResult::Outcome::Terminated:
        return false;
    }
    return false;
}

std::string BuildRoad::resolveOrReport(const std::string &executable, const char *missingFormat)
{
    if (const auto program = resolveToolProgram(executable))
        return *program;
    platform::ShowInformation(format(missingFormat, executable));
    m_abort = true;
    return {};
}

bool BuildRoad::guardSources(const std::vector<std::string> &paths)
{
    std::vector<std::string> sources;
    auto add = [&](const std::vector<std::string> &list) {
        for (const std::string &s : list)
            sources.push_back(platform::lowerAscii(platform::toNativePath(s)));
    };
    add(m_record->projectFiles);
    add(m_record->assemblyFiles);
    add(m_record->cFiles);
    for (const ProjectGroup *g = m_record->firstGroup.get(); g; g = g->next.get())
        add(g->files);
    for (const std::string &p : paths) {
        const std::string key = platform::lowerAscii(platform::toNativePath(p));
        if (std::find(sources.begin(), sources.end(), key) != sources.end()) {
            platform::ShowError("The build step would overwrite or delete the project source\n"
                                + p + "\nRename one of the files; the step was not run.");
            return false;
        }
    }
    return true;
}

bool BuildRoad::deleteAll(const std::vector<std::string> &paths)
{
    bool ok = true;
    for (const std::string &p : paths)
        ok = DeleteOldOutput(p) && ok;
    return ok;
}

bool BuildRoad::hasBuildFiles() const
{
    return !m_record->cFiles.empty() || !m_record->assemblyFiles.empty()
           || !m_record->libraryFiles.empty()
           || (!m_record->projectFiles.empty() && m_record->firstGroup);
}

bool BuildRoad::unsupportedVendor()
{
    platform::ShowInformation(format("Tool chain %d cannot build yet in this version.",
                                     vendor()));
    return false;
}

// ---- Commands ----------------------------------------------------------------------------

void BuildRoad::BuildMake()
{
    if (isBuilding())
        return;
    CommandScope command(*this);
    m_abort = false;
    if (!m_host.saveOpenDocumentsForBuild()) {
        m_abort = true;
        m_stopped = true; // also for the batch build
        return;
    }
    if (!m_record) {
        platform::ShowMessage("No project or file is open to Build!");
        return;
    }
    bool ok = false;
    if (m_record->useMake) {
        ok = RunBatchBuild();
        if (ok && !m_stopped && m_record->downloadAfterBuild)
            m_host.downloadProjectFile();
    } else {
        if (!hasBuildFiles()) {
            const auto active = m_host.activeDocumentPath();
            if (!active) {
                platform::ShowMessage("No project or file is open to Build!");
                m_abort = true;
            } else if (active->empty()) {
                platform::ShowMessage(
                    "File must be named before building.\nUse the save file function.");
                m_abort = true;
            } else {
                AddFileToGroup(*m_record, "", *active, 0);
                AddFileToBuild(*m_record, *active, m_proMode);
                m_host.markProjectModified();
            }
        }
        m_host.clearBuildOutput();
        m_host.clearListOutput();
        if (!m_abort)
            ok = BuildProject();
    }
    m_lastSucceeded = ok && !m_stopped;
    // A failed or stopped build leaves no new output: the generator would convert an old one.
    if (m_record->generateHex && m_lastSucceeded)
        GenerateHexFile();
}

void BuildRoad::Rebuild()
{
    if (isBuilding())
        return;
    m_rebuildAll = true;
    BuildMake();
    m_rebuildAll = false;
}

void BuildRoad::AssembleCompile(const std::string &path)
{
    if (isBuilding())
        return;
    CommandScope command(*this);
    m_abort = false;
    if (!m_host.saveOpenDocumentsForBuild())
        return;
    if (!m_record || path.empty()) {
        platform::ShowMessage("No project or file is open to Build!");
        return;
    }
    const std::string ext = platform::GetPathExtension(path);
    const bool assembly = isAssemblySource(path);
    const bool c = isCSource(path) || platform::lowerAscii(ext) == ".h";
    if (!assembly && !c) {
        platform::ShowMessage(format("%s\n%s%s", m_host.text(kTextCannotOperate),
                                     m_host.text(kTextInvalidExtension), ext));
        return;
    }
    m_rebuildAll = true;
    m_lastSucceeded = assembly ? AssembleFile(path, true) : CompileFile(path, true);
    m_rebuildAll = false;
}

// ---- Project build -----------------------------------------------------------------------

bool BuildRoad::BuildProject()
{
    if (!driverReady())
        return false;
    CommandScope command(*this);
    const int v = vendor();
    m_abort = false;
    bool failed = false;
    const std::vector<std::string> cFiles = m_record->cFiles;
    for (const std::string &file : cFiles) {
        if (m_stopped || !CompileFile(platform::normalizePath(file), false)) {
            failed = true;
            break;
        }
    }
    // The SDCC road skips the assembly list after a failed compile; the classic road runs it.
    if (!(failed && v == kVendorSdcc)) {
        const std::vector<std::string> aFiles = m_record->assemblyFiles;
        for (const std::string &file : aFiles) {
            if (m_stopped || !AssembleFile(platform::normalizePath(file), false)) {
                failed = true;
                break;
            }
        }
    }
    if (v != kVendorSdcc && m_record->cFiles.empty() && m_record->assemblyFiles.empty()
        && m_record->libraryFiles.empty()) {
        // Until the build-definition dialog exists, Yes ends the build as No does.
        platform::AskQuestion(m_host.text(kTextSelectFilesNow));
        platform::ShowInformation(m_host.text(kTextBuildWithoutFiles));
        return false;
    }
    if (v == kVendorSdcc && m_record->libraryFiles.empty()) {
        platform::ShowMessage(m_host.text(kTextNoLinkFiles));
        return false;
    }
    if (failed || m_stopped)
        return false;
    if (!LinkProject() || m_stopped)
        return false;
    if (v == kVendorKeil)
        m_host.loadBrowseInfo();
    if (m_record->downloadAfterBuild)
        m_host.downloadProjectFile();
    return true;
}

bool BuildRoad::driverReady()
{
    if (!m_record)
        return false;
    const int v = vendor();
    if (v == kVendorDunfield || v == kVendorHiTech || v == kVendorIar)
        return unsupportedVendor();
    return true;
}

bool BuildRoad::AssembleFile(const std::string &path, bool clearPanes)
{
    if (!driverReady())
        return false;
    return vendor() == kVendorSdcc ? sdccTranslate(path, clearPanes, false)
                                   : classicTranslate(path, clearPanes, false);
}

bool BuildRoad::CompileFile(const std::string &path, bool clearPanes)
{
    if (!driverReady())
        return false;
    return vendor() == kVendorSdcc ? sdccTranslate(path, clearPanes, true)
                                   : classicTranslate(path, clearPanes, true);
}

bool BuildRoad::LinkProject()
{
    if (!driverReady())
        return false;
    return vendor() == kVendorSdcc ? sdccLink() : classicLink();
}

// ---- Keil, Raisonance and Tasking ----------------------------------------------------------

bool BuildRoad::classicTranslate(const std::string &path, bool clearPanes, bool compile)
{
    StepScope step(*this, compile);
    m_abort = false;
    const int v = vendor();
    const platform::PathParts parts = platform::splitPath(path);
    const std::string folder = folderOf(path);
    const std::string fileName = parts.name + parts.extension;
    if (compile) {
        m_names.lastCompiled = path;
        m_names.lastAssembled.clear();
        m_names.objectPath = withExtension(path, ".hex");
    } else {
        m_names.lastAssembled = path;
        m_names.objectPath = withExtension(path, ".obj");
    }
    m_names.listingPath = withExtension(path, ".lst");

    if (!m_rebuildAll && !IsOutOfDate(v, path, upToDateExtension(v, ToolKind::Compiler)))
        return true;

    const std::string tmpOut = folder + kTmpOut;
    const std::vector<std::string> deletes = {m_names.listingPath, m_names.objectPath, tmpOut};
    if (!guardSources({m_names.listingPath, m_names.objectPath, withExtension(path, ".obj")})
        || !deleteAll(deletes))
        return false;

    const ToolSetting tool =
        effectiveToolSetting(*m_record, compile ? ToolKind::Compiler : ToolKind::Assembler,
                             m_proMode);
    const std::string program = resolveOrReport(
        tool.executable, compile ? "Compiler not found: %s\n" : "Assembler not found: %s\n");
    bool ran = false;
    if (!m_abort) {
        RunSpec run;
        run.messageId = compile ? kTextCompiling : kTextAssembling;
        run.arguments = expandCommandTemplate(
            tool.templ, {{"<Executable Name>", TemplateValue::file(program)},
                         {"<Input File(s)>", TemplateValue::file(fileName)},
                         {"<Flags>", TemplateValue::flags(tool.flags)}});
        run.shown = shownCommand(tool.templ, program, inQuotes(fileName), tool.flags, "");
        run.folder = folder;
        run.output = tmpOut;
        run.clearPanes = clearPanes;
        ran = runTool(run);
    }

    if (!m_abort) {
        // A failed run's lines are shown too, so its errors can be double-clicked.
        const auto lines = readOutputLines(tmpOut);
        if (v == kVendorTasking && !compile && (!lines || lines->empty()))
            m_host.appendBuildOutput("ASM51 COMPILER COMPLETE. 0 WARNINGS, 0 ERRORS \r\n\r\n");
        else if (lines && !lines->empty())
            m_host.appendBuildOutput(*lines);
        if (m_record->disassemblyListing && ran)
            m_host.loadListOutput(m_names.listingPath);
    }

    if (m_abort) {
        m_abort = false;
        m_host.clearBuildOutput();
        m_host.clearListOutput();
        m_host.appendBuildOutput(m_host.text(compile ? kTextCompileCancelled
                                                     : kTextAssembleCancelled));
        return false;
    }
    if (!ran) {
        m_host.appendBuildOutput(m_host.text(compile ? kTextCompileFailed : kTextAssembleFailed));
        return false;
    }
    if (compile && v == kVendorTasking) {
        const std::string src = withExtension(path, ".src");
        if (fileExists(src))
            AssembleFile(src, false);
    }
    return true;
}

bool BuildRoad::prepareOutputFile(const char *defaultExtension)
{
    std::string &out = m_record->outputFile;
    if (platform::GetPathBaseName(out).empty()) {
        const platform::PathParts project = platform::splitPath(m_record->workspacePath);
        out = platform::MakePath(project.drive, project.folder, project.name, "");
        if (!m_record->libraryFiles.empty()) {
            const platform::PathParts first = platform::splitPath(m_record->libraryFiles.front());
            out = platform::MakePath(first.drive, first.folder, first.name, "");
        }
        if (!out.empty())
            out += defaultExtension;
        m_host.markProjectModified();
    }
    if (!out.empty() && !platform::isAbsolutePath(out) && !m_record->libraryFiles.empty()) {
        const platform::PathParts first = platform::splitPath(m_record->libraryFiles.front());
        const platform::PathParts own = platform::splitPath(out);
        out = platform::MakePath(first.drive, first.folder, own.name, own.extension);
    }
    return !out.empty();
}

bool BuildRoad::finishLink(const std::string &tmpOut)
{
    if (!m_abort) {
        CopyOutputToBuildWindow(m_host, tmpOut);
        return true;
    }
    m_abort = false;
    m_host.clearBuildOutput();
    m_host.clearListOutput();
    m_host.appendBuildOutput(m_host.text(kTextLinkCancelled));
    return false;
}

bool BuildRoad::classicLink()
{
    StepScope step(*this, false);
    bool result = true;
    m_abort = false;
    m_names.lastAssembled.clear();
    const int v = vendor();
    const ToolSetting tool = effectiveToolSetting(*m_record, ToolKind::Linker, m_proMode);
    const std::string program = resolveOrReport(tool.executable, "Linker not found: %s\n");

    std::string outputFolder;
    if (!m_abort) {
        prepareOutputFile("");
        std::string &out = m_record->outputFile;
        if (!out.empty() && fileExists(out)
            && !MakeNumberedBackup(platform::toNativePath(out), m_backupCount, BackupMode::Move))
            m_abort = true;
        outputFolder = folderOf(out);
        std::error_code ec;
        if (!m_abort && !fs::is_directory(outputFolder.empty() ? "." : outputFolder, ec)) {
            const auto answer = platform::AskQuestion(
                format("The output file path does not exist: %s \nDo you want to browse for a "
                       "new output file location?",
                       out));
            std::string chosen;
            if (answer == platform::Answer::Yes && m_host.browseOutputFile(chosen)) {
                out = chosen;
                m_host.markProjectModified();
                outputFolder = folderOf(out);
                if (!fs::is_directory(outputFolder.empty() ? "." : outputFolder, ec)) {
                    platform::ShowWarning("An error was encountered with the output file path.");
                    m_abort = true;
                }
            } else {
                m_abort = true;
            }
        }
        if (!m_abort)
            DeleteOldOutput(outputFolder + kTmpOut);
    }

    const std::string commandFile = outputFolder + kLinkCommandFile;
    std::string fileText;
    if (!m_abort) {
        std::string flags = tool.flags;
        const bool banking = m_record->bankingPartNumber != 0x7FFF;
        if (v == kVendorRaisonance && banking) {
            while (!flags.empty() && flags.back() == ' ')
                flags.pop_back();
            flags += ' ';
            for (const auto &[file, bank] : m_record->bankMap) {
                if (bank != 33)
                    flags += format("BANK%u{%s} ", bank, platform::GetPathBaseName(file));
            }
        }
        if (v == kVendorRaisonance && takeVnOption(flags)) {
            flags = trimBlanks(flags);
            fileText = "-VN ";
        }
        std::string templ = tool.templ;
        ReplacePlaceholder(kExecutablePlaceholder, "", templ);
        ReplacePlaceholder(kFlagsPlaceholder, flags, templ);
        const auto &entries = m_record->libraryFiles;
        for (std::size_t i = 0; i < entries.size() && !m_abort; ++i) {
            const std::string &entry = entries[i];
            if (entry.find_first_of("\"\r\n") != std::string::npos) {
                platform::ShowError("The linker command file cannot hold this file name:\n"
                                    + entry);
                m_abort = true;
                result = false;
                break;
            }
            std::string text = inQuotes(entry);
            if (v == kVendorKeil && banking) {
                const auto bank = m_record->bankMap.find(entry);
                if (bank != m_record->bankMap.end() && bank->second != 33)
                    text = format("BANK%u{%s}", bank->second, text);
            }
            fileText += text;
            if (i + 1 < entries.size())
                fileText += ",\n";
        }
        if (!m_abort && entries.empty()) {
            platform::ShowMessage(m_host.text(kTextNoLinkFiles));
            result = false;
            m_abort = true;
        } else if (!m_abort) {
            ReplacePlaceholder(kInputPlaceholder, "", templ);
        }
        if (!m_abort && m_record->outputFile.empty()) {
            platform::ShowMessage(m_host.text(kTextNoOutputFile));
            result = false;
            m_abort = true;
        } else if (!m_abort) {
            ReplacePlaceholder(kOutputPlaceholder,
                               v == kVendorTasking ? std::string("\"a.out\"")
                                                   : inQuotes(m_record->outputFile),
                               templ);
            fileText += templ;
        }
    }
    if (!m_abort) {
        std::ofstream file(commandFile, std::ios::binary | std::ios::trunc);
        file << fileText;
        if (!file.flush()) {
            platform::ShowError("The linker command file cannot be written:\n" + commandFile);
            result = false;
            m_abort = true;
        }
    }

    const std::string tmpOut = outputFolder + kTmpOut;
    if (!m_abort) {
        RunSpec run;
        run.messageId = kTextLinking;
        run.arguments = {program, "@" + commandFile};
        run.shown = program + " @" + inQuotes(commandFile);
        run.folder = outputFolder;
        run.output = tmpOut;
        if (!runTool(run))
            result = false;
    }
    if (!finishLink(tmpOut))
        return false;
    if (v == kVendorTasking && result) {
        const auto formatter = resolveToolProgram(folderOf(tool.executable) + "omf51.exe");
        RunSpec run;
        run.messageId = kTextOmfFormatter;
        const std::string aOut = outputFolder + "a.out";
        run.arguments = {formatter.value_or("omf51"), aOut, m_record->outputFile};
        run.shown = run.arguments[0] + " " + inQuotes(aOut) + " " + inQuotes(m_record->outputFile);
        run.folder = outputFolder;
        run.output = tmpOut;
        if (formatter && runTool(run))
            CopyOutputToBuildWindow(m_host, tmpOut);
        else
            m_host.appendBuildOutput("OMF51 object file formatter failed.\n");
    }
    return result;
}

// ---- SDCC ------------------------------------------------------------------------------------

bool BuildRoad::sdccTranslate(const std::string &path, bool clearPanes, bool compile)
{
    m_host.pumpMessages();
    if (clearPanes)
        m_abort = false;
    else if (m_abort)
        return false;
    StepScope step(*this, compile);
    const platform::PathParts parts = platform::splitPath(path);
    const std::string folder = folderOf(path);
    const std::string fileName = parts.name + parts.extension;
    if (compile) {
        m_names.lastAssembled.clear();
        m_names.lastCompiled = path;
        m_names.objectPath = withExtension(path, ".hex");
    } else {
        m_names.lastAssembled = path;
        m_names.objectPath = withExtension(path, ".obj");
    }
    m_names.listingPath = withExtension(path, ".lst");

    if (!m_rebuildAll && !IsOutOfDate(kVendorSdcc, path, ".rel"))
        return true;

    std::vector<std::string> outputs;
    for (const char *ext : {".hex", ".lst", ".sym", ".rel", ".rst", ".adb"})
        outputs.push_back(withExtension(path, ext));
    const std::string tmpOut = folder + kTmpOut;
    if (compile) {
        // The compiler writes name.asm: a project source of that name would be lost.
        outputs.insert(outputs.begin(), withExtension(path, ".asm"));
        outputs.push_back(tmpOut);
    }
    if (!guardSources(outputs) || !deleteAll(outputs))
        return false;

    const ToolSetting tool =
        effectiveToolSetting(*m_record, compile ? ToolKind::Compiler : ToolKind::Assembler);
    const std::string program = resolveOrReport(
        tool.executable, compile ? "Compiler not found: %s\n" : "Assembler not found: %s\n");
    bool ran = false;
    if (!m_abort) {
        std::vector<std::string> extra;
        std::string shownFlags = tool.flags;
        if (isSdccProgram(tool.executable)) {
            const std::string include = withoutTrailingSeparator(folder);
            extra.push_back("-I" + include);
            shownFlags += " -I" + inQuotes(include);
        }
        const std::string input = compile ? path : fileName;
        RunSpec run;
        run.messageId = compile ? kTextCompiling : kTextAssembling;
        run.arguments = expandCommandTemplate(
            tool.templ, {{"<Executable Name>", TemplateValue::file(program)},
                         {"<Input File(s)>", TemplateValue::file(input)},
                         {"<Flags>", TemplateValue::flags(tool.flags, extra)}});
        run.shown = shownCommand(tool.templ, program, inQuotes(input), shownFlags, "");
        run.folder = folder;
        run.output = tmpOut;
        run.clearPanes = clearPanes;
        m_host.appendBuildOutput("\n");
        ran = runTool(run);
    }
    const bool aborted = m_abort;
    ReportToolStep(m_host, tmpOut, ran, aborted,
                   compile ? kTextCompileCancelled : kTextAssembleCancelledDriver,
                   compile ? kTextCompileFailed : kTextAssembleFailed, clearPanes);
    if (!aborted && ran)
        return true;
    if (clearPanes)
        m_abort = false;
    return false;
}

bool BuildRoad::sdccLink()
{
    StepScope step(*this, false);
    m_abort = false;
    m_names.lastAssembled.clear();
    bool result = true;
    const ToolSetting tool = effectiveToolSetting(*m_record, ToolKind::Linker);
    const std::string program = resolveOrReport(tool.executable, "Linker not found: %s\n");

    std::string outputFolder, hexPath;
    if (!m_abort) {
        // SDCC writes name.omf beside the -o name.hex: a defaulted output names the .omf.
        prepareOutputFile(".omf");
        const std::string &out = m_record->outputFile;
        outputFolder = folderOf(out);
        hexPath = withExtension(out, ".hex");
        std::vector<std::string> outputs = {outputFolder + kLinkCommandFile,
                                            outputFolder + kTmpOut};
        for (const char *ext : {".hex", "", ".cdb", ".map", ".mem", ".omf", ".lk"})
            outputs.push_back(withExtension(out, ext));
        outputs.push_back(out);
        if (!guardSources(outputs)) {
            m_abort = true;
            result = false;
        } else {
            if (!out.empty() && fileExists(out)
                && !MakeNumberedBackup(platform::toNativePath(out), m_backupCount,
                                       BackupMode::Move))
                m_abort = true;
            outputs.pop_back();
            deleteAll(outputs);
        }
    }

    const std::string tmpOut = outputFolder + kTmpOut;
    if (!m_abort) {
        std::vector<std::string> extra;
        std::string shownFlags = tool.flags;
        if (isSdccProgram(tool.executable)) {
            const std::string include = withoutTrailingSeparator(outputFolder);
            extra.push_back("-I" + include);
            shownFlags += " -I" + inQuotes(include);
        }
        if (MoveMainModuleFirst(m_record->libraryFiles))
            m_host.markProjectModified();
        const auto &inputs = m_record->libraryFiles;
        if (inputs.empty()) {
            platform::ShowMessage(m_host.text(kTextNoLinkFiles));
            m_abort = true;
            result = false;
        } else {
            std::string shownInputs;
            for (const std::string &input : inputs)
                shownInputs += inQuotes(input) + " ";
            RunSpec run;
            run.messageId = kTextLinking;
            run.arguments = expandCommandTemplate(
                tool.templ, {{"<Executable Name>", TemplateValue::file(program)},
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
            m_host.appendBuildOutput("\n");
            if (!runTool(run)) {
                // The linker writes its files even after an undefined symbol: a failed link
                // must leave nothing that could be downloaded.
                result = false;
                std::error_code ec;
                fs::remove(hexPath, ec);
                fs::remove(m_record->outputFile, ec);
            }
        }
    }
    if (!finishLink(tmpOut))
        return false;
    return result;
}

// ---- Batch build and hex generation ------------------------------------------------------

bool BuildRoad::RunBatchBuild()
{
    if (!m_record)
        return false;
    const std::string makeFile = platform::toNativePath(m_record->makeFile);
    if (!fileExists(makeFile)) {
        platform::ShowMessage("File not found:  " + m_record->makeFile);
        return false;
    }
    const std::string folder = folderOf(makeFile);
    const std::string tmpOut = folder + kTmpOut;
    DeleteOldOutput(tmpOut);
    if (!m_record->outputFile.empty())
        DeleteOldOutput(platform::toNativePath(m_record->outputFile));
    StepScope step(*this, false);
    RunSpec run;
    run.messageId = kTextBatchBuild;
    run.arguments = {makeFile};
    run.shown = makeFile;
    run.folder = folder;
    run.output = tmpOut;
    run.clearPanes = true;
    const bool ok = runTool(run);
    if (ok)
        ShowOutputFileInBuildWindow(m_host, tmpOut);
    return ok;
}

void BuildRoad::GenerateHexFile()
{
    if (!m_record)
        return;
    const std::string output = platform::toNativePath(m_record->outputFile);
    const auto generator = resolveToolProgram(m_record->hexGenerator);
    if (!generator) {
        platform::ShowInformation(
            format("Hex file generator not found: %s\n", m_record->hexGenerator));
        return;
    }
    if (!fileExists(output)) {
        platform::ShowInformation(format("Output file not found: %s\n", m_record->outputFile));
        return;
    }
    const std::string folder = folderOf(output);
    const std::string log = folder + "HexGen.txt";
    StepScope step(*this, false);
    RunSpec run;
    run.messageId = kTextGeneratingHex;
    run.arguments = {*generator, output};
    run.shown = *generator + " " + inQuotes(output);
    run.folder = folder;
    run.output = log;
    runTool(run);
    CopyOutputToBuildWindow(m_host, log);
    DeleteOldOutput(log);
}

// ---- Main module -------------------------------------------------------------------------

bool HasMainModuleMarker(const std::string &objectPath)
{
    std::ifstream in(platform::toNativePath(withExtension(objectPath, ".adb")), std::ios::binary);
    if (!in)
        return false;
    static const std::string marker = "$main$";
    // Read in blocks; the tail of each block is kept so a marker across two is found.
    std::string window;
    char block[64];
    while (in.read(block, sizeof block) || in.gcount() > 0) {
        window.append(block, static_cast<std::size_t>(in.gcount()));
        if (window.find(marker) != std::string::npos)
            return true;
        if (window.size() > marker.size())
            window.erase(0, window.size() - (marker.size() - 1));
    }
    return false;
}

bool MoveMainModuleFirst(std::vector<std::string> &list)
{
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!HasMainModuleMarker(list[i]))
            continue;
        if (i == 0)
            return false;
        const std::string entry = list[i];
        list.erase(list.begin() + static_cast<long>(i));
        list.insert(list.begin(), entry);
        return true;
    }
    return false;
}

} // namespace qm::toolchain
