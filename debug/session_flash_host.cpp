/*
 * Forwards the flash engine's host calls either to the download session (failures, run state,
 * connecting, PC mark) or to the frame and view services. It keeps no state of its own and hands
 * results back unchanged.
 */
#include "session_flash_host.h"

namespace qm::debug {

SessionFlashHost::SessionFlashHost(DownloadSession &session, const DownloadServices &services)
    : m_session(session)
    , m_services(services)
{ }

std::unique_ptr<DownloadProgress> SessionFlashHost::createProgress(const std::string &title)
{
    return m_services.frame.createProgress(title);
}

void SessionFlashHost::buildLine(const std::string &text)
{
    m_services.frame.buildLine(text);
}

void SessionFlashHost::onTargetFailure(int stringId)
{
    m_session.onTargetFailure(stringId);
}

std::uint8_t SessionFlashHost::runState() const
{
    return m_session.runState();
}

void SessionFlashHost::setRunState(std::uint8_t state)
{
    m_session.setRunState(state);
}

adapter::AdapterStatus SessionFlashHost::connectTarget()
{
    return m_session.connectTarget();
}

// Goes to the frame, while connectTarget goes to the session, so the two are not a matching pair
// on one object.
void SessionFlashHost::disconnect()
{
    m_services.frame.disconnect();
}

void SessionFlashHost::toggleConnect()
{
    m_services.frame.toggleConnect();
}

void SessionFlashHost::clearPcMark()
{
    m_session.clearPcMark();
}

void SessionFlashHost::refreshCodeWindows()
{
    m_services.views.refreshCodeWindows();
}

void SessionFlashHost::waitTicks(std::uint32_t ms)
{
    m_services.frame.waitTicks(ms);
}

} // namespace qm::debug
