/*
 * Reads and writes a CAN controller through its indirect registers on a simulated bus, and checks
 * that each sequence leaves the controller as it found it. The rig starts with a controller
 * already in use; a sequence selects an index through the address register, moves data, then puts
 * back what it disturbed. The bus logs its calls and can fail a chosen one, which lets the last
 * test break a sequence at one step after another.
 */
#include "recording_bus.h"

#include "tests/support/peripherals/can0_controller.h"

#include "debug/can0_access.h"

#include <gtest/gtest.h>

#include <functional>

namespace qm::debug::test {
namespace {

using peripherals::Can0Controller;

// A CAN controller mid-program: an index selected, object 3 requested last with a read mask,
// interface set 1 holding its own words, and three valid objects.
struct CanRig
{
    explicit CanRig(int family = 5)
    {
        bus.familyCode = family;
        for (std::uint8_t sfr : {Can0Controller::AdrSfr, Can0Controller::DatHSfr,
                                 Can0Controller::DatLSfr})
            bus.attach(sfr, 1, can);
        can.setAddress(0x05);
        can.word(8) = 0x0003;
        can.word(9) = 0x0013;
        for (int i = 0; i < 9; ++i) {
            can.word(std::uint8_t(10 + i)) = std::uint16_t(0x1000 + i);
            can.word(std::uint8_t(34 + i)) = std::uint16_t(0x2000 + i);
        }
        for (int n = 1; n <= 32; ++n) {
            // Object n holds n << 8 | i in word i, so word 3 of object 17 is 0x1103 and a row read
            // from a neighbouring object shows at once.
            for (int i = 0; i < 9; ++i)
                can.object(n)[std::size_t(i)] = std::uint16_t(n << 8 | i);
            can.setValid(n, n == 1 || n == 17 || n == 32);
        }
        can.word(2) = 0x0102;
        can.word(64) = 0xA5A5;
    }
    CanWords if1() { return setWords(10); }
    CanWords setWords(int first)
    {
        CanWords w;
        for (int i = 0; i < 9; ++i)
            w[std::size_t(i)] = can.word(std::uint8_t(first + i));
        return w;
    }
    // The controller's registers a sequence must leave as they were.
    void expectRestored(const std::string &why)
    {
        SCOPED_TRACE(why);
        EXPECT_EQ(can.address(), 0x05);
        EXPECT_EQ(can.word(8) & 0xFF, 0x03);
        EXPECT_EQ(can.word(9) & 0xFF, 0x13);
        // Requesting object 3 again loads 0x0300 and up into interface set 1, so its earlier
        // words, 0x1000 and up, must be written back after that transfer.
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(can.word(std::uint8_t(10 + i)), 0x1000 + i) << i;
    }

    Can0Controller can;
    RecordingBus bus;
};

TEST(Can0Access, RegisterFileReadsEachIndexThenPutsCan0AdrBack)
{
    CanRig rig;
    std::array<std::uint16_t, can0::kRegisterFileWords> words{};
    ASSERT_EQ(ReadCanRegisterFile(rig.bus, 1, words), adapter::status::Ok);
    EXPECT_EQ(words[2], 0x0102);
    EXPECT_EQ(words[64], 0xA5A5);
    // Valid bits count from object 1 in bit 0 of word 88; objects 17 and 32 are bits 0 and 15 of
    // word 89, which gives 0x8001.
    EXPECT_EQ(words[88], 0x0001);
    EXPECT_EQ(words[89], 0x8001);
    EXPECT_EQ(words[9], 0x0013);
    // One read saves the address, 18 rounds of three calls select an index and read data, and one
    // write restores the address: 56 calls.
    ASSERT_EQ(rig.bus.log.size(), 1 + 18 * 3 + 1u);
    EXPECT_EQ(rig.bus.log[0], "r 01:DA=05");
    EXPECT_EQ(rig.bus.log[1], "w 01:DA=00");
    EXPECT_EQ(rig.bus.log[2], "r 01:D9=00");
    EXPECT_EQ(rig.bus.log.back(), "w 01:DA=05");
    rig.expectRestored("read");
}

TEST(Can0Access, MessageObjectsReadOnlyTheValidOnesThroughInterfaceSet1)
{
    CanRig rig;
    CanMessageRows rows{};
    ASSERT_EQ(ReadCanMessageObjects(rig.bus, rows), adapter::status::Ok);
    EXPECT_EQ(rows[0], rig.can.object(1));
    EXPECT_EQ(rows[16], rig.can.object(17));
    EXPECT_EQ(rows[31], rig.can.object(32));
    EXPECT_EQ(rows[1], CanWords{}) << "an invalid object shows zeros";
    // Rows 32 and 33 follow the 32 objects and hold interface sets 1 and 2, with set 1 as it was
    // before the transfers used it.
    EXPECT_EQ(rows[32][0], 0x1000);
    EXPECT_EQ(rows[33][8], 0x2008);
    // Three objects, then object 3 again as the request goes back: nothing else was moved.
    EXPECT_EQ(rig.can.transfers(), 4);
    rig.expectRestored("read");
}

TEST(Can0Access, WritesReachTheControllerAndCan0AdrEndsAsEdited)
{
    CanRig rig;
    CanRegisterWrites writes;
    writes.words = {{3, 0x2301}, {64, 0x0001}};
    ASSERT_EQ(WriteCanRegisters(rig.bus, 1, writes), adapter::status::Ok);
    EXPECT_EQ(rig.can.word(3), 0x2301);
    EXPECT_EQ(rig.can.word(64), 0x0001);
    EXPECT_EQ(rig.can.address(), 0x05);
    // Without an address among the edits the old index 0x05 came back; an edited address takes its
    // place as the final value.
    writes.address = 0x0A;
    ASSERT_EQ(WriteCanRegisters(rig.bus, 1, writes), adapter::status::Ok);
    EXPECT_EQ(rig.can.address(), 0x0A);

    CanRig objects;
    CanMessageWrites m;
    CanWords edited{};
    edited.fill(0xBEEF);
    edited[3] = 0x8000;
    m.objects = {{2, edited}, {33, edited}};
    // if1 is what interface set 1 holds at the end, so passing the rig's own words lets
    // expectRestored hold; the zeros in if2 do reach set 2.
    m.if1 = objects.if1();
    m.if2 = CanWords{};
    ASSERT_EQ(WriteCanMessageObjects(objects.bus, m), adapter::status::Ok);
    EXPECT_EQ(objects.can.object(2), edited);
    EXPECT_EQ(objects.setWords(34), CanWords{});
    objects.expectRestored("message write");
}

// Sound: whatever step fails, CAN0ADR, the command request and mask and interface set 1 are as
// they were, and the failure is returned, on family 5 and on family 6's CAN derivatives
// (0x40-0x43) alike. Faulty: the first failure returned at once and left the controller on
// another index or object.
TEST(Can0Access, AFailureAtAnyStepLeavesTheControllerAsItWas)
{
    CanMessageWrites m;
    CanWords edited{};
    edited.fill(0x4242);
    m.objects = {{1, edited}, {32, edited}};
    const struct
    {
        const char *name;
        std::function<AdapterStatus(RecordingBus &, const CanWords &)> run;
        // Calls at the end of a clean run that put the controller back; the loop subtracts them to
        // find where the body ends.
        std::size_t restoreCalls;
    } cases[] = {
        {"register file",
         [](RecordingBus &bus, const CanWords &) {
             std::array<std::uint16_t, can0::kRegisterFileWords> w{};
             return ReadCanRegisterFile(bus, 1, w);
         },
         1},
        {"message objects",
         [](RecordingBus &bus, const CanWords &) {
             CanMessageRows rows{};
             return ReadCanMessageObjects(bus, rows);
         },
         24},
        {"register writes",
         [](RecordingBus &bus, const CanWords &) {
             CanRegisterWrites w;
             w.words = {{3, 0x1111}, {6, 0x2222}};
             return WriteCanRegisters(bus, 1, w);
         },
         1},
        {"message writes",
         [&m](RecordingBus &bus, const CanWords &if1) {
             CanMessageWrites w = m;
             w.if1 = if1;
             return WriteCanMessageObjects(bus, w);
         },
         26},
    };
    for (const int family : {5, 6}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(c.name) + " on family " + std::to_string(family));
            CanRig whole(family);
            ASSERT_EQ(c.run(whole.bus, whole.if1()), adapter::status::Ok);
            // A clean run gives the call count, so the loop fits each family and sequence. The
            // register file takes 56 calls with 1 restore: k runs from 0 to 55, and 55 is the
            // restore itself.
            const std::size_t calls = whole.bus.log.size();
            // Each step of the body, and the first restore, which must not stop the others.
            for (std::size_t k = 0; k <= calls - c.restoreCalls; ++k) {
                CanRig rig(family);
                rig.bus.failAt = int(k);
                EXPECT_EQ(c.run(rig.bus, rig.if1()), adapter::status::NoResponse) << k;
                const std::string why = std::to_string(k) + ": " + rig.bus.log[k];
                if (k < calls - c.restoreCalls) {
                    rig.expectRestored(why);
                } else if (c.restoreCalls > 1) {
                    // With a single restore call the failed one is the address write itself, so
                    // only the status is checked; with several, the address must still come back.
                    EXPECT_EQ(rig.can.address(), 0x05) << why;
                }
            }
        }
    }
}

} // namespace
} // namespace qm::debug::test
