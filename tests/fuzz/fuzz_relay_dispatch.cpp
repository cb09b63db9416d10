// Feeds the main window's dispatch the records a worker thread sends it:
// status records and relay frames from the PBX. An input is a series of
// records, each a length byte followed by that many bytes (fewer at the end).
// Every input starts from an idle relay, as after a call.
#include <QCoreApplication>
#include <span>
#include <vector>

#include "gateway/StatusEvent.h"
#include "tests/fuzz/FuzzRelay.h"

namespace {

void Dispatch(gateway::CHeadlessRelay& relay, std::span<const uint8_t> bytes) {
    // A buffer of exactly the record's size, so that any read past it is seen.
    const std::vector<uint8_t> record(bytes.begin(), bytes.end());
    relay.SendCopyData(
        {1, static_cast<uint32_t>(record.size()), record.empty() ? nullptr : record.data()});
    // The relay-on and relay-off messages the records post.
    QCoreApplication::processEvents();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gateway::CHeadlessRelay& relay = fuzzsupport::Relay();
    const auto ready = gateway::StatusEvent::Make(isdn::STATUS_READY, 0);
    Dispatch(relay, ready.bytes);
    for (size_t offset = 0; offset < size;) {
        const size_t length = std::min<size_t>(data[offset], size - offset - 1);
        Dispatch(relay, std::span<const uint8_t>(data + offset + 1, length));
        offset += 1 + length;
    }
    return 0;
}
