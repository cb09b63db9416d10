#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// The simulator as a child process; its first line on stdout is its port.
class CSimProcess {
public:
    explicit CSimProcess(const std::vector<std::string>& args);
    ~CSimProcess();
    uint16_t Port() const { return m_port; }
    pid_t Pid() const { return m_pid; }
    // The libcapi20 driver that speaks the simulator's protocol (--proto).
    const std::string& Driver() const { return m_driver; }
    // Points the program's CAPI binding at this simulator, in this process
    // and in the children it starts.
    void SelectForCapi() const;
    // Names this simulator in the library's own configuration file under
    // home (a test's temporary home, never the user's), as a technician's
    // REMOTE line does; false when it cannot be written.
    bool NameInCapiConfig(const std::string& home) const;
    // Sends SIGTERM and returns the exit status (-1 if it did not end in time).
    int Stop();

private:
    pid_t m_pid = -1;
    uint16_t m_port = 0;
    std::string m_driver = "rcapi";
};

}  // namespace testsupport
