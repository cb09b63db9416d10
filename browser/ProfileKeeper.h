#pragma once

#include <QString>
#include <QWebEngineProfile>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace browser {

// What the browser keeps of the calls to a few PBXs while the program runs:
// for each called number, the profile of its last call (cookies, HTTP
// logins, cached resources) and the page to go back to. A technician calls
// the same PBX again and again, because it restarts after a saved change;
// the next call picks up where the last one stood instead of crossing the
// line for the login and the resources once more.
//
// Everything stays in memory and goes with the keeper. A profile is only
// ever handed back for the number it was kept under.
class CProfileKeeper {
public:
    struct Kept {
        std::unique_ptr<QWebEngineProfile> profile;
        // Path and query of the page that may be gone back to, on a click
        // only; empty for none. With its title, to name it by.
        QString resumeTarget;
        QString resumeTitle;
    };

    static constexpr std::size_t kDefaultLimit = 10;
    explicit CProfileKeeper(std::size_t limit = kDefaultLimit) : m_nLimit(limit) {}

    // A call's pages start: the number's kept profile, if any, leaves the
    // keeper with them. The ticket says which forgetting the call has seen.
    Kept Take(const std::string& number);
    std::uint64_t Ticket(const std::string& number) const;

    // A call's pages ended. Refused for no number, for a number forgotten
    // since the ticket, and once the keeper is closed. The number kept
    // longest unused gives way beyond the limit.
    void Keep(const std::string& number, std::uint64_t ticket, Kept kept);

    // Drops what is kept for the number, and what a call to it still running
    // would bring back.
    void Forget(const std::string& number);
    // Drops everything and keeps nothing more.
    void Close();

    bool Holds(const std::string& number) const;
    // Newest first.
    std::vector<std::string> Numbers() const;

private:
    std::size_t m_nLimit;
    bool m_bClosed = false;
    // Oldest first.
    std::vector<std::pair<std::string, Kept>> m_kept;
    std::map<std::string, std::uint64_t> m_forgotten;
};

}  // namespace browser
