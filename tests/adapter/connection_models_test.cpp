/*
 * Checks the logic behind the connection choices without any window: which ports are offered and
 * what state they are in, how the options settle into a consistent view, and how times and
 * progress are worded. The functions mostly turn plain values into plain values; the port checks
 * also go through the process-wide COM port mapping, which the test replaces and then restores.
 */
#include "platform/pty_pair.h"
#include "platform/serial_port.h"
#include "adapter/connection_models.h"

#include <gtest/gtest.h>

using namespace qm;
using namespace qm::adapter;

TEST(ConnectionModels, PortListProbesWithoutOpeningAndKeepsTheCurrentPort)
{
    // Port 15 fails the probe but is listed because it is the current one. In the second call port
    // 5 is both current and found, and appears once.
    const std::vector<std::string> list =
        connectionPortList(15, [](int port) { return port == 2 || port == 5; });
    EXPECT_EQ(list, (std::vector<std::string>{"COM2", "COM5", "COM15", "Other COM..."}));
    EXPECT_EQ(connectionPortList(5, [](int port) { return port == 5; }),
              (std::vector<std::string>{"COM5", "Other COM..."}));

    auto pty = platform::PtyPair::create();
    ASSERT_TRUE(pty.ok());
    const std::string path = pty.value()->devicePath();
    // Three cases: port 1 leads to a live pty, port 2 to a path that does not exist, and port 3
    // has no path. Having a mapping is therefore not enough to be listed.
    const auto old = platform::setComPortMapping([path](int port) {
        return port == 1 ? path : port == 2 ? std::string("/nonexistent/qm-tty") : std::string();
    });
    EXPECT_TRUE(isPortListed(1));
    EXPECT_FALSE(isPortListed(2));
    EXPECT_FALSE(isPortListed(3));

    EXPECT_EQ(checkPortStatusText(1), "COM1 is working properly.");
    EXPECT_EQ(checkPortStatusText(2), "COM2 is invalid.");
    // Holding the device open elsewhere is what turns the answer from working to in use.
    platform::SerialPort holder;
    ASSERT_TRUE(holder.open(path).ok());
    EXPECT_EQ(checkPortStatusText(1), "COM1 is in use.");
    holder.close();
    EXPECT_EQ(checkPortStatusText(1), "COM1 is working properly.") << "the check closed again";
    // The mapping is shared by the whole process, so later tests would inherit this one.
    platform::setComPortMapping(old);
}

TEST(ConnectionModels, RefreshRules)
{
    ConnectOptions o;
    o.adapterKind = 3;
    o.strobeButtonVisible = true;
    o.comPort = 15;
    o.baud = 9600;
    // The refresh corrects the options in place and returns what to show, so each later step
    // starts from values the previous call may have changed.
    ConnectOptionsView v = refreshConnectOptions(o);
    EXPECT_EQ(o.adapterKind, 2u) << "no USB adapter attached: the serial adapter";
    EXPECT_TRUE(v.serialControls);
    EXPECT_FALSE(v.usbControls);
    EXPECT_FALSE(v.powerBox);
    EXPECT_FALSE(v.jtagChainButton);
    EXPECT_TRUE(v.strobeButtonShown);
    EXPECT_TRUE(v.strobeButtonEnabled);
    // 9600 is not among the offered rates, so the selection falls to index 2, which is 115200.
    EXPECT_EQ(v.baudSelection, 2);
    EXPECT_EQ(v.portSelection, "COM15");

    // Has to be set again because the first refresh replaced it with 2.
    o.adapterKind = 3;
    o.debugInterface = 0;
    o.adapterSerials = {"A1", "B2"};
    // Runs parallel to the serials: B2 at index 1 takes 0x8253. With nothing selected yet, the
    // first adapter is chosen.
    o.adapterProductIds = {0x8044, 0x8253};
    v = refreshConnectOptions(o);
    EXPECT_EQ(o.selectedAdapter, "A1");
    EXPECT_EQ(v.adapterSelection, 0);
    EXPECT_TRUE(v.usbControls);
    EXPECT_TRUE(v.powerBox);
    EXPECT_FALSE(v.strobeButtonEnabled) << "JTAG has no strobe";
    o.selectedAdapter = "B2";
    v = refreshConnectOptions(o);
    EXPECT_EQ(o.selectedProductId, 0x8253);
    EXPECT_FALSE(v.powerBox) << "the small adapter cannot power the target";

    EXPECT_EQ(baudIndex(38400), 0);
    EXPECT_EQ(baudIndex(57600), 1);
    EXPECT_EQ(baudForIndex(2), 115200u);
    // An index of -1, meaning no selection, gives 0 and not a default rate.
    EXPECT_EQ(baudForIndex(-1), 0u);
}

TEST(ConnectionModels, StrobeAndTransferTexts)
{
    EXPECT_EQ(strobeTimeText(1), "0.250000 us");
    // The values fit (n + 1) * 0.125 us: 2 gives 0.375 and 39 gives 5. By that rule 0 would give
    // 0.125, but it is raised to the time for 1.
    EXPECT_EQ(strobeTimeText(0), "0.250000 us");
    EXPECT_EQ(strobeTimeText(2), "0.375000 us");
    EXPECT_EQ(strobeTimeText(39), "5.000000 us");

    TransferProgress half = transferProgress(50, 200);
    EXPECT_EQ(half.caption, "File Transfer - 25%");
    EXPECT_EQ(half.end, TransferProgress::End::Running);
    TransferProgress done = transferProgress(200, 200);
    EXPECT_EQ(done.end, TransferProgress::End::Done);
    EXPECT_EQ(done.endText, "File transferred successfully");
    // One byte beyond the total counts as finished with possible errors, which sets it apart from
    // an exact match.
    TransferProgress past = transferProgress(201, 200);
    EXPECT_EQ(past.end, TransferProgress::End::DoneWithErrors);
    EXPECT_EQ(past.endText, "File transferred, but errors may have occurred during transmission");
    // Sound: nothing to send is done; faulty: the percentage divided by zero.
    TransferProgress empty = transferProgress(0, 0);
    EXPECT_EQ(empty.end, TransferProgress::End::Done);
    EXPECT_EQ(empty.caption, "File Transfer - 100%");
}
