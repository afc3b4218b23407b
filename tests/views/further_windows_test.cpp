#include "tests/debug/recording_bus.h"
#include "tests/support/peripherals/rtc_interface.h"
#include "tests/views/grab_support.h"

#include "debug/debug_window_pass.h"
#include "debug/rtc.h"
#include "devices/peripheral_windows.h"
#include "views/further_windows.h"
#include "views/gen_reg_edit.h"
#include "views/periph_wnd.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QtTest/QTest>

#include <algorithm>
#include <cctype>
#include <set>

using namespace qm;
using namespace qm::views;

namespace {

constexpr int RtcCommand = 105, Adc0CalibrationCommand = 106, LinCommand = 216,
              DmaCommand = 33300, PulseCommand = 33301, E2promCommand = 33275,
              Adc0Command = 33227, DpwmCommand = 33228;

// The further windows of one chip over a recording bus, with the RTC interface modelled.
class FurtherWindowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (std::uint8_t sfr : {peripherals::RtcInterface::AddressSfr,
                                 peripherals::RtcInterface::DataSfr,
                                 peripherals::RtcInterface::ControlSfr})
            bus.attach(sfr, 0, rtc);
        rtc.address = 0x01;
        rtc.control = 0x81;
        rtc.regs[1] = 0x5A;
        // 2009-02-13 23:31:30 in the count, low byte first.
        for (int i = 0; i < 4; ++i)
            rtc.regs[std::size_t(2 + i)] = std::uint8_t(1234567890u >> (8 * i));
    }
    void create(std::uint8_t further, int family)
    {
        bus.familyCode = family;
        windows.create(further, family);
    }
    PeriphWnd *window(int command)
    {
        auto *w = qobject_cast<PeriphWnd *>(windows.windowForCommand(command));
        if (w) {
            w->setFloating(true);
            w->resize(300, 900);
        }
        return w;
    }
    // The windows show their labels in capitals.
    static std::string upper(std::string text)
    {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](unsigned char c) { return char(std::toupper(c)); });
        return text;
    }
    static std::string line(PeriphWnd *w, const std::string &label)
    {
        const MaskBuffer &m = w->edit()->buffer();
        for (int n = 0; n < int(w->GetItemList().size()); ++n) {
            const std::string text = test::lineOf(m, n);
            if (text.rfind(upper(label), 0) == 0)
                return text.substr(text.find("= ") + 2);
        }
        return "no line " + label;
    }
    static void type(PeriphWnd *w, const std::string &label, const char *text)
    {
        MaskBuffer &m = w->edit()->buffer();
        for (int n = 0; n < int(w->GetItemList().size()); ++n) {
            if (test::lineOf(m, n).rfind(upper(label), 0) == 0) {
                m.setCaret(m.lineStart(n) + 17);
                QTest::keyClicks(w->edit(), text);
                return;
            }
        }
        ADD_FAILURE() << "no line " << label;
    }
    bool wrote(std::uint8_t sfr) const
    {
        char prefix[8];
        std::snprintf(prefix, sizeof prefix, "w %02X", unsigned(sfr));
        return std::any_of(bus.log.begin(), bus.log.end(), [&](const std::string &e) {
            return e.rfind(prefix, 0) == 0;
        });
    }

    QMainWindow frame;
    FurtherWindows windows{frame, 63100};
    debug::test::RecordingBus bus;
    peripherals::RtcInterface rtc;
};

// Sound: the RTC window opens with the interface's registers and the count as a date, an edited
// day moves the count by a day at the write-back, and the interface is as it was. Faulty: the
// calendar bytes of another line, or a count written from stale buffer bytes.
TEST_F(FurtherWindowsTest, RtcWindowShowsTheCountAsADateAndWritesAnEditedDay)
{
    create(devices::RtcInterface, 12);
    PeriphWnd *w = window(RtcCommand);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(windows.toggle(RtcCommand, bus, true), 0);
    ASSERT_TRUE(w->isVisible());
    EXPECT_FALSE(w->isReadOnly());
    EXPECT_EQ(line(w, "register 1 "), "5A");
    EXPECT_EQ(line(w, "count year"), "2009");
    EXPECT_EQ(line(w, "count month"), "02");
    EXPECT_EQ(line(w, "count day"), "13");
    EXPECT_EQ(line(w, "count second"), "30");
    EXPECT_EQ(line(w, "control"), "81");
    EXPECT_EQ(windows.visibleCommands(), std::vector<int>{RtcCommand});

    type(w, "count day", "14");
    bus.log.clear();
    ASSERT_EQ(windows.writeBack(bus), 0);
    std::uint32_t count = 0;
    for (int i = 3; i >= 0; --i)
        count = count << 8 | rtc.regs[std::size_t(2 + i)];
    EXPECT_EQ(count, 1234567890u + 86400u);
    EXPECT_EQ(rtc.address, 0x01);
    EXPECT_EQ(rtc.control, 0x81);
    EXPECT_TRUE(w->isReadOnly()) << "read-only from the write-back on";
    bus.log.clear();
    ASSERT_EQ(windows.writeBack(bus), 0);
    EXPECT_TRUE(bus.log.empty()) << "nothing edited, nothing sent";
}

// Sound: a read that fails shows '?' and takes no typing until a read succeeds; a shown window
// hides without a read. Faulty: the last values shown as if current, or a read on every hide.
TEST_F(FurtherWindowsTest, AFailedReadShowsUnknownUntilAReadSucceeds)
{
    create(devices::RtcInterface, 12);
    PeriphWnd *w = window(RtcCommand);
    ASSERT_NE(w, nullptr);
    bus.failAt = 0;
    EXPECT_LT(windows.toggle(RtcCommand, bus, true), 0);
    EXPECT_TRUE(w->isVisible()) << "the window still opens";
    EXPECT_TRUE(w->isReadOnly());
    EXPECT_EQ(line(w, "register 1 "), "??");
    EXPECT_EQ(rtc.address, 0x01) << "the failed read left the interface as it was";

    bus.failAt = -1;
    const std::size_t before = bus.log.size();
    EXPECT_EQ(windows.toggle(RtcCommand, bus, true), 0);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(bus.log.size(), before) << "hiding reads nothing";
    EXPECT_EQ(windows.toggle(RtcCommand, bus, true), 0);
    EXPECT_FALSE(w->isReadOnly());
    EXPECT_EQ(line(w, "register 1 "), "5A");

    // While the target runs the window opens read-only and unread.
    windows.toggle(RtcCommand, bus, true);
    const std::size_t running = bus.log.size();
    windows.toggle(RtcCommand, bus, false);
    EXPECT_TRUE(w->isReadOnly());
    EXPECT_EQ(bus.log.size(), running);
}

// Sound: an edit survives a hide and a show (which reads the target again) and still goes at
// the write-back, also with the window closed. Faulty: the read took the edit back, or a closed
// window's edit never reached the target.
TEST_F(FurtherWindowsTest, AnEditSurvivesAReadAndGoesWithTheWindowClosed)
{
    create(devices::LinRegisters, 17);
    PeriphWnd *w = window(LinCommand);
    ASSERT_NE(w, nullptr);
    bus.sfr(0x93, 0) = 0x44;
    ASSERT_EQ(windows.toggle(LinCommand, bus, true), 0);
    type(w, "register 4 ", "c5");
    windows.toggle(LinCommand, bus, true);
    ASSERT_EQ(windows.toggle(LinCommand, bus, true), 0);
    EXPECT_EQ(line(w, "register 4 "), "C5");
    windows.toggle(LinCommand, bus, true);
    ASSERT_FALSE(w->isVisible());

    bus.log.clear();
    ASSERT_EQ(windows.writeBack(bus), 0);
    const std::vector<std::string> &log = bus.log;
    // Register 4 is written between the saved index pair and its restore.
    const auto index = std::find(log.begin(), log.end(), "w 92=04");
    ASSERT_NE(index, log.end());
    EXPECT_EQ(*(index + 1), "w 93=C5");
    EXPECT_FALSE(w->IsModified());
}

// Sound: each DMA line's bytes go to its own channel and SFR, the pulse counter shows its
// stream low byte first, and its read-only counters take no typing. Faulty: a 16-bit line's
// high byte in the next channel, or a counter written that counts on its own.
TEST_F(FurtherWindowsTest, DmaAndPulseCounterLinesReachTheirRegisters)
{
    create(devices::RtcInterface | devices::DmaIndirect, 42);
    PeriphWnd *dma = window(DmaCommand);
    PeriphWnd *pulse = window(PulseCommand);
    ASSERT_NE(dma, nullptr);
    ASSERT_NE(pulse, nullptr);
    EXPECT_EQ(windows.windows().size(), 3u) << "RTC, DMA indirect and pulse counter";
    ASSERT_EQ(windows.toggle(DmaCommand, bus, true), 0);
    type(dma, "ch1 index", "1234");
    bus.log.clear();
    ASSERT_EQ(windows.writeBack(bus), 0);
    EXPECT_EQ(bus.log, (std::vector<std::string>{"r 02:D1=00", "w 02:D1=01", "w 02:CE=34",
                                                 "w 02:CF=12", "w 02:D1=00"}));

    bus.sfr(0xF2, 2) = 0x03;
    bus.sfr(0xF3, 2) = 0x02;
    bus.sfr(0xF4, 2) = 0x01;
    bus.sfr(0xE4, 2) = 0x01; // the latch needs no re-arming
    ASSERT_EQ(windows.toggle(PulseCommand, bus, true), 0);
    EXPECT_EQ(line(pulse, "count "), "010203");
    type(pulse, "history", "777777");
    type(pulse, "mode", "5a");
    bus.log.clear();
    ASSERT_EQ(windows.writeBack(bus), 0);
    EXPECT_EQ(bus.log, std::vector<std::string>{"w 02:FC=5A"});
}

// Sound: a chip without the ADC0 and DPWM sets has no such windows, and an edit left in them by
// the earlier chip never reaches the new one. Faulty: 0xAB or 0xAD of another chip written.
TEST_F(FurtherWindowsTest, AnotherChipNeitherShowsNorWritesTheAdc0AndDpwmWindows)
{
    create(devices::Adc0DpwmRegisters, 14);
    PeriphWnd *dpwm = window(DpwmCommand);
    ASSERT_NE(dpwm, nullptr);
    ASSERT_NE(window(Adc0Command), nullptr);
    ASSERT_EQ(windows.toggle(DpwmCommand, bus, true), 0);
    EXPECT_EQ(dpwm->GetItemList().size(), 45u);
    type(dpwm, "register 3 ", "99");

    create(devices::RtcInterface, 12);
    EXPECT_EQ(windows.windowForCommand(DpwmCommand), nullptr);
    EXPECT_FALSE(dpwm->isVisible());
    EXPECT_EQ(windows.toggle(DpwmCommand, bus, true), 0);
    bus.log.clear();
    ASSERT_EQ(windows.writeBack(bus), 0);
    EXPECT_FALSE(wrote(0xAD));
    EXPECT_TRUE(bus.log.empty());

    create(devices::Adc0DpwmRegisters, 14);
    EXPECT_EQ(window(DpwmCommand), dpwm) << "made once a run";
    EXPECT_FALSE(dpwm->IsModified());
}

// Sound: in the passes a hidden window costs nothing, a shown one is read in its step, and the
// E2PROM window stays open when the project closes. Faulty: traffic for closed windows.
TEST_F(FurtherWindowsTest, PassSlotsReadOnlyShownWindows)
{
    create(devices::RtcInterface | devices::E2promMemory, 30);
    FurtherSlots steps = furtherWindowSlots([this] { return &windows; }, bus);
    debug::DebugWindowPass pass;
    pass.setRefreshOrder(steps.refresh);
    pass.setWriteBackOrder(steps.writeBack);
    ASSERT_EQ(pass.RefreshAllDebugWindows(), 0);
    EXPECT_TRUE(bus.log.empty());

    PeriphWnd *e2prom = window(E2promCommand);
    ASSERT_NE(e2prom, nullptr);
    e2prom->show();
    bus.sfr(0xD1, 256) = 0x6C;
    ASSERT_EQ(pass.RefreshAllDebugWindows(), 0);
    EXPECT_FALSE(e2prom->isReadOnly());
    EXPECT_EQ(line(e2prom, "byte 1f"), "6C");
    EXPECT_EQ(pass.WriteBackDebugWindows(), 0);
    EXPECT_TRUE(e2prom->isReadOnly());

    windows.windowForCommand(RtcCommand)->show();
    windows.hideAll();
    EXPECT_FALSE(windows.windowForCommand(RtcCommand)->isVisible());
    EXPECT_TRUE(e2prom->isVisible());
}

// A register file behind an index SFR and a data SFR, unpaged.
struct IndexedRegisters : sim::SfrHook
{
    IndexedRegisters(std::uint8_t indexSfr, std::uint8_t dataSfr)
        : index(indexSfr)
        , data(dataSfr)
    { }
    std::uint8_t readSfr(std::uint8_t address, std::uint8_t) override
    {
        return address == index ? selected : regs[selected & 31];
    }
    void writeSfr(std::uint8_t address, std::uint8_t, std::uint8_t value) override
    {
        if (address == index)
            selected = value;
        else
            regs[selected & 31] = value;
    }
    std::uint8_t index, data, selected = 0;
    std::array<std::uint8_t, 32> regs{};
};

// Sound: the ADC0 calibration window shows a 12-bit value packed from its two registers, and a
// typed value goes back into both, the other nibble of the shared register kept. Faulty: a line
// numbered off its buffer byte, so the value lands in the wrong registers.
TEST_F(FurtherWindowsTest, Adc0CalibrationShowsAndWritesTwelveBitValues)
{
    create(devices::Adc0Calibration, 12);
    IndexedRegisters cal(0xBE, 0xBD);
    bus.attach(0xBE, 256, cal);
    bus.attach(0xBD, 256, cal);
    cal.regs[4] = 0xAB;
    cal.regs[7] = 0xC5;
    cal.regs[20] = 0x3D;
    PeriphWnd *w = window(Adc0CalibrationCommand);
    ASSERT_NE(w, nullptr);
    ASSERT_EQ(windows.toggle(Adc0CalibrationCommand, bus, true), 0);
    EXPECT_EQ(line(w, "calibration 2"), "0ABC");
    EXPECT_EQ(line(w, "register 20"), "3D");

    type(w, "calibration 2", "0123");
    ASSERT_EQ(windows.writeBack(bus), 0);
    EXPECT_EQ(cal.regs[4], 0x12);
    EXPECT_EQ(cal.regs[7], 0x35);
}

} // namespace

namespace {

// Sound: every byte of each window's buffer is shown by exactly one line (family 42's RTC
// window by its registers 0-19), and the pulse counter's lines stream 21 bytes. Faulty: a
// buffer byte nobody shows, or two lines that write the same register.
TEST(FurtherItems, EachBufferByteHasOneLine)
{
    using devices::FurtherKind;
    const struct
    {
        FurtherKind kind;
        int bytes;
    } cases[] = {{FurtherKind::Rtc, 33},   {FurtherKind::Rtc42, 20},
                 {FurtherKind::Adc0Calibration, 22}, {FurtherKind::DmaIndirect, 56},
                 {FurtherKind::E2prom, 32}, {FurtherKind::Lin, 18},
                 {FurtherKind::Dpwm, 45},  {FurtherKind::Adc0, 65}};
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.kind));
        std::multiset<int> shown;
        for (const devices::FurtherItem &item : devices::furtherItems(c.kind)) {
            for (int i = 0; i < item.width / 8; ++i)
                shown.insert(item.bytes[std::size_t(i)]);
        }
        EXPECT_EQ(int(shown.size()), c.bytes);
        for (int b = 0; b < c.bytes; ++b)
            EXPECT_EQ(shown.count(b), 1u) << b;
    }
    int stream = 0;
    for (const devices::FurtherItem &item : devices::furtherItems(FurtherKind::PulseCounter))
        stream += item.width / 8;
    EXPECT_EQ(stream, 21);
}

} // namespace
