#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <vector>

class QWebEnginePage;

namespace browser {

// Follows the top-level pages of one call, to name the page that the next
// call to the same PBX may go straight back to: the last one that finished
// loading by GET. A PBX that restarts right after a page was shown may have
// restarted because of that page (a restart link is an ordinary GET), so a
// page that finished shortly before the call ended, or was still loading
// then, is never asked for again, and neither is the answer to a form sent
// by POST.
class CResumePage : public QObject {
    Q_OBJECT
public:
    // Milliseconds on a steady clock.
    using Clock = std::function<std::int64_t()>;
    static Clock SteadyClock();
    static constexpr std::int64_t kSettleMs = 10000;

    CResumePage(QWebEnginePage* page, Clock clock, QObject* parent);

    // Every top-level request of the call's profile, popups' included; only
    // those of the page's own address count when it has loaded.
    void NoteRequest(const QUrl& url, const QByteArray& method);
    // The call has ended: what the page does from now on is no longer the PBX's.
    void Freeze();
    bool IsFrozen() const { return m_bFrozen; }
    // Path and query; empty for none.
    QString Target() const { return m_strTarget; }

    // The resume target for pages that finished at the times given, when the
    // call ended at `end` with `underWay` still loading.
    struct Finished {
        QString target;
        std::int64_t at;
    };
    static QString Choose(const std::vector<Finished>& finished, const QString& underWay,
                          std::int64_t end, std::int64_t settleMs = kSettleMs);

    static QString TargetOf(const QUrl& url);

private:
    void OnLoadFinished(bool ok);

    QWebEnginePage* m_pPage;  // not owned
    Clock m_clock;
    struct Request {
        QString target;
        QByteArray method;
    };
    std::vector<Request> m_requests;  // newest last, a few only
    std::vector<Finished> m_finished;
    QString m_strUnderWay;
    QString m_strTarget;
    bool m_bFrozen = false;
};

}  // namespace browser
