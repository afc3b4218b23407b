/*
 * Keeps the connection to the debug adapter: its settings, its link, and the road and RAM helpers
 * built on that link. A setter stores its value and then copies the whole set into the link's
 * state; the remembered serial number also travels back. Connecting and disconnecting need a bound
 * device first, because the road they run over is made at binding. Both hold one busy flag while
 * they run, and the snapshot reads it so that commands arriving through a nested message pump see
 * an unfinished connection.
 */
#include "adapter_connection.h"

#include "platform/busy_pump.h"
#include "platform/hid_library.h"
#include "platform/message_box.h"
#include "platform/progress_display.h"
#include "platform/qm_assert.h"

namespace qm::adapter {

// The link's view of the program: shared message boxes, waits through the program's pump and
// the firmware download's progress display.
class AdapterConnection::Host : public LinkHost
{
public:
    // Both are kept as references, so the pump and the display must outlive the connection.
    Host(platform::BusyPump &pump, platform::ProgressDisplay &progress)
        : m_pump(pump)
        , m_progress(progress)
    { }
    void warn(const std::string &text) override { platform::ShowWarning(text); }
    bool ask(const std::string &text) override
    {
        return platform::AskQuestion(text, platform::Buttons::OkCancel) == platform::Answer::Ok;
    }
    void waitTicks(uint32_t ms) override { m_pump.WaitTicks(static_cast<int>(ms)); }
    void progressBegin(const std::string &title, const std::string &text, int count) override
    {
        m_progress.begin(title, text, count);
    }
    void progressStep() override
    {
        m_progress.step();
        m_pump.PumpMessages();
    }
    bool progressCancelled() override
    {
        // Pumped before the flag is read, so a cancel click still in the queue counts at this
        // check.
        m_pump.PumpMessages();
        return m_progress.cancelled();
    }
    void progressEnd() override { m_progress.end(); }
    bool silent() const override { return m_silent; }
    bool m_silent = false;

private:
    platform::BusyPump &m_pump;
    platform::ProgressDisplay &m_progress;
};

// The link is built from the host, so m_host must stay declared before m_link: members are
// initialised in declaration order.
AdapterConnection::AdapterConnection(platform::BusyPump &pump, platform::ProgressDisplay &progress)
    : m_host(std::make_unique<Host>(pump, progress))
    , m_link(std::make_unique<TargetLink>(*m_host))
    , m_pump(pump)
{
    m_link->SetAdapterTimeout(DefaultReplyTimeoutMs);
}

AdapterConnection::~AdapterConnection()
{
    // The threads end first, then the helpers built on the link go, then the link; the host is
    // destroyed after this body, as the link was built on it.
    stopThreads();
    m_road.reset();
    m_ram.reset();
    m_link.reset();
}

// The one place the link takes its interface, adapter kind, port, remembered adapter and USB
// power from.
void AdapterConnection::applySettings()
{
    LinkState &state = m_link->state;
    state.debugInterface = m_settings.debugInterface;
    state.adapterKind = static_cast<uint32_t>(m_settings.adapterKind);
    // An invalid port reaches the link as -1 while m_settings keeps the number as given: 600 stays
    // 600 in the settings.
    state.serialPort = TargetLink::IsValidComPort(m_settings.serialPort) ? m_settings.serialPort
                                                                          : -1;
    state.rememberedSerial = m_settings.rememberedSerial;
    state.usbPower = static_cast<uint32_t>(m_settings.usbPower);
}

void AdapterConnection::setSettings(const AdapterSettings &settings)
{
    m_settings = settings;
    applySettings();
}

void AdapterConnection::setDebugInterface(devices::DebugInterface debugInterface)
{
    m_settings.debugInterface = debugInterface;
    applySettings();
}

void AdapterConnection::setAdapterKind(int kind)
{
    m_settings.adapterKind = kind;
    applySettings();
}

void AdapterConnection::setSerialPort(int port)
{
    m_settings.serialPort = port;
    applySettings();
}

void AdapterConnection::selectSerialPort(int port)
{
    setSerialPort(port);
    if (!TargetLink::IsValidComPort(port))
        m_host->warn(TargetLink::IllegalComPortText(port));
}

void AdapterConnection::setUsbPower(int power)
{
    m_settings.usbPower = power;
    applySettings();
}

AdapterStatus AdapterConnection::openUsbAdapter(const std::string &serial)
{
    const AdapterStatus r = m_link->OpenUsbAdapter(serial);
    // Negative results are errors, so a failed open leaves the earlier remembered number in the
    // settings.
    if (r >= 0) {
        m_settings.rememberedSerial = serial;
        applySettings();
    }
    return r;
}

void AdapterConnection::selectSavedUsbAdapter()
{
    applySettings();
    // The link keeps the serial number as the adapter spells it, or forgets a missing one.
    m_link->SelectSavedUsbAdapter();
    // Copied back because the next applySettings would otherwise put the old number into the link
    // again.
    m_settings.rememberedSerial = m_link->state.rememberedSerial;
}

void AdapterConnection::dropTarget()
{
    // The road is null until the first bindDevice; the flag below is cleared in either case.
    if (m_road)
        m_road->SetConnected(false);
    m_link->state.connected = 0;
}

void AdapterConnection::closeConnection()
{
    if (!isConnected())
        return;
    m_link->releaseUsb();
    m_link->board.Open(false);
    m_link->state.connected = 0;
}

void AdapterConnection::stopThreads()
{
    m_link->StopHidReadThread();
    m_link->uart.stop();
}

// While connect is inside the road with the link already up, this gives connected = false and
// connectionBusy = true.
AdapterSnapshot AdapterConnection::snapshot() const
{
    AdapterSnapshot s;
    // Mid-road the link already counts as connected; the rules see a connection only once
    // Connect has returned.
    s.connected = isConnected() && !(m_busy && m_road && m_road->connectInProgress());
    s.connectionBusy = m_busy;
    s.usbProductId = m_link->state.isUsb() ? m_link->state.productId : 0;
    return s;
}

void AdapterConnection::bindDevice(devices::DeviceSession &device,
                                   ConnectRoadSession &roadSession,
                                   TargetRam::Session &ramSession)
{
    // Replaces both helpers, so pointers taken earlier from road() or ram() are dead afterwards.
    // It must not run while connect is still inside the old road.
    m_road = std::make_unique<ConnectRoad>(*m_link, device, roadSession);
    m_ram = std::make_unique<TargetRam>(m_link->protocol, *m_host, device, &ramSession);
}

namespace {
// Clears the flag in its destructor, so an early return or an exception cannot leave the
// connection marked busy.
struct BusyFlag
{
    bool &flag;
    explicit BusyFlag(bool &f) : flag(f) { flag = true; }
    ~BusyFlag() { flag = false; }
};
} // namespace

AdapterStatus AdapterConnection::connect()
{
    QM_ASSERT(m_road, return status::NotConnected);
    // A nested connect must stop before it makes a BusyFlag of its own, whose destructor would
    // clear m_busy while the outer connect still runs.
    if (m_busy)
        return status::NotConnected;
    const BusyFlag busy(m_busy);
    return m_road->ConnectAndIdentify();
}

AdapterStatus AdapterConnection::disconnect()
{
    QM_ASSERT(m_road, return status::NotConnected);
    const BusyFlag busy(m_busy);
    LinkState &state = m_link->state;
    // The small adapter's link carries the UART bridge: the bridge gets back the configuration
    // it found and the link closes before the settling wait, while its threads end.
    const bool small = state.isUsb() && state.smallAdapter;
    m_link->FreeAdapterReply();
    if (small && m_link->board.IsOpen())
        m_link->uart.restoreSavedConfig();
    // C2 sends its command and then sets Running; JTAG sets Running and then sends the run
    // command. Closing goes on whatever these commands return.
    if (state.connected) {
        if (state.isC2())
            m_link->protocol.C2Disconnect();
        m_road->setRunState(runstate::Running);
        if (!state.isC2())
            m_link->protocol.JtagRunControl(0, 0);
    }
    AdapterStatus closed = status::Ok;
    if (small) {
        m_link->uart.setTargetConnected(false);
        closed = m_road->SetConnected(false);
    }
    stopThreads();
    m_pump.WaitTicks(DisconnectSettleMs);
    // The other adapters keep their link open through the settling wait; the small one was closed
    // above, and that result is returned.
    if (!small)
        closed = m_road->SetConnected(false);
    return closed;
}

void AdapterConnection::setSilent(bool silent)
{
    m_host->m_silent = silent;
}

void AdapterConnection::enumerateUsbAdapters(ConnectOptions &options)
{
    options.adapterSerials.clear();
    options.adapterProductIds.clear();
    options.libraryVersion.clear();
    uint32_t count = 0;
    if (m_link->CountUsbAdapters(&count) < 0)
        count = 0;
    const std::shared_ptr<platform::HidLibrary> hid = platform::hidLibrary();
    for (uint32_t i = 0; i < count; ++i) {
        std::string serial;
        // An adapter without a readable serial number is left out of both lists, so positions can
        // differ from HID indexes: if 1 of 0 to 2 fails, adapter 2 lands at position 1.
        if (GetUsbAdapterSerial(i, serial) < 0)
            continue;
        uint16_t id = 0;
        if (hid)
            hid->productIdAt(i, id);
        // Both lists grow together, with id 0 when there is no HID library, so one index serves
        // both.
        options.adapterSerials.push_back(serial);
        options.adapterProductIds.push_back(id);
    }
    if (hid && hid->version(options.libraryVersion) < 0)
        options.libraryVersion.clear();
}

} // namespace qm::adapter
