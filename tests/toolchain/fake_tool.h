#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace qm::test {

// The fake tool installed under a tool's name in a folder: a link to the one fake program, with
// its script and log beside it.
struct FakeTool
{
    std::filesystem::path path;

    static FakeTool install(const std::filesystem::path &folder, const std::string &name);
    void script(const std::string &lines) const;
    /// One entry per run: the working folder and the arguments.
    struct Run
    {
        std::string folder;
        std::vector<std::string> args;
        bool stdinEmpty = false;
    };
    std::vector<Run> runs() const;
    std::string pathString() const { return path.string(); }
};

} // namespace qm::test
