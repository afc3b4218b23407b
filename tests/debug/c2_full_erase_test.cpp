/*
 * Runs the full-space erase over the C2 debug wire against a fake adapter and checks register
 * traffic, result and time limit. The fixture answers register reads from a device id and a status
 * byte, looked up at each read, so a test can change them just before the erase. Writes are
 * collected in c2Registers as 'A' (address) and 'D' (data) pairs and compared in order.
 */
#include "debug/c2_full_erase.h"
#include "fake_sfr_adapter.h"

#include <gtest/gtest.h>

namespace qm::debug::test {
namespace {

class C2FullEraseTest : public FakeSfrAdapter
{
protected:
    void SetUp() override
    {
        FakeSfrAdapter::SetUp();
        useFamily(15, true);
        c2DataRead = [this](std::uint8_t address) { return address == 0 ? deviceId : 0; };
        c2AddressRead = [this] { return statusByte; };
    }
    std::uint8_t deviceId = 15;
    std::uint8_t statusByte = 0x40;
};

TEST_F(C2FullEraseTest, FamilyTablesPickPageRegisterSwitchAndWriteOnce)
{
    struct Row
    {
        std::uint8_t id;
        std::uint8_t pageRegister;
        bool pageSwitch;
        bool writeOnce;
    } rows[] = {
        {11, 0x97, false, false}, {15, 0xBF, true, false}, {24, 0xBF, true, true},
        {45, 0xA7, false, false}, {16, 0xA7, false, true}, {54, 0xA7, true, false},
        {0, 0xA7, false, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(int(r.id));
        EXPECT_EQ(GetC2PageRegister(r.id), r.pageRegister);
        EXPECT_EQ(UsesErasePageSwitch(r.id), r.pageSwitch);
        EXPECT_EQ(IsOtpDeviceId(r.id), r.writeOnce);
    }
}

TEST_F(C2FullEraseTest, SwitchFamilyWritesTheSequenceAroundThePageRegister)
{
    std::uint8_t received = 0;
    EXPECT_GE(C2FullSpaceErase(proto, &received), 0);
    EXPECT_EQ(received, 0x40);
    // The page switch surrounds the erase command: 0xBF, the page register of family 15, gets 1
    // before the start code goes to 0xDF and 0 after it.
    const std::vector<std::pair<char, std::uint8_t>> expected = {
        {'A', 0},    {'A', 0x02}, {'D', kC2ProgrammingEnable[0]}, {'D', kC2ProgrammingEnable[1]},
        {'A', 0xB7}, {'D', kC2FlashKey[0]}, {'D', kC2FlashKey[1]}, {'A', 0xBF}, {'D', 1},
        {'A', 0xDF}, {'D', kC2EraseStartCode}, {'A', 0xBF}, {'D', 0},
    };
    EXPECT_EQ(c2Registers, expected);
}

TEST_F(C2FullEraseTest, ResultByStatusBitAndFamily)
{
    // Bit 6 clear is only accepted from write-once parts and families 30 and 35.
    struct Row
    {
        std::uint8_t id;
        std::uint8_t status;
        bool notConfirmed;
    } rows[] = {
        {15, 0x40, false}, {15, 0x00, true}, {45, 0x00, true},
        {16, 0x00, false}, {30, 0x00, false}, {35, 0x00, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(int(r.id));
        deviceId = r.id;
        statusByte = r.status;
        const adapter::AdapterStatus s = C2FullSpaceErase(proto);
        // An unconfirmed erase is still a non-negative status, so a check for s < 0 alone does not
        // catch it.
        EXPECT_GE(s, 0);
        EXPECT_EQ(s == kEraseNotConfirmed, r.notConfirmed);
    }
}

TEST_F(C2FullEraseTest, StuckBusyBitEndsAtTheBound)
{
    // 0x80 sets bit 7 and leaves bit 6 clear, so the wait can end only by the 30 ms limit; the 5 s
    // check leaves room for a slow machine.
    statusByte = 0x80;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(C2FullSpaceErase(proto, nullptr, std::chrono::milliseconds(30)),
              adapter::status::NoResponse);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST_F(C2FullEraseTest, FailingCommandStopsTheSequence)
{
    // Silent on the flash key write: nothing after it is sent.
    fail = [](const Bytes &f) { return f[0] == wire::c2::WriteDataRegister && f[1] == 0xA5; };
    EXPECT_LT(C2FullSpaceErase(proto), 0);
    ASSERT_FALSE(c2Registers.empty());
    EXPECT_EQ(c2Registers.back(), std::make_pair('A', std::uint8_t(0xB7)));
}

} // namespace
} // namespace qm::debug::test
