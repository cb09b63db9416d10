/*
 * Runs the simulator as a process of its own. It parses the arguments, then routes the stop and
 * clear signals through a pipe each: the handlers only write one byte, and the server loop gets
 * the read ends. It listens, prints the port it bound on stdout, and then blocks in Run. Exit code
 * 2 means bad arguments; 1 means no pipes or no listener.
 */
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sim/RcapiServer.h"
#include "sim/SimOptions.h"

namespace {

// Index 1 is written by a signal handler and index 0 is read by the server. Both stay -1 until
// pipe2 succeeds in main.
int g_stopPipe[2] = {-1, -1};
int g_clearPipe[2] = {-1, -1};

void OnStopSignal(int) {
    const char byte = 1;
    // Writing a byte is all a handler may safely do here; the result is not needed.
    [[maybe_unused]] const auto n = write(g_stopPipe[1], &byte, 1);
}

void OnClearSignal(int) {
    const char byte = 1;
    // This pipe is non-blocking, so a burst of SIGUSR1 fills it at worst and the handler never
    // stalls.
    [[maybe_unused]] const auto n = write(g_clearPipe[1], &byte, 1);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    const auto options = sim::CSimOptions::Parse(args, error);
    if (!options) {
        std::fprintf(stderr, "quorbel-pbxsim: %s\nTry --help.\n", error.c_str());
        return 2;
    }
    if (options->help) {
        std::fputs(sim::CSimOptions::HelpText().c_str(), stdout);
        return 0;
    }
    // O_CLOEXEC keeps both pipes out of any exec'd child.
    if (pipe2(g_stopPipe, O_CLOEXEC) != 0 || pipe2(g_clearPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        std::perror("quorbel-pbxsim: pipe");
        return 1;
    }
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // The test's "clear now": the far end ends every call at once.
    struct sigaction clear {};
    clear.sa_handler = OnClearSignal;
    sigaction(SIGUSR1, &clear, nullptr);
    // A client that went away then makes a write fail, instead of killing the process.
    std::signal(SIGPIPE, SIG_IGN);

    sim::CRcapiServer server(*options);
    // A result of 0 means failure, and errno still holds its reason for the message below.
    const uint16_t port = server.Listen();
    if (port == 0) {
        std::fprintf(stderr, "quorbel-pbxsim: cannot listen on 127.0.0.1:%u: %s\n",
                     static_cast<unsigned>(options->port), std::strerror(errno));
        return 1;
    }
    // The port goes out alone and is flushed before Run blocks, so a reader of stdout gets it at
    // once.
    std::printf("%u\n", static_cast<unsigned>(port));
    std::fflush(stdout);
    server.Run(g_stopPipe[0], g_clearPipe[0]);
    return 0;
}
