/*
 * Opens a pseudo-terminal pair in raw mode and closes both ends when the owning object goes.
 */
#include "pty_pair.h"

#include "platform/system_error.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace qm::platform {

Result<std::unique_ptr<PtyPair>> PtyPair::create()
{
    // Owned before openpty runs: on failure the destructor runs with both descriptors still -1 and
    // closes nothing.
    std::unique_ptr<PtyPair> pair(new PtyPair);
    char name[256] = {};
    termios tio{};
    ::cfmakeraw(&tio);
    // CLOCAL ignores the modem lines; CREAD enables receiving.
    tio.c_cflag |= CLOCAL | CREAD;
    if (::openpty(&pair->m_master, &pair->m_slave, name, &tio, nullptr) != 0)
        return makeError(std::string("openpty: ") + systemErrorText(errno));
    ::fcntl(pair->m_master, F_SETFD, FD_CLOEXEC);
    ::fcntl(pair->m_slave, F_SETFD, FD_CLOEXEC);
    pair->m_path = name;
    return pair;
}

PtyPair::~PtyPair()
{
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
}

} // namespace qm::platform
