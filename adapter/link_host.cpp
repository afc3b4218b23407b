/*
 * Lets the link run unattended: questions are logged and accepted at once, and a wait blocks the
 * calling thread without pumping messages.
 */
#include "link_host.h"

#include "platform/log.h"

#include <chrono>
#include <thread>

namespace qm::adapter {

void LoggingLinkHost::warn(const std::string &text)
{
    log::warning("target", text);
}

bool LoggingLinkHost::ask(const std::string &text)
{
    log::info("target", text);
    return true;
}

void LoggingLinkHost::waitTicks(uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace qm::adapter
