#include "adapter/gui/connect_dlg.h"

#include "adapter/wire/adapter_wire.h"
#include "platform/gui/modal_dialog.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>

using namespace qm::adapter;
namespace wire = qm::wire;

namespace {

ConnectOptions serialOnPort(int port)
{
    ConnectOptions o;
    o.adapterKind = wire::AdapterKindSerial;
    o.comPort = port;
    return o;
}

TEST(ConnectDlg, WithoutUsbAdaptersTheSerialAdapterIsChosenAndAHighPortIsListed)
{
    ConnectOptions preset = serialOnPort(15);
    preset.adapterKind = wire::AdapterKindUsb;
    preset.debugInterface = 0;
    CConnectDlg dialog(preset);
    EXPECT_EQ(dialog.options().adapterKind, wire::AdapterKindSerial);
    EXPECT_TRUE(dialog.serialButton()->isChecked());
    EXPECT_TRUE(dialog.jtagButton()->isChecked());
    EXPECT_TRUE(dialog.portList()->isEnabled());
    EXPECT_FALSE(dialog.adapterList()->isEnabled());
    EXPECT_FALSE(dialog.powerBox()->isEnabled());
    // JTAG offers the chain's configuration.
    EXPECT_TRUE(dialog.jtagChainButton()->isEnabled());
    EXPECT_TRUE(dialog.strobeButton()->isHidden());
    EXPECT_EQ(dialog.portList()->currentText(), "COM15");
    EXPECT_EQ(dialog.baudList()->currentText(), "115200");

    // Dropping the list down probes COM1-COM12 and keeps the current port.
    dialog.portListed = [](int port) { return port == 3; };
    dialog.fillPortList();
    QStringList items;
    for (int i = 0; i < dialog.portList()->count(); ++i)
        items << dialog.portList()->itemText(i);
    EXPECT_EQ(items, QStringList({"COM3", "COM15", "Other COM..."}));
    EXPECT_EQ(dialog.portList()->currentText(), "COM15");
}

TEST(ConnectDlg, UsbAdaptersEnableTheirControlsAndTheSmallAdapterHasNoPowerBox)
{
    ConnectOptions preset = serialOnPort(1);
    preset.adapterKind = wire::AdapterKindUsb;
    preset.adapterSerials = {"EC300001", "EC300002"};
    preset.adapterProductIds = {wire::PidUsbDebugAdapter, wire::PidSmallAdapter};
    preset.selectedAdapter = "EC300002";
    preset.strobeButtonVisible = true;
    CConnectDlg dialog(preset);
    EXPECT_TRUE(dialog.usbButton()->isChecked());
    EXPECT_TRUE(dialog.adapterList()->isEnabled());
    EXPECT_FALSE(dialog.portList()->isEnabled());
    EXPECT_EQ(dialog.adapterList()->currentText(), "EC300002");
    EXPECT_FALSE(dialog.powerBox()->isEnabled());
    EXPECT_FALSE(dialog.strobeButton()->isHidden());
    EXPECT_TRUE(dialog.strobeButton()->isEnabled());

    dialog.adapterList()->setCurrentIndex(0);
    emit dialog.adapterList()->activated(0);
    EXPECT_EQ(dialog.options().selectedAdapter, "EC300001");
    EXPECT_EQ(dialog.options().selectedProductId, wire::PidUsbDebugAdapter);
    EXPECT_TRUE(dialog.powerBox()->isEnabled());

    dialog.jtagButton()->click();
    EXPECT_EQ(dialog.options().debugInterface, 0);
    EXPECT_FALSE(dialog.strobeButton()->isEnabled());
}

TEST(ConnectDlg, OtherComPortTakesTheTypedNumberAndCancelKeepsThePort)
{
    struct Case
    {
        const char *typed;
        int result;
        int want;
    };
    const Case cases[] = {{"17", QDialog::Accepted, 17},
                          {"17", QDialog::Rejected, 4},
                          {"abc", QDialog::Accepted, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " " + std::to_string(c.result));
        CConnectDlg dialog(serialOnPort(4));
        std::string asked;
        qm::platform::ScopedModalResponder responder([&](QDialog &d, const std::string &name) {
            asked = name;
            static_cast<OtherCOMPortDlg &>(d).edit()->setText(c.typed);
            return c.result;
        });
        const int other = dialog.portList()->findText("Other COM...");
        ASSERT_GE(other, 0);
        emit dialog.portList()->activated(other);
        EXPECT_EQ(asked, "OtherCOMPortDlg");
        EXPECT_EQ(dialog.options().comPort, c.want);
        EXPECT_EQ(dialog.portList()->currentText().toStdString(),
                  "COM" + std::to_string(c.want));
    }
}

TEST(ConnectDlg, StrobeTimeDialogShowsTheTimeOfTheSlider)
{
    CSetC2ClockStrobeTime low(0);
    EXPECT_EQ(low.timeText()->text(), "0.250000 us");
    CSetC2ClockStrobeTime dialog(1);
    EXPECT_EQ(dialog.timeText()->text(), "0.250000 us");
    dialog.slider()->setValue(39);
    EXPECT_EQ(dialog.timeText()->text(), "5.000000 us");
    EXPECT_EQ(dialog.value(), 39);

    // The Connection Options button hands the value over and takes it back on OK.
    ConnectOptions preset = serialOnPort(1);
    preset.strobeButtonVisible = true;
    preset.strobeTime = 5;
    CConnectDlg options(preset);
    qm::platform::ScopedModalResponder responder([](QDialog &d, const std::string &) {
        auto &strobe = static_cast<CSetC2ClockStrobeTime &>(d);
        EXPECT_EQ(strobe.slider()->value(), 5);
        strobe.slider()->setValue(20);
        return int(QDialog::Accepted);
    });
    options.strobeButton()->click();
    EXPECT_EQ(options.options().strobeTime, 20);
}

TEST(ConnectDlg, ConnectBeforeReadsTheRememberBoxAfterEitherButton)
{
    struct Case
    {
        bool yes;
        bool remember;
    };
    for (const Case c : {Case{true, true}, Case{false, true}, Case{false, false}}) {
        SCOPED_TRACE(std::to_string(c.yes) + std::to_string(c.remember));
        CConnectBeforeDlg dialog;
        EXPECT_EQ(dialog.windowTitle(), "Connect?");
        dialog.rememberBox()->setChecked(c.remember);
        (c.yes ? dialog.yesButton() : dialog.noButton())->click();
        EXPECT_EQ(dialog.result(), c.yes ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_EQ(dialog.remember(), c.remember);
    }
}

} // namespace
