#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QWebEnginePage;

namespace browser {

// Follows the top-level pages of one call, to name the page that the next
// call to the same PBX may offer to go back to: the last one that finished
// loading by GET. A PBX that restarts right after a page was shown may have
// restarted because of that page (a restart link is an ordinary GET), so a
// page that finished shortly before the call ended, or was still loading
// then, is never named, and neither is the answer to a form sent by POST.
// Even the page named is only offered: nobody can tell from the outside how
// long a PBX waits before it acts on a page it was asked for.
class CResumePage : public QObject {
    Q_OBJECT
public:
    // Milliseconds on a steady clock.
    using Clock = std::function<std::int64_t()>;
    static Clock SteadyClock();
    static constexpr std::int64_t kSettleMs = 10000;

    // A page that finished loading: path and query, when, and its title.
    struct Finished {
        QString target;
        std::int64_t at = 0;
        QString title;
    };

    // Follows the page's loads; without a page, only what it is told.
    CResumePage(QWebEnginePage* page, Clock clock, QObject* parent);

    // Every top-level request of the call's profile, popups' included; only
    // those of the page's own address count when it has loaded.
    void NoteRequest(const QUrl& url, const QByteArray& method);
    // The page has finished loading this address, with this title.
    void NoteFinished(const QUrl& url, const QString& title);
    // The page an earlier call offered, still on offer in this one: named
    // again when this call named nothing but the start page.
    void Inherit(const Finished& offered) { m_inherited = offered; }
    // The technician went somewhere of their own: the earlier offer is done.
    void DropInherited() { m_inherited.reset(); }
    // The call has ended: what the page does from now on is no longer the PBX's.
    void Freeze();
    bool IsFrozen() const { return m_bFrozen; }
    // The page named once frozen; an empty target for none.
    const Finished& Chosen() const { return m_chosen; }
    QString Target() const { return m_chosen.target; }

    // The page to name for pages that finished at the times given, when the
    // call ended at `end` with the pages `underWay` still loading.
    static Finished Choose(const std::vector<Finished>& finished,
                           const std::vector<QString>& underWay, std::int64_t end,
                           std::int64_t settleMs = kSettleMs);

    static QString TargetOf(const QUrl& url);
    // The PBX's start page, which every call shows first anyway.
    static bool IsStartPage(const QString& target) { return target == QLatin1String("/"); }

private:
    void OnLoadFinished(bool ok);
    void OnTitleChanged(const QString& title);

    QWebEnginePage* m_pPage;  // not owned; may be null
    Clock m_clock;
    struct Request {
        QString target;
        QByteArray method;
    };
    std::vector<Request> m_requests;  // newest last, a few only
    std::vector<Finished> m_finished;
    // Asked for and not finished: perhaps the PBX acts on them right now.
    std::vector<QString> m_underWay;
    std::optional<Finished> m_inherited;
    Finished m_chosen;
    bool m_bFrozen = false;
};

}  // namespace browser
