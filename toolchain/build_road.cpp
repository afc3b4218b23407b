/*
 * Runs a build command from start to end: save the documents, compile, assemble, link, then browse
 * data, download and hex file. The record's tool vendor decides how a step is done, and BuildSteps
 * carries the state the steps share. Two flags stop a build: the aborted flag in BuildSteps, which
 * BuildProject clears when it starts, and m_stopped, which lasts for the whole command and ends
 * its loops. A record with `useMake` runs its make file instead of the single steps.
 */
#include "build_road.h"

#include "toolchain/build_host.h"
#include "toolchain/build_steps_p.h"
#include "toolchain/output_files.h"
#include "toolchain/project_record.h"
#include "toolchain/tool_process.h"
#include "toolchain/tool_vendor.h"

#include "platform/format.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/user_file.h"

#include <fstream>

namespace qm::toolchain {

using platform::format;

// The whole of a build command: the build commands stay disabled until it ends.
class BuildRoad::CommandScope
{
public:
    explicit CommandScope(BuildRoad &road)
        : m_road(road)
    {
        // Commands nest: BuildMake opens a scope and BuildProject a second one, so the depth goes
        // 1, 2, 1, 0. The flags are reset by the outermost scope alone; a stop asked for earlier
        // in the command survives the inner one.
        if (m_road.m_commandDepth++ == 0) {
            m_road.m_stopped = false;
            m_road.m_lastSucceeded = false;
        }
    }
    ~CommandScope()
    {
        // Early returns pass through here too, so the button comes back however the command
        // returns.
        if (--m_road.m_commandDepth == 0)
            m_road.m_host.restoreCompileButton();
    }

private:
    BuildRoad &m_road;
};

BuildRoad::BuildRoad(BuildHost &host)
    : m_host(host)
    , m_steps(std::make_unique<BuildSteps>(host))
{ }

BuildRoad::~BuildRoad() = default;

void BuildRoad::setRecord(ProjectBuildConfig *record)
{
    m_steps->setRecord(record);
}

ProjectBuildConfig *BuildRoad::record() const
{
    return m_steps->recordOrNull();
}

void BuildRoad::setProMode(bool pro)
{
    m_steps->setProMode(pro);
}

bool BuildRoad::proMode() const
{
    return m_steps->proMode();
}

void BuildRoad::setBackupCount(uint32_t count)
{
    m_steps->setBackupCount(count);
}

void BuildRoad::setDunfieldStubFolder(const std::string &folder)
{
    m_steps->setDunfieldStubFolder(folder);
}

void BuildRoad::setToolTimeoutMs(int ms)
{
    m_steps->setToolTimeoutMs(ms);
}

bool BuildRoad::isBuilding() const
{
    // The depth covers the gaps between two tools, when no step is in progress.
    return m_commandDepth > 0 || m_steps->inProgress();
}

bool BuildRoad::buildInProgress() const
{
    return m_steps->inProgress();
}

bool BuildRoad::abortRequested() const
{
    return m_steps->aborted();
}

const BuildStepNames &BuildRoad::stepNames() const
{
    return m_steps->names();
}

void BuildRoad::RequestBuildAbort()
{
    m_steps->setAborted(true);
    // The stop is kept here as well because BuildProject clears the aborted flag when it starts.
    if (isBuilding())
        m_stopped = true;
}

void BuildRoad::terminateRunningTool()
{
    // Both flags are set before the tool is ended, so the loops that get control back find the
    // stop and start nothing more.
    m_steps->setAborted(true);
    m_stopped = true;
    m_steps->terminateRunningTool();
}

bool BuildRoad::hasBuildFiles() const
{
    // Needs a record: `r` is used without a check, and BuildMake tests for one first. Project
    // files count when there is a group too.
    const ProjectBuildConfig *r = record();
    return !r->cFiles.empty() || !r->assemblyFiles.empty() || !r->libraryFiles.empty()
        || (!r->projectFiles.empty() && r->firstGroup);
}

// ---- Commands ----------------------------------------------------------------------------

void BuildRoad::BuildMake()
{
    // Waiting events are handled while a tool runs, so a second command can arrive in the middle
    // of the first; it is dropped. The test has to come before the scope, which raises the depth
    // and would make it true.
    if (isBuilding())
        return;
    CommandScope command(*this);
    m_steps->setAborted(false);
    if (!m_host.saveOpenDocumentsForBuild()) {
        m_steps->setAborted(true);
        m_stopped = true; // also for the batch build
        return;
    }
    if (!record()) {
        platform::ShowMessage("No project or file is open to Build!");
        return;
    }
    bool ok = false;
    if (record()->useMake) {
        ok = RunBatchBuild();
        // BuildProject does its own download; the batch build has it here.
        if (ok && !m_stopped && record()->downloadAfterBuild)
            m_host.downloadProjectFile();
    } else {
        if (!hasBuildFiles()) {
            const auto active = m_host.activeDocumentPath();
            if (!active) {
                platform::ShowMessage("No project or file is open to Build!");
                m_steps->setAborted(true);
            } else if (active->empty()) {
                platform::ShowMessage(
                    "File must be named before building.\nUse the save file function.");
                m_steps->setAborted(true);
            } else {
                // These free functions change the record directly, past the BuildManager, so the
                // host has to be told that a build is now defined.
                AddFileToGroup(*record(), "", *active, 0);
                AddFileToBuild(*record(), *active, proMode());
                m_host.markBuildDefined();
                m_host.markProjectModified();
            }
        }
        m_host.clearBuildOutput();
        m_host.clearListOutput();
        // The message cases above set the flag, so the build is skipped and `ok` stays false.
        if (!m_steps->aborted())
            ok = BuildProject();
    }
    // A stop that arrives after the last step, such as during the download, still makes the
    // command count as failed.
    m_lastSucceeded = ok && !m_stopped;
    // A failed or stopped build leaves no new output: the generator would convert an old one.
    if (record()->generateHex && m_lastSucceeded)
        GenerateHexFile();
}

void BuildRoad::Rebuild()
{
    if (isBuilding())
        return;
    // The guard above matters here: a second Rebuild during the first would otherwise clear this
    // flag for the files still to come.
    m_steps->setRebuildAll(true);
    BuildMake();
    m_steps->setRebuildAll(false);
}

void BuildRoad::AssembleCompile(const std::string &path)
{
    if (isBuilding())
        return;
    CommandScope command(*this);
    m_steps->setAborted(false);
    if (!m_host.saveOpenDocumentsForBuild())
        return;
    if (!record() || path.empty()) {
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
    m_steps->setRebuildAll(true);
    // A single file asks for cleared panes itself; in a project build BuildMake clears them once,
    // so the files there pass false.
    m_lastSucceeded = assembly ? AssembleFile(path, true) : CompileFile(path, true);
    m_steps->setRebuildAll(false);
}

// ---- Project build -----------------------------------------------------------------------

bool BuildRoad::BuildProject()
{
    ProjectBuildConfig *r = record();
    if (!r)
        return false;
    CommandScope command(*this);
    const ToolVendor &vendor = m_steps->vendor();
    m_steps->setAborted(false);
    bool failed = false;
    // A copy, since events handled while a tool runs could change the record's list and break the
    // loop's iterators.
    const std::vector<std::string> cFiles = r->cFiles;
    for (const std::string &file : cFiles) {
        if (m_stopped || !CompileFile(platform::normalizePath(file), false)) {
            failed = true;
            break;
        }
    }
    // After a failed compile the vendor decides whether the assembly files are still tried;
    // `failed` stays set, so nothing is linked either way.
    if (vendor.assemblesSourcesOneByOne() && (!failed || vendor.assemblesAfterFailedCompile())) {
        const std::vector<std::string> aFiles = r->assemblyFiles;
        for (const std::string &file : aFiles) {
            if (m_stopped || !AssembleFile(platform::normalizePath(file), false)) {
                failed = true;
                break;
            }
        }
    }
    // Asked before `failed` is looked at, so it also runs after a failed translation.
    if (!vendor.readyToLink(*m_steps))
        return false;
    if (failed || m_stopped)
        return false;
    // A stop during the link discards even a good result: no browse data and no download follow.
    if (!LinkProject() || m_stopped)
        return false;
    if (vendor.hasBrowseInfo())
        m_host.loadBrowseInfo();
    if (r->downloadAfterBuild)
        m_host.downloadProjectFile();
    return true;
}

bool BuildRoad::AssembleFile(const std::string &path, bool clearPanes)
{
    if (!record())
        return false;
    const bool assembled = m_steps->vendor().assemble(*m_steps, onDiskPath(path), clearPanes);
    m_steps->finishTranslation(assembled);
    return assembled;
}

bool BuildRoad::CompileFile(const std::string &path, bool clearPanes)
{
    if (!record())
        return false;
    const bool compiled = m_steps->vendor().compile(*m_steps, onDiskPath(path), clearPanes);
    m_steps->finishTranslation(compiled);
    return compiled;
}

bool BuildRoad::LinkProject()
{
    return record() && m_steps->vendor().link(*m_steps);
}

// ---- Batch build and hex generation ------------------------------------------------------

bool BuildRoad::RunBatchBuild()
{
    if (!record())
        return false;
    const std::string makeFile = onDiskPath(platform::toNativePath(record()->makeFile));
    if (!fileExists(makeFile)) {
        platform::ShowMessage("File not found:  " + record()->makeFile);
        return false;
    }
    const std::string folder = folderOf(makeFile);
    const std::string tmpOut = folder + kTmpOut;
    // Old files go before the run, so that an output found afterwards comes from this one.
    DeleteOldOutput(tmpOut);
    if (!record()->outputFile.empty())
        DeleteOldOutput(onDiskPath(platform::toNativePath(record()->outputFile)));
    BuildSteps::StepScope step(*m_steps, false);
    ToolRunSpec run;
    run.messageId = kTextBatchBuild;
    run.arguments = {makeFile};
    run.shown = makeFile;
    run.folder = folder;
    run.output = tmpOut;
    run.clearPanes = true;
    const bool ok = m_steps->runTool(run);
    if (ok)
        ShowOutputFileInBuildWindow(m_host, tmpOut);
    return ok;
}

void BuildRoad::GenerateHexFile()
{
    if (!record())
        return;
    // Nothing is reported back: a missing generator or input ends in a message, and the build
    // still counts as succeeded.
    const std::string input = m_steps->vendor().hexGeneratorInput(*record());
    const std::string output = onDiskPath(platform::toNativePath(input));
    const auto generator = resolveToolProgram(record()->hexGenerator);
    if (!generator) {
        platform::ShowInformation(
            format("Hex file generator not found: %s\n", record()->hexGenerator));
        return;
    }
    if (!fileExists(output)) {
        platform::ShowInformation(format("Output file not found: %s\n", input));
        return;
    }
    const std::string folder = folderOf(output);
    const std::string log = folder + "HexGen.txt";
    // The generator only packs the linker's output: a program downloaded after the build is
    // still the one on the target.
    BuildSteps::StepScope step(*m_steps, false, BuildSteps::StepScope::Code::Untouched);
    ToolRunSpec run;
    run.messageId = kTextGeneratingHex;
    run.arguments = {*generator, output};
    run.shown = *generator + " " + inQuotes(output);
    run.folder = folder;
    run.output = log;
    m_steps->runTool(run);
    // The log is shown whatever the tool's result, and has to be copied before it is deleted.
    CopyOutputToBuildWindow(m_host, log);
    DeleteOldOutput(log);
}

bool OutputHasError(const std::string &outputPath)
{
    const auto lines = readOutputLines(outputPath);
    // Case matters: `Error 5` counts, `error 5` does not. Output that cannot be read gives false.
    return lines && lines->find("Error") != std::string::npos;
}

// ---- Main module -------------------------------------------------------------------------

bool HasMainModuleMarker(const std::string &objectPath)
{
    // The marker is not in the object itself: for `main.obj` the file searched is `main.adb`
    // beside it.
    const std::string debugFile
        = onDiskPath(platform::toNativePath(withExtension(objectPath, ".adb")));
    std::string bytes;
    // A true result means the read failed, so an unreadable file counts as one without the marker.
    if (platform::readUserFile(debugFile, kMaxBuildOutputBytes, bytes))
        return false;
    return bytes.find("$main$") != std::string::npos;
}

bool MoveMainModuleFirst(std::vector<std::string> &list)
{
    // The first marked object wins: a, b, main, c becomes main, a, b, c and the answer is true.
    // False means the order is unchanged, because the marked object is already first or none has
    // the marker.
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
