/*
 * Serves one remote-CAPI TCP connection on its own thread. Run polls the socket, a wake eventfd, a
 * clear eventfd and the exchange's web-server descriptor when there is one, with a timeout taken
 * from the nearest silence or exchange deadline. Incoming bytes pass through the framer into
 * HandleBody, which answers control requests itself through Control or FritzboxControl and passes
 * other parsed messages to the CIsdnExchange. The exchange exists only after the first successful
 * registration and sends its messages back through WriteFrame. A failed write sets m_bBroken,
 * which stops all later writes and ends the loop; Run then closes the socket and sets m_bFinished.
 */
#include "sim/RcapiConnection.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "capi/CapiConstants.h"
#include "sim/CapiMessage.h"
#include "sim/IsdnExchange.h"
#include "sim/SimOptions.h"

namespace sim {
namespace {

namespace Info = capi::Info;

// Command bytes of control requests, read at offset 4 of the body; the reply header carries the
// command plus one.
constexpr uint8_t kCmdRegister = 0xF2;
constexpr uint8_t kCmdProfile = 0xE0;
constexpr uint8_t kCmdManufacturer = 0xFA;
constexpr uint8_t kCmdVersion = 0xFC;
constexpr uint8_t kCmdSerial = 0xFE;

// The fritzbox driver's requests: command 0x20, subcommand request, then a
// parameter length and the operation.
constexpr uint8_t kFritzboxCommand = 0x20;
constexpr uint8_t kFritzboxRequest = 0x80;
// The reply's subcommand, in the place where the request had kFritzboxRequest.
constexpr uint8_t kFritzboxConf = 0x81;
// Operations, read at offset 11 of the request body.
constexpr uint8_t kFritzboxRegister = 0;
constexpr uint8_t kFritzboxProfile = 2;
// The driver reads the Info of a reply at this offset, and a profile after it.
constexpr size_t kFritzboxInfo = 16;

// Eight-byte reply header with the command plus one at offset 4 and 0xFF at offset 5, the same
// marks IsControl tests; kCmdProfile, for example, gives 0xE1.
std::vector<uint8_t> ControlHeader(uint8_t command) {
    return {0, 0, 0, 0, static_cast<uint8_t>(command + 1), 0xFF, 0, 0};
}

// Little-endian: 0x1234 is appended as 0x34, then 0x12.
void PutWord(std::vector<uint8_t>& out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// Low word first, so the whole dword is little-endian.
void PutDword(std::vector<uint8_t>& out, uint32_t value) {
    PutWord(out, static_cast<uint16_t>(value & 0xFFFF));
    PutWord(out, static_cast<uint16_t>(value >> 16));
}

// Little-endian read; the caller must make sure offset + 1 lies inside body.
uint16_t Word(std::span<const uint8_t> body, size_t offset) {
    return static_cast<uint16_t>(body[offset] | (body[offset + 1] << 8));
}

// The CAPI profile of controller 1: one BRI with two B-channels that knows
// the protocols a data call uses (HDLC, X.75, transparent).
std::vector<uint8_t> Profile() {
    std::vector<uint8_t> p;
    PutWord(p, 1);            // number of controllers
    PutWord(p, 2);            // B-channels
    PutDword(p, 0x00000001);  // global options: internal controller
    PutDword(p, 0x00000003);  // B1: HDLC, transparent
    PutDword(p, 0x00000003);  // B2: X.75, transparent
    PutDword(p, 0x00000003);  // B3: transparent, T.90
    // Zero padding to 64 bytes. Control sends either all 64 bytes or only the first two, the
    // controller count.
    p.resize(64, 0);
    return p;
}

}  // namespace

// m_clearFd is nonblocking so that Run's read of it cannot stall; an eventfd that fails to open
// stays -1, which every user checks and poll ignores.
CRcapiConnection::CRcapiConnection(int fd, const CSimOptions& options, CPbxSite& site)
    : m_fd(fd),
      m_wakeFd(eventfd(0, EFD_CLOEXEC)),
      m_clearFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      m_options(options),
      m_site(site),
      m_framer(options.protocol) {}

// Stop joins the thread before the eventfds it polls are closed.
CRcapiConnection::~CRcapiConnection() {
    Stop();
    if (m_wakeFd >= 0) close(m_wakeFd);
    if (m_clearFd >= 0) close(m_clearFd);
}

// eventfd adds up the writes, so several calls before Run wakes lead to a single ClearNow on the
// exchange.
void CRcapiConnection::ClearNow() {
    if (m_clearFd < 0) return;
    const uint64_t one = 1;
    [[maybe_unused]] const auto n = write(m_clearFd, &one, sizeof one);
}

void CRcapiConnection::Start() {
    m_thread = std::thread([this] { Run(); });
}

// The wake eventfd is polled both by Run and by a WriteBytes that is waiting for room, so either
// one gives up. A second call only writes the eventfd again, since the thread is no longer
// joinable.
void CRcapiConnection::Stop() {
    if (m_wakeFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const auto n = write(m_wakeFd, &one, sizeof one);
    }
    if (m_thread.joinable()) m_thread.join();
}

// Control reads body[4], which this six-byte minimum guarantees.
bool CRcapiConnection::IsControl(std::span<const uint8_t> body) {
    return body.size() >= 6 && body[5] == 0xFF;
}

// Both drivers' register requests carry the block count and the block
// length at the same offsets; the info word goes at the end of the reply.
void CRcapiConnection::Register(std::span<const uint8_t> body, std::vector<uint8_t>& reply,
                                ControlResult& result) {
    // A request too short for the block fields at offsets 16 to 19 gets an error Info and leaves
    // result unregistered.
    if (body.size() < 20) {
        PutWord(reply, Info::RegOsResourceError);
        return;
    }
    const uint16_t blocks = Word(body, 16);
    const uint16_t blockLen = Word(body, 18);
    // A block length below 128 is reported before a zero block count: blocks 0 with blockLen 100
    // gives LogicalBlockTooSmall.
    const uint16_t info = blockLen < 128 ? Info::LogicalBlockTooSmall
                          : blocks == 0  ? Info::RegOsResourceError
                                         : 0;
    PutWord(reply, info);
    result.registered = info == 0;
    // The limits are stored even when the registration is refused; HandleControl uses them only
    // when registered is true.
    result.maxBlocks = blocks;
    result.maxBlockLen = blockLen;
}

CRcapiConnection::ControlResult CRcapiConnection::Control(std::span<const uint8_t> body) {
    ControlResult result;
    const uint8_t command = body[4];
    auto& reply = result.reply = ControlHeader(command);
    // The controller word is at offset 8; a body shorter than 12 bytes counts as controller 0.
    const uint32_t controller = body.size() >= 12 ? static_cast<uint32_t>(Word(body, 8)) : 0;
    switch (command) {
        case kCmdRegister:
            Register(body, reply, result);
            break;
        case kCmdProfile:
            // Only controller 1 exists. Controller 0 gets the first two profile bytes (the count)
            // and controller 1 gets all 64.
            if (controller > 1) {
                PutWord(reply, Info::NoPlciAvailable);
            } else {
                PutWord(reply, 0);
                const auto profile = Profile();
                reply.insert(reply.end(), profile.begin(), profile.begin() + (controller ? 64 : 2));
            }
            break;
        case kCmdManufacturer: {
            // The library copies from one byte past the reply header.
            reply.push_back(0);
            const char name[] = "TK 2408 Remote-CAPI";
            reply.insert(reply.end(), name, name + sizeof name);
            // Header (8) plus the skipped byte (1) plus a 64-byte field; sizeof includes the
            // name's terminating NUL, and the rest is zero.
            reply.resize(8 + 1 + 64, 0);
            break;
        }
        case kCmdVersion:
            reply.push_back(0);
            for (uint32_t v : {2u, 0u, 2u, 4u}) PutDword(reply, v);
            break;
        case kCmdSerial: {
            reply.push_back(0);
            const char serial[] = "0024081";
            // sizeof includes the terminating NUL.
            reply.insert(reply.end(), serial, serial + sizeof serial);
            break;
        }
        default:
            PutWord(reply, Info::IllegalCommand);
            break;
    }
    return result;
}

bool CRcapiConnection::IsFritzboxControl(std::span<const uint8_t> body) {
    return body.size() >= 12 && body[4] == kFritzboxCommand && body[5] == kFritzboxRequest;
}

// Reply layout: length, applId, command, confirmation subcommand, the request's word from offset
// 6, zero padding to offset 16, then the Info and any payload.
CRcapiConnection::ControlResult CRcapiConnection::FritzboxControl(std::span<const uint8_t> body,
                                                                  uint16_t applId) {
    ControlResult result;
    std::vector<uint8_t> reply;
    PutWord(reply, 0);  // the length, set below
    PutWord(reply, applId);
    reply.push_back(kFritzboxCommand);
    reply.push_back(kFritzboxConf);
    PutWord(reply, Word(body, 6));
    reply.resize(kFritzboxInfo, 0);
    switch (body[11]) {
        case kFritzboxRegister:
            // Without a claimed ID the registration is refused before its block fields are read.
            if (applId == 0) {
                PutWord(reply, Info::RegOsResourceError);
                break;
            }
            Register(body, reply, result);
            break;
        case kFritzboxProfile: {
            // Unlike the rcapi path, the full 64-byte profile follows the Info even for an unknown
            // controller.
            const uint32_t controller = body.size() >= 16 ? Word(body, 14) : 0;
            PutWord(reply, controller > 1 ? Info::NoPlciAvailable : 0);
            const auto profile = Profile();
            reply.insert(reply.end(), profile.begin(), profile.end());
            break;
        }
        default:  // the release, whose answer the driver does not wait for
            return result;
    }
    // Only the low byte of the length is set. A profile reply is 16 + 2 + 64 = 82 bytes and a
    // register reply 18; the same count goes into the outer one-byte length after the type byte.
    reply[0] = static_cast<uint8_t>(reply.size());
    result.reply = {0x80, static_cast<uint8_t>(reply.size())};
    result.reply.insert(result.reply.end(), reply.begin(), reply.end());
    return result;
}

void CRcapiConnection::Run() {
    // An unregistered client has kSilenceLimit from this moment to send its first whole frame.
    m_lastFrame = Clock::now();
    while (!m_bBroken) {
        std::optional<Clock::time_point> next = SilenceDeadline();
        if (m_exchange) {
            if (const auto due = m_exchange->NextDeadline(); due && (!next || *due < *next)) {
                next = *due;
            }
        }
        int timeout = -1;
        if (next) {
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now());
            // Rounded up, so the loop does not wake just before the deadline, and capped at 60 s.
            // A past deadline gives 0; no deadline at all waits indefinitely.
            timeout = static_cast<int>(std::clamp<long long>(wait.count(), 0, 60000));
        }
        // The third is a web server's connection, when the exchange has one.
        pollfd fds[4] = {
            {m_fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}, {-1, 0, 0}, {m_clearFd, POLLIN, 0}};
        if (m_exchange)
            if (const auto server = m_exchange->Interest()) fds[2] = *server;
        // EINTR only reruns the loop; any other poll error ends the connection.
        if (poll(fds, 4, timeout) < 0 && errno != EINTR) break;
        // A Stop request wins over pending input.
        if (fds[1].revents) break;
        if (fds[3].revents) {
            uint64_t count = 0;
            // Reading resets the eventfd counter, so it stops being readable.
            [[maybe_unused]] const auto n = read(m_clearFd, &count, sizeof count);
            if (m_exchange) m_exchange->ClearNow();
        }
        if (fds[0].revents && !ReadSome()) break;
        const Clock::time_point now = Clock::now();
        // Checked after the read, so a frame that has just arrived moves the deadline before it is
        // tested.
        if (const auto silent = SilenceDeadline(); silent && *silent <= now) break;
        if (m_exchange) m_exchange->OnTimer(now);
        if (m_exchange && m_exchange->DropRequested()) break;
    }
    // A dropped line ends abruptly, as when the network cable is pulled.
    shutdown(m_fd, SHUT_RDWR);
    close(m_fd);
    // Set only after the socket is closed, so the server reaps nothing that is still running.
    m_bFinished = true;
}

// A begun frame must be finished in time; without a registration, so must
// the next frame.
std::optional<CRcapiConnection::Clock::time_point> CRcapiConnection::SilenceDeadline() const {
    // The earlier of the two limits applies. A registered connection with no partial frame has
    // none, so Run can block with no timeout.
    std::optional<Clock::time_point> deadline;
    if (m_partialSince) deadline = *m_partialSince + kSilenceLimit;
    if (!m_bRegistered) {
        const Clock::time_point idle = m_lastFrame.load() + kSilenceLimit;
        if (!deadline || idle < *deadline) deadline = idle;
    }
    return deadline;
}

bool CRcapiConnection::ReadSome() {
    uint8_t buffer[8192];
    const ssize_t n = recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n == 0) return false;  // the library released the application
    // A read that finds nothing is not a failure.
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    m_framer.Feed(std::span<const uint8_t>(buffer, static_cast<size_t>(n)));
    std::vector<uint8_t> body;
    for (;;) {
        const auto result = m_framer.Next(body);
        if (result == CRcapiFramer::Result::NeedMore) break;
        if (result == CRcapiFramer::Result::Broken) return false;
        m_lastFrame = Clock::now();
        if (!HandleBody(body)) return false;
        if (m_exchange && m_exchange->DropRequested()) return false;
    }
    // The partial-frame clock starts at the first read that leaves bytes over and does not restart
    // while the frame stays incomplete: half a frame at t=0 and more at t=5 still expires at t=10.
    if (!m_framer.HasPartial()) {
        m_partialSince.reset();
    } else if (!m_partialSince) {
        m_partialSince = Clock::now();
    }
    return true;
}

bool CRcapiConnection::HandleBody(const std::vector<uint8_t>& body) {
    Log("<-", body);
    const bool fritzbox = m_options.protocol == CapiProtocol::Fritzbox;
    // Control requests never reach CCapiMessage::Parse.
    if (fritzbox ? IsFritzboxControl(body) : IsControl(body)) return HandleControl(body);
    const auto message = CCapiMessage::Parse(body);
    // Messages before a registration, or that cannot be read, are dropped.
    if (message && m_exchange)
        m_exchange->OnMessage(*message, CIsdnExchange::TimePoint::clock::now());
    // A write made by the exchange during OnMessage may have broken the connection.
    return !m_bBroken;
}

bool CRcapiConnection::HandleControl(const std::vector<uint8_t>& body) {
    const bool fritzbox = m_options.protocol == CapiProtocol::Fritzbox;
    // An ID is claimed only for a fritzbox register request, once per connection, and not under
    // refuseRegister; without one, FritzboxControl receives 0 and refuses.
    if (fritzbox && !m_applId && !m_options.refuseRegister && body[11] == kFritzboxRegister)
        m_applId = CApplIdClaim::Take();
    auto result = fritzbox ? FritzboxControl(body, m_applId ? m_applId->Id() : 0) : Control(body);
    // On the fritzbox path no ID is claimed under refuseRegister, so only rcapi registrations
    // reach this replacement.
    if (result.registered && m_options.refuseRegister) {
        result = {};
        result.reply = ControlHeader(kCmdRegister);
        PutWord(result.reply, Info::RegOsResourceError);
    }
    // Only the first successful registration creates the exchange. Its send callback captures
    // this, and the exchange is owned by the connection, so the callback never outlives it.
    if (result.registered && !m_exchange) {
        m_bRegistered = true;
        m_exchange = std::make_unique<CIsdnExchange>(
            m_options, m_site, [this](const CCapiMessage& m) { WriteFrame(m.Bytes()); },
            result.maxBlocks, result.maxBlockLen);
    }
    // rcapi replies are framed here; fritzbox replies already carry their own head and are sent as
    // they are.
    if (!fritzbox) return WriteFrame(result.reply);
    // The release gets no answer.
    if (result.reply.empty()) return true;
    Log("->", result.reply);
    return WriteBytes(result.reply);
}

bool CRcapiConnection::WriteFrame(std::span<const uint8_t> body) {
    if (m_bBroken) return false;
    Log("->", body);
    // Only the overlong-frame fault sends what the library cannot hold.
    const size_t limit = m_options.malformKind == MalformKind::OverlongFrame
                             ? CRcapiFramer::kMaxFieldFrame
                             : CRcapiFramer::kMaxSendFrame;
    const auto frame = CRcapiFramer::Encode(body, m_options.protocol, limit);
    // A body too large to frame is dropped, and the connection goes on.
    if (!frame) return true;
    return WriteBytes(*frame);
}

bool CRcapiConnection::WriteBytes(std::span<const uint8_t> bytes) {
    if (m_bBroken) return false;
    size_t sent = 0;
    // When the socket buffer is full, it waits for POLLOUT. A Stop request or a poll error marks
    // the connection broken instead.
    while (sent < bytes.size()) {
        const ssize_t n =
            send(m_fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            pollfd fds[2] = {{m_fd, POLLOUT, 0}, {m_wakeFd, POLLIN, 0}};
            if (poll(fds, 2, -1) >= 0 && !fds[1].revents) continue;
        }
        m_bBroken = true;
        return false;
    }
    return true;
}

// Prints only with verbose: the first 40 bytes in hex, plus the total length when there are more.
void CRcapiConnection::Log(const char* direction, std::span<const uint8_t> body) const {
    if (!m_options.verbose) return;
    std::string line = std::string(direction) + " fd " + std::to_string(m_fd) + ":";
    // Room for a space, two hex digits and the NUL.
    char hex[4];
    for (size_t i = 0; i < std::min<size_t>(body.size(), 40); ++i) {
        std::snprintf(hex, sizeof hex, " %02x", body[i]);
        line += hex;
    }
    if (body.size() > 40) line += " ... (" + std::to_string(body.size()) + " bytes)";
    std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace sim
