#include "browser/ResumePage.h"

#include <QWebEnginePage>
#include <algorithm>
#include <chrono>
#include <cstddef>

namespace browser {
namespace {

// A page's own request is among the last few top-level ones even while
// popups load theirs.
constexpr std::size_t kRequestsKept = 16;
constexpr std::size_t kPagesKept = 32;

template <typename T>
void KeepLast(std::vector<T>& list, std::size_t count) {
    if (list.size() > count)
        list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(count));
}

}  // namespace

CResumePage::Clock CResumePage::SteadyClock() {
    return [] {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    };
}

CResumePage::CResumePage(QWebEnginePage* page, Clock clock, QObject* parent)
    : QObject(parent), m_pPage(page), m_clock(std::move(clock)) {
    connect(page, &QWebEnginePage::loadFinished, this, &CResumePage::OnLoadFinished);
}

QString CResumePage::TargetOf(const QUrl& url) {
    return url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment |
                        QUrl::FullyEncoded);
}

void CResumePage::NoteRequest(const QUrl& url, const QByteArray& method) {
    if (m_bFrozen) return;
    m_requests.push_back({TargetOf(url), method});
    KeepLast(m_requests, kRequestsKept);
    m_strUnderWay = m_requests.back().target;
}

void CResumePage::OnLoadFinished(bool ok) {
    if (m_bFrozen || !ok) return;
    const QString target = TargetOf(m_pPage->url());
    const auto own = std::find_if(m_requests.rbegin(), m_requests.rend(),
                                  [&target](const Request& r) { return r.target == target; });
    // Only a page that came through the profile's requests was the PBX's.
    if (own == m_requests.rend()) return;
    if (m_strUnderWay == target) m_strUnderWay.clear();
    if (own->method != "GET") return;
    m_finished.push_back({target, m_clock()});
    KeepLast(m_finished, kPagesKept);
}

void CResumePage::Freeze() {
    if (m_bFrozen) return;
    m_bFrozen = true;
    m_strTarget = Choose(m_finished, m_strUnderWay, m_clock());
}

QString CResumePage::Choose(const std::vector<Finished>& finished, const QString& underWay,
                            std::int64_t end, std::int64_t settleMs) {
    std::vector<QString> suspect;
    if (!underWay.isEmpty()) suspect.push_back(underWay);
    for (const Finished& page : finished)
        if (page.at > end - settleMs) suspect.push_back(page.target);
    for (auto it = finished.rbegin(); it != finished.rend(); ++it) {
        if (std::find(suspect.begin(), suspect.end(), it->target) == suspect.end())
            return it->target;
    }
    return {};
}

}  // namespace browser
