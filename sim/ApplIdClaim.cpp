#include "sim/ApplIdClaim.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

namespace sim {
namespace {

// The library's table ends below 1024.
constexpr uint16_t kHighestId = 1023;
constexpr uint16_t kLowestId = 512;

// A name in the abstract socket namespace can be bound by one socket on the
// machine at a time, and is free again when that socket closes, however its
// process ends.
int Claim(uint16_t id) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const int written = std::snprintf(address.sun_path + 1, sizeof address.sun_path - 1,
                                      "quorbel-pbxsim-applid-%u", static_cast<unsigned>(id));
    const auto size =
        static_cast<socklen_t>(sizeof(sa_family_t) + 1 + static_cast<size_t>(written));
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), size) == 0) return fd;
    close(fd);
    return -1;
}

}  // namespace

std::optional<CApplIdClaim> CApplIdClaim::Take() {
    for (uint16_t id = kHighestId; id >= kLowestId; --id) {
        const int fd = Claim(id);
        if (fd >= 0) return CApplIdClaim(id, fd);
    }
    return std::nullopt;
}

CApplIdClaim::CApplIdClaim(CApplIdClaim&& other) noexcept
    : m_wId(std::exchange(other.m_wId, 0)), m_fd(std::exchange(other.m_fd, -1)) {}

CApplIdClaim& CApplIdClaim::operator=(CApplIdClaim&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0) close(m_fd);
        m_wId = std::exchange(other.m_wId, 0);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

CApplIdClaim::~CApplIdClaim() {
    if (m_fd >= 0) close(m_fd);
}

}  // namespace sim
