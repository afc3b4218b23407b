/*
 * Sets up fake tools and reads back what they were asked to do. Each installed name links to one
 * shared program, which finds its script and log by the path it was started under, so tools in one
 * folder stay separate.
 */
#include "fake_tool.h"

#include <fstream>

namespace qm::test {

// Undoes the escaping of logged arguments, so one with a line break still fits one log line.
static std::string unescape(const std::string &s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            const char c = s[++i];
            out += c == 'n' ? '\n' : c == 'r' ? '\r' : c;
        } else {
            out += s[i];
        }
    }
    return out;
}

FakeTool FakeTool::install(const std::filesystem::path &folder, const std::string &name)
{
    std::filesystem::create_directories(folder);
    FakeTool tool{folder / name};
    // Throws if the name already exists, so install a tool once per folder.
    std::filesystem::create_symlink(QM_FAKE_TOOL, tool.path);
    return tool;
}

void FakeTool::script(const std::string &lines) const
{
    std::ofstream(path.string() + ".script", std::ios::trunc) << lines;
}

std::vector<FakeTool::Run> FakeTool::runs() const
{
    std::vector<Run> out;
    std::ifstream log(path.string() + ".log");
    std::string line;
    // A missing log gives no runs.
    while (std::getline(log, line)) {
        if (line == "run")
            out.emplace_back();
        else if (line.starts_with("cwd ") && !out.empty())
            out.back().folder = line.substr(4);
        else if (line.starts_with("arg ") && !out.empty())
            out.back().args.push_back(unescape(line.substr(4)));
        else if (line == "stdin empty" && !out.empty())
            out.back().stdinEmpty = true;
    }
    return out;
}

} // namespace qm::test
