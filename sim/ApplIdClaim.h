#pragma once

#include <cstdint>
#include <optional>

namespace sim {

// An application ID handed out by a server that assigns them itself, as the
// fritzbox driver of libcapi20 expects. The library keeps every ID in a
// table shared by all processes on the machine and enters the server's ID
// there as it comes: an ID that another simulator on this machine hands out
// at the same time, or that the library gives an rcapi application (it
// takes the lowest free ones), would make two applications' entries one. So
// the IDs come from the top of the table's range, each claimed machine-wide
// while it is held.
class CApplIdClaim {
public:
    // A free ID, or nothing when all are held.
    static std::optional<CApplIdClaim> Take();

    CApplIdClaim(CApplIdClaim&& other) noexcept;
    CApplIdClaim& operator=(CApplIdClaim&& other) noexcept;
    CApplIdClaim(const CApplIdClaim&) = delete;
    CApplIdClaim& operator=(const CApplIdClaim&) = delete;
    ~CApplIdClaim();

    uint16_t Id() const { return m_wId; }

private:
    CApplIdClaim(uint16_t id, int fd) : m_wId(id), m_fd(fd) {}

    uint16_t m_wId = 0;
    int m_fd = -1;
};

}  // namespace sim
