#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "sim/ApplIdClaim.h"
#include "sim/RcapiFramer.h"

namespace sim {

class CCapiMessage;
class CIsdnExchange;
class CPbxSite;
class CSimOptions;

// One TCP connection of the remote-CAPI library: the information requests,
// a registration, and then the messages of that one application. It runs on
// its own thread, so a stuck or broken application never holds up another.
class CRcapiConnection {
public:
    CRcapiConnection(int fd, const CSimOptions& options, CPbxSite& site);
    ~CRcapiConnection();
    CRcapiConnection(const CRcapiConnection&) = delete;
    CRcapiConnection& operator=(const CRcapiConnection&) = delete;

    using Clock = std::chrono::steady_clock;
    // A frame must be complete this long after its first byte came, and a
    // connection without a registration must send a whole frame this often;
    // otherwise it is closed, so that silent connections cannot hold slots.
    static constexpr std::chrono::seconds kSilenceLimit{10};

    void Start();
    // Ends the connection and waits for its thread.
    void Stop();
    // The network clears the call of this application, if it has one.
    void ClearNow();
    bool Finished() const { return m_bFinished.load(); }
    bool Registered() const { return m_bRegistered.load(); }
    // When the latest whole frame (or the connection) came.
    Clock::time_point LastFrame() const { return m_lastFrame.load(); }

    // The answer to a control request (first byte of the body's command at
    // offset 4, 0xff at offset 5), or nothing when the body is none.
    struct ControlResult {
        std::vector<uint8_t> reply;
        bool registered = false;
        uint16_t maxBlocks = 0;
        uint16_t maxBlockLen = 0;
    };
    static bool IsControl(std::span<const uint8_t> body);
    static ControlResult Control(std::span<const uint8_t> body);
    // The same for the fritzbox driver: its requests are messages of command
    // 0x20, and its replies come whole, with a head of their own (a type
    // byte and a one-byte length). applId is the ID the server assigns.
    static bool IsFritzboxControl(std::span<const uint8_t> body);
    static ControlResult FritzboxControl(std::span<const uint8_t> body, uint16_t applId);

private:
    static void Register(std::span<const uint8_t> body, std::vector<uint8_t>& reply,
                         ControlResult& result);
    void Run();
    bool ReadSome();
    bool HandleBody(const std::vector<uint8_t>& body);
    bool HandleControl(const std::vector<uint8_t>& body);
    bool WriteFrame(std::span<const uint8_t> body);
    bool WriteBytes(std::span<const uint8_t> bytes);
    void Log(const char* direction, std::span<const uint8_t> body) const;

    int m_fd;
    int m_wakeFd;
    int m_clearFd;
    const CSimOptions& m_options;
    CPbxSite& m_site;
    CRcapiFramer m_framer;
    std::unique_ptr<CIsdnExchange> m_exchange;
    // The ID this server assigned to the registration (fritzbox only).
    std::optional<CApplIdClaim> m_applId;
    std::thread m_thread;
    std::optional<Clock::time_point> SilenceDeadline() const;

    std::atomic<bool> m_bFinished{false};
    std::atomic<bool> m_bRegistered{false};
    std::atomic<Clock::time_point> m_lastFrame{Clock::now()};
    std::optional<Clock::time_point> m_partialSince;
    bool m_bBroken = false;
};

}  // namespace sim
