#include "toolchain/build_manager.h"

#include <gtest/gtest.h>

using qm::toolchain::BuildManager;
using qm::toolchain::ProjectBuildConfig;

namespace {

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
    EXPECT_EQ(build.projectVendor(), -1);
    EXPECT_EQ(build.workspacePath(), nullptr);
    EXPECT_FALSE(build.browseSource());
    EXPECT_FALSE(build.snapshot().hasRecord);

    build.setRecord(record(BuildManager::KeilVendor));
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
    EXPECT_EQ(build.snapshot().vendor, -1);
}

TEST(BuildManager, SessionResetForgetsTheDefinedBuild)
{
    BuildManager build;
    build.setBuildDefined(true);
    EXPECT_TRUE(build.snapshot().buildDefined);
    build.resetSession();
    EXPECT_FALSE(build.snapshot().buildDefined);
    EXPECT_FALSE(build.snapshot().building);
}

} // namespace
