#include "debug/bp_if.h"
#include "debug/debug_session.h"
#include "devices/device_session.h"
#include "objfiles/sym_file.h"
#include "objfiles/browse_info.h"
#include "tests/support/debug_session_test_access.h"

#include <gtest/gtest.h>

#include <algorithm>

using qm::debug::DebugSession;

namespace {

using Access = qm::debug::DebugSessionTestAccess;

// A session with the device record of family 0.
struct Session : DebugSession
{
    Session()
        : DebugSession(qm::objfiles::ObjectContext{})
    {
        createDevice(qm::devices::DebugInterface::C2);
    }
};

bool allAre(std::span<const uint8_t> bytes, uint8_t value)
{
    return std::all_of(bytes.begin(), bytes.end(), [value](uint8_t b) { return b == value; });
}

TEST(DebugSession, ImagesAreAllocatedWithTheirSizeAndFill)
{
    DebugSession session{qm::objfiles::ObjectContext{}};
    EXPECT_TRUE(Access::codeBytes(session).empty()) << "no buffer before the allocation";
    ASSERT_TRUE(session.allocateImages());
    EXPECT_EQ(Access::codeBytes(session).size(), 0x20000u);
    EXPECT_EQ(Access::xdataBytes(session).size(), 0x10000u);
    EXPECT_EQ(Access::regShadow(session).size(), 65u);
    EXPECT_TRUE(allAre(Access::codeBytes(session), 0xFF));
    EXPECT_TRUE(allAre(Access::xdataBytes(session), 0xFF));
    EXPECT_TRUE(allAre(Access::regShadow(session).first(64), 0x00));
    EXPECT_EQ(Access::regShadow(session)[64], 0xFF);
    Access::releaseImages(session);
    EXPECT_TRUE(Access::codeBytes(session).empty());
    EXPECT_TRUE(Access::regShadow(session).empty());
}

// Sound: the session reset takes the write-once flag from the device record's family and starts
// with no breakpoints. Faulty: the last session's flag was kept.
TEST(DebugSession, ResetFollowsTheDeviceFamily)
{
    Session session;
    const struct
    {
        int family;
        bool leftOver, writeOnce;
    } cases[] = {{16, false, true}, {56, false, true}, {1, true, false}, {28, true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.family);
        Access::device(session).record().familyCode = static_cast<uint16_t>(c.family);
        Access::device(session).state().writeOnce = c.leftOver;
        const qm::debug::CBPIF *before = session.bpif();
        EXPECT_EQ(session.resetSession(), c.writeOnce);
        EXPECT_EQ(session.device()->state().writeOnce, c.writeOnce);
        EXPECT_NE(session.bpif(), before) << "the breakpoints are replaced whole";
        const qm::debug::DebugSnapshot s = session.snapshot();
        EXPECT_EQ(s.writeOnce, c.writeOnce);
        EXPECT_EQ(s.familyCode, c.family);
        EXPECT_EQ(s.breakpointCount, 0);
        EXPECT_FALSE(s.running);
        EXPECT_FALSE(s.downloaded);
    }
}

// Sound: the symbol cache follows the project's chip, on only for the part that asks for it.
// Faulty: it followed the last connected part, or none at all.
TEST(DebugSession, TheProjectsChipSetsTheSymbolCache)
{
    Session session;
    for (const auto &[family, cache] : {std::pair{45, true}, std::pair{20, false}}) {
        SCOPED_TRACE(family);
        ASSERT_TRUE(session.LoadDeviceFor(std::uint16_t(family), 0, "Part",
                                          qm::devices::DebugInterface::C2));
        EXPECT_EQ(session.device()->record().familyCode, family);
        EXPECT_EQ(session.symFile()->cacheEnabled(), cache);
    }
}

TEST(DebugSession, MissingBrowseFileLeavesNothingLoaded)
{
    Session session;
    session.loadBrowseInfo("/nonexistent/blink.omf");
    EXPECT_FALSE(session.snapshot().browseLoaded);
    session.releaseAll();
    EXPECT_EQ(session.device(), nullptr);
    EXPECT_EQ(session.snapshot().breakpointCount, 0);
}

// Sound: "browse loaded" is the result of the last load, for the editor's menu and the command
// rules alike. Faulty: the rules counted the symbols, so a file read without browse records
// disabled Go To Definition while the menu offered it.
TEST(DebugSession, BrowseLoadedIsTheResultOfTheLastLoad)
{
    Session session;
    session.loadBrowseInfo(QM_FIXTURES_DIR "/debug/stepper.c");
    EXPECT_TRUE(session.snapshot().browseLoaded);
    session.clearBrowseInfo();
    EXPECT_FALSE(session.snapshot().browseLoaded);
}

} // namespace
