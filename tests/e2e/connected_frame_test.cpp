// The shared end-to-end fixture's teardown, which the chip models of every road depend on.

// The simulator comes before any Qt header: it names a member "emit".
#include "tests/e2e/connected_frame.h"

#include "resources/command_ids.h"
#include "tests/support/debug_session_test_access.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

using namespace qm;

namespace {

using Access = qm::debug::DebugSessionTestAccess;

// Port 1, where the program blinks its LED, as a chip model that notes as it goes whether the
// frame and the server went before it.
class ClosingWitness : public sim::SfrHook
{
public:
    ClosingWitness(const std::unique_ptr<app::CZedApp> &app, std::string pty)
        : m_app(app)
        , m_pty(std::move(pty))
    {}
    ~ClosingWitness() override
    {
        EXPECT_EQ(m_app, nullptr) << "the frame outlived a chip model";
        // Once the server has stopped its pty is gone.
        const int fd = ::open(m_pty.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        EXPECT_LT(fd, 0) << "the server still ran as a chip model went";
        if (fd >= 0)
            ::close(fd);
    }
    std::uint8_t readSfr(std::uint8_t, std::uint8_t) override
    {
        ++calls;
        return m_value;
    }
    void writeSfr(std::uint8_t, std::uint8_t, std::uint8_t value) override
    {
        ++calls;
        m_value = value;
    }

    std::atomic<int> calls{0};

private:
    const std::unique_ptr<app::CZedApp> &m_app;
    const std::string m_pty;
    std::uint8_t m_value = 0;
};

class ClosingOrder : public test::ConnectedFrame
{
protected:
    ClosingOrder() : ConnectedFrame(20, test::FrameSettings().downloading(test::kBlinkOmf)) {}
    void prepareTarget(sim::AdapterSim &a) override
    {
        witness = std::make_unique<ClosingWitness>(app, server.slavePath());
        a.target().attachSfrHook(0x90, sim::TargetModel::kEveryPage, *witness);
    }

    std::unique_ptr<ClosingWitness> witness;
};

// Sound: a chip model the fixture holds goes after the frame and after the server stopped, so
// the simulated target never calls a model that has gone. Faulty: the server stopped in the
// base's destructor, after the derived fixture's members.
TEST_F(ClosingOrder, AChipModelOutlivesTheFrameAndTheServer)
{
    debug::RunControl &run = Access::runControl(frame->debugSession());
    ASSERT_TRUE(frame->hub()->execute(resources::cmd::Go));
    EXPECT_TRUE(platform::WaitUntil([&] { return witness->calls.load() > 0; }, 5000))
        << "the running program reaches the model";
    ASSERT_TRUE(frame->hub()->execute(resources::cmd::Stop));
    ASSERT_TRUE(platform::WaitUntil([&] { return !run.running(); }, 5000));
}

} // namespace
