#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QFile;

namespace gateway {

class CIsdnBridge;

// The status page template, read once when the bridge starts. Tags in it
// whose whole text is "HEADER /", "STATUS /" or "INFO /" are placeholders;
// the page is made anew for every request from the bridge's call status.
class CStatusPage {
public:
    // A template larger than this is not a status page; it is refused.
    static constexpr size_t kMaxTemplateSize = 1024 * 1024;

    // Reads the first of the files that opens (the string table's name when
    // none is given); a path may name a resource compiled into the program
    // (":/..."). An empty or refused file leaves no template.
    CStatusPage(CIsdnBridge* bridge, const std::vector<std::string>& templatePaths);
    // No template: every page asked for while no call is relayed gets 404.
    explicit CStatusPage(CIsdnBridge* bridge) : m_pBridge(bridge) {}
    CStatusPage(const CStatusPage&) = delete;
    CStatusPage& operator=(const CStatusPage&) = delete;
    ~CStatusPage() = default;

    std::unique_ptr<char[]> m_pszTemplate;  // zero-terminated; null when none
    CIsdnBridge* const m_pBridge;           // not owned

private:
    void ReadTemplate(QFile& file);
};

// The status page for the bridge's present status, or nothing when there is
// no template.
std::optional<std::string> ExpandStatusPage(const CStatusPage* page);

}  // namespace gateway
