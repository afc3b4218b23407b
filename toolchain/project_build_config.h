#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace qm::toolchain {

// A folder of the project tree: a named group of files.
struct ProjectGroup
{
    std::string name;
    uint32_t flags = 0; // bit 0: collapsed in the tree
    std::vector<std::string> files;
    std::unique_ptr<ProjectGroup> next;
};

// The project settings record: tool chain, adapter, download and file lists of the open
// project. Paths are absolute in memory and relative to the workspace folder in the file.
struct ProjectBuildConfig
{
    ProjectBuildConfig() = default;
    ~ProjectBuildConfig();
    ProjectBuildConfig(const ProjectBuildConfig &) = delete;
    ProjectBuildConfig &operator=(const ProjectBuildConfig &) = delete;

    int toolChainType = -1; // 0 Keil, 1 Raisonance, 2 Tasking, 3 Dunfield, 4 HI-TECH, 5 SDCC, 6 IAR
    std::string assemblerPath, assemblerFlags, assemblerFormat;
    std::string compilerPath, compilerFlags, compilerFormat;
    int runOptimizer = 0;
    std::string linkerPath, linkerFlags, linkerFormat;
    std::string preprocessorFlags, preprocessorFormat;
    int disassemblyListing = 0;
    int disassemblyOperands = 0;
    int parseErrors = 0;
    int downloadAfterBuild = 0;
    int autoSave = 0;
    int useMake = 0;
    uint8_t debugInterface = 1;
    uint8_t adapterKind = 3;
    uint8_t usbAdapterPower = 0;
    uint8_t c2StrobeTime = 0;
    std::string errorFormat, errorString;
    std::string outputFile;
    std::string makeFile;
    std::string outputMask = "*.";
    std::string hexGenerator;
    int generateHex = 0;
    std::vector<std::string> projectFiles, assemblyFiles, cFiles, libraryFiles;
    uint32_t projectTreeValue = 0;
    std::unique_ptr<ProjectGroup> firstGroup;
    std::string objectExtension;
    std::string workspacePath;
    uint8_t devicesBeforeTarget = 0, devicesAfterTarget = 0;
    uint16_t irBitsBeforeTarget = 0, irBitsAfterTarget = 0;
    uint16_t bankingPartNumber = 0x7FFF;
    std::map<std::string, int> bankMap; // full file path -> bank number

    void clearGroups();
};

inline ProjectBuildConfig::~ProjectBuildConfig()
{
    clearGroups();
}

inline void ProjectBuildConfig::clearGroups()
{
    // Unlinked one by one: a long chain must not recurse through the destructors.
    while (firstGroup)
        firstGroup = std::move(firstGroup->next);
}

} // namespace qm::toolchain
