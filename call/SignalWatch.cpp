/*
 * Turns SIGINT, SIGTERM and SIGCHLD into event-loop calls. BlockSignals masks them in the calling
 * thread. The constructor reads the same set from a nonblocking signalfd watched by a
 * QSocketNotifier, which passes each signal to the handler.
 */
#include "call/SignalWatch.h"

#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace call {
namespace {

sigset_t Watched() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGCHLD);
    return set;
}

}  // namespace

void CSignalWatch::BlockSignals() {
    const sigset_t set = Watched();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // A client that goes away must not end this program before it has
    // cleared the call.
    signal(SIGPIPE, SIG_IGN);
}

CSignalWatch::CSignalWatch(Handler handler) : m_handler(std::move(handler)) {
    const sigset_t set = Watched();
    m_fd = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    // Without a signalfd no notifier exists, and the handler is never called.
    if (m_fd < 0) return;
    m_pNotifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    QObject::connect(m_pNotifier.get(), &QSocketNotifier::activated, [this] { Read(); });
}

CSignalWatch::~CSignalWatch() {
    m_pNotifier.reset();
    if (m_fd >= 0) close(m_fd);
}

void CSignalWatch::Read() {
    signalfd_siginfo info{};
    // Reads until the nonblocking descriptor is empty, since one notification may cover several
    // queued signals.
    while (read(m_fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        m_handler(static_cast<int>(info.ssi_signo), info.ssi_code == SI_KERNEL);
    }
}

}  // namespace call
