/*
 * Drives the write-back and refresh passes of the CAN, ADC calibration and DMA0 windows against a
 * fake target, and the set-up that fits these windows to a chip. Digits typed into a window become
 * pending edits. A write-back then turns them into register-field writes, which the fake keeps in
 * its list, or into bus accesses, which the recording bus logs as text. The expected logs fix the
 * order of the accesses as well as their values, and a repeated write-back must find nothing left
 * to send.
 */
#include "tests/debug/recording_bus.h"
#include "tests/support/peripherals/can0_controller.h"

#include "devices/peripheral_windows.h"
#include "views/can_reg_wnd.h"
#include "views/debug_windows.h"
#include "views/gen_reg_edit.h"
#include "views/peripheral_table_passes.h"
#include "views/table_reg_wnds.h"
#include "views/trac_rec_wnd.h"

#include <gtest/gtest.h>

#include <QMainWindow>
#include <QtTest/QTest>

using namespace qm;
using namespace qm::views;

namespace {

// The windows' target: the recording bus, and the register-field writes as they were asked.
class FakeTablesTarget final : public PeripheralTablesTarget
{
public:
    // The page number is ignored and the image is a member, so the pointer handed out stays good
    // for as long as the target lives.
    Status readPage(std::uint16_t, const PageImage *&image) override
    {
        image = &page;
        return 0;
    }
    Status writeFields(std::span<debug::RegisterFieldWrite> items) override
    {
        for (debug::RegisterFieldWrite &item : items) {
            // The copy is taken before the flag is cleared, so the list keeps the item as the pass
            // handed it over. The flag is cleared even when fieldStatus is a failure, which leaves
            // the returned status as the sign of it.
            fields.push_back(item);
            item.edited = false;
        }
        return fieldStatus;
    }
    debug::PeripheralBus &bus() override { return recording; }
    std::uint8_t runControlState() const override { return 1; }

    PageImage page{};
    debug::test::RecordingBus recording;
    std::vector<debug::RegisterFieldWrite> fields;
    Status fieldStatus = 0;
};

// The windows are never shown: their fields are laid out at the first read.
void typeInto(RegWnd &w, int line, int column, const char *digits)
{
    // Layout comes first because the caret is placed from the line's start in the laid-out buffer.
    w.edit()->ensureLaidOut();
    w.edit()->buffer().setCaret(w.edit()->buffer().lineStart(line) + column);
    QTest::keyClicks(w.edit(), digits);
}

TEST(PeripheralTablePasses, CanWriteBackSendsSfrsAsFieldsAndWordsThroughCan0Adr)
{
    CANRegWnd w(62062, "CAN SFR's", 150);
    w.resize(260, 400);
    for (int n = 0; n < CanRegModel::kFieldCount; ++n)
        w.ShowRegister(w.model().field(n).label, true);
    for (std::string_view label : devices::kCan0PageOneLabels)
        w.SetRegisterPage(std::string(label), 1);
    w.CollectSfrPages();
    w.RecalcLayout();
    FakeTablesTarget target;
    peripherals::Can0Controller can;
    // One controller answers for all three SFRs on page 1, so word accesses over the bus end up in
    // its memory and its address can be checked afterwards.
    for (std::uint8_t sfr : {0xDA, 0xD9, 0xD8})
        target.recording.attach(sfr, 1, can);
    // Differs from both 0x03 and 0x0A, so the address check at the end cannot pass on a leftover
    // value.
    can.setAddress(0x07);

    typeInto(w, 1, 17, "12");   // can0cn
    typeInto(w, 4, 17, "2301"); // can0bttm
    typeInto(w, 0, 17, "0a");   // can0adr
    target.fieldStatus = adapter::status::NoResponse;
    EXPECT_EQ(WriteBackCanRegisters(w, target), adapter::status::NoResponse);
    // 0x13 is bits 0, 1 and 4, one for each line typed into above.
    EXPECT_EQ(w.model().pendingWord(), 0x13u) << "a failed write-back keeps its edits";

    target.fieldStatus = 0;
    target.fields.clear();
    ASSERT_EQ(WriteBackCanRegisters(w, target), 0);
    // Only can0cn travels as a register field. The other two edits show up in the controller:
    // can0bttm in word 3, which is reached through the address register, so an address edit sent
    // earlier would be overwritten.
    ASSERT_EQ(target.fields.size(), 1u);
    EXPECT_EQ(target.fields[0].addresses[0], 0xF8);
    EXPECT_EQ(target.fields[0].page, 1);
    EXPECT_EQ(target.fields[0].value, 0x12u);
    EXPECT_EQ(can.word(3), 0x2301);
    EXPECT_EQ(can.address(), 0x0A) << "CAN0ADR's own edit goes last";
    EXPECT_EQ(w.model().pendingWord(), 0u);
    EXPECT_EQ(WriteBackCanRegisters(w, target), 0);
    EXPECT_EQ(target.fields.size(), 1u) << "nothing pending, nothing sent";
}

TEST(PeripheralTablePasses, AdcAndDmaWriteBacksAddressEachEditedByte)
{
    ADC0CptWnd adc(62083, "ADC Calibration", 150);
    adc.resize(260, 700);
    adc.setSfrs(0xBA, 0xBB, 15);
    DMA0InstrWnd dma(62077, "DMA0 Instruction RAM", 150);
    dma.resize(260, 900);
    dma.setSfrs(0xDD, 0xDE, 3);
    FakeTablesTarget target;
    // Nonzero start values make the restored address recognisable at the end of each log.
    target.recording.sfr(0xBA, 15) = 0x11;
    target.recording.sfr(0xDD, 3) = 0x22;

    typeInto(adc, 1 + 2, 4, "a5");  // master 2
    typeInto(adc, 1 + 2, 12, "5a"); // slave 2
    ASSERT_EQ(WriteBackAdcCalibration(adc, target), 0);
    // The address register is read first and put back last. In between, an edited byte costs one
    // address write and one data write: master 2 goes to 0x02, slave 2 to 0x40 + 2 = 0x42.
    EXPECT_EQ(target.recording.log,
              (std::vector<std::string>{"r 0F:BA=11", "w 0F:BA=02", "w 0F:BB=A5", "w 0F:BA=42",
                                        "w 0F:BB=5A", "w 0F:BA=11"}));
    target.recording.log.clear();
    typeInto(dma, 7, 4, "c3");
    ASSERT_EQ(WriteBackDma0Instructions(dma, target), 0);
    EXPECT_EQ(target.recording.log, (std::vector<std::string>{"r 03:DD=22", "w 03:DD=07",
                                                              "w 03:DE=C3", "w 03:DD=22"}));
    target.recording.log.clear();
    EXPECT_EQ(WriteBackDma0Instructions(dma, target), 0);
    EXPECT_TRUE(target.recording.log.empty());

    // Read: the address goes to 0, 64 data reads, the address back.
    ASSERT_EQ(RefreshDma0Instructions(dma, target), 0);
    EXPECT_EQ(target.recording.log.size(), 67u);
    target.recording.log.clear();
    ASSERT_EQ(RefreshAdcCalibration(adc, target), 0);
    // Reading sets bit 7 of the address, which the write-back left clear: the blocks start at 0x80
    // and 0xC0.
    EXPECT_EQ(target.recording.log[1], "w 0F:BA=80");
    EXPECT_EQ(target.recording.log[37], "w 0F:BA=C0");
    EXPECT_EQ(target.recording.log.back(), "w 0F:BA=11");
}

TEST(PeripheralTablePasses, TheChipsSetUpShapesTheWindowsAndHidesWhatItLacks)
{
    QMainWindow frame;
    DebugWindows windows(frame);
    windows.createViewers();
    const PeripheralTableWindows w = windows.peripheralTables();
    devices::TargetDeviceRecord record;
    record.familyCode = 5;
    record.derivativeId = 0x30;
    applyPeripheralSetup(w, record);
    EXPECT_EQ(w.can->model().sfrPages(), std::vector<int>{1});
    EXPECT_TRUE(w.can->model().field(4).enabled) << "can0bttm shown on a CAN chip";
    EXPECT_EQ(w.trace->model().lineCount(), 62);
    EXPECT_FALSE(w.trace->IsBanked());
    // A child widget does not count as visible until its parent is shown, so the frame goes first.
    frame.show();
    w.can->show();
    w.trace->show();
    EXPECT_EQ(visibleTableCommands(w), (std::vector<int>{33134, 33155}));

    // Sound: the next chip's set-up hides what it does not offer. Faulty: the CAN0 window
    // stayed and wrote 0xDA of a chip with another register there.
    record.familyCode = 7;
    record.derivativeId = 'H';
    applyPeripheralSetup(w, record);
    EXPECT_FALSE(w.can->isVisible());
    EXPECT_TRUE(w.trace->isVisible());
    EXPECT_TRUE(w.trace->IsBanked());
    EXPECT_FALSE(w.can->model().field(4).enabled);
    EXPECT_EQ(w.can->model().sfrPages(), std::vector<int>{});
    EXPECT_EQ(w.cache->limitSfr(), 0xA3);
    // 33155 is the trace window's command; 33134 went away with the CAN window.
    EXPECT_EQ(visibleTableCommands(w), (std::vector<int>{33155}));
}

} // namespace
