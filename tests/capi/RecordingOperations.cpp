/*
 * Text-recording overrides of the CCapiOperations handlers, which let the tests see how the
 * receive thread decoded each message. Each override formats its arguments into one line through
 * Record. Record appends that line to m_Calls under m_Lock and then runs the optional onCall hook.
 * The confirmation handlers stop there; the indication, refused-frame and connection-lost handlers
 * then call the base implementation, so its answers still reach the library. Calls() gives the
 * test thread a copy of the lines, taken under the lock, while the receive thread keeps appending.
 */
#include "tests/capi/RecordingOperations.h"

#include <cstdarg>
#include <cstdio>

#include "capi/MessageWriter.h"
#include "tests/capi/HexBytes.h"

namespace capi::test {

// Returns by value a copy taken under the lock, so the caller can read it while the receive thread
// appends.
std::vector<std::string> RecordingOperations::Calls() const {
    std::lock_guard lock(m_Lock);
    return m_Calls;
}

void RecordingOperations::Record(const char* format, ...) {
    // vsnprintf cuts a line longer than 511 characters short and always terminates the buffer, so
    // an oversized record is truncated rather than overflowing.
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    {
        std::lock_guard lock(m_Lock);
        m_Calls.emplace_back(line);
    }
    // onCall runs after the lock is released. A hook that calls Calls() or triggers another Record
    // would otherwise deadlock on the non-recursive mutex. It runs on whichever thread called the
    // handler, normally the receive thread.
    if (onCall) onCall(line);
}

void RecordingOperations::RecordConf(const char* name, uint16_t number, uint32_t address,
                                     uint16_t info) {
    // Shared format for the confirmations: number 3, address 0x10201 and info 0 give "n=3
    // a=00010201 info=0000".
    Record("%s n=%u a=%08x info=%04x", name, number, address, info);
}

void RecordingOperations::OnAlertConf(uint16_t n, uint32_t a, uint16_t i) {
    RecordConf("AlertConf", n, a, i);
}
void RecordingOperations::OnConnectConf(uint16_t n, uint32_t a, uint16_t i) {
    RecordConf("ConnectConf", n, a, i);
}
void RecordingOperations::OnConnectB3Conf(uint16_t n, uint32_t a, uint16_t i) {
    RecordConf("ConnectB3Conf", n, a, i);
}
void RecordingOperations::OnDisconnectB3Conf(uint16_t n, uint32_t a, uint16_t i) {
    RecordConf("DisconnectB3Conf", n, a, i);
}
void RecordingOperations::OnDisconnectConf(uint16_t n, uint32_t a, uint16_t i) {
    RecordConf("DisconnectConf", n, a, i);
}
void RecordingOperations::OnInfoConf(uint16_t n, uint32_t a, uint16_t i) {
    RecordConf("InfoConf", n, a, i);
}
void RecordingOperations::OnListenConf(uint16_t n, uint32_t a, uint16_t i) {
    RecordConf("ListenConf", n, a, i);
}
void RecordingOperations::OnResetB3Conf(uint16_t n, uint32_t a, uint16_t i) {
    RecordConf("ResetB3Conf", n, a, i);
}
void RecordingOperations::OnSelectBProtocolConf(uint16_t n, uint32_t a, uint16_t i) {
    RecordConf("SelectBProtocolConf", n, a, i);
}

void RecordingOperations::OnDataB3Conf(uint16_t number, uint32_t ncci, uint16_t handle,
                                       uint16_t info) {
    // Like the other confirmations, but DataB3Conf also carries the data handle, so it formats its
    // own line and does not use RecordConf.
    Record("DataB3Conf n=%u a=%08x handle=%04x info=%04x", number, ncci, handle, info);
}

void RecordingOperations::OnInfoInd(uint16_t number, uint32_t plci, uint16_t infoNumber,
                                    const uint8_t* infoElement) {
    // StructSize supplies the element's length, and the element is recorded before the base
    // handler sees it.
    Record("InfoInd n=%u a=%08x info=%04x element=%s", number, plci, infoNumber,
           ToHex(infoElement, StructSize(infoElement)).c_str());
    CCapiOperations::OnInfoInd(number, plci, infoNumber, infoElement);
}

void RecordingOperations::OnConnectActiveInd(uint16_t number, uint32_t plci,
                                             const char* connectedNumber,
                                             const char* connectedSubaddress) {
    // A null string is printed as (null), since passing null for %s is undefined.
    Record("ConnectActiveInd n=%u a=%08x number=%s sub=%s", number, plci,
           connectedNumber ? connectedNumber : "(null)",
           connectedSubaddress ? connectedSubaddress : "(null)");
    CCapiOperations::OnConnectActiveInd(number, plci, connectedNumber, connectedSubaddress);
}

void RecordingOperations::OnConnectB3Ind(uint16_t number, uint32_t ncci) {
    Record("ConnectB3Ind n=%u a=%08x", number, ncci);
    CCapiOperations::OnConnectB3Ind(number, ncci);
}

void RecordingOperations::OnConnectB3ActiveInd(uint16_t number, uint32_t ncci) {
    Record("ConnectB3ActiveInd n=%u a=%08x", number, ncci);
    CCapiOperations::OnConnectB3ActiveInd(number, ncci);
}

void RecordingOperations::OnDisconnectInd(uint16_t number, uint32_t plci, uint16_t reason) {
    Record("DisconnectInd n=%u a=%08x reason=%04x", number, plci, reason);
    CCapiOperations::OnDisconnectInd(number, plci, reason);
}

void RecordingOperations::OnDataB3Ind(uint16_t number, uint32_t ncci, const uint8_t* data,
                                      uint16_t length, uint16_t handle, uint16_t flags) {
    // Exactly length bytes of data are shown, as hex inside brackets.
    Record("DataB3Ind n=%u a=%08x data=[%s] handle=%04x flags=%04x", number, ncci,
           ToHex(data, length).c_str(), handle, flags);
    CCapiOperations::OnDataB3Ind(number, ncci, data, length, handle, flags);
}

void RecordingOperations::OnOversizedDataB3Ind(uint16_t number, uint32_t ncci, uint16_t length,
                                               uint16_t handle) {
    Record("OversizedDataB3Ind n=%u a=%08x length=%u handle=%04x", number, ncci, length, handle);
    CCapiOperations::OnOversizedDataB3Ind(number, ncci, length, handle);
}

void RecordingOperations::OnUnreadableInd(uint16_t number, uint8_t command) {
    Record("UnreadableInd n=%u command=%02x", number, command);
    CCapiOperations::OnUnreadableInd(number, command);
}

void RecordingOperations::OnFrameRefused() {
    Record("FrameRefused");
    CCapiOperations::OnFrameRefused();
}

void RecordingOperations::OnConnectionLost() {
    // Atomic count that tests read from their own thread, to check the loss is reported exactly
    // once.
    ++connectionLost;
    Record("ConnectionLost");
    CCapiOperations::OnConnectionLost();
}

}  // namespace capi::test
