#pragma once

#include "toolchain/path_options.h"

#include <utility>

namespace qm::toolchain {

// Installs a tool-chain environment for one test and puts the previous one back.
class ScopedToolChainEnvironment
{
public:
    explicit ScopedToolChainEnvironment(ToolChainEnvironment environment)
        : m_previous(installToolChainEnvironment(std::move(environment)))
    {}
    ~ScopedToolChainEnvironment() { installToolChainEnvironment(std::move(m_previous)); }
    ScopedToolChainEnvironment(const ScopedToolChainEnvironment &) = delete;
    ScopedToolChainEnvironment &operator=(const ScopedToolChainEnvironment &) = delete;

private:
    ToolChainEnvironment m_previous;
};

} // namespace qm::toolchain
