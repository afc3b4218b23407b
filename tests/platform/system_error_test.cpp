/*
 * Checks that a known error code gives strerror's text, that an unknown code appears as a number
 * in its text, and that simultaneous calls do not mix their texts.
 */
#include "platform/system_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using qm::platform::systemErrorText;

TEST(SystemError, GivesTheSystemsTextOnEveryThread)
{
    EXPECT_EQ(systemErrorText(ENOENT), std::strerror(ENOENT));
    EXPECT_NE(systemErrorText(123456).find("123456"), std::string::npos);
    // Texts made at the same time on several threads stay each thread's own.
    std::vector<std::thread> threads;
    // One counter per thread, allocated before the threads start, so they need no lock.
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < 2000; ++i) {
                // The ranges do not overlap: thread 2 uses 220000 to 221999, so a text from
                // another thread lacks the expected number.
                const int code = 200000 + t * 10000 + i;
                if (systemErrorText(code).find(std::to_string(code)) == std::string::npos)
                    ++wrong[size_t(t)];
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

} // namespace
