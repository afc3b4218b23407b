#pragma once

#include <functional>

namespace qm::platform {

/// The program's waits that keep the interface alive. While one runs (a nested message pump) the
/// program counts as busy: commands that would tear down what the wait uses, and the close of
/// the main window, are refused. User-interface thread only.
class BusyPump
{
public:
    void PumpMessages();
    void WaitTicks(int milliseconds);
    bool isBusy() const { return m_depth > 0; }

    /// Called once each time the outermost wait has ended.
    void setIdleAgain(std::function<void()> callback) { m_idleAgain = std::move(callback); }

private:
    class Scope;
    int m_depth = 0;
    std::function<void()> m_idleAgain;
};

} // namespace qm::platform
