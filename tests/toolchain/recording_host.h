/*
 * Stands in for the build host in tests: text sent to the panes gathers in strings, while requests
 * such as save, download or button changes go by name into one shared list, so a test can check
 * both wording and order afterwards.
 */
#pragma once

#include "toolchain/build_host.h"

#include <string>
#include <vector>

namespace qm::test {

// Records what the build road shows: the Build pane as one text, and every host call by name.
struct RecordingHost : qm::toolchain::SilentBuildHost
{
    std::string build, list, tool;
    // No method here empties this list, so counts run across builds unless the test clears it.
    std::vector<std::string> calls;
    bool saveAnswer = true;
    // Stays -1 until a line is shown.
    int toolLine = -1;

    void appendBuildOutput(const std::string &text) override { build += text; }
    void clearBuildOutput() override { build.clear(); }
    void clearListOutput() override { list.clear(); }
    void loadListOutput(const std::string &path) override { calls.push_back("list " + path); }
    void appendToolOutput(const std::string &text) override { tool += text; }
    void clearToolOutput() override { tool.clear(); }
    void showToolOutput(int line) override { toolLine = line; }
    bool saveOpenDocumentsForBuild() override
    {
        calls.push_back("save");
        return saveAnswer;
    }
    void downloadProjectFile() override { calls.push_back("download"); }
    void showStopBuildButton() override { calls.push_back("stop button"); }
    void restoreCompileButton() override { calls.push_back("compile button"); }
    void markProjectModified() override { calls.push_back("modified"); }
};

} // namespace qm::test
