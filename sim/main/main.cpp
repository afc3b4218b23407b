// quillmark-adapter-sim: the simulated serial debug adapter on a pseudo-terminal.
#include "platform/log.h"
#include "sim/family_table.h"
#include "sim/pty_server.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

// A signal handler may portably write only a volatile sig_atomic_t or a lock-free atomic, so the
// handler just sets this and the loop in main does the stopping.
volatile std::sig_atomic_t g_stop = 0;

void onSignal(int)
{
    g_stop = 1;
}

// Returns 2 so callers can tell a bad command line from a failed start, which returns 1.
int usage()
{
    std::fprintf(stderr,
                 "usage: quillmark-adapter-sim --serial [--family CODE] [--derivative N]\n"
                 "                             [--present-family CODE]\n"
                 "                             [--bootloader-mode N] [--firmware-version N]\n"
                 "  --present-family reports another family code on the simulated row.\n"
                 "  Prints the pseudo-terminal path on standard output and serves until\n"
                 "  interrupted.\n"
                 "  Simulated families:");
    for (const auto &row : qm::sim::families())
        std::fprintf(stderr, " %u (%s)", unsigned(row.code), row.name);
    std::fprintf(stderr, "\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    bool serial = false;
    // -1 means the option was not given; it cannot collide with a given value, since those are
    // limited to 0 to 255.
    long family = 20, derivative = -1, presented = -1, bootMode = -1, version = -1;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--serial") {
            serial = true;
        } else if ((arg == "--family" || arg == "--derivative" || arg == "--present-family"
                    || arg == "--bootloader-mode" || arg == "--firmware-version")
                   && i + 1 < argc) {
            char *end = nullptr;
            // Base 0 accepts decimal and 0x forms, so 80 and 0x50 are the same derivative. The
            // increment consumes the value, and an option that comes last without one ends in
            // usage().
            long v = std::strtol(argv[++i], &end, 0);
            if (*end != '\0' || v < 0 || v > 255)
                return usage();
            if (arg == "--family")
                family = v;
            else if (arg == "--derivative")
                derivative = v;
            else if (arg == "--present-family")
                presented = v;
            else if (arg == "--bootloader-mode")
                bootMode = v;
            else
                version = v;
        } else {
            return usage();
        }
    }
    if (!serial || qm::sim::findFamily(uint8_t(family)) == nullptr)
        return usage();

    // --family selects the simulated row; --present-family below changes only the code the adapter
    // reports, so the two can disagree.
    qm::sim::PtyServer server{uint8_t(family)};
    // A different bootloader mode or firmware version sends the host down its update roads.
    server.with([&](qm::sim::AdapterSim &a) {
        if (derivative >= 0)
            a.identity.derivative = uint8_t(derivative);
        if (presented >= 0)
            a.identity.familyCode = uint8_t(presented);
        if (bootMode >= 0)
            a.bootloaderMode = uint8_t(bootMode);
        if (version >= 0)
            a.firmwareVersion = uint8_t(version);
    });
    qm::Status started = server.start();
    if (!started) {
        std::fprintf(stderr, "quillmark-adapter-sim: %s\n", started.error().c_str());
        return 1;
    }
    std::printf("%s\n", server.slavePath().c_str());
    // Standard output is fully buffered on a pipe, so without the flush a parent process would
    // wait for the path until this one exits.
    std::fflush(stdout);

    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // Polling no descriptors is a plain sleep. A signal landing between the test and the poll is
    // still noticed within about 200 ms.
    while (!g_stop)
        ::poll(nullptr, 0, 200);
    server.stop();
    return 0;
}
