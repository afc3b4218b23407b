#pragma once

#include <functional>

namespace qm::platform {

/// The program's waits that keep the interface alive. While one runs (a nested message pump) the
/// program counts as busy: commands that would tear down what the wait uses, and the close of
/// the main window, are refused. User-interface thread only.
class BusyPump
{
public:
    /// Counts as a wait while it lives: an operation that pumps between its steps (a download)
    /// holds the program busy for its whole run, not only inside each pump.
    class Scope;

    void PumpMessages();
    void WaitTicks(int milliseconds);
    bool isBusy() const { return m_depth > 0; }

    /// Called once each time the outermost wait has ended.
    void setIdleAgain(std::function<void()> callback) { m_idleAgain = std::move(callback); }

private:
    int m_depth = 0;
    std::function<void()> m_idleAgain;
};

class BusyPump::Scope
{
public:
    explicit Scope(BusyPump &pump)
        : m_pump(pump)
    {
        ++m_pump.m_depth;
    }
    ~Scope()
    {
        if (--m_pump.m_depth == 0 && m_pump.m_idleAgain)
            m_pump.m_idleAgain();
    }
    Scope(const Scope &) = delete;
    Scope &operator=(const Scope &) = delete;

private:
    BusyPump &m_pump;
};

} // namespace qm::platform
