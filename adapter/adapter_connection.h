#pragma once

#include "adapter/connect_road.h"
#include "adapter/connection_models.h"
#include "adapter/target_link.h"
#include "adapter/target_ram.h"
#include "adapter/wire/adapter_wire.h"
#include "devices/target_device_record.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qm::platform {
class BusyPump;
class ProgressDisplay;
} // namespace qm::platform

namespace qm::adapter {

// The adapter settings: the connection owns them, and the link takes them from here alone.
struct AdapterSettings
{
    devices::DebugInterface debugInterface = devices::DebugInterface::C2;
    int adapterKind = wire::AdapterKindSerial;
    int serialPort = -1; ///< COM port 1 to 512; the link has none for any other value
    std::string rememberedSerial; ///< the USB adapter to open
    int usbPower = 8; ///< the USB power command's argument: 0 powers the target after a disconnect
};

// What the command rules read of the connection.
struct AdapterSnapshot
{
    bool connected = false;
    int usbProductId = 0; ///< 0 for the serial adapter
    bool connectionBusy = false; ///< Connect or Disconnect is under way
};

// The connection to the debug adapter: the link with its threads, adapter selection and the
// settings it runs with. Its message boxes go through the shared service, its waits through the
// program's pump, so a wait keeps the interface alive and counts as busy.
class AdapterConnection
{
public:
    // The reply time-out the link starts with, in ms.
    static constexpr uint32_t DefaultReplyTimeoutMs = 2000;

    AdapterConnection(platform::BusyPump &pump, platform::ProgressDisplay &progress);
    /// Stops the adapter threads before the link and its locks go.
    ~AdapterConnection();
    AdapterConnection(const AdapterConnection &) = delete;
    AdapterConnection &operator=(const AdapterConnection &) = delete;

    TargetLink &link() { return *m_link; }
    const TargetLink &link() const { return *m_link; }
    bool isConnected() const { return m_link->state.connected != 0; }

    const AdapterSettings &settings() const { return m_settings; }
    // Each setter keeps the value and hands the settings to the link.
    void setSettings(const AdapterSettings &settings);
    void setDebugInterface(devices::DebugInterface debugInterface);
    void setAdapterKind(int kind);
    void setSerialPort(int port);
    // A port chosen by the user: an illegal one is also warned about.
    void selectSerialPort(int port);
    void setUsbPower(int power);
    // The C2 strobe time of Connection Options, which the project keeps.
    void setC2StrobeTime(uint8_t value) { m_link->state.c2StrobeTime = value; }
    // Opens the USB adapter with this serial number, which becomes the remembered one.
    AdapterStatus openUsbAdapter(const std::string &serial);
    // Opens the remembered USB adapter when it is attached; one that is gone is forgotten.
    void selectSavedUsbAdapter();
    // After a target stopped answering: the road closes the link, and nothing stays connected
    // (a failure while disconnected only resets the state).
    void dropTarget();
    // At the program's close: a connected USB adapter is released and the link closed.
    void closeConnection();
    // Ends the HID read thread and the UART bridge; the link stays.
    void stopThreads();

    AdapterSnapshot snapshot() const;

    // The connect road and the RAM helpers run over the debug session's device; the session
    // binds them again whenever it makes a new device. Null until the first binding. The RAM
    // session outlives the connection's use of it.
    void bindDevice(devices::DeviceSession &device, ConnectRoadSession &roadSession,
                    TargetRam::Session &ramSession);
    ConnectRoad *road() { return m_road.get(); }
    TargetRam *ram() { return m_ram.get(); }

    // Connect: the whole road with the connection-busy flag set, so a command posted while the
    // road waits in a nested pump (Reset, Download, a second Connect) finds the link busy and
    // the target not connected yet.
    AdapterStatus connect();
    // Disconnect: C2's disconnect command, the JTAG target left running, then the link closed
    // after a short settling wait. The run state goes to Running first, as the target runs on.
    AdapterStatus disconnect();
    bool connectionBusy() const { return m_busy; }

    // The attached USB adapters (serial texts and product ids) and the HID library's own text
    // (empty when it cannot be asked), for Connection Options.
    void enumerateUsbAdapters(ConnectOptions &options);

    /// While set the program runs without a person to answer: the firmware questions are not
    /// asked and a needed update runs (the command-line download sets it).
    void setSilent(bool silent);

    // A pause the connection waits through the program's pump.
    static constexpr int DisconnectSettleMs = 200;

private:
    void applySettings();

    class Host;
    std::unique_ptr<Host> m_host;
    std::unique_ptr<TargetLink> m_link;
    std::unique_ptr<ConnectRoad> m_road;
    std::unique_ptr<TargetRam> m_ram;
    platform::BusyPump &m_pump;
    AdapterSettings m_settings;
    bool m_busy = false;
};

} // namespace qm::adapter
