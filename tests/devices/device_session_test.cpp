/*
 * Checks the session that owns the device record and state and keeps the target text shown to the
 * user. The text is separate from the record: it changes through its own show and reset calls.
 */
#include "devices/device_session.h"

#include "devices/part_names.h"
#include "fake_target_reads.h"

#include <gtest/gtest.h>

using namespace qm::devices;

TEST(DeviceSession, ConnectThenDisconnectTexts)
{
    DeviceSession session(DebugInterface::C2);
    EXPECT_EQ(session.record().codeSize, 32896u);
    // A new session already describes family 0 in its record, yet the text keeps a placeholder
    // until a target name is shown.
    EXPECT_EQ(session.targetText(), "Target: Tarnexxxxx");
    EXPECT_EQ(session.state().partName, partNameFor(0, 0));

    session.showTargetName(0, 0x00);
    const std::string family0 = session.targetText();
    EXPECT_EQ(family0, "Target: " + partNameFor(0, 0));
    session.showTargetName(35, 0x00);  // no row: the pane keeps the previous chip
    EXPECT_EQ(session.targetText(), family0);
    session.showTargetName(52, 0x61);
    EXPECT_EQ(session.targetText(), "Target: unknown");
    session.resetTargetName();
    EXPECT_EQ(session.targetText(), "Target: Tarnexxxxx");

    session.setPartName(60, 0x00);
    EXPECT_EQ(session.state().partName, "unknown");
}

TEST(DeviceSession, LoadForAHandPickedFamilyAndSfrNames)
{
    DeviceSession session(DebugInterface::Jtag);
    DeviceIdentity identity;
    identity.familyCode = 5;
    identity.derivativeId = 0x30;
    identity.dsrVersion = 7;
    identity.revision = 2;
    ASSERT_EQ(session.loadDeviceInfo(identity, DebugInterface::Jtag, nullptr), 0u);
    EXPECT_EQ(session.record().dsrVersion, 7);
    ASSERT_EQ(session.loadDeviceInfoFor(42, 0xD0, DebugInterface::C2, nullptr), 0u);
    EXPECT_EQ(session.record().familyCode, 42);
    // A family picked by hand brings no version or revision, so the 7 and 2 of the earlier load
    // must be replaced by zero.
    EXPECT_EQ(session.record().dsrVersion, 0);
    EXPECT_EQ(session.record().revision, 0);
    EXPECT_EQ(session.loadDeviceInfoFor(55, 0x00, DebugInterface::C2, nullptr),
              kStatusUnknownFamily);

    // The two name sources exclude each other: choosing paged names leaves the static table null,
    // and choosing a static table empties the paged names.
    EXPECT_TRUE(session.selectSfrNameTable(5, 0x30));
    EXPECT_EQ(session.sfrNameTable(), nullptr);
    EXPECT_EQ(session.pagedSfrNames().count(), 153u);
    EXPECT_TRUE(session.selectSfrNameTable(1, 0x10));
    EXPECT_EQ(session.sfrNameTable(), &staticSfrNameTable(StaticSfrTable::B));
    EXPECT_EQ(session.pagedSfrNames().count(), 0u);
}
