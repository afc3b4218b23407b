/*
 * Stands in for the user and the adapter so that the board protocol can be tested without a device
 * or a simulator. A frame sent by the protocol goes through the board to an in-process link, which
 * records it in `writes` and hands back the front of `replies`. A test therefore queues its
 * answers in the order the frames will go out, before it makes the call. Questions to the host
 * work the same way through `answers`, while warnings and progress are just stored.
 */
#pragma once

#include "adapter/board_if.h"
#include "adapter/board_protocol.h"
#include "adapter/byte_link.h"
#include "adapter/hid_channel.h"
#include "adapter/link_host.h"
#include "adapter/link_state.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qm::adapter::test {

using Bytes = std::vector<uint8_t>;

// Records every message and answers questions in order; an unexpected question fails.
class RecordingHost : public LinkHost
{
public:
    void warn(const std::string &text) override { warnings.push_back(text); }
    bool ask(const std::string &text) override
    {
        questions.push_back(text);
        if (answers.empty()) {
            ADD_FAILURE() << "unanswered question: " << text;
            return false;
        }
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
    bool silent() const override { return quiet; }
    void waitTicks(uint32_t ms) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    void progressBegin(const std::string &, const std::string &, int count) override
    {
        progressCount = count;
    }
    void progressStep() override { ++progressSteps; }
    // The default of -1 never cancels. With 2, the answer is false after no step and after one
    // step, and true from the second step on.
    bool progressCancelled() override { return cancelAfter >= 0 && progressSteps >= cancelAfter; }
    void progressEnd() override { }

    std::vector<std::string> warnings;
    std::vector<std::string> questions;
    std::deque<bool> answers;
    bool quiet = false;
    int progressCount = 0;
    int progressSteps = 0;
    int cancelAfter = -1;
};

// A scripted adapter: each frame written is recorded and takes the next answer (none when the
// script has run out). Both containers outlive the link.
inline std::unique_ptr<InProcessByteLink> scriptedAdapter(std::vector<Bytes> &writes,
                                                         std::deque<Bytes> &replies)
{
    return std::make_unique<InProcessByteLink>([&writes, &replies](const Bytes &frame) {
        writes.push_back(frame);
        // An empty frame stands for an adapter that stays silent; the write is still recorded, so
        // a test can check what was sent.
        if (replies.empty())
            return Bytes{};
        Bytes r = replies.front();
        replies.pop_front();
        return r;
    });
}

// A protocol over a scripted adapter: each frame written takes the next scripted answer.
class ScriptedProtocol : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set by hand, since no connect exchange is scripted.
        state.connected = 1;
        board.OpenWithLink(scriptedAdapter(writes, replies));
    }
    void script(std::initializer_list<Bytes> answers)
    {
        // Answers are appended, so a test may call this several times and the order holds.
        for (const Bytes &a : answers)
            replies.push_back(a);
    }

    RecordingHost host;
    LinkState state;
    HidChannel channel;
    CBoardIF board{host, state, channel};
    CBoardProtocol proto{board, state, host};
    std::vector<Bytes> writes;
    std::deque<Bytes> replies;
};

// Builds an answer with its status byte at the end: {0x12} becomes {0x12, 0x0D}.
inline Bytes withStatus(Bytes data, uint8_t status = 0x0D)
{
    data.push_back(status);
    return data;
}

} // namespace qm::adapter::test
