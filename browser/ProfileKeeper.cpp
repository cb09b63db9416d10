/*
 * Keeps each number's last Kept in a vector, oldest first, and counts the Forget calls for each
 * number in a map. Take removes an entry, and Keep puts it back at the newest end. Keep succeeds
 * only if the ticket read when the call began still matches the count.
 */
#include "browser/ProfileKeeper.h"

#include <algorithm>

namespace browser {
namespace {

template <typename List>
auto Find(List& list, const std::string& number) {
    return std::find_if(list.begin(), list.end(),
                        [&number](const auto& entry) { return entry.first == number; });
}

}  // namespace

// An unknown number gives an empty Kept, whose profile is null.
CProfileKeeper::Kept CProfileKeeper::Take(const std::string& number) {
    const auto it = Find(m_kept, number);
    if (it == m_kept.end()) return {};
    Kept kept = std::move(it->second);
    m_kept.erase(it);
    return kept;
}

// A number never forgotten has ticket 0.
std::uint64_t CProfileKeeper::Ticket(const std::string& number) const {
    const auto it = m_forgotten.find(number);
    return it == m_forgotten.end() ? 0 : it->second;
}

void CProfileKeeper::Keep(const std::string& number, std::uint64_t ticket, Kept kept) {
    // A Forget between Ticket and Keep raises the count, so the older ticket fails here and the
    // profile is dropped.
    if (m_bClosed || number.empty() || !kept.profile || ticket != Ticket(number)) return;
    if (const auto it = Find(m_kept, number); it != m_kept.end()) m_kept.erase(it);
    m_kept.emplace_back(number, std::move(kept));
    // With limit 10, an eleventh number drops the front entry. A number kept again was moved to
    // the back first, so it is not the one dropped.
    if (m_kept.size() > m_nLimit) m_kept.erase(m_kept.begin());
}

void CProfileKeeper::Forget(const std::string& number) {
    ++m_forgotten[number];
    if (const auto it = Find(m_kept, number); it != m_kept.end()) m_kept.erase(it);
}

void CProfileKeeper::Close() {
    m_bClosed = true;
    m_kept.clear();
}

bool CProfileKeeper::Holds(const std::string& number) const {
    return Find(m_kept, number) != m_kept.end();
}

std::vector<std::string> CProfileKeeper::Numbers() const {
    std::vector<std::string> numbers;
    for (auto it = m_kept.rbegin(); it != m_kept.rend(); ++it) numbers.push_back(it->first);
    return numbers;
}

}  // namespace browser
