#pragma once

// An adapter that answers the JTAG scan frames by their form and records each one: IR set-up
// one byte, DR set-up a chunk limit of 4, scan data as many bytes as sent, taken from
// `captured` (zeros past its end). `silent` ends all answers.
#include "adapter_test_support.h"

#include "adapter/connect_road.h"
#include "adapter/target_link.h"
#include "devices/device_session.h"
#include "tests/support/plain_road_session.h"

namespace qm::adapter::test {

class ScanAdapterLink
{
public:
    ScanAdapterLink()
    {
        link.state.debugInterface = devices::DebugInterface::Jtag;
        link.board.SetReplyTimeout(100);
        session.link = &link;
        link.board.OpenWithLink(std::make_unique<InProcessByteLink>([this](const Bytes &f) {
            writes.push_back(f);
            if (silent || f.empty())
                return Bytes{};
            if (f[0] == 0x14)
                return withStatus({0});
            if (f[0] == 0x15)
                return withStatus({4});
            Bytes out(f.size() > 2 ? f.size() - 2 : 0);
            for (size_t i = 0; i < out.size() && i < captured.size(); ++i)
                out[i] = captured[i];
            return withStatus(out);
        }));
    }

    /// The IR scans sent as (instruction, state/clock byte), in order.
    std::vector<std::pair<uint8_t, uint8_t>> irScans() const
    {
        std::vector<std::pair<uint8_t, uint8_t>> out;
        for (size_t i = 1; i < writes.size(); ++i) {
            if (writes[i - 1] == Bytes{0x14, 2, 16, 0} && writes[i].size() == 4)
                out.emplace_back(writes[i][2], writes[i][3]);
        }
        return out;
    }

    RecordingHost host;
    TargetLink link{host};
    devices::DeviceSession device{devices::DebugInterface::Jtag};
    qm::test::PlainRoadSession session;
    ConnectRoad road{link, device, session};
    std::vector<Bytes> writes;
    Bytes captured;
    bool silent = false;
};

} // namespace qm::adapter::test
