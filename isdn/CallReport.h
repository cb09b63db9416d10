#pragma once

#include <atomic>
#include <cstdint>

namespace isdn {

// One status report: the status code and the CAPI reason that goes with it.
struct CallReport {
    int32_t status = 0;
    uint16_t reason = 0;
    uint16_t unused = 0;  // keeps the value free of padding

    bool operator==(const CallReport&) const = default;
};

// Where the latest report is kept while threads other than the writer read
// it: the pair is stored and loaded as one value, so that a reader never
// sees the status of one report with the reason of another.
class CCallReportCell {
public:
    explicit CCallReportCell(CallReport initial = {}) : m_Report(initial) {}

    CallReport Load() const { return m_Report.load(); }
    void Store(CallReport report) { m_Report.store(report); }
    // Sets the reason and keeps the status that stands at that moment.
    void SetReason(uint16_t reason) {
        CallReport current = m_Report.load();
        while (!m_Report.compare_exchange_weak(current, {current.status, reason})) {
        }
    }

    static constexpr bool kLockFree = std::atomic<CallReport>::is_always_lock_free;

private:
    std::atomic<CallReport> m_Report;
};

}  // namespace isdn
