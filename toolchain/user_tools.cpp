/*
 * Keeps the user's own tools in a file and runs one of them at a time. UserToolList loads and
 * stores the list through the read and write functions, remembering whether the file on disk must
 * be set aside before it is replaced. UserToolRunner starts a tool and returns at once; Qt signals
 * then carry output to the host until finish() closes the run. A non-null process in Private is
 * what marks a run as active, so start(), finish() and terminate() all depend on it.
 */
#include "user_tools.h"

#include "toolchain/output_files.h"
#include "toolchain/record_lines_p.h"
#include "toolchain/tool_argv.h"
#include "toolchain/tool_process.h"
#include "toolchain/tool_process_p.h"

#include "platform/folders.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <filesystem>

namespace qm::toolchain {

namespace fs = std::filesystem;

std::string userToolsFilePath()
{
    return (platform::userFilesFolder() / "tools.dat").string();
}

namespace {

constexpr unsigned kToolsVersion = 0x0100;
constexpr std::size_t kMaxMenuText = 259;
constexpr std::size_t kMaxPath = 259;
constexpr std::size_t kMaxArguments = 8191;
// Nine tools of four fields at their longest are some 80 KB.
constexpr std::uint64_t kMaxToolsBytes = std::uint64_t(1) << 20;

} // namespace

Result<std::vector<UserTool>> readUserToolsFile(const std::string &path, bool *skipped)
{
    std::vector<UserTool> tools;
    auto damaged = [&path](const std::string &where) {
        return makeError("The user tools file cannot be read: " + path + ", " + where);
    };
    // Missing, empty and skipped files all arrive here as no bytes; only `skipped` tells the last
    // case apart.
    const std::string bytes = readLineFile(path, kMaxToolsBytes, skipped);
    if (bytes.empty())
        return tools;
    RecordLines lines(bytes);
    lines.version(kToolsVersion);
    const auto count = lines.decimal();
    if (count && *count < 0)
        lines.fail("a negative count of tools");
    else if (count && *count > kMaxUserTools)
        lines.fail("more than 9 tools");
    // The fields must be read in the order writeUserToolsFile() writes them. Two tools make ten
    // lines: version, count and two times four fields. The first damage ends the loop, and a tool
    // is added only when its four fields were read without damage, so the optionals are never
    // dereferenced empty.
    for (long long i = 0; lines.damage().empty() && i < count.value_or(0); ++i) {
        auto text = lines.text(kMaxMenuText);
        auto executable = lines.text(kMaxPath);
        auto arguments = lines.text(kMaxArguments);
        auto folder = lines.text(kMaxPath);
        if (lines.damage().empty())
            tools.push_back({*text, *executable, *arguments, *folder});
    }
    if (!lines.damage().empty())
        return damaged(lines.damage());
    return tools;
}

std::optional<std::string> writeUserToolsFile(const std::string &path,
                                              const std::vector<UserTool> &tools,
                                              platform::FileWriteCall *writeCall)
{
    if (tools.size() > kMaxUserTools)
        return "more than 9 tools";
    RecordWriter out;
    out.hex4(kToolsVersion);
    out.decimal(static_cast<long long>(tools.size()));
    for (const UserTool &tool : tools) {
        out.text(tool.menuText);
        out.text(tool.executable);
        out.text(tool.arguments);
        out.text(tool.folder);
    }
    // Checked once after all fields and before the disk is touched, so a line break in any field
    // leaves the old file as it was.
    if (!out.ok())
        return "a field holds a line break";
    return platform::writeFileAtomically(path, out.bytes(), writeCall);
}

UserToolList::UserToolList(std::string path)
    : m_path(std::move(path))
{}

std::optional<std::string> UserToolList::load()
{
    m_tools.clear();
    m_damaged = false;
    bool skipped = false;
    Result<std::vector<UserTool>> read = readUserToolsFile(m_path, &skipped);
    if (!read) {
        m_damaged = true;
        return read.error();
    }
    // A file that cannot be read is passed over without a word; like a damaged one it is set
    // aside before a store writes the list.
    m_damaged = skipped;
    m_tools = std::move(read.value());
    return std::nullopt;
}

std::optional<std::string> UserToolList::store(std::vector<UserTool> tools)
{
    auto failed = [this](const std::string &reason) {
        return "The user tools could not be saved: " + m_path + ": " + reason;
    };
    std::error_code ec;
    // The rename comes before the list is replaced: if it fails, both the list in memory and the
    // file stay as they were, and the flag stays set so that the next store tries again. A later
    // write failure, by contrast, leaves the new list in memory.
    if (m_damaged && fs::exists(m_path, ec)) {
        fs::rename(m_path, m_path + ".damaged", ec);
        if (ec)
            return failed(ec.message());
        m_damaged = false;
    }
    m_tools = std::move(tools);
    if (m_tools.empty()) {
        // Removing a file that does not exist sets no error, so storing an empty list twice
        // succeeds.
        fs::remove(m_path, ec);
        return ec ? std::optional<std::string>(failed(ec.message())) : std::nullopt;
    }
    if (auto reason = writeUserToolsFile(m_path, m_tools))
        return failed(*reason);
    return std::nullopt;
}

struct UserToolRunner::Private
{
    explicit Private(Host &h) : host(h) {}

    Host &host;
    std::unique_ptr<QProcess> process;
    std::string outputFile;
    std::optional<fs::file_time_type> outputBefore;

    void finish()
    {
        if (!process)
            return;
        // Takes what is still buffered, so the tool's last direct output comes before the text of
        // "tool.out".
        host.appendToolOutput(process->readAll().toStdString());
        std::error_code ec;
        // Only a "tool.out" this run wrote is the tool's output; an older one is someone else's.
        if (fs::exists(outputFile, ec)) {
            const fs::file_time_type now = fs::last_write_time(outputFile, ec);
            // If "tool.out" was written at 10:00 before the start and still says 10:00, it is
            // ignored; with a time of 10:05, or when no such file existed before, its lines are
            // shown.
            if (!ec && (!outputBefore || now != *outputBefore)) {
                if (const std::optional<std::string> lines = readOutputLines(outputFile))
                    host.appendToolOutput(*lines);
            }
        }
        // This runs inside the process's own finished signal, so the object must not be deleted
        // until control is back in the event loop. Releasing it first also makes isRunning() false
        // by the time the host is told, so the host may start another tool from that call.
        process.release()->deleteLater();
        host.userToolEnded();
    }
};

UserToolRunner::UserToolRunner(Host &host)
    : d(std::make_unique<Private>(host))
{}

UserToolRunner::~UserToolRunner()
{
    terminate();
}

bool UserToolRunner::isRunning() const
{
    return d->process != nullptr;
}

void UserToolRunner::terminate()
{
    if (!d->process)
        return;
    // Without this, the process ending inside endProcessGroup() could emit finished, and finish()
    // would release the object while it is still in use here.
    QObject::disconnect(d->process.get(), nullptr, nullptr, nullptr);
    endProcessGroup(*d->process);
    d->process.reset();
}

std::string UserToolRunner::workingFolder(const UserTool &tool, const std::string &projectFolder)
{
    if (!tool.folder.empty())
        return tool.folder;
    if (!projectFolder.empty())
        return projectFolder;
    return QDir::homePath().toStdString();
}

std::optional<std::string> UserToolRunner::start(const UserTool &tool,
                                                 const std::string &projectFolder)
{
    const std::string refused = "Could not execute tool";
    if (d->process)
        return refused + "\nAnother user tool is still running.";
    const std::optional<std::string> program = resolveToolProgram(tool.executable);
    if (!program)
        return refused + "\n" + tool.executable + ": no such program";
    const std::string folder = workingFolder(tool, projectFolder);
    d->outputFile = folder + "/tool.out";
    std::error_code ec;
    // The time must be taken before the tool starts, as finish() compares against it; the reset
    // drops the value of an earlier run.
    d->outputBefore.reset();
    if (fs::exists(d->outputFile, ec))
        d->outputBefore = fs::last_write_time(d->outputFile, ec);

    auto process = std::make_unique<QProcess>();
    process->setProgram(QFile::decodeName(QByteArray::fromStdString(*program)));
    QStringList arguments;
    for (const std::string &a : splitCommandLine(tool.arguments))
        arguments << QFile::decodeName(QByteArray::fromStdString(a));
    process->setArguments(arguments);
    process->setWorkingDirectory(QFile::decodeName(QByteArray::fromStdString(folder)));
    process->setStandardInputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::MergedChannels);
    // Must come before start(): it gives the child the process group that terminate() later ends.
    prepareToolChild(*process);

    d->host.clearToolOutput();
    process->start();
    // Blocks for at most five seconds. On failure the local pointer destroys the process and
    // d->process stays null, so another start is possible.
    if (!process->waitForStarted(5000)) {
        return refused + "\n" + tool.executable + ": " + process->errorString().toStdString();
    }
    QProcess *raw = process.get();
    // Output that arrived before this connection stays in the process's buffer and comes with the
    // next readAll(), at the latest in finish(). The raw pointer stays valid when ownership moves
    // to d->process below.
    QObject::connect(raw, &QProcess::readyRead, raw, [this, raw] {
        d->host.appendToolOutput(raw->readAll().toStdString());
    });
    QObject::connect(raw, &QProcess::finished, raw, [this] { d->finish(); });
    d->process = std::move(process);
    return std::nullopt;
}

} // namespace qm::toolchain
