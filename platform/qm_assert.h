#pragma once

#include "platform/log.h"

#include <string>

// Logs a broken expectation and recovers with `action` (return, break, continue ...), so a bug in
// one window never takes the whole program down. A hard assert is only for programmer errors.
#define QM_ASSERT(cond, action) \
    if (cond) { \
    } else { \
        ::qm::log::error("assert", std::string("\"" #cond "\" in ") + __FILE__ + ":" \
                                       + std::to_string(__LINE__)); \
        action; \
    } \
    do { \
    } while (0)
