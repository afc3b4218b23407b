/*
 * Turns a snapshot of the debug state into the status-bar texts. The run text is picked by
 * priority, the other panes are formatted from the inputs, and the caller gets back the run state
 * to go on with. The family's page source decides whether the SFR page pane is blanked, filled or
 * left alone.
 */
#include "debug/status_panes.h"

#include <cstdio>

namespace qm::debug {

SfrPageSource sfrPageSourceFor(std::uint16_t family)
{
    switch (family) {
    case 5: case 6: case 7: case 30:
        return SfrPageSource::HaltCopy;
    case 19: case 21: case 23: case 38:
        return SfrPageSource::LiveRegister;
    default:
        return SfrPageSource::None;
    }
}

StatusPanes statusPanes(const StatusInputs &in)
{
    StatusPanes out;
    // The first match wins: a missing connection hides every other run text, and a Step Over hides
    // the running and watching texts, while another multiple step still shows them.
    out.nextRunState = in.runState;
    if (!in.connected)
        out.runText = "Not Connected";
    else if (in.stepOver)
        out.runText = "Step In Progress";
    else if (in.targetRunning && in.runState == RunState::Halted)
        out.runText = "Stepping";
    else if (in.targetRunning && in.runState == RunState::Watching)
        out.runText = "Watching";
    else if (in.multipleStep)
        out.runText = "Step In Progress";
    else
        out.runText = runStateText(in.runState);
    // A state's text may end in a line end (Flash Erased, for the Build pane); a pane shows
    // one line.
    while (!out.runText.empty() && (out.runText.back() == '\n' || out.runText.back() == '\r'))
        out.runText.pop_back();
    // The text was already taken from the incoming state, so this update still shows the erased
    // message although the next state reads Halted.
    if (in.runState == RunState::FlashErased) {
        out.reportFlashErased = true;
        out.nextRunState = RunState::Halted;
    }

    char buf[64];
    if (in.connected) {
        std::snprintf(buf, sizeof buf, "PC: %04X ", unsigned(in.pc));
        out.pcText = buf;
    } else {
        out.pcText = "PC: ????";
    }
    if (in.watchpointsEnabled)
        out.watchText = in.watchpointMatch ? "Watchpoint Match" : "Watchpoints Enabled";
    else
        out.watchText = "Watchpoints Disabled";
    if (!in.connected)
        out.adapterText = "Adapter: Not Connected";
    else if (in.usbAdapter)
        out.adapterText = "Adapter: " + in.adapterSerial + " ";
    else
        out.adapterText = "Adapter: COM " + std::to_string(in.serialPort) + " ";

    const SfrPageSource source = sfrPageSourceFor(in.family);
    // An empty string blanks the pane, for a family without a page source or after a failed read.
    // With readSfrPage unset the optional stays empty and the pane keeps its text.
    if (source == SfrPageSource::None) {
        out.sfrPageText = std::string();
    } else if (in.readSfrPage) {
        if (in.sfrPage) {
            std::snprintf(buf, sizeof buf, "SFRPAGE: %02X ", unsigned(*in.sfrPage));
            out.sfrPageText = buf;
        } else {
            out.sfrPageText = std::string();
        }
    }
    return out;
}

} // namespace qm::debug
