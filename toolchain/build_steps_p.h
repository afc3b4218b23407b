#pragma once

#include "toolchain/build_road.h"
#include "toolchain/tool_defaults.h"
#include "toolchain/tool_process.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qm::toolchain {

class BuildHost;
class ToolVendor;

inline constexpr const char *kTmpOut = "tmp.out";
inline constexpr const char *kLinkCommandFile = "brwlink.txt";

std::string withExtension(const std::string &path, const std::string &extension);
/// The file's folder, native, with its trailing separator ("" for a bare name).
std::string folderOf(const std::string &path);
std::string withoutTrailingSeparator(std::string folder);
std::string inQuotes(const std::string &text);
/// A path the build hands a tool, as the disk spells it: workspaces made on Windows name files
/// in any letter case. A file that does not exist yet is named in its folder as the disk spells
/// that; a path found nowhere stays as it is.
std::string onDiskPath(const std::string &path);
/// False for an empty path and for a drive-letter path, which names nothing here.
bool fileExists(const std::string &path);
/// The text form of a command: what the Build pane shows.
std::string shownCommand(std::string templ, const std::string &executable,
                         const std::string &input, const std::string &flags,
                         const std::string &output);

/// One run of a tool as a vendor describes it.
struct ToolRunSpec
{
    int messageId = 0;
    std::vector<std::string> arguments; ///< the program first
    std::string shown;
    std::string folder;
    std::string output;
    bool clearPanes = false;
    bool cancellable = false; ///< Stop Build ends the tool instead of waiting for it
};

// What a tool vendor's steps share: the project record, the step names, the abort flag and the
// runner, with the checks every step makes before a tool writes files. The build road owns it
// and hands it to the record's vendor for each compile, assembly and link.
// User-interface thread only.
class BuildSteps
{
public:
    explicit BuildSteps(BuildHost &host);
    ~BuildSteps();
    BuildSteps(const BuildSteps &) = delete;
    BuildSteps &operator=(const BuildSteps &) = delete;

    BuildHost &host() const { return m_host; }
    /// The record being built; only called while one is set.
    ProjectBuildConfig &record() const { return *m_record; }
    ProjectBuildConfig *recordOrNull() const { return m_record; }
    void setRecord(ProjectBuildConfig *record) { m_record = record; }
    /// The record's vendor; the classic road's for no record or a code outside the table.
    const ToolVendor &vendor() const;

    bool proMode() const { return m_proMode; }
    void setProMode(bool pro) { m_proMode = pro; }
    uint32_t backupCount() const { return m_backupCount; }
    void setBackupCount(uint32_t count) { m_backupCount = count; }
    void setToolTimeoutMs(int ms) { m_toolTimeoutMs = ms; }
    /// Where the Dunfield console stub lives; by default "IDEfiles/MC/BIN" beside the program.
    std::string dunfieldStubFolder() const;
    void setDunfieldStubFolder(const std::string &folder) { m_stubFolder = folder; }

    BuildStepNames &names() { return m_names; }
    /// Records the step's source, object (the source with `objectExtension`) and listing.
    void nameStep(const std::string &path, bool compile, const char *objectExtension);

    /// Set by Stop Build and by a step that cannot go on; each step clears it as it starts.
    bool aborted() const { return m_abort; }
    void setAborted(bool abort) { m_abort = abort; }
    bool inProgress() const { return m_inProgress; }
    void setRebuildAll(bool all) { m_rebuildAll = all; }
    /// True when the source need not be translated again: not a rebuild, its object (the
    /// vendor's up-to-date extension for the step) is current, and the object's recorded command
    /// line is the one the settings give now (an object without a record counts as current).
    bool upToDate(const std::string &source, ToolKind step);
    /// Ends a compile or assembly: one that translated its source and succeeded records the
    /// step's command line beside the object.
    void finishTranslation(bool succeeded);

    void terminateRunningTool() { m_process.terminate(); }

    // One tool step: build-in-progress from its start to its end; a compile shows Stop Build.
    // A step that writes program code takes the download from the target's side.
    class StepScope
    {
    public:
        enum class Code { Written, Untouched };
        StepScope(BuildSteps &steps, bool compile, Code code = Code::Written);
        ~StepScope();
        StepScope(const StepScope &) = delete;
        StepScope &operator=(const StepScope &) = delete;

    private:
        BuildSteps &m_steps;
        bool m_compile;
    };

    // One link: a tool step that clears the abort flag and finds its linker as it starts.
    class LinkStep
    {
    public:
        LinkStep(BuildSteps &steps, bool proMode);
        const ToolSetting &tool() const { return m_tool; }
        /// Empty, with the abort flag set, when the linker is missing.
        const std::string &program() const { return m_program; }
        /// The output folder made ready: default name, numbered backup, old files deleted; the
        /// abort flag is set when the link cannot go on. Nothing is done after an abort.
        std::string prepareOutput(const char *defaultExtension,
                                  const std::vector<const char *> &oldExtensions,
                                  const std::vector<std::string> &oldFiles);
        /// The linker's output into the Build pane, or the cancel text after an abort; false
        /// when the link was cancelled or did not succeed.
        bool finish(const std::string &toolOutput, bool succeeded);

    private:
        StepScope m_scope;
        BuildSteps &m_steps;
        ToolSetting m_tool;
        std::string m_program;
    };

    /// Runs the tool with its output in the Build pane and the wait dialog up; true when it
    /// exited with a status its vendor counts as success.
    bool runTool(const ToolRunSpec &spec);
    /// The program of a tool path; empty, after a message and with the abort flag set, when
    /// there is none.
    std::string resolveOrReport(const std::string &executable, const char *missingFormat);
    /// False, after a message, when a path the step would write is a project source.
    bool guardSources(const std::vector<std::string> &paths);
    bool deleteAll(const std::vector<std::string> &paths);
    /// Defaults an empty output name from the project or the first linked file, and puts a
    /// relative one beside the first linked file; false when it stays empty.
    bool prepareOutputFile(const char *defaultExtension);
    /// Writes "brwlink.txt" in the folder and runs the linker on it there.
    bool linkThroughCommandFile(const std::string &program, const std::string &folder,
                                const std::string &text, bool blankLineFirst);

private:
    /// The output folder made ready for a link: default name, numbered backup, old files
    /// deleted; the abort flag is set when the link cannot go on.
    std::string prepareLinkOutput(const char *defaultExtension,
                                  const std::vector<const char *> &oldExtensions,
                                  const std::vector<std::string> &oldFiles);
    /// The link's output into the Build pane, or its cancel text; false when it was cancelled.
    bool finishLink(const std::string &tmpOut);

    /// The tools' settings that make a step's command line, one per line.
    std::string commandLine(ToolKind step) const;

    BuildHost &m_host;
    ProjectBuildConfig *m_record = nullptr;
    std::string m_recordPath; ///< where the step in progress records its command line
    std::string m_recordedLine;
    ToolProcess m_process;
    BuildStepNames m_names;
    bool m_proMode = false;
    uint32_t m_backupCount = 1;
    int m_toolTimeoutMs = BuildRoad::kDefaultToolTimeoutMs;
    std::string m_stubFolder;
    bool m_inProgress = false;
    bool m_abort = false;
    bool m_rebuildAll = false;
};

} // namespace qm::toolchain
