#pragma once

#include "toolchain/project_build_config.h"

#include <memory>
#include <optional>
#include <string>

namespace qm::toolchain {

// What the command rules read of the build.
struct BuildSnapshot
{
    bool building = false; ///< a tool of the build is running
    bool buildAbort = false;
    bool hasRecord = false; ///< the project build record exists
    int vendor = -1; ///< the record's tool-chain type, -1 without a record
    bool buildDefined = false; ///< the project defines a build
};

// The build of the open project: the project build record and the build's run state.
class BuildManager
{
public:
    static constexpr int KeilVendor = 0;

    ProjectBuildConfig *record() const { return m_record.get(); }
    void setRecord(std::unique_ptr<ProjectBuildConfig> record) { m_record = std::move(record); }
    // Hands the record over (the project is closed); null without one.
    std::unique_ptr<ProjectBuildConfig> takeRecord() { return std::move(m_record); }

    /// The record's tool-chain type, -1 without a record.
    int projectVendor() const { return m_record ? m_record->toolChainType : -1; }
    void setBuildDefined(bool defined) { m_buildDefined = defined; }
    bool buildDefined() const { return m_buildDefined; }
    /// The workspace file of the record; null without a record.
    const std::string *workspacePath() const
    {
        return m_record ? &m_record->workspacePath : nullptr;
    }
    /// The file that holds the browse records: the linker's absolute output, with the Keil tool
    /// chain only (the others write none).
    std::optional<std::string> browseSource() const;

    // A new project's session: no build runs and none is defined.
    void resetSession();

    BuildSnapshot snapshot() const;

private:
    std::unique_ptr<ProjectBuildConfig> m_record;
    bool m_building = false;
    bool m_buildAbort = false;
    bool m_buildDefined = false;
};

} // namespace qm::toolchain
