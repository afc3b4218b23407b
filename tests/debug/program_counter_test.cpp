/*
 * Checks how ProgramCounter reads, refuses and writes the PC over a faked adapter. A test plants a
 * PC in the `direct` bytes, calls the code, then compares the status, value() and the texts that
 * `show` collected. Writes are judged by the frames the fake recorded. Line lookups work on the
 * symbols of blink.omf, which SetUp loads before any test body runs.
 */
#include "fake_sfr_adapter.h"

#include "adapter/protocol_reads.h"
#include "adapter/target_ram.h"
#include "debug/program_counter.h"

using namespace qm;
using namespace qm::debug;
using namespace qm::debug::test;
namespace c2 = qm::wire::c2;

namespace {

class Pc : public FakeSfrAdapter
{
protected:
    void SetUp() override
    {
        FakeSfrAdapter::SetUp();
        useFamily(20, true);
        // Both bounds are themselves accepted: 0x3E00 and 0x4000 pass, while 0x3E01 to 0x3FFF are
        // refused.
        device.record().reservedStart = 0x3E00;
        device.record().reservedEnd = 0x4000;
        bool types = false;
        ASSERT_TRUE(symbols.LoadSymbols(std::string(QM_FIXTURES_DIR) + "/objfiles/blink.omf",
                                        types));
        lookup.omfLoaded = true;
    }
    void programCounterIs(std::uint16_t pc)
    {
        // The address comes from the halt map, low byte first: 0x3E01 puts 0x01 at `at` and 0x3E
        // at the next address.
        const std::uint8_t at = device.state().haltMap.pc;
        direct[at] = std::uint8_t(pc);
        direct[at + 1] = std::uint8_t(pc >> 8);
    }

    adapter::TargetRam ram{proto, host, device};
    adapter::ProtocolReads reads{proto};
    ProgramCounter pc{ram, device, &reads};
    objfiles::CSymFile symbols;
    SourceLookup lookup;
    std::vector<std::string> messages;
    std::function<void(const std::string &)> show = [this](const std::string &m) {
        messages.push_back(m);
    };
};

} // namespace

TEST_F(Pc, ReservedAreaIsRefusedStrictlyInsideItsBounds)
{
    const std::pair<std::uint16_t, bool> cases[] = {
        {0x0000, false}, {0x3E00, false}, {0x3E01, true}, {0x3FFF, true}, {0x4000, false}};
    for (auto [value, reserved] : cases) {
        SCOPED_TRACE(value);
        messages.clear();
        programCounterIs(value);
        const ProgramCounter::Checked c = pc.readChecked(show);
        EXPECT_EQ(c.status, adapter::status::Ok);
        EXPECT_EQ(c.reserved, reserved);
        // A refusal is no link error: the status stays Ok, the value reads as 0 and one message is
        // shown.
        EXPECT_EQ(pc.value(), reserved ? 0 : value);
        EXPECT_EQ(messages.size(), reserved ? 1u : 0u);
    }
    EXPECT_EQ(invalidPcMessage(0x3FFF),
              "Failed reading Program Counter.\r\nInvalid PC of 3FFFH returned by target.");
}

TEST_F(Pc, LineOfThePcAndItsUpdate)
{
    const objfiles::OmfLineRecord r = symbols.tables().line(2);
    programCounterIs(std::uint16_t(r.address));
    int line = 0;
    std::string file;
    EXPECT_EQ(pc.ReadPcLine(symbols, lookup, line, file, show), adapter::status::Ok);
    EXPECT_EQ(line, int(r.line));
    EXPECT_FALSE(file.empty());

    programCounterIs(0x3E01);
    EXPECT_EQ(pc.ReadPcLine(symbols, lookup, line, file, show), adapter::status::Ok);
    EXPECT_EQ(line, -1) << "no line for a refused PC";

    // A PC without a line asks first; Cancel writes nothing.
    std::vector<std::string> questions;
    bool answer = false;
    // `answer` is captured by reference, so setting it to true later turns the next question into
    // a yes.
    auto ask = [&](const std::string &q) {
        questions.push_back(q);
        return answer;
    };
    frames.clear();
    // Starts as true so that the false checked below must come from the call itself.
    bool changed = true;
    EXPECT_EQ(pc.SetProgramCounter(0x3000, symbols, lookup, ask, changed), adapter::status::Ok);
    EXPECT_FALSE(changed);
    EXPECT_TRUE(frames.empty());
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], noLineForPcQuestion(0x3000));
    answer = true;
    EXPECT_EQ(pc.SetProgramCounter(0x3000, symbols, lookup, ask, changed), adapter::status::Ok);
    EXPECT_TRUE(changed);
    EXPECT_EQ(pc.value(), 0x3000);
    const std::uint8_t at = device.state().haltMap.pc;
    // The PC goes out as two one-byte writes, low byte first: 0x3000 becomes 0x00, then 0x30.
    EXPECT_EQ(frames, (std::vector<Bytes>{{c2::WriteDirectBlock, at, 1, 0x00},
                                          {c2::WriteDirectBlock, std::uint8_t(at + 1), 1, 0x30}}));
    // A PC on a line is written without a question.
    questions.clear();
    EXPECT_EQ(pc.SetProgramCounter(std::uint16_t(r.address), symbols, lookup, ask, changed),
              adapter::status::Ok);
    EXPECT_TRUE(questions.empty());
}
