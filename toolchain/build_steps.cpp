/*
 * Gives the vendors' compile, assembly and link steps their common ground: path handling, the
 * check whether a source needs translating, the checks before files are overwritten, and the tool
 * run itself. A translation asks upToDate first, which notes the object's record path and current
 * command line, and finishTranslation then stores or drops them. A link goes through LinkStep:
 * construct it, prepare the output, run the linker, finish. The abort flag ties these calls
 * together, since a failing call sets it and later ones read it, so the order matters.
 */
#include "build_steps_p.h"

#include "toolchain/build_host.h"
#include "toolchain/output_files.h"
#include "toolchain/tool_argv.h"
#include "toolchain/tool_vendor.h"
#include "toolchain/up_to_date.h"

#include "platform/atomic_file.h"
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
    // The size test keeps a lone "/" as it is; without it the root folder would become an empty
    // path.
    while (folder.size() > 1 && platform::isPathSeparator(folder.back()))
        folder.pop_back();
    return folder;
}

std::string inQuotes(const std::string &text)
{
    return "\"" + text + "\"";
}

std::string onDiskPath(const std::string &path)
{
    if (const auto found = platform::findFileIgnoringCase(path))
        return *found;
    const std::string native = platform::toNativePath(path);
    const std::size_t slash = native.find_last_of('/');
    // A bare name or a file directly under the root has no folder part to look up, so the caller's
    // own spelling goes back, not the native form.
    if (path.empty() || platform::hasDriveLetter(path) || slash == std::string::npos || slash == 0)
        return path;
    // For "/work/OUT/new.hex" with only "/work/out" on disk, the last slash is at 9, the folder is
    // found as "/work/out", and "/new.hex" is put back behind it.
    if (const auto folder = platform::findFileIgnoringCase(native.substr(0, slash)))
        return *folder + native.substr(slash);
    return path;
}

bool fileExists(const std::string &path)
{
    // With an error code the file test answers false on a file system error instead of throwing. A
    // folder gives false too.
    std::error_code ec;
    return !path.empty() && !platform::hasDriveLetter(path)
        && fs::is_regular_file(platform::toNativePath(path), ec);
}

std::string shownCommand(std::string templ, const std::string &executable, const std::string &input,
                         const std::string &flags, const std::string &output)
{
    ReplacePlaceholder(kExecutablePlaceholder, executable, templ);
    ReplacePlaceholder(kInputPlaceholder, input, templ);
    ReplacePlaceholder(kFlagsPlaceholder, flags, templ);
    // Each replacement works on the text the one before left, so the output comes after the flags:
    // an output placeholder inside the flags can still be filled.
    ReplacePlaceholder(kOutputPlaceholder, output, templ);
    ReplaceWholePlaceholder("<Output File>", output, templ);
    return templ;
}

BuildSteps::BuildSteps(BuildHost &host)
    : m_host(host)
{ }

BuildSteps::~BuildSteps() = default;

const ToolVendor &BuildSteps::vendor() const
{
    return toolVendor(m_record ? m_record->toolChainType : kVendorNone);
}

std::string BuildSteps::dunfieldStubFolder() const
{
    return m_stubFolder.empty() ? (platform::programFolder() / "IDEfiles" / "MC" / "BIN").string()
                                : m_stubFolder;
}

// A compile empties the assembled name, but an assembly keeps the compiled one, so after a compile
// and then an assembly both names are set. With ".hex", "/w/main.c" gives "/w/main.hex" and
// "/w/main.lst".
void BuildSteps::nameStep(const std::string &path, bool compile, const char *objectExtension)
{
    if (compile) {
        m_names.lastAssembled.clear();
        m_names.lastCompiled = path;
    } else {
        m_names.lastAssembled = path;
    }
    m_names.objectPath = withExtension(path, objectExtension);
    m_names.listingPath = withExtension(path, ".lst");
}

// Beside "name.rel": "name.rel.cmdline".
static std::string commandRecordPath(const std::string &object)
{
    return platform::toNativePath(object) + ".cmdline";
}

// Empty when there is no record or it cannot be read.
static std::string readCommandRecord(const std::string &path)
{
    // A record is a few lines; anything much longer is no record of ours.
    constexpr std::streamsize kMaxRecord = 64 * 1024;
    std::ifstream in(path, std::ios::binary);
    // One byte more than the limit is asked for, to tell a full record from an oversized one:
    // 65536 bytes are returned, 65537 give an empty string. A file that did not open reads 0 bytes
    // and ends up empty as well.
    std::string text(kMaxRecord + 1, '\0');
    in.read(text.data(), kMaxRecord + 1);
    text.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return text.size() > static_cast<std::size_t>(kMaxRecord) ? std::string() : text;
}

// Needs a record to be set. The tool chain's code is part of the text, so switching vendors
// changes the line even when the flags stay equal. The preprocessor and optimizer settings enter
// for the compiler alone, so changing them leaves assembly sources current.
std::string BuildSteps::commandLine(ToolKind step) const
{
    const ToolSetting tool = effectiveToolSetting(*m_record, step, m_proMode);
    std::string line = std::to_string(m_record->toolChainType) + "\n" + tool.executable + "\n"
        + tool.templ + "\n" + tool.flags + "\n";
    if (step == ToolKind::Compiler)
        line += m_record->preprocessorFlags + "\n" + m_record->preprocessorFormat + "\n"
            + std::to_string(m_record->runOptimizer) + "\n";
    return line;
}

bool BuildSteps::upToDate(const std::string &source, ToolKind step)
{
    const ToolVendor &v = vendor();
    const std::string object = withExtension(source, v.upToDateExtension(step));
    // Both fields are filled before any return, because finishTranslation needs them whether the
    // source is translated or skipped, and in a rebuild too.
    m_recordPath = commandRecordPath(object);
    m_recordedLine = commandLine(step);
    if (m_rebuildAll || IsOutOfDate(v.code(), source, v.upToDateExtension(step)))
        return false;
    // The object is newer than its source here, but may come from other settings: a record with
    // other flags differs from the current line and forces a new translation.
    const std::string recorded = readCommandRecord(m_recordPath);
    return recorded.empty() || recorded == m_recordedLine;
}

// Without an upToDate call before it both fields are empty and nothing is written. After a failure
// an existing record stays, so changed settings still differ from it at the next check.
void BuildSteps::finishTranslation(bool succeeded)
{
    // An object without a record takes the current line, as it counted as built with it.
    if (succeeded && !m_recordPath.empty() && !m_recordedLine.empty()
        && readCommandRecord(m_recordPath) != m_recordedLine)
        platform::writeFileAtomically(m_recordPath, m_recordedLine);
    // Cleared on success and failure alike, so that a later step cannot write this source's
    // command line beside its own object.
    m_recordPath.clear();
    m_recordedLine.clear();
}

BuildSteps::StepScope::StepScope(BuildSteps &steps, bool compile, Code code)
    : m_steps(steps)
    , m_compile(compile)
{
    m_steps.m_inProgress = true;
    if (code == Code::Written)
        m_steps.m_host.toolStepStarted();
    if (m_compile)
        m_steps.m_host.showStopBuildButton();
}

// Being a destructor, this runs on every way out of a step, early returns included, so the flag
// and the button cannot stay behind after a failed step.
BuildSteps::StepScope::~StepScope()
{
    m_steps.m_inProgress = false;
    if (m_compile)
        m_steps.m_host.restoreCompileButton();
}

// The scope is the first member, so the step counts as in progress before the linker is looked up.
// The abort flag is cleared ahead of resolveOrReport, which sets it for a missing linker; the
// other way round that abort would be lost.
BuildSteps::LinkStep::LinkStep(BuildSteps &steps, bool proMode)
    : m_scope(steps, false)
    , m_steps(steps)
{
    m_steps.m_abort = false;
    m_steps.m_names.lastAssembled.clear();
    m_tool = effectiveToolSetting(*m_steps.m_record, ToolKind::Linker, proMode);
    m_program = m_steps.resolveOrReport(m_tool.executable, "Linker not found: %s\n");
}

std::string BuildSteps::LinkStep::prepareOutput(const char *defaultExtension,
                                                const std::vector<const char *> &oldExtensions,
                                                const std::vector<std::string> &oldFiles)
{
    // With a missing linker the previous output is neither moved nor deleted. Callers must test
    // the abort flag, not the returned folder: a refusal further on still returns the folder.
    if (m_steps.m_abort)
        return {};
    return m_steps.prepareLinkOutput(defaultExtension, oldExtensions, oldFiles);
}

bool BuildSteps::LinkStep::finish(const std::string &toolOutput, bool succeeded)
{
    // finishLink stands first because it must run for a failed link too: it shows the linker's
    // messages and resets the abort flag. With the operands swapped, a failure would skip both.
    return m_steps.finishLink(toolOutput) && succeeded;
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

// The argument list must hold at least the program. Of all outcomes just a normal exit can
// succeed, and the vendor judges its status.
bool BuildSteps::runTool(const ToolRunSpec &spec)
{
    // The panes are emptied before the heading is added, or the heading would be wiped with the
    // old text.
    if (spec.clearPanes) {
        m_host.clearBuildOutput();
        m_host.clearListOutput();
    }
    m_host.appendBuildOutput(m_host.text(spec.messageId) + "\n" + spec.shown + "\n");
    // The Build pane's dots; a cancellable step also ends at Stop Build.
    struct StepWatcher : ToolProcess::Watcher
    {
        StepWatcher(BuildSteps &steps, bool cancellable)
            : m_steps(steps)
            , m_cancellable(cancellable)
        { }
        void tick() override { m_steps.m_host.appendBuildOutput(m_steps.m_host.text(kTextTick)); }
        // In a run that is not cancellable a stop leaves nothing but the flag set; the code after
        // the run, such as finishLink, acts on it.
        bool stopRequested() override { return m_cancellable && m_steps.m_abort; }
        BuildSteps &m_steps;
        bool m_cancellable;
    } watcher(*this, spec.cancellable);
    ToolRun run;
    run.program = spec.arguments.front();
    run.workingFolder = withoutTrailingSeparator(spec.folder);
    run.arguments = withFoldersOnDisk({spec.arguments.begin() + 1, spec.arguments.end()},
                                      run.workingFolder);
    run.outputPath = spec.output;
    run.timeoutMs = m_toolTimeoutMs;
    const auto [waitTitle, waitText] = waitDialogText(spec.messageId, m_names);
    m_host.showWaitDialog(m_host.text(waitTitle), waitText);
    const ToolRunResult result = m_process.run(run, &watcher);
    // The wait dialog goes down before the outcome is looked at, so the message about a failed
    // start does not appear while it is still up.
    m_host.closeWaitDialog();
    m_host.appendBuildOutput(m_host.text(kTextRunEnd));
    switch (result.outcome) {
    case ToolRunResult::Outcome::Exited: return vendor().exitStatusSucceeds(result.exitStatus);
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

std::string BuildSteps::resolveOrReport(const std::string &executable, const char *missingFormat)
{
    if (const auto program = resolveToolProgram(executable))
        return *program;
    platform::ShowInformation(format(missingFormat, executable));
    m_abort = true;
    return {};
}

// Sources are gathered from the project, assembly and C lists and from each group. Both sides are
// lowered, so a source "/w/Init.A51" blocks a step that would write "/w/init.a51". The first match
// ends the search, giving one message.
bool BuildSteps::guardSources(const std::vector<std::string> &paths)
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

bool BuildSteps::deleteAll(const std::vector<std::string> &paths)
{
    bool ok = true;
    // The deletion stands left of "&&", so the remaining files are still tried after one fails.
    for (const std::string &p : paths)
        ok = DeleteOldOutput(p) && ok;
    return ok;
}

// Works on the record's own output name, so the result lasts beyond this link. With an empty name,
// a first linked file "/w/obj/main.rel" and ".hex", the output becomes "/w/obj/main.hex"; the
// project's name serves when no file is linked.
bool BuildSteps::prepareOutputFile(const char *defaultExtension)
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
        // Only the name and extension are kept: "out/app.hex" with a first linked file in "/w/obj"
        // becomes "/w/obj/app.hex".
        out = platform::MakePath(first.drive, first.folder, own.name, own.extension);
    }
    return !out.empty();
}

std::string BuildSteps::prepareLinkOutput(const char *defaultExtension,
                                          const std::vector<const char *> &oldExtensions,
                                          const std::vector<std::string> &oldFiles)
{
    prepareOutputFile(defaultExtension);
    const std::string out = onDiskPath(m_record->outputFile);
    const std::string folder = folderOf(out);
    std::vector<std::string> old;
    for (const std::string &name : oldFiles)
        old.push_back(folder + name);
    for (const char *ext : oldExtensions)
        old.push_back(withExtension(out, ext));
    // The output is checked along with the files to delete, as it is about to be moved away and
    // written anew.
    std::vector<std::string> written = old;
    written.push_back(out);
    // This comes before the backup and the deletions, so a refused link leaves the files on disk
    // untouched.
    if (!guardSources(written)) {
        m_abort = true;
        return folder;
    }
    // Moving the old output leaves its path free, so a failed link cannot pass off the previous
    // build as its own. When the backup fails, the step stops before the other old files are
    // deleted.
    if (fileExists(out)
        && !MakeNumberedBackup(platform::toNativePath(out), m_backupCount, BackupMode::Move)) {
        m_abort = true;
        return folder;
    }
    deleteAll(old);
    // A project copied from elsewhere often comes without its empty output folder (git and
    // many archivers keep none); the link would fail creating its first file there.
    std::error_code ec;
    if (!folder.empty() && !platform::hasDriveLetter(folder))
        fs::create_directories(folder, ec);
    return folder;
}

bool BuildSteps::linkThroughCommandFile(const std::string &program, const std::string &folder,
                                        const std::string &text, bool blankLineFirst)
{
    const std::string commandFile = folder + kLinkCommandFile;
    // Binary mode keeps the line ends just as the vendor wrote them, and truncation drops the rest
    // of a longer earlier command file.
    std::ofstream file(commandFile, std::ios::binary | std::ios::trunc);
    file << text;
    // One test covers a failed open and a failed write: the stream stays in its error state, and
    // the flush forces out text that might otherwise fail later, unnoticed.
    if (!file.flush()) {
        platform::ShowError("The linker command file cannot be written:\n" + commandFile);
        m_abort = true;
        return false;
    }
    // Closed before the run, so the linker opens a complete file.
    file.close();
    ToolRunSpec run;
    run.messageId = kTextLinking;
    run.arguments = {program, "@" + commandFile};
    // The quotes are for the pane alone; the argument itself carries the bare path, as in
    // "@/w/out/brwlink.txt".
    run.shown = program + " @" + inQuotes(commandFile);
    run.folder = folder;
    run.output = folder + kTmpOut;
    if (blankLineFirst)
        m_host.appendBuildOutput("\n");
    return runTool(run);
}

// True means just that the link was not aborted; LinkStep::finish adds whether the tool succeeded.
// A missing linker or a failed backup ends in the same cancel text as Stop Build.
bool BuildSteps::finishLink(const std::string &tmpOut)
{
    if (!m_abort) {
        CopyOutputToBuildWindow(m_host, tmpOut);
        return true;
    }
    m_abort = false;
    // The panes are emptied first, so the cancel text stands there alone.
    m_host.clearBuildOutput();
    m_host.clearListOutput();
    m_host.appendBuildOutput(m_host.text(kTextLinkCancelled));
    return false;
}

} // namespace qm::toolchain
