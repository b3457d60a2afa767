// ondrix-fake-update-server: the fake update server as a program, for trying the firmware update
// by hand against the simulated device.
#include "FakeUpdateServer.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <pthread.h>
#include <signal.h>
#include <sstream>
#include <string>

namespace {

const char* const kUsage =
    "usage: ondrix-fake-update-server [--port N] [--config FILE]\n"
    "  --port N       listen on 127.0.0.1:N (default 2020, the port of the seeded \"update\" entry;\n"
    "                 0 picks a free port)\n"
    "  --config FILE  JSON: {\"devices\": [{\"hardwareName\", \"hardwareVersion\", \"firmwareName\",\n"
    "                 \"versions\": [...]}], \"buildPolls\": 3, \"buildsFail\": false,\n"
    "                 \"firmwarePayloadBytes\": 300, \"files\": [{\"name\", \"text\"}]}\n"
    "                 (default: the simulated device's two nodes, hardware names \"OndrixTracker\"\n"
    "                 and \"OndrixBase\", hardware version \"2.1\", each under the firmware name\n"
    "                 \"OndrixTrackerFw\" and under its own hardware name, which the program sends\n"
    "                 as the firmware name; versions 7.4.2 and 7.5.0)\n"
    "An address with a leading path segment shapes the replies to it: /answer-404, /answer-301 (a\n"
    "redirect), /delay-<ms> (answers that late), /trickle-<ms> (one byte each <ms>), e.g.\n"
    "http://127.0.0.1:2020/delay-8000 as the program's update server.\n"
    "Prints \"listening on http://127.0.0.1:PORT\" once ready; stops on SIGINT or SIGTERM.\n";

} // namespace

// Exits with 0 after a stop signal or --help, 1 when the server cannot listen, and 2 for arguments
// or a configuration it cannot use, so a calling script can tell these apart.
int main(int argc, char** argv) {
    int port = 2020;
    Ondrix::TestSupport::FakeUpdateServerConfig config =
        Ondrix::TestSupport::FakeUpdateServerConfig::defaults();
    // Arguments take effect from left to right, and the first bad one ends the program before
    // anything listens. An option counts only when a value follows it: a trailing "--port" fails
    // the i + 1 < argc test and falls through to the usage text on stderr.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--port" && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else if (arg == "--config" && i + 1 < argc) {
            std::ifstream file(argv[++i], std::ios::binary);
            if (!file) {
                std::fprintf(stderr, "cannot read %s\n", argv[i]);
                return 2;
            }
            std::stringstream text;
            text << file.rdbuf();
            try {
                // Replaces the whole configuration, defaults included, so with two --config
                // options the later file wins.
                config = Ondrix::TestSupport::FakeUpdateServerConfig::fromJson(text.str());
            } catch (const std::exception& error) {
                std::fprintf(stderr, "bad configuration %s: %s\n", argv[i], error.what());
                return 2;
            }
        } else {
            std::fputs(kUsage, arg == "--help" ? stdout : stderr);
            return arg == "--help" ? 0 : 2;
        }
    }

    // Blocked before the server's thread starts, so that it inherits the mask and the signals
    // wait for sigwait below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    Ondrix::TestSupport::FakeUpdateServer server(config);
    try {
        server.start(port);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "cannot listen on port %d: %s\n", port, error.what());
        return 1;
    }
    // The address is asked for after start, so that with --port 0 it names the port the system
    // picked.
    std::printf("listening on %s\n", server.url().c_str());
    // Output to a pipe is fully buffered and sigwait blocks next; without the flush, a script
    // waiting for this line would not see it.
    std::fflush(stdout);
    int received = 0;
    // A signal that arrived since the mask was set is still pending and is taken here at once, so
    // an early Ctrl+C also leads to an orderly stop. Stopping on the main thread instead of in a
    // signal handler leaves stop free to take locks and join.
    sigwait(&stopSignals, &received);
    server.stop();
    return 0;
}
