/*
 * Drives the simulator from outside as a CAPI application of the real libcapi20.so.3. The library
 * is opened with dlopen, and its functions are looked up by name once, on first use.
 * CCapiTestClient sets the library's driver and port in its constructor, so it must be built
 * before Register. Put copies each message into a fixed buffer and patches in the application ID
 * and the 64-bit data pointer. Get polls the library's socket, appends DATA_B3_IND payload, may
 * answer it, and keeps every message in received. CTestCall builds on both: Dial brings a call up
 * to the B3 connection, SendFrame and Fetch carry framed requests and answers, and Hangup clears
 * it.
 */
#include "tests/sim/CapiTestClient.h"

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>
#include <thread>

namespace simtest {
namespace {

// Function pointers into the library, resolved by name in the constructor; any symbol the library
// lacks stays null, and LibraryPresent checks only handle and reg.
struct Library {
    using Register = unsigned (*)(unsigned, unsigned, unsigned, unsigned*);
    using Release = unsigned (*)(unsigned);
    using PutMessage = unsigned (*)(unsigned, unsigned char*);
    using GetMessage = unsigned (*)(unsigned, unsigned char**);
    using Fileno = int (*)(unsigned);
    using SetText = int (*)(char*);
    using SetPort = int (*)(int);
    using Manufacturer = unsigned char* (*)(unsigned, unsigned char*);
    using DebugSink = int (*)(const char*, int, const char*, const char*, va_list);
    using SetDebug = void (*)(DebugSink);

    void* handle = nullptr;
    Register reg = nullptr;
    Release release = nullptr;
    PutMessage put = nullptr;
    GetMessage get = nullptr;
    Fileno fileno = nullptr;
    SetPort setPort = nullptr;
    SetText setDriver = nullptr;
    Manufacturer manufacturer = nullptr;

    template <typename T>
    T Sym(const char* name) {
        return reinterpret_cast<T>(dlsym(handle, name));
    }

    Library() {
        // The library writes to sockets without MSG_NOSIGNAL.
        signal(SIGPIPE, SIG_IGN);
        // RTLD_NOW resolves all of the library's symbols at load, so an unusable install shows up
        // here as a null handle; RTLD_LOCAL keeps its symbols out of the global namespace.
        handle = dlopen("libcapi20.so.3", RTLD_NOW | RTLD_LOCAL);
        if (!handle) return;
        reg = Sym<Register>("capi20_register");
        release = Sym<Release>("capi20_release");
        put = Sym<PutMessage>("capi20_put_message");
        get = Sym<GetMessage>("capi20_get_message");
        fileno = Sym<Fileno>("capi20_fileno");
        setPort = Sym<SetPort>("capi20ext_set_port");
        manufacturer = Sym<Manufacturer>("capi20_get_manufacturer");
        // When the library offers a debug hook, a sink that prints nothing and returns 0 is
        // installed.
        if (auto setDebug = Sym<SetDebug>("register_dbg_vprintf"))
            setDebug([](const char*, int, const char*, const char*, va_list) { return 0; });
        // set_host takes a writable char*, so the host is a static array that outlives this
        // constructor rather than a string literal.
        static char host[] = "127.0.0.1";
        setDriver = Sym<SetText>("capi20ext_set_driver");
        Sym<SetText>("capi20ext_set_host")(host);
    }
};

// Function-local static: the library is opened on the first call from any method here and stays
// open for the rest of the process, and C++ makes that first initialisation thread-safe.
Library& Lib() {
    static Library library;
    return library;
}

}  // namespace

bool CCapiTestClient::LibraryPresent() {
    return Lib().handle && Lib().reg;
}

// The driver takes effect with the library's next connection, that is after
// the previous client's release.
CCapiTestClient::CCapiTestClient(uint16_t port, std::string driver) : m_driver(std::move(driver)) {
    // m_driver is a member, so the pointer handed over stays valid as long as this client; both
    // settings go to the one library instance, so the last client constructed decides them for the
    // next connection.
    Lib().setDriver(m_driver.data());
    Lib().setPort(port);
}

CCapiTestClient::~CCapiTestClient() {
    Release();
}

bool CCapiTestClient::Register(unsigned blocks, unsigned blockLen) {
    // The first argument, 2, is the number of logical connections asked for; blocks and blockLen
    // give the data window and block size. A zero ID counts as failure even when the call returned
    // 0.
    return Lib().reg(2, blocks, blockLen, &m_applId) == 0 && m_applId != 0;
}

void CCapiTestClient::Release() {
    // Zeroing the ID makes a second Release, such as the one in the destructor, do nothing.
    if (m_applId) Lib().release(m_applId);
    m_applId = 0;
}

std::string CCapiTestClient::Manufacturer() {
    // Zero-filled so the text stays terminated even if the library writes fewer bytes; controller
    // 1 is asked, and a null return gives an empty string.
    unsigned char buffer[64] = {};
    if (!Lib().manufacturer(1, buffer)) return {};
    return reinterpret_cast<const char*>(buffer);
}

unsigned CCapiTestClient::Put(const sim::CCapiMessage& message, const std::vector<uint8_t>& data) {
    // The library copies data behind the message and reads a fixed amount.
    std::vector<unsigned char> buffer(4096, 0);
    std::memcpy(buffer.data(), message.Bytes().data(), message.Bytes().size());
    // Bytes 2 and 3 of the header carry the application ID, little-endian: messages are built with
    // ID 0 and get the registered one here, e.g. ID 0x0201 becomes 0x01, 0x02.
    buffer[2] = static_cast<unsigned char>(m_applId & 0xFF);
    buffer[3] = static_cast<unsigned char>(m_applId >> 8);
    // Only DATA_B3_REQ carries data: its address is written little-endian into offsets 22 to 29,
    // where the library reads it to copy the payload, so data must stay alive until put returns.
    if (message.Command() == capi::Command::DataB3 &&
        message.Subcommand() == capi::Subcommand::Req) {
        const auto address = reinterpret_cast<uint64_t>(data.data());
        for (size_t i = 0; i < 8; ++i)
            buffer[22 + i] = static_cast<unsigned char>(address >> (8 * i));
    }
    return Lib().put(m_applId, buffer.data());
}

bool CCapiTestClient::ConnectionClosed() const {
    // This is the library's socket for the application; a negative fd means there is no
    // connection, which counts as closed.
    const int fd = Lib().fileno(m_applId);
    if (fd < 0) return true;
    char byte = 0;
    // Peeking without blocking leaves any pending byte for the library. recv returns 0 only at an
    // orderly end of stream; -1 with nothing pending and 1 with data pending both mean the
    // connection is still open.
    return recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

bool CCapiTestClient::WaitForClose(std::chrono::milliseconds bound) {
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!ConnectionClosed()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        // Messages still queued in front of the end of stream are read, so
        // that the socket comes to it; the read wakes on the socket.
        Get(left);
    }
    return true;
}

std::optional<sim::CCapiMessage> CCapiTestClient::Get(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (ConnectionClosed()) return std::nullopt;
        pollfd fd{Lib().fileno(m_applId), POLLIN, 0};
        // Each poll waits at most 50 ms, so the closed check and the deadline are looked at again
        // at least that often; a failed or empty get just retries until end.
        if (poll(&fd, 1, 50) <= 0) continue;
        unsigned char* raw = nullptr;
        if (Lib().get(m_applId, &raw) != 0 || !raw) continue;
        // The first two bytes hold the little-endian total length. At least the 8-byte header is
        // copied even when the length is smaller: a claimed length of 4 still copies 8 bytes, and
        // byte 0 is rewritten to 8.
        const size_t length = static_cast<size_t>(raw[0] | (raw[1] << 8));
        std::vector<uint8_t> bytes(raw, raw + std::max<size_t>(length, 8));
        if (bytes.size() < 8) continue;
        // Keep the header readable even when the message claims fewer bytes.
        bytes[0] = static_cast<uint8_t>(std::max<size_t>(length, 8));
        // Bytes 4 and 5 hold command and subcommand. A DATA_B3_IND of at least 30 bytes has its
        // 64-bit data pointer at offsets 22 to 29 and the data length at 16 and 17; the payload
        // found there is appended as the message's trailer.
        if (raw[4] == capi::Command::DataB3 && raw[5] == capi::Subcommand::Ind && length >= 30) {
            uint64_t address = 0;
            std::memcpy(&address, raw + 22, 8);
            const size_t dataLength = static_cast<size_t>(raw[16] | (raw[17] << 8));
            const auto* data = reinterpret_cast<const uint8_t*>(address);
            bytes.insert(bytes.end(), data, data + dataLength);
            // The automatic DATA_B3_RESP echoes the NCCI from offsets 8 to 11 and the data handle
            // from offsets 18 and 19; with autoResp off, the test must answer the indication
            // itself.
            if (autoResp) {
                sim::CCapiMessage resp(capi::Command::DataB3, capi::Subcommand::Resp, 0,
                                       NextNumber());
                resp.AddDword(uint32_t{raw[8]} | (uint32_t{raw[9]} << 8) |
                              (uint32_t{raw[10]} << 16) | (uint32_t{raw[11]} << 24));
                resp.AddWord(static_cast<uint16_t>(raw[18] | (raw[19] << 8)));
                Put(resp);
            }
        }
        // A message that does not parse is dropped and the wait goes on; each parsed one is also
        // kept in received, which Fetch reads by index.
        auto message = sim::CCapiMessage::Parse(bytes);
        if (message) {
            received.push_back(*message);
            return message;
        }
    }
    return std::nullopt;
}

std::optional<sim::CCapiMessage> CCapiTestClient::WaitFor(uint8_t command, uint8_t subcommand,
                                                          std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        // If Get ends without a message, by time-out or by a closed connection, the wait ends;
        // messages of other kinds are skipped here but stay in received.
        auto message = Get(left);
        if (!message) return std::nullopt;
        if (message->Command() == command && message->Subcommand() == subcommand) return message;
    }
    return std::nullopt;
}

sim::CCapiMessage CCapiTestClient::ConnectReq(const std::string& number, uint16_t cip) {
    // Called party number is 0x80 followed by the digits as ASCII, e.g. "0301234" gives 8 bytes.
    std::vector<uint8_t> called{0x80};
    called.insert(called.end(), number.begin(), number.end());
    sim::CCapiMessage m(capi::Command::Connect, capi::Subcommand::Req, 0, NextNumber());
    m.AddDword(1).AddWord(cip).AddStruct(called).AddEmptyStruct().AddEmptyStruct();
    const std::vector<uint8_t> subaddress{0xA0, 0xD4, 0x00, 0x00};
    const std::vector<uint8_t> bprotocol(9, 0);
    m.AddStruct(subaddress).AddStruct(bprotocol);
    for (int i = 0; i < 4; ++i) m.AddEmptyStruct();
    return m;
}

bool CTestCall::Dial(const std::string& number) {
    // Each step must succeed before the next: CONNECT_CONF with Info 0 at offset 12, then
    // CONNECT_ACTIVE_IND, whose PLCI at offset 8 is stored, then the B3 connection the same way. A
    // missing Info also fails, since an empty optional is unequal to 0.
    if (m_client.Put(m_client.ConnectReq(number)) != 0) return false;
    const auto conf = m_client.WaitFor(capi::Command::Connect, capi::Subcommand::Conf);
    if (!conf || conf->ReadWord(12) != 0) return false;
    const auto active = m_client.WaitFor(capi::Command::ConnectActive, capi::Subcommand::Ind);
    if (!active) return false;
    plci = active->ReadDword(8).value_or(0);
    sim::CCapiMessage resp(capi::Command::ConnectActive, capi::Subcommand::Resp, 0,
                           active->MessageNumber());
    m_client.Put(resp.AddDword(plci));
    sim::CCapiMessage b3(capi::Command::ConnectB3, capi::Subcommand::Req, 0, m_client.NextNumber());
    m_client.Put(b3.AddDword(plci).AddEmptyStruct());
    const auto b3conf = m_client.WaitFor(capi::Command::ConnectB3, capi::Subcommand::Conf);
    if (!b3conf || b3conf->ReadWord(12) != 0) return false;
    const auto b3active = m_client.WaitFor(capi::Command::ConnectB3Active, capi::Subcommand::Ind);
    if (!b3active) return false;
    // The NCCI from CONNECT_B3_ACTIVE_IND addresses every later DATA_B3_REQ and the
    // DISCONNECT_B3_REQ.
    ncci = b3active->ReadDword(8).value_or(0);
    sim::CCapiMessage b3resp(capi::Command::ConnectB3Active, capi::Subcommand::Resp, 0,
                             m_client.NextNumber());
    m_client.Put(b3resp.AddDword(ncci));
    return true;
}

std::optional<uint16_t> CTestCall::SendFrame(const std::vector<uint8_t>& frame) {
    const uint16_t number = m_client.NextNumber();
    sim::CCapiMessage req(capi::Command::DataB3, capi::Subcommand::Req, 0, number);
    // The message number doubles as the data handle. The zero Dword after the NCCI is the 32-bit
    // data pointer, and the two trailing zero Dwords take up offsets 22 to 29, which Put fills
    // with the 64-bit pointer to frame.
    req.AddDword(ncci).AddDword(0).AddWord(static_cast<uint16_t>(frame.size())).AddWord(number);
    req.AddWord(0).AddDword(0).AddDword(0);
    if (m_client.Put(req, frame) != 0) return std::nullopt;
    for (;;) {
        // Confirmations for earlier requests are skipped until the one whose number matches; its
        // Info at offset 14 is the result.
        const auto conf = m_client.WaitFor(capi::Command::DataB3, capi::Subcommand::Conf);
        if (!conf) return std::nullopt;
        if (conf->MessageNumber() == number) return conf->ReadWord(14);
    }
}

std::optional<std::string> CTestCall::Fetch(const std::string& request, size_t piece,
                                            CloseWhen closeWhen) {
    // received is cleared because the loop below reads it by index from 0; indications that arrive
    // while SendFrame waits for its confirmations land there too, so none is missed.
    m_client.received.clear();
    // A lone 0x01 opens the exchange. Each request piece then goes as 0x00 followed by at most
    // piece bytes: 35 bytes with piece 10 go as frames of 11, 11, 11 and 6 bytes. An empty
    // optional is unequal to 0, so a lost confirmation ends the fetch.
    if (SendFrame({0x01}) != 0) return std::nullopt;
    for (size_t pos = 0; pos < request.size(); pos += piece) {
        std::vector<uint8_t> frame{0x00};
        const auto part = request.substr(pos, piece);
        frame.insert(frame.end(), part.begin(), part.end());
        if (SendFrame(frame) != 0) return std::nullopt;
    }
    std::string answer;
    for (size_t seen = 0;; ++seen) {
        // Get appends to received, so this waits until message number seen exists, allowing up to
        // 30 s per read.
        while (seen >= m_client.received.size())
            if (!m_client.Get(std::chrono::seconds(30))) return std::nullopt;
        const auto& m = m_client.received[seen];
        if (m.Command() != capi::Command::DataB3 || m.Subcommand() != capi::Subcommand::Ind)
            continue;
        const auto data = m.Trailer();
        frameSizes.push_back(data.size());
        if (data.empty()) continue;
        // An answer frame starting with 0x01 closes the exchange; any other frame adds its bytes
        // after the first.
        if (data[0] == 0x01) return answer;
        answer.append(data.begin() + 1, data.end());
        if (closeWhen && closeWhen(answer)) {
            // closeWhen is cleared so that the browser's lone 0x00 goes out only once per fetch.
            closeWhen = nullptr;
            if (SendFrame({0x00}) != 0) return std::nullopt;
        }
    }
}

bool CTestCall::Hangup() {
    sim::CCapiMessage b3(capi::Command::DisconnectB3, capi::Subcommand::Req, 0,
                         m_client.NextNumber());
    m_client.Put(b3.AddDword(ncci).AddEmptyStruct());
    sim::CCapiMessage d(capi::Command::Disconnect, capi::Subcommand::Req, 0, m_client.NextNumber());
    // Only the low 16 bits of the PLCI go into DISCONNECT_REQ; Hangup succeeds only when the
    // DISCONNECT_IND reason at offset 12 equals 0x3490.
    m_client.Put(d.AddDword(plci & 0xFFFF).AddEmptyStruct());
    const auto ind = m_client.WaitFor(capi::Command::Disconnect, capi::Subcommand::Ind);
    return ind && ind->ReadWord(12) == 0x3490;
}

}  // namespace simtest
