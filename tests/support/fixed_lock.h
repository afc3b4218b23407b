#pragma once

#include "debug/sfr_if.h"

namespace qm::test {

// A part whose lock the test sets; counts how often it is asked.
struct FixedLock final : debug::LockCheck
{
    bool deviceLocked() override
    {
        ++questions;
        return locked;
    }
    bool locked = false;
    int questions = 0;
};

} // namespace qm::test
