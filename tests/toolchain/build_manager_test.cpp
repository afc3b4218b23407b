/*
 * Checks that the build manager owns at most one project record and that its answers about vendor,
 * workspace, browse source and project tree follow that record. Records come in through setRecord
 * or are made on demand by GetBuildConfig, and takeRecord hands ownership back to the caller. The
 * manager's road works on the same record through a plain pointer, so it must lose it when the
 * record is taken. A recording host and scripted message boxes stand in for the user interface.
 */
#include "toolchain/build_manager.h"

#include "toolchain/build_road.h"
#include "toolchain/tool_defaults.h"

#include "recording_host.h"
#include "tests/support/scripted_message_box.h"

#include <gtest/gtest.h>

using qm::toolchain::BuildManager;
using qm::toolchain::ProjectBuildConfig;

namespace {

// Builds a record without files or groups; the vendor is the only part that varies between tests.
std::unique_ptr<ProjectBuildConfig> record(int vendor)
{
    auto config = std::make_unique<ProjectBuildConfig>();
    config->toolChainType = vendor;
    config->outputFile = "/home/dev/blink/blink";
    config->workspacePath = "/home/dev/blink/blink.wsp";
    return config;
}

TEST(BuildManager, RecordDecidesVendorWorkspaceAndBrowseSource)
{
    BuildManager build;
    // Without a record the vendor reads -1 and the workspace path is a null pointer, so callers
    // must test it before dereferencing.
    EXPECT_EQ(build.projectVendor(), -1);
    EXPECT_EQ(build.workspacePath(), nullptr);
    EXPECT_FALSE(build.browseSource());
    EXPECT_FALSE(build.snapshot().hasRecord);

    build.setRecord(record(BuildManager::KeilVendor));
    // For Keil the browse source is the record's output file.
    EXPECT_EQ(build.browseSource(), "/home/dev/blink/blink");
    ASSERT_NE(build.workspacePath(), nullptr);
    EXPECT_EQ(*build.workspacePath(), "/home/dev/blink/blink.wsp");
    // Only the Keil linker writes browse records.
    build.setRecord(record(5));
    EXPECT_FALSE(build.browseSource());
    EXPECT_EQ(build.snapshot().vendor, 5);

    const std::unique_ptr<ProjectBuildConfig> taken = build.takeRecord();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(build.record(), nullptr);
    // The snapshot is computed from the current state, so the vendor falls back to -1 once the
    // record is gone.
    EXPECT_EQ(build.snapshot().vendor, -1);
}

TEST(BuildManager, SessionResetForgetsTheDefinedBuild)
{
    BuildManager build;
    // The flag belongs to the session and can be set with no record present.
    build.setBuildDefined(true);
    EXPECT_TRUE(build.snapshot().buildDefined);
    build.resetSession();
    EXPECT_FALSE(build.snapshot().buildDefined);
    EXPECT_FALSE(build.snapshot().building);
}

TEST(BuildManager, RecordOperationsNeedARecordAndTheTreeFollowsIt)
{
    qm::test::RecordingHost host;
    BuildManager build(host);
    // Without a record nothing is found and nothing changes.
    EXPECT_EQ(build.AddFileToGroup("", "/p/main.c", 0), 0);
    EXPECT_EQ(build.AddFileToBuild("/p/main.c"), 0);
    EXPECT_EQ(build.FindOrAddProjectGroup("Source Files"), nullptr);
    // Removing a group reports success even here, unlike the add calls, which return 0.
    EXPECT_TRUE(build.RemoveProjectGroup("Source Files"));
    EXPECT_TRUE(build.projectTree().rootText.empty());

    qm::toolchain::RememberedTools tools{qm::toolchain::kVendorSdcc, "", "", ""};
    // The first call creates the record and later calls return that same object. From here on the
    // local name hides the record() helper above.
    qm::toolchain::ProjectBuildConfig &record = build.GetBuildConfig({}, tools);
    EXPECT_EQ(&build.GetBuildConfig({}, tools), &record);
    EXPECT_EQ(build.road().record(), &record);
    EXPECT_EQ(build.AddFileToGroup("", "/p/main.c", 0), 1);
    EXPECT_EQ(build.AddFileToGroup("Docs", "/p/notes.txt", 1), 1);
    EXPECT_FALSE(build.buildDefined());
    // The bare name finds /p/main.c in the project, and this first file in the build is what turns
    // buildDefined on.
    EXPECT_EQ(build.AddFileToBuild("main.c"), 1);
    EXPECT_TRUE(build.buildDefined());
    qm::test::ScriptedMessageBox boxes;
    // The answer has to be queued before the call that opens the box. notes.txt is in the project
    // but is no source, so adding it fails.
    boxes.expectOk("Could not add /p/notes.txt to build!");
    EXPECT_EQ(build.AddFileToBuild("/p/notes.txt"), 0);
    EXPECT_EQ(boxes.pending(), 0u);

    const qm::toolchain::ProjectTreeLayout tree = build.projectTree();
    // Sound: the unsaved project only shows as "New_Project"; faulty: the record took that
    // name as its path, and Save Project then wrote a file "New_Project" into the current
    // folder instead of asking for a name.
    EXPECT_TRUE(record.workspacePath.empty());
    EXPECT_EQ(tree.rootText, "New_Project");
    ASSERT_EQ(tree.files.size(), 1u);
    EXPECT_EQ(tree.files[0].path, "/p/main.c");
    EXPECT_TRUE(tree.files[0].inBuild);
    ASSERT_EQ(tree.groups.size(), 1u);
    EXPECT_EQ(tree.groups[0].name, "Docs");
    // The 1 passed as the last argument when "Docs" was first used comes back as the group's
    // flags.
    EXPECT_EQ(tree.groups[0].flags, 1u);
    ASSERT_EQ(tree.groups[0].files.size(), 1u);
    EXPECT_FALSE(tree.groups[0].files[0].inBuild);

    // The road never keeps a record the manager gave away.
    const std::unique_ptr<ProjectBuildConfig> taken = build.takeRecord();
    EXPECT_EQ(build.road().record(), nullptr);
    boxes.expectOk("No project or file is open to Build!");
    // With its record gone, the road reports that nothing is open, and the build counts as failed.
    build.BuildMake();
    EXPECT_FALSE(build.lastBuildSucceeded());
}

} // namespace
