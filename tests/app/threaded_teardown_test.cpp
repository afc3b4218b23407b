#include "adapter/adapter_connection.h"
#include "app/ide_settings.h"
#include "app/main_frame.h"
#include "app/zed_app.h"
#include "adapter/target_link.h"
#include "adapter/wire/adapter_wire.h"
#include "platform/hid_library.h"
#include "sim/fake_hid.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QWidget>

#include <memory>
#include <string>

using namespace qm;
using namespace qm::app;

namespace {

// Sound: closing the frame stops the HID read thread and the UART bridge before the objects
// they use go, with traffic in flight on both; faulty: a thread outlives the link it reads or
// the frame, which ThreadSanitizer (and AddressSanitizer) report. Runs in the TSan stage.
TEST(ThreadedTeardown, FrameGoesWithALiveUsbLinkAndARunningUartBridge)
{
    auto hid = std::make_shared<sim::FakeHidLibrary>();
    hid->addAdapter(sim::Personality::SmallBridge, 20, "SIM0001");
    auto previous = platform::installHidLibrary(hid);
    {
        CZedApp app;
        app.setSettingsSection(std::make_unique<MemoryProfileSection>());
        ASSERT_TRUE(app.InitInstance({}));
        // Nothing paints while the link waits: Qt scales pictures on its own pooled threads,
        // which ThreadSanitizer cannot follow in an uninstrumented Qt.
        for (QWidget *w : QApplication::topLevelWidgets())
            w->hide();
        adapter::TargetLink *link = &app.mainFrame()->adapterConnection().link();
        ASSERT_NE(link, nullptr);
        link->state.adapterKind = wire::AdapterKindUsb;
        link->state.rememberedSerial = "SIM0001";
        ASSERT_TRUE(link->SelectSavedUsbAdapter());
        ASSERT_EQ(link->OpenAdapterLink(), 1);
        ASSERT_TRUE(link->channel.isRunning());
        ASSERT_EQ(link->StartUartBridge(), 1);
        ASSERT_TRUE(link->uart.running());
        const std::string text = "still sending when the frame closes";
        hid->queueUart({'u', 'p'});
        ASSERT_EQ(link->QueueUartTransmit(reinterpret_cast<const uint8_t *>(text.data()),
                                          text.size(), true),
                  1);
    }
    EXPECT_FALSE(hid->isOpen()) << "the teardown leaves the adapter open";
    platform::installHidLibrary(previous);
}

} // namespace
