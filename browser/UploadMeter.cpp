/*
 * Polls a source function on a timer while watching is on and keeps the last body it returned.
 * Each poll compares the new answer with the kept one and emits Progress only when they differ.
 * The percentage, the running state and the text are all read from that kept body, so they change
 * only after a poll.
 */
#include "browser/UploadMeter.h"

#include <QTimer>

#include "browser/LineTime.h"

namespace browser {
namespace {

// A few times a second: a block of the line takes a quarter of a second.
constexpr int kPollMs = 200;

// Two empty answers count as the same; an empty one and a filled one never do.
bool Same(const std::optional<CUploadMeter::Body>& a, const std::optional<CUploadMeter::Body>& b) {
    if (!a || !b) return !a && !b;
    return a->sent == b->sent && a->total == b->total;
}

}  // namespace

CUploadMeter::CUploadMeter(Source source, QObject* parent)
    : QObject(parent), m_source(std::move(source)), m_pTimer(new QTimer(this)) {
    m_pTimer->setInterval(kPollMs);
    connect(m_pTimer, &QTimer::timeout, this, &CUploadMeter::Poll);
}

void CUploadMeter::SetWatching(bool on) {
    if (on == m_pTimer->isActive()) return;
    if (on) {
        m_pTimer->start();
    } else {
        m_pTimer->stop();
    }
    // Polls at once in both directions: after a stop the timer is inactive, so Poll takes an empty
    // answer, clears the kept body and signals if one was kept.
    Poll();
}

bool CUploadMeter::IsRunning() const {
    return m_last && m_last->sent < m_last->total;
}

int CUploadMeter::Percent() const {
    if (!m_last || m_last->total == 0) return 0;
    // Integer division rounds down: 50 of 200 bytes gives 25, and 199 of 200 gives 99, so 100
    // appears only once every byte is sent.
    return static_cast<int>(100 * m_last->sent / m_last->total);
}

QString CUploadMeter::ProgressText() const {
    if (!m_last) return {};
    return QStringLiteral("Hochladen: %1")
        .arg(BytesLeftText(static_cast<qint64>(m_last->sent), static_cast<qint64>(m_last->total)));
}

void CUploadMeter::Poll() {
    std::optional<CUploadMeter::Body> now;
    if (m_pTimer->isActive() && m_source) now = m_source();
    // An unchanged body, or a source that is still empty, emits nothing.
    if (Same(now, m_last)) return;
    m_last = now;
    emit Progress();
}

}  // namespace browser
