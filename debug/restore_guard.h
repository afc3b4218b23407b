#pragma once

#include "adapter/status_codes.h"

#include <functional>
#include <utility>
#include <vector>

namespace qm::debug {

// Keeps the first failure of a series of steps that all run (best effort).
class FirstFailure
{
public:
    explicit FirstFailure(adapter::AdapterStatus start = adapter::status::Ok) : m_status(start) {}
    adapter::AdapterStatus operator()(adapter::AdapterStatus r)
    {
        if (r < 0 && m_status >= 0)
            m_status = r;
        return r;
    }
    adapter::AdapterStatus status() const { return m_status; }
    bool failed() const { return m_status < 0; }

private:
    adapter::AdapterStatus m_status;
};

// The one bracket of a save-change-restore sequence on the target. Each restore is added once
// its value has been saved; finish() runs them all, newest first (brackets nest), even after a
// failure, and returns the sequence's first failure: the body's, else the first restore's, else
// the body's status. A guard left without finish() (an early return) still restores on
// destruction, so nothing the sequence saved stays changed on the target.
class RestoreGuard
{
public:
    using Restore = std::function<adapter::AdapterStatus()>;

    RestoreGuard() = default;
    ~RestoreGuard() { runRestores(); }
    RestoreGuard(const RestoreGuard &) = delete;
    RestoreGuard &operator=(const RestoreGuard &) = delete;

    /// A restore may read state the body changes afterwards (capture by reference): the value
    /// at finish() is what goes back. Declare what it captures before the guard, so it outlives
    /// the restores the destructor may run.
    void onExit(Restore restore) { m_restores.push_back(std::move(restore)); }

    adapter::AdapterStatus finish(adapter::AdapterStatus bodyStatus)
    {
        FirstFailure first(bodyStatus);
        first(runRestores());
        return first.status();
    }

private:
    adapter::AdapterStatus runRestores()
    {
        FirstFailure first;
        while (!m_restores.empty()) {
            Restore restore = std::move(m_restores.back());
            m_restores.pop_back();
            first(restore());
        }
        return first.status();
    }

    std::vector<Restore> m_restores;
};

} // namespace qm::debug
