#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;

namespace call {

// SIGINT, SIGTERM and SIGCHLD as events of the event loop, read from a
// signalfd. BlockSignals must run first thing in main, before any thread
// starts, so that no thread takes them the ordinary way.
class CSignalWatch {
public:
    // signal, and whether the terminal sent it (Ctrl+C reaches the whole
    // foreground process group) rather than a process.
    using Handler = std::function<void(int signal, bool fromTerminal)>;

    static void BlockSignals();

    explicit CSignalWatch(Handler handler);
    ~CSignalWatch();
    CSignalWatch(const CSignalWatch&) = delete;
    CSignalWatch& operator=(const CSignalWatch&) = delete;

private:
    void Read();

    int m_fd = -1;
    Handler m_handler;
    std::unique_ptr<QSocketNotifier> m_pNotifier;
};

}  // namespace call
