// Memory of the PBX simulator while programs ask for the largest measurement
// page and never read the answer (run bench/sim-memory.sh).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sim/PbxSite.h"
#include "tests/sim/CapiTestClient.h"

namespace {

// Resident set of a process in kB, from /proc.
long ResidentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    }
    return -1;
}

struct Reader {
    std::unique_ptr<simtest::CCapiTestClient> client;
    std::unique_ptr<simtest::CTestCall> call;
};

}  // namespace

int main(int argc, char** argv) {
    const int readers = argc > 1 ? std::atoi(argv[1]) : 1;
    if (!simtest::CCapiTestClient::LibraryPresent()) {
        std::fprintf(stderr, "libcapi20.so.3 not found\n");
        return 1;
    }
    simtest::CSimProcess sim({"--port", "0", "--dial-delay", "0", "--rate", "unlimited"});
    if (!sim.Port()) return 1;
    const long idle = ResidentKb(sim.Pid());
    const std::string request =
        "GET /daten?groesse=" + std::to_string(sim::CPbxSite::kMaxDataBytes) + " HTTP/1.1\r\n\r\n";
    std::vector<Reader> all;
    for (int i = 0; i < readers; ++i) {
        Reader r{std::make_unique<simtest::CCapiTestClient>(sim.Port()), nullptr};
        r.call = std::make_unique<simtest::CTestCall>(*r.client);
        if (!r.client->Register() || !r.call->Dial("0301234")) {
            std::fprintf(stderr, "could not set up a call to the simulator\n");
            return 1;
        }
        std::vector<uint8_t> frame(request.size() + 1, 0x00);
        std::copy(request.begin(), request.end(), frame.begin() + 1);
        // The request goes out; not one block of the answer is ever read.
        if (r.call->SendFrame({0x01}) != 0 || r.call->SendFrame(frame) != 0) return 1;
        all.push_back(std::move(r));
    }
    // Give the simulator time to make as much of the answers as it will.
    long peak = 0;
    for (int i = 0; i < 30; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        peak = std::max(peak, ResidentKb(sim.Pid()));
    }
    std::printf("simulator RSS: %ld kB idle, %ld kB peak with %d reader(s) of a %zu-byte answer\n",
                idle, peak, readers, sim::CPbxSite::kMaxDataBytes);
    return 0;
}
