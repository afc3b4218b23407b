#include "build_road.h"

#include "toolchain/build_host.h"
#include "toolchain/tool_argv.h"
#include "toolchain/output_files.h"
#include "toolchain/project_record.h"
#include "toolchain/tool_defaults.h"
#include "toolchain/up_to_date.h"

#include "platform/folders.h"
#include "platform/format.h"
#include "platform/message_box.h"
#include "platform/paths.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <utility>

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
std::string shownCommand(std::string templ, const std::string &executable, const std::string &input,
                         const std::string &flags, const std::string &output)
{
    ReplacePlaceholder(kExecutablePlaceholder, executable, templ);
    ReplacePlaceholder(kInputPlaceholder, input, templ);
    ReplacePlaceholder(kFlagsPlaceholder, flags, templ);
    ReplacePlaceholder(kOutputPlaceholder, output, templ);
    ReplaceWholePlaceholder("<Output File>", output, templ);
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

// One compile or assembly step of the HI-TECH, IAR and SDCC drivers.
struct BuildRoad::DriverStep
{
    std::string upToDateExtension;
    std::vector<std::string> outputs; ///< deleted first; none may be a project source
    ToolSetting tool;
    std::vector<std::string> extraFlags; ///< one argument each
    std::string shownExtraFlags;
    std::string input;
    std::string output; ///< for "<Output File>", when the template has it
    bool quoteExecutable = false;
    bool scanForError = false; ///< a line holding "Error" fails the step
};

struct BuildRoad::RunSpec
{
    int messageId = 0;
    std::vector<std::string> arguments; ///< the program first
    std::string shown;
    std::string folder;
    std::string output;
    bool clearPanes = false;
    bool cancellable = false; ///< Stop Build ends the tool instead of waiting for it
};

// The whole of a build command: the build commands stay disabled until it ends.
class BuildRoad::CommandScope
{
public:
    explicit CommandScope(BuildRoad &road)
        : m_road(road)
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
    StepScope(BuildRoad &road, bool compile)
        : m_road(road)
        , m_compile(compile)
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

BuildRoad::BuildRoad(BuildHost &host)
    : m_host(host)
{ }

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

// The wait dialog's title and text for a tool run: compiles and assemblies name their source,
// the link has a title of its own, any other tool shows the build's title alone.
static std::pair<int, std::string> waitDialogText(int messageId, const BuildStepNames &names)
{
    switch (messageId) {
    case kTextPreprocessing:
    case kTextCompiling:
    case kTextOptimizing:
    case kTextOmfFormatter:
        return {kTextWaitCaption, "Compiling " + platform::GetPathFileName(names.lastCompiled)};
    case kTextAssembling:
    case kTextMappingOmf:
        return {kTextWaitCaption,
                "Assembling " + platform::GetPathFileName(names.lastAssembled)};
    case kTextLinking: return {kTextLinking, std::string()};
    default: return {kTextWaitCaption, std::string()};
    }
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
    if (spec.cancellable)
        hooks.stopRequested = [this] { return m_abort; };
    ToolRun run;
    run.program = spec.arguments.front();
    run.arguments.assign(spec.arguments.begin() + 1, spec.arguments.end());
    run.workingFolder = withoutTrailingSeparator(spec.folder);
    run.outputPath = spec.output;
    run.timeoutMs = m_toolTimeoutMs;
    const auto [waitTitle, waitText] = waitDialogText(spec.messageId, m_names);
    m_host.showWaitDialog(m_host.text(waitTitle), waitText);
    const ToolRunResult result = m_process.run(run, hooks);
    m_host.closeWaitDialog();
    m_host.appendBuildOutput(m_host.text(kTextRunEnd));
    switch (result.outcome) {
    case ToolRunResult::Outcome::Exited: return exitStatusSucceeds(vendor(), result.exitStatus);
    case ToolRunResult::Outcome::FailedToStart:
    case ToolRunResult::Outcome::OutputNotCreated:
        platform::ShowMessage(result.message);
        return false;
    case ToolRunResult::Outcome::TimedOut:
        m_host.appendBuildOutput("The tool did not end in time and was stopped.\n");
        return false;
    case ToolRunResult::Outcome::Crashed:
    case ToolRunResult::Outcome::Terminated: return false;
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
            platform::ShowError("The build step would overwrite or delete the project source\n" + p
                                + "\nRename one of the files; the step was not run.");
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
                m_host.markBuildDefined();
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
    if (v == kVendorDunfield) {
        for (const std::string &file : std::vector<std::string>(m_record->cFiles)) {
            if (m_stopped || !CompileFile(platform::normalizePath(file), false))
                return false;
        }
        if (m_record->cFiles.empty() && m_record->assemblyFiles.empty()) {
            platform::ShowMessage("Add files to project before building.");
            return false;
        }
        // Assembly sources are not assembled one by one: they go into the link.
        if (m_stopped || !LinkProject() || m_stopped)
            return false;
        if (m_record->downloadAfterBuild)
            m_host.downloadProjectFile();
        return true;
    }
    bool failed = false;
    const std::vector<std::string> cFiles = m_record->cFiles;
    for (const std::string &file : cFiles) {
        if (m_stopped || !CompileFile(platform::normalizePath(file), false)) {
            failed = true;
            break;
        }
    }
    // The driver roads skip the assembly list after a failed compile; the classic road runs it.
    const bool driverRoad = v == kVendorSdcc || v == kVendorHiTech || v == kVendorIar;
    if (!(failed && driverRoad)) {
        const std::vector<std::string> aFiles = m_record->assemblyFiles;
        for (const std::string &file : aFiles) {
            if (m_stopped || !AssembleFile(platform::normalizePath(file), false)) {
                failed = true;
                break;
            }
        }
    }
    if (!driverRoad && m_record->cFiles.empty() && m_record->assemblyFiles.empty()
        && m_record->libraryFiles.empty()) {
        // Chosen now, the lists go to the link; their sources are translated by the next build.
        if (platform::AskQuestion(m_host.text(kTextSelectFilesNow)) != platform::Answer::Yes
            || !m_host.defineBuildFiles(true)) {
            platform::ShowInformation(m_host.text(kTextBuildWithoutFiles));
            return false;
        }
    }
    if (driverRoad && m_record->libraryFiles.empty()) {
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
    return m_record != nullptr;
}

bool BuildRoad::AssembleFile(const std::string &path, bool clearPanes)
{
    if (!driverReady())
        return false;
    switch (vendor()) {
    case kVendorSdcc: return sdccTranslate(path, clearPanes, false);
    case kVendorDunfield: return dunfieldAssemble(path, clearPanes, false);
    case kVendorHiTech: return hitechTranslate(path, clearPanes, false);
    case kVendorIar: return iarTranslate(path, clearPanes, false);
    default: return classicTranslate(path, clearPanes, false);
    }
}

bool BuildRoad::CompileFile(const std::string &path, bool clearPanes)
{
    if (!driverReady())
        return false;
    switch (vendor()) {
    case kVendorSdcc: return sdccTranslate(path, clearPanes, true);
    case kVendorDunfield: return dunfieldCompile(path, clearPanes);
    case kVendorHiTech: return hitechTranslate(path, clearPanes, true);
    case kVendorIar: return iarTranslate(path, clearPanes, true);
    default: return classicTranslate(path, clearPanes, true);
    }
}

bool BuildRoad::LinkProject()
{
    if (!driverReady())
        return false;
    switch (vendor()) {
    case kVendorSdcc: return sdccLink();
    case kVendorDunfield: return dunfieldLink();
    case kVendorHiTech: return hitechLink();
    case kVendorIar: return iarLink();
    default: return classicLink();
    }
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

    const ToolSetting tool = effectiveToolSetting(
        *m_record, compile ? ToolKind::Compiler : ToolKind::Assembler, m_proMode);
    const std::string program = resolveOrReport(
        tool.executable, compile ? "Compiler not found: %s\n" : "Assembler not found: %s\n");
    bool ran = false;
    if (!m_abort) {
        RunSpec run;
        run.messageId = compile ? kTextCompiling : kTextAssembling;
        run.arguments = expandCommandTemplate(tool.templ,
                                              {{"<Executable Name>", TemplateValue::file(program)},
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
        m_host.appendBuildOutput(
            m_host.text(compile ? kTextCompileCancelled : kTextAssembleCancelled));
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

bool BuildRoad::linkThroughCommandFile(const std::string &program, const std::string &folder,
                                       const std::string &text, bool blankLineFirst)
{
    const std::string commandFile = folder + kLinkCommandFile;
    std::ofstream file(commandFile, std::ios::binary | std::ios::trunc);
    file << text;
    if (!file.flush()) {
        platform::ShowError("The linker command file cannot be written:\n" + commandFile);
        m_abort = true;
        return false;
    }
    file.close();
    RunSpec run;
    run.messageId = kTextLinking;
    run.arguments = {program, "@" + commandFile};
    run.shown = program + " @" + inQuotes(commandFile);
    run.folder = folder;
    run.output = folder + kTmpOut;
    if (blankLineFirst)
        m_host.appendBuildOutput("\n");
    return runTool(run);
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

std::string BuildRoad::prepareLinkOutput(const char *defaultExtension,
                                         const std::vector<const char *> &oldExtensions,
                                         const std::vector<std::string> &oldFiles)
{
    prepareOutputFile(defaultExtension);
    const std::string out = m_record->outputFile;
    const std::string folder = folderOf(out);
    std::vector<std::string> old;
    for (const std::string &name : oldFiles)
        old.push_back(folder + name);
    for (const char *ext : oldExtensions)
        old.push_back(withExtension(out, ext));
    std::vector<std::string> written = old;
    written.push_back(out);
    if (!guardSources(written)) {
        m_abort = true;
        return folder;
    }
    if (fileExists(out)
        && !MakeNumberedBackup(platform::toNativePath(out), m_backupCount, BackupMode::Move)) {
        m_abort = true;
        return folder;
    }
    deleteAll(old);
    return folder;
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
    const std::string tmpOut = outputFolder + kTmpOut;
    if (!m_abort && !linkThroughCommandFile(program, outputFolder, fileText, false))
        result = false;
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

bool BuildRoad::driverTranslate(const std::string &path, bool clearPanes, bool compile,
                                const DriverStep &spec)
{
    m_host.pumpMessages();
    if (clearPanes)
        m_abort = false;
    else if (m_abort)
        return false;
    StepScope step(*this, compile);
    const std::string folder = folderOf(path);
    if (compile) {
        m_names.lastAssembled.clear();
        m_names.lastCompiled = path;
        m_names.objectPath = withExtension(path, ".hex");
    } else {
        m_names.lastAssembled = path;
        m_names.objectPath = withExtension(path, ".obj");
    }
    m_names.listingPath = withExtension(path, ".lst");

    if (!m_rebuildAll && !IsOutOfDate(vendor(), path, spec.upToDateExtension))
        return true;

    const std::string tmpOut = folder + kTmpOut;
    std::vector<std::string> outputs = spec.outputs;
    outputs.push_back(tmpOut);
    if (!guardSources(outputs) || !deleteAll(outputs))
        return false;

    const std::string program = resolveOrReport(
        spec.tool.executable, compile ? "Compiler not found: %s\n" : "Assembler not found: %s\n");
    bool ran = false;
    if (!m_abort) {
        std::vector<TemplateBinding> bindings
            = {{"<Executable Name>", TemplateValue::file(program)},
               {"<Input File(s)>", TemplateValue::file(spec.input)},
               {"<Flags>", TemplateValue::flags(spec.tool.flags, spec.extraFlags)}};
        if (!spec.output.empty())
            bindings.push_back({"<Output File>", TemplateValue::file(spec.output)});
        RunSpec run;
        run.messageId = compile ? kTextCompiling : kTextAssembling;
        run.arguments = expandCommandTemplate(spec.tool.templ, bindings);
        run.shown
            = shownCommand(spec.tool.templ, spec.quoteExecutable ? inQuotes(program) : program,
                           inQuotes(spec.input), spec.tool.flags + spec.shownExtraFlags,
                           spec.output.empty() ? std::string() : inQuotes(spec.output));
        run.folder = folder;
        run.output = tmpOut;
        run.clearPanes = clearPanes;
        m_host.appendBuildOutput("\n");
        ran = runTool(run);
        if (ran && spec.scanForError && OutputHasError(tmpOut))
            ran = false;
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

bool BuildRoad::sdccTranslate(const std::string &path, bool clearPanes, bool compile)
{
    DriverStep spec;
    spec.upToDateExtension = ".rel";
    // The compiler writes name.asm: a project source of that name would be lost.
    if (compile)
        spec.outputs.push_back(withExtension(path, ".asm"));
    for (const char *ext : {".hex", ".lst", ".sym", ".rel", ".rst", ".adb"})
        spec.outputs.push_back(withExtension(path, ext));
    spec.tool = effectiveToolSetting(*m_record, compile ? ToolKind::Compiler : ToolKind::Assembler);
    if (isSdccProgram(spec.tool.executable)) {
        const std::string include = withoutTrailingSeparator(folderOf(path));
        spec.extraFlags.push_back("-I" + include);
        spec.shownExtraFlags = " -I" + inQuotes(include);
    }
    spec.input = compile ? path : platform::GetPathFileName(path);
    return driverTranslate(path, clearPanes, compile, spec);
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
        outputFolder = prepareLinkOutput(".omf", {".hex", "", ".cdb", ".map", ".mem", ".lk"},
                                         {kLinkCommandFile, kTmpOut});
        hexPath = withExtension(m_record->outputFile, ".hex");
        if (m_abort)
            result = false;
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

// ---- HI-TECH and IAR ---------------------------------------------------------------------

std::string BuildRoad::withChip(std::string &flags)
{
    const std::string part = m_host.connectedPartName();
    static const std::string placeholder = "--Chip=none";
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
        flags.replace(at + 7, 4, part);
        changed = true;
        at += 7 + part.size();
    }
    if (changed)
        m_host.markProjectModified();
    return flags;
}

bool BuildRoad::hitechTranslate(const std::string &path, bool clearPanes, bool compile)
{
    DriverStep spec;
    spec.upToDateExtension
        = upToDateExtension(kVendorHiTech, compile ? ToolKind::Compiler : ToolKind::Assembler);
    const std::vector<const char *> exts = compile
        ? std::vector<const char *>{".lst", ".p1", ".obj", ".sdb"}
        : std::vector<const char *>{".lst", ".hex", ".obj"};
    for (const char *ext : exts)
        spec.outputs.push_back(withExtension(path, ext));
    spec.tool = effectiveToolSetting(*m_record, compile ? ToolKind::Compiler : ToolKind::Assembler,
                                     m_proMode);
    spec.tool.flags = withChip(compile ? m_record->compilerFlags : m_record->assemblerFlags);
    spec.input = platform::GetPathFileName(path);
    spec.scanForError = compile;
    return driverTranslate(path, clearPanes, compile, spec);
}

bool BuildRoad::hitechLink()
{
    StepScope step(*this, false);
    m_abort = false;
    m_names.lastAssembled.clear();
    bool result = true;
    const ToolSetting tool = effectiveToolSetting(*m_record, ToolKind::Linker, m_proMode);
    const std::string program = resolveOrReport(tool.executable, "Linker not found: %s\n");

    std::string outputFolder;
    if (!m_abort) {
        outputFolder = prepareLinkOutput(".omf", {".omf", ".sym", ".hex"},
                                         {kLinkCommandFile, "l.sym", kTmpOut});
        if (m_abort)
            result = false;
    }
    // No short names here: an entry with a blank is quoted, one with a quote cannot be written.
    auto entry = [this](const std::string &path, std::string &out) {
        if (path.find_first_of("\"\r\n") != std::string::npos) {
            platform::ShowError("The linker command file cannot hold this file name:\n" + path);
            return false;
        }
        out = path.find(' ') != std::string::npos ? inQuotes(path) : path;
        return true;
    };
    std::string commandText;
    if (!m_abort) {
        std::string templ = tool.templ;
        ReplacePlaceholder(kExecutablePlaceholder, "", templ);
        ReplacePlaceholder(kFlagsPlaceholder, withChip(m_record->linkerFlags), templ);
        std::string inputs;
        for (const std::string &file : m_record->libraryFiles) {
            std::string input = file;
            if (m_proMode && platform::lowerAscii(platform::GetPathExtension(file)) == ".obj") {
                const auto &a = m_record->assemblyFiles;
                const bool assembled
                    = std::find(a.begin(), a.end(), withExtension(file, ".as")) != a.end()
                    || std::find(a.begin(), a.end(), withExtension(file, ".asm")) != a.end();
                if (!assembled)
                    input = withExtension(file, ".p1"); // a compiled C file
            }
            std::string text;
            if (!entry(input, text)) {
                m_abort = true;
                result = false;
                break;
            }
            inputs += text + " ";
        }
        if (!m_abort && m_record->libraryFiles.empty()) {
            platform::ShowMessage(m_host.text(kTextNoLinkFiles));
            m_abort = true;
            result = false;
        }
        if (!m_abort)
            ReplacePlaceholder(kInputPlaceholder, inputs, templ);
        std::string &out = m_record->outputFile;
        if (!m_abort && out.empty()) {
            platform::ShowMessage(m_host.text(kTextNoOutputFile));
            m_abort = true;
            result = false;
        }
        if (!m_abort) {
            // Only the file name is looked at: a dotted folder changes nothing.
            if (m_proMode
                && platform::lowerAscii(platform::GetPathFileName(out)).find("omf")
                    == std::string::npos) {
                out += ".omf";
                m_host.markProjectModified();
            }
            std::string text;
            if (entry(out, text)) {
                ReplacePlaceholder(kOutputPlaceholder, text, templ);
                commandText = templ;
            } else {
                m_abort = true;
                result = false;
            }
        }
    }
    const std::string tmpOut = outputFolder + kTmpOut;
    if (!m_abort && !linkThroughCommandFile(program, outputFolder, commandText, true))
        result = false;
    if (!finishLink(tmpOut))
        return false;
    return result;
}

bool BuildRoad::iarTranslate(const std::string &path, bool clearPanes, bool compile)
{
    DriverStep spec;
    spec.upToDateExtension = ".r51";
    const std::vector<const char *> exts = compile
        ? std::vector<const char *>{".lst", ".a51", ".d51"}
        : std::vector<const char *>{".a51", ".lst", ".r51"};
    for (const char *ext : exts) {
        // The file being assembled is never deleted.
        if (withExtension(path, ext) != path)
            spec.outputs.push_back(withExtension(path, ext));
    }
    spec.tool = effectiveToolSetting(*m_record, compile ? ToolKind::Compiler : ToolKind::Assembler);
    if (compile) {
        spec.quoteExecutable = true;
        spec.input = path;
        spec.output = platform::GetPathBaseName(path) + ".r51";
    } else {
        if (platform::lowerAscii(platform::GetPathBaseName(spec.tool.executable)) == "iar") {
            const std::string include = withoutTrailingSeparator(folderOf(path));
            spec.extraFlags.push_back("-I" + include);
            spec.shownExtraFlags = " -I" + include;
        }
        spec.input = platform::GetPathFileName(path);
        spec.output = folderOf(path);
    }
    return driverTranslate(path, clearPanes, compile, spec);
}

bool BuildRoad::iarLink()
{
    StepScope step(*this, false);
    m_abort = false;
    m_names.lastAssembled.clear();
    bool result = true;
    const ToolSetting tool = effectiveToolSetting(*m_record, ToolKind::Linker);
    const std::string program = resolveOrReport(tool.executable, "Linker not found: %s\n");

    std::string outputFolder;
    if (!m_abort) {
        outputFolder = prepareLinkOutput(".a51", {".map", ".d51"}, {});
        if (m_abort)
            result = false;
    }
    const std::string testOut = outputFolder + "test.out";
    if (!m_abort) {
        // The installation root: the linker's folder without its "\8051\bin\".
        std::string root = platform::GetPathFolder(tool.executable);
        root = root.size() >= 10 ? root.substr(0, root.size() - 10) : std::string();
        const std::string config = root + "/8051/config";
        const std::string library = root + "/8051/LIB/clib";
        std::vector<std::string> inputs;
        std::string shownInputs;
        for (const std::string &file : m_record->libraryFiles) {
            if (file.find(".rel") != std::string::npos)
                continue; // an SDCC object
            inputs.push_back(file);
            shownInputs += inQuotes(file) + " ";
        }
        if (inputs.empty()) {
            platform::ShowMessage(m_host.text(kTextNoLinkFiles));
            m_abort = true;
            result = false;
        } else {
            const std::string &out = m_record->outputFile;
            RunSpec run;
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
            run.output = testOut;
            m_host.appendBuildOutput("\n");
            if (!runTool(run))
                result = false;
        }
    }
    if (!finishLink(testOut))
        return false;
    return result;
}

// ---- Dunfield ------------------------------------------------------------------------------

// One of the five Dunfield programs a source goes through.
struct BuildRoad::DunfieldTool
{
    std::string templ;
    std::string executable;
    const char *missingText;
    std::string input, flags, output;
    int messageId, cancelId, failureId;
    bool scanListing = false;
};

std::string BuildRoad::dunfieldStubFolder() const
{
    return m_stubFolder.empty() ? (platform::programFolder() / "IDEfiles" / "MC" / "BIN").string()
                                : m_stubFolder;
}

std::string BuildRoad::findDunfieldStub() const
{
    const std::string folder = dunfieldStubFolder();
    for (const char *name : {"dfstub", "dfstub.exe"}) {
        // Found ignoring case, and only there: never a program of that name on PATH.
        const auto found = platform::findFileIgnoringCase(folder + "/" + name);
        if (found && resolveToolProgram(*found) == *found)
            return *found;
    }
    return {};
}

bool BuildRoad::dunfieldRun(const DunfieldTool &tool, const std::string &path, bool clearPanes)
{
    const std::string folder = folderOf(path);
    const std::string tmpOut = folder + kTmpOut;
    std::vector<std::string> arguments;
    std::string shown;
    if (!m_abort) {
        const std::string program = resolveOrReport(tool.executable, tool.missingText);
        if (!m_abort) {
            std::vector<TemplateBinding> bindings
                = {{"<Executable Name>", TemplateValue::file(program)},
                   {"<Input File(s)>", TemplateValue::file(tool.input)},
                   {"<Flags>", TemplateValue::flags(tool.flags)}};
            if (!tool.output.empty())
                bindings.push_back({"<Output File>", TemplateValue::file(tool.output)});
            arguments = expandCommandTemplate(tool.templ, bindings);
            shown = shownCommand(tool.templ, program, tool.input, tool.flags, tool.output);
        }
    }
    bool ran = false;
    if (!m_abort) {
        const std::string stub = findDunfieldStub();
        if (stub.empty()) {
            platform::ShowInformation(format("Dunfield Win32 console stub not found: %s\n",
                                             dunfieldStubFolder() + "/dfstub.exe"));
            m_abort = false;
            ReportToolStep(m_host, tmpOut, false, false, tool.cancelId, tool.failureId, clearPanes);
            return false;
        }
        arguments.insert(arguments.begin(), stub);
        RunSpec run;
        run.messageId = tool.messageId;
        run.arguments = arguments;
        run.shown = stub + " " + shown;
        run.folder = folder;
        run.output = tmpOut;
        run.clearPanes = clearPanes;
        run.cancellable = true;
        m_host.appendBuildOutput("\n");
        ran = runTool(run);
    }
    const bool aborted = m_abort;
    ReportToolStep(m_host, tmpOut, ran, aborted, tool.cancelId, tool.failureId, clearPanes);
    m_abort = false;
    if (aborted || !ran)
        return false;
    if (tool.scanListing)
        ScanDunfieldListing(path);
    return true;
}

bool BuildRoad::dunfieldCompile(const std::string &path, bool clearPanes)
{
    StepScope step(*this, true);
    m_abort = false;
    m_names.lastCompiled = path;
    m_names.lastAssembled.clear();
    m_names.objectPath = withExtension(path, ".hex");
    m_names.listingPath = withExtension(path, ".lst");
    if (!m_rebuildAll && !IsOutOfDate(kVendorDunfield, path, ".asm"))
        return true;
    std::vector<std::string> outputs;
    for (const char *ext : {".lst", ".hex", ".pre", ".opt", ".asm"})
        outputs.push_back(withExtension(path, ext));
    outputs.push_back(folderOf(path) + kTmpOut);
    if (!guardSources(outputs) || !deleteAll(outputs))
        return false;

    const std::string name = platform::GetPathBaseName(path);
    const std::string compiler = m_record->compilerPath;
    const std::string toolFolder
        = compiler.empty() ? std::string("C:\\MC\\") : platform::GetPathFolder(compiler);
    const std::string compilerExt
        = compiler.empty() ? std::string(".exe") : platform::GetPathExtension(compiler);
    const std::string dunfieldTemplate = defaultTemplate(kVendorDunfield, ToolKind::Compiler);
    const bool optimize = m_record->runOptimizer != 0;

    DunfieldTool pre{m_record->preprocessorFormat.empty() ? dunfieldTemplate
                                                          : m_record->preprocessorFormat,
                     toolFolder + "mcp" + compilerExt,
                     "Preprocessor not found: %s\n",
                     platform::GetPathFileName(path),
                     m_record->preprocessorFlags,
                     name + ".pre",
                     kTextPreprocessing,
                     kTextCompileCancelled,
                     kTextCompileFailed};
    const ToolSetting cc = effectiveToolSetting(*m_record, ToolKind::Compiler);
    DunfieldTool compile{cc.templ,
                         cc.executable,
                         "Compiler not found: %s\n",
                         name + ".pre",
                         cc.flags,
                         name + (optimize ? ".opt" : ".asm"),
                         kTextCompiling,
                         kTextCompileCancelled,
                         kTextCompileFailed};
    DunfieldTool optimizer{"<Executable Name> <Input File(s)> <Output File> ",
                           toolFolder + "mco51.com",
                           "Optimizer not found: %s\n",
                           name + ".opt",
                           "",
                           name + ".asm",
                           kTextOptimizing,
                           kTextCompileCancelled,
                           kTextCompileFailed};
    bool ok = dunfieldRun(pre, path, clearPanes);
    if (ok && !m_abort)
        ok = dunfieldRun(compile, path, false);
    if (ok && !m_abort && optimize)
        ok = dunfieldRun(optimizer, path, false);
    return ok;
}

bool BuildRoad::dunfieldAssemble(const std::string &path, bool clearPanes, bool runMapper)
{
    StepScope step(*this, false);
    m_abort = false;
    m_names.lastAssembled = path;
    m_names.objectPath = withExtension(path, ".hex");
    m_names.listingPath = withExtension(path, ".lst");
    if (!m_rebuildAll && !IsOutOfDate(kVendorDunfield, path, ".hex"))
        return true;
    std::vector<std::string> outputs;
    for (const char *ext : {".lst", ".hex", ".omf"})
        outputs.push_back(withExtension(path, ext));
    outputs.push_back(folderOf(path) + kTmpOut);
    if (!guardSources(outputs) || !deleteAll(outputs))
        return false;

    const std::string compiler = m_record->compilerPath;
    const std::string toolFolder
        = compiler.empty() ? std::string("C:\\MC\\") : platform::GetPathFolder(compiler);
    const ToolSetting as = effectiveToolSetting(*m_record, ToolKind::Assembler);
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
    DunfieldTool mapper{"<Executable Name> <Input File(s)> <Flags> ",
                        toolFolder + "mapomf51.com",
                        "OMF mapper not found: %s\n",
                        platform::GetPathBaseName(path),
                        "i=40.01 n=41.N",
                        "",
                        kTextMappingOmf,
                        kTextMapOmfCancelled,
                        kTextMapOmfFailed};
    bool ok = dunfieldRun(assembler, path, clearPanes);
    if (ok && runMapper)
        ok = dunfieldRun(mapper, path, false);
    return ok;
}

bool BuildRoad::dunfieldLink()
{
    bool result = true;
    std::string outputFolder, d51;
    {
        StepScope step(*this, false);
        m_abort = false;
        m_names.lastAssembled.clear();
        const ToolSetting tool = effectiveToolSetting(*m_record, ToolKind::Linker);
        const std::string program = resolveOrReport(tool.executable, "Linker not found: %s\n");
        if (!m_abort) {
            outputFolder = prepareLinkOutput("", {".d51"}, {kTmpOut});
            d51 = withExtension(m_record->outputFile, ".d51");
        }
        std::vector<std::string> inputs = m_record->assemblyFiles;
        for (const std::string &c : m_record->cFiles)
            inputs.push_back(withExtension(c, ".asm"));
        std::string commandText;
        for (const std::string &input : inputs) {
            if (m_abort)
                break;
            if (input.find(' ') != std::string::npos || input.find('\n') != std::string::npos) {
                platform::ShowError(
                    format("A space character has been detected in the linker input "
                           "path:\n%s\n\nThe linker cannot process spaces in paths.\nPlease "
                           "re-locate the project into a directory without spaces.",
                           input));
                result = false;
                m_abort = true;
            }
            commandText += input + "\n";
        }
        if (!m_abort && inputs.empty()) {
            platform::ShowMessage(m_host.text(kTextNoLinkFiles));
            result = false;
            m_abort = true;
        }
        if (!m_abort && m_record->outputFile.empty()) {
            platform::ShowMessage(m_host.text(kTextNoOutputFile));
            result = false;
            m_abort = true;
        }
        const std::string commandFile = outputFolder + kLinkCommandFile;
        if (!m_abort) {
            std::ofstream file(commandFile, std::ios::binary | std::ios::trunc);
            file << commandText;
            if (!file.flush()) {
                result = false;
                m_abort = true;
            }
        }
        const std::string stub = m_abort ? std::string() : findDunfieldStub();
        if (!m_abort && stub.empty()) {
            result = false;
            m_abort = true;
        }
        const std::string tmpOut = outputFolder + kTmpOut;
        if (!m_abort) {
            RunSpec run;
            run.messageId = kTextLinking;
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
            m_host.appendBuildOutput("\n");
            if (!runTool(run))
                result = false;
        }
        if (!finishLink(tmpOut))
            return false;
    }
    // The linked assembly file is assembled and mapped into the absolute object.
    if (result && !dunfieldAssemble(d51, false, true))
        result = false;
    return result;
}

void BuildRoad::ScanDunfieldListing(const std::string &source)
{
    const auto text = readOutputLines(withExtension(source, ".lst"));
    if (!text)
        return;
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
            if (line.find("** ERROR ** -") != std::string::npos) {
                m_host.appendBuildOutput(previous + "\n");
                m_host.appendBuildOutput("(" + source + ")" + line + "\n");
            } else if (previous.find("** Line") != std::string::npos) {
                m_host.appendBuildOutput("(" + source + ")" + previous + "\n");
            }
        }
        first = false;
        previous = line;
    }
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

bool OutputHasError(const std::string &outputPath)
{
    const auto lines = readOutputLines(outputPath);
    return lines && lines->find("Error") != std::string::npos;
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
