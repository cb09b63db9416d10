#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>

#include "sim/FormDecoder.h"

namespace sim {

// The PBX's settings. They live in memory for as long as the simulator runs
// and are shared by every call, so a value stored in one call is shown in the
// next one, as on a real system. A submitted form is checked whole before any
// of it is stored.
class CPbxSettings {
public:
    struct Extension {
        std::string number;
        std::string name;
        std::string msn;
        std::string forwardMode;  // aus, sofort, besetzt, verzoegert
        std::string forwardTarget;
    };
    static constexpr size_t kExtensions = 8;
    using Extensions = std::array<Extension, kExtensions>;
    using Form = CFormDecoder::Form;

    // What the pages show, taken at one moment.
    struct Snapshot {
        Extensions extensions;
        // The PBX's own clock, which may have been set away from the host's.
        std::chrono::sys_seconds systemTime;
        std::chrono::seconds uptime{0};
        unsigned changes = 0;
    };

    CPbxSettings();

    Extension GetExtension(size_t index) const;
    Snapshot Take() const;

    // Each stores a submitted form, or gives why it was refused.
    std::optional<std::string> StoreExtensions(const Form& form);
    std::optional<std::string> StoreForwarding(const Form& form);
    std::optional<std::string> StoreDateTime(const Form& form);

private:
    using Clock = std::chrono::system_clock;

    mutable std::mutex m_mutex;
    Extensions m_extensions;
    std::chrono::seconds m_clockOffset{0};
    const std::chrono::steady_clock::time_point m_started;
    unsigned m_nChanges = 0;
};

}  // namespace sim
