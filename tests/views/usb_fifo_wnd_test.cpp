#include "tests/support/scripted_message_box.h"
#include "tests/views/grab_support.h"
#include "views/address_edit.h"
#include "views/model/target_memory.h"
#include "views/usb_fifo_wnd.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QtTest/QTest>

#include <map>

using namespace qm::views;
using namespace qm::test;

namespace {

// Each FIFO space holds its own bytes: (space << 4) + offset.
class FifoSpaces : public TargetMemory
{
public:
    std::int32_t read(std::uint8_t *buffer, std::uint32_t address, std::uint32_t length,
                      std::uint8_t space) override
    {
        ++reads[space];
        for (std::uint32_t i = 0; i < length; ++i)
            buffer[i] = std::uint8_t((space << 4) + address + i);
        return 0;
    }
    std::int32_t write(const std::uint8_t *, std::uint32_t, std::uint32_t, std::uint8_t) override
    {
        ++writes;
        return 0;
    }
    bool connected() const override { return true; }
    std::map<int, int> reads;
    int writes = 0;
};

struct FifoWindow
{
    explicit FifoWindow(int endpoint)
    {
        const std::uint32_t bytes = 64u << endpoint;
        w.SetEndpointName("ENDPOINT " + std::to_string(endpoint));
        w.SetReadSpaces(std::uint8_t(32 + 2 * endpoint), std::uint8_t(33 + 2 * endpoint));
        w.SetAddressDigits(endpoint == 3 ? 4 : 3);
        w.SetFifoSizes(bytes, bytes);
        w.setTargetMemory(&memory);
        w.resize(420, 520);
        w.show();
    }
    FifoSpaces memory;
    USBFIFOWnd w{63301, "FIFO 1"};
};

// Both FIFOs from their own spaces with their counts; read-only whatever the run state, and
// the flags' boxes cannot be clicked over. Faulty: OUT showing the IN space, a typed digit
// reaching the target, or a click changing a flag the target did not set.
TEST(UsbFifoWindowWidget, ShowsBothFifosWithCountsAndTakesNoInput)
{
    FifoWindow f(1);
    USBFIFOWnd &w = f.w;
    EXPECT_EQ(w.titleBox()->text(), "ENDPOINT 1");
    ASSERT_EQ(w.UpdateAll(), 0);
    w.SetInCount(3);
    w.SetOutCount(130);
    EXPECT_EQ(cellText(w.grid(FifoPane::In)->model(), 1), "21");
    EXPECT_EQ(cellText(w.grid(FifoPane::Out)->model(), 1), "31");
    EXPECT_EQ(w.countBox(FifoPane::In)->text(), "3");
    EXPECT_EQ(w.countBox(FifoPane::Out)->text(), "130");
    EXPECT_EQ(w.offsetCaption(FifoPane::Out)->text(), " Out FIFO Offset:");
    grabbed(w, "usb-fifo-widget");

    w.SetReadOnly(false);
    typeInto(*w.grid(FifoPane::In), 0, "55");
    EXPECT_EQ(f.memory.writes, 0);
    QCheckBox *split = w.checkBox(FifoCheck::Split);
    ASSERT_TRUE(split->isChecked());
    QTest::mouseClick(split, Qt::LeftButton);
    EXPECT_TRUE(split->isChecked());
}

// SPLIT off shows only the pane of the IN-side flag, its other pane's controls hidden too.
TEST(UsbFifoWindowWidget, SplitOffShowsOnlyTheChosenPane)
{
    FifoWindow f(2);
    USBFIFOWnd &w = f.w;
    UsbFifoFlags flags;
    flags.split = false;
    flags.inSide = false;
    w.SetEndpointState(flags);
    EXPECT_FALSE(w.grid(FifoPane::In)->isVisible());
    EXPECT_FALSE(w.offsetBox(FifoPane::In)->isVisible());
    EXPECT_FALSE(w.countBox(FifoPane::In)->isVisible());
    EXPECT_TRUE(w.grid(FifoPane::Out)->isVisible());
    EXPECT_FALSE(w.checkBox(FifoCheck::Split)->isChecked());
    flags.inSide = true;
    w.SetEndpointState(flags);
    EXPECT_TRUE(w.grid(FifoPane::In)->isVisible());
    EXPECT_FALSE(w.grid(FifoPane::Out)->isVisible());
}

// Endpoint 0: captions without "In"/"Out" and disabled boxes. Go To takes the FIFO's end and
// refuses beyond it with the range named; the offset box shows where the pane went.
TEST(UsbFifoWindowWidget, EndpointZeroCaptionsAndGoToRange)
{
    FifoWindow f(0);
    USBFIFOWnd &w = f.w;
    w.SetSingleFifoMode();
    EXPECT_EQ(w.countCaption(FifoPane::In)->text(), " FIFO Count:");
    EXPECT_EQ(w.countCaption(FifoPane::Out)->text(), " FIFO Count:");
    EXPECT_FALSE(w.checkBox(FifoCheck::Inprdy)->isEnabled());

    ScriptedMessageBox boxes;
    EXPECT_TRUE(w.GoToAddress(64, 1));
    EXPECT_TRUE(boxes.texts().empty());
    boxes.expect(qm::platform::Answer::Ok, "Address is out of range.");
    EXPECT_FALSE(w.GoToAddress(65, 1));
    EXPECT_FALSE(w.GoToAddress(0, 2)) << "no third pane";
    w.offsetBox(FifoPane::In)->setText("10");
    QTest::keyClick(w.offsetBox(FifoPane::In), Qt::Key_Return);
    EXPECT_EQ(w.offsetBox(FifoPane::In)->text().trimmed(), "10");
}

} // namespace
