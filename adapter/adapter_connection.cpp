#include "adapter_connection.h"

#include "platform/busy_pump.h"
#include "platform/message_box.h"
#include "platform/progress_display.h"

namespace qm::adapter {

// The link's view of the program: shared message boxes, waits through the program's pump and
// the firmware download's progress display.
class AdapterConnection::Host : public LinkHost
{
public:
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
        m_pump.PumpMessages();
        return m_progress.cancelled();
    }
    void progressEnd() override { m_progress.end(); }

private:
    platform::BusyPump &m_pump;
    platform::ProgressDisplay &m_progress;
};

AdapterConnection::AdapterConnection(platform::BusyPump &pump, platform::ProgressDisplay &progress)
    : m_host(std::make_unique<Host>(pump, progress))
    , m_link(std::make_unique<TargetLink>(*m_host))
{
    m_link->SetAdapterTimeout(DefaultReplyTimeoutMs);
}

AdapterConnection::~AdapterConnection()
{
    stopThreads();
    m_link.reset();
}

void AdapterConnection::applySettings(const AdapterSettings &settings)
{
    LinkState &state = m_link->state;
    state.debugInterface = static_cast<uint8_t>(settings.debugInterface);
    state.adapterKind = static_cast<uint32_t>(settings.adapterKind);
    state.serialPort = TargetLink::IsValidComPort(settings.serialPort) ? settings.serialPort : -1;
    state.rememberedSerial = settings.rememberedSerial;
    state.usbPower = static_cast<uint32_t>(settings.usbPower);
}

std::string AdapterConnection::selectSavedUsbAdapter()
{
    m_link->SelectSavedUsbAdapter();
    return m_link->state.rememberedSerial;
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

AdapterSnapshot AdapterConnection::snapshot() const
{
    AdapterSnapshot s;
    s.connected = isConnected();
    s.usbProductId = m_link->state.isUsb() ? m_link->state.productId : 0;
    return s;
}

} // namespace qm::adapter
