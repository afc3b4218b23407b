#include "session_flash_host.h"

#include "adapter/link_state.h"
#include "platform/message_box.h"

namespace qm::debug {

SessionFlashHost::SessionFlashHost(adapter::LinkState &link, Hooks &hooks)
    : m_link(link)
    , m_hooks(hooks)
{ }

std::unique_ptr<DownloadProgress> SessionFlashHost::createProgress(const std::string &title)
{
    return m_hooks.progress ? m_hooks.progress(title) : nullptr;
}

void SessionFlashHost::buildLine(const std::string &text)
{
    if (m_hooks.buildLine)
        m_hooks.buildLine(text);
}

void SessionFlashHost::onTargetFailure(int stringId)
{
    if (m_hooks.targetFailure) {
        m_hooks.targetFailure(stringId);
        return;
    }
    platform::ShowMessage("Target failed to respond.\r\nSystem is being disconnected.");
    m_link.connected = 0;
}

std::uint8_t SessionFlashHost::runState() const
{
    return m_hooks.readRunState ? m_hooks.readRunState() : m_runState;
}

void SessionFlashHost::setRunState(std::uint8_t state)
{
    m_runState = state;
    if (m_hooks.writeRunState)
        m_hooks.writeRunState(state);
}

adapter::AdapterStatus SessionFlashHost::connectTarget()
{
    if (m_hooks.connect)
        return m_hooks.connect();
    return m_link.connected ? adapter::status::Ok : adapter::status::NotConnected;
}

void SessionFlashHost::disconnect()
{
    if (m_hooks.disconnect)
        m_hooks.disconnect();
    else
        m_link.connected = 0;
}

void SessionFlashHost::toggleConnect()
{
    if (m_hooks.toggleConnect)
        m_hooks.toggleConnect();
}

void SessionFlashHost::clearPcMark()
{
    if (m_hooks.clearPcMark)
        m_hooks.clearPcMark();
}

void SessionFlashHost::refreshCodeWindows()
{
    if (m_hooks.refreshCodeWindows)
        m_hooks.refreshCodeWindows();
}

void SessionFlashHost::waitTicks(std::uint32_t ms)
{
    if (m_hooks.wait)
        m_hooks.wait(ms);
}

} // namespace qm::debug
