/*
 * Notes the profile's requests in two bounded lists: recent requests with their method, and
 * targets still under way. Finished loads are matched against those requests; a load fetched by
 * GET is kept with its time and title. Freeze stops all recording and runs Choose once, so Chosen
 * and Target mean something only after it.
 */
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
    // Drops the oldest entries: 20 entries cut to 16 lose the first 4.
    if (list.size() > count)
        list.erase(list.begin(), list.end() - static_cast<std::ptrdiff_t>(count));
}

}  // namespace

CResumePage::Clock CResumePage::SteadyClock() {
    return [] {
        using namespace std::chrono;
        // A steady clock, so a change of the wall clock cannot move pages into or out of the
        // settle window.
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    };
}

CResumePage::CResumePage(QWebEnginePage* page, Clock clock, QObject* parent)
    : QObject(parent), m_pPage(page), m_clock(std::move(clock)) {
    // Without a page nothing is connected, and loads arrive only through NoteFinished.
    if (!page) return;
    connect(page, &QWebEnginePage::loadFinished, this, &CResumePage::OnLoadFinished);
    connect(page, &QWebEnginePage::titleChanged, this, &CResumePage::OnTitleChanged);
}

QString CResumePage::TargetOf(const QUrl& url) {
    return url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment |
                        QUrl::FullyEncoded);
}

void CResumePage::NoteRequest(const QUrl& url, const QByteArray& method) {
    if (m_bFrozen) return;
    m_requests.push_back({TargetOf(url), method});
    KeepLast(m_requests, kRequestsKept);
    // Every one counts, a popup's too: the PBX may act on any of them.
    m_underWay.push_back(m_requests.back().target);
    KeepLast(m_underWay, kPagesKept);
}

void CResumePage::OnLoadFinished(bool ok) {
    if (ok) NoteFinished(m_pPage->url(), m_pPage->title());
}

void CResumePage::NoteFinished(const QUrl& url, const QString& title) {
    if (m_bFrozen) return;
    const QString target = TargetOf(url);
    // Searched newest first, so the latest request for this target decides the method.
    const auto own = std::find_if(m_requests.rbegin(), m_requests.rend(),
                                  [&target](const Request& r) { return r.target == target; });
    // Only a page that came through the profile's requests was the PBX's.
    if (own == m_requests.rend()) return;
    if (const auto it = std::find(m_underWay.begin(), m_underWay.end(), target);
        it != m_underWay.end())
        m_underWay.erase(it);
    // A POST answer is no longer under way, but it is never named.
    if (own->method != "GET") return;
    m_finished.push_back({target, m_clock(), title});
    KeepLast(m_finished, kPagesKept);
}

// The engine may name the title only after the load has finished.
void CResumePage::OnTitleChanged(const QString& title) {
    if (m_bFrozen || m_finished.empty()) return;
    if (m_finished.back().target == TargetOf(m_pPage->url())) m_finished.back().title = title;
}

void CResumePage::Freeze() {
    if (m_bFrozen) return;
    m_bFrozen = true;
    m_chosen = Choose(m_finished, m_underWay, m_clock());
    if (m_inherited && (m_chosen.target.isEmpty() || IsStartPage(m_chosen.target)))
        m_chosen = *m_inherited;
}

CResumePage::Finished CResumePage::Choose(const std::vector<Finished>& finished,
                                          const std::vector<QString>& underWay, std::int64_t end,
                                          std::int64_t settleMs) {
    // Take end 50000. A page finished at 45000 lies within the 10000 settle window and is suspect;
    // one finished at 30000 is named if it is the newest page not suspect. A suspect target also
    // bars earlier finishes of the same target.
    std::vector<QString> suspect = underWay;
    for (const Finished& page : finished)
        if (page.at > end - settleMs) suspect.push_back(page.target);
    for (auto it = finished.rbegin(); it != finished.rend(); ++it) {
        if (std::find(suspect.begin(), suspect.end(), it->target) == suspect.end()) return *it;
    }
    return {};
}

}  // namespace browser
