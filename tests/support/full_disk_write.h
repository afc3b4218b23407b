#pragma once

#include "platform/atomic_file.h"

#include <cerrno>

namespace qm::test {

// A write call that finds the disk full, for the atomic writer's failure paths.
class FullDiskWrite : public qm::platform::FileWriteCall
{
public:
    ssize_t write(int, const void *, std::size_t) override
    {
        errno = ENOSPC;
        return -1;
    }
};

} // namespace qm::test
