/*
 * Feeds StatusInputs to statusPanes and compares the pane texts it returns. The tests carry no
 * state from call to call except where one copies nextRunState back into the inputs, as a caller
 * has to do between updates. Tables cover the run pane and the SFR page pane, where several inputs
 * compete for one text.
 */
#include "debug/status_panes.h"

#include <gtest/gtest.h>

using namespace qm::debug;
using S = RunState;

// The rows fix the precedence: a lost connection beats everything, then a running target or a
// multiple step decides, and only with both off does the run state name the text. During a running
// multiple step, Watching still shows through.
TEST(StatusPanes, RunPaneByConnectionRunAndStepState)
{
    struct Case
    {
        bool connected, running, multiple;
        S state;
        const char *want;
        // Defaulted so that only the rows about Step Over have to spell it out.
        bool stepOver = false;
    };
    const Case cases[] = {
        {false, true, true, S::Halted, "Not Connected"},
        {true, true, false, S::Halted, "Stepping"},
        {true, true, true, S::Watching, "Watching"},
        {true, true, true, S::Running, "Step In Progress"},
        {true, false, true, S::Halted, "Step In Progress"},
        // A Step Over's own steps and runs keep its text.
        {true, true, true, S::Halted, "Step In Progress", true},
        {true, true, true, S::Running, "Step In Progress", true},
        {true, false, false, S::Halted, "Halted"},
        {true, false, false, S::Running, "Running"},
        {true, false, false, S::Reset, "Reset"},
        {true, false, false, S::CoreReset, "Core Reset"},
        {true, false, false, S::Unknown, "Connected"},
        // Sound: the pane shows one line. Faulty: the string's line end was drawn in the pane.
        {true, false, false, S::FlashErased, "Flash Erased"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.want);
        StatusInputs in;
        in.connected = c.connected;
        in.targetRunning = c.running;
        in.multipleStep = c.multiple;
        in.stepOver = c.stepOver;
        in.runState = c.state;
        EXPECT_EQ(statusPanes(in).runText, c.want);
    }
}

// The erase report is a one-shot driven by the returned state: the first call reports and hands
// back Halted. If that were not stored, the next call would see FlashErased and report again.
TEST(StatusPanes, FlashErasedIsReportedOnceThenHalted)
{
    StatusInputs in;
    in.connected = true;
    in.runState = S::FlashErased;
    StatusPanes first = statusPanes(in);
    EXPECT_TRUE(first.reportFlashErased);
    EXPECT_EQ(first.nextRunState, S::Halted);
    in.runState = first.nextRunState;
    StatusPanes second = statusPanes(in);
    EXPECT_FALSE(second.reportFlashErased);
    EXPECT_EQ(second.runText, "Halted");
}

TEST(StatusPanes, PcWatchAndAdapterPanes)
{
    StatusInputs in;
    StatusPanes off = statusPanes(in);
    EXPECT_EQ(off.pcText, "PC: ????");
    EXPECT_EQ(off.adapterText, "Adapter: Not Connected");
    EXPECT_EQ(off.watchText, "Watchpoints Disabled");

    in.connected = true;
    // The PC is padded to four hex digits, so 0x3A becomes 003A, and the text ends in a space.
    in.pc = 0x3A;
    in.serialPort = 1;
    in.watchpointsEnabled = true;
    StatusPanes serial = statusPanes(in);
    EXPECT_EQ(serial.pcText, "PC: 003A ");
    EXPECT_EQ(serial.adapterText, "Adapter: COM 1 ");
    EXPECT_EQ(serial.watchText, "Watchpoints Enabled");
    in.watchpointMatch = true;
    // serialPort is still 1 and watchpoints are still enabled, so this step shows that the USB
    // serial wins over the COM number and a match wins over plain "Enabled".
    in.usbAdapter = true;
    in.adapterSerial = "SIM0001";
    StatusPanes usb = statusPanes(in);
    EXPECT_EQ(usb.adapterText, "Adapter: SIM0001 ");
    EXPECT_EQ(usb.watchText, "Watchpoint Match");
}

// An absent text and an empty text are different results. Families 5 and 19 give none until the
// read flag is set, and family 5 gives an empty one if the flag is set without a page. Family 15
// stays empty even with a page, and family 6 shows that a page without the flag is ignored.
TEST(StatusPanes, SfrPagePaneByFamilyAndReadFlag)
{
    struct Case
    {
        std::uint16_t family;
        bool read;
        std::optional<std::uint8_t> page;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {5, false, {}, std::nullopt},      {5, true, 0x0F, "SFRPAGE: 0F "},
        {5, true, std::nullopt, ""},       {19, false, {}, std::nullopt},
        {19, true, 0x01, "SFRPAGE: 01 "},  {15, false, {}, ""},
        {15, true, 0x01, ""},              {12, false, {}, ""},
        {6, false, 0x02, std::nullopt},    {30, true, 0x00, "SFRPAGE: 00 "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.family) + (c.read ? " read" : ""));
        StatusInputs in;
        in.connected = true;
        in.family = c.family;
        in.readSfrPage = c.read;
        in.sfrPage = c.page;
        EXPECT_EQ(statusPanes(in).sfrPageText, c.want);
    }
    EXPECT_EQ(sfrPageSourceFor(7), SfrPageSource::HaltCopy);
    EXPECT_EQ(sfrPageSourceFor(38), SfrPageSource::LiveRegister);
}
