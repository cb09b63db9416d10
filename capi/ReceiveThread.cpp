#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>

#include "capi/CapiConstants.h"
#include "capi/CapiOperations.h"

namespace capi {

// Owned jointly by the object and its receive thread. A thread detached by a
// handler that destroyed the object touches nothing else when it ends, not
// even process-wide state that may be going away at exit.
struct CCapiOperations::ReceiveState {
    std::atomic<bool> destroyed{false};
    std::mutex lock;
    std::condition_variable changed;
    bool finished = false;

    void Finish() {
        {
            std::lock_guard guard(lock);
            finished = true;
        }
        changed.notify_all();
    }
    bool WaitFinished(uint32_t timeoutMs) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                [this] { return finished; });
    }
    bool IsFinished() {
        std::lock_guard guard(lock);
        return finished;
    }
};

CCapiOperations::CCapiOperations() = default;

CCapiOperations::CCapiOperations(const CapiEntryPoints* table) : CCapiInterface(table) {}

CCapiOperations::CCapiOperations(const std::string& libraryFile) : CCapiInterface(libraryFile) {}

CCapiOperations::~CCapiOperations() {
    if (IsReceiveThread()) {
        // A handler destroys the object: the loop must not touch it again, and
        // a thread cannot wait for itself.
        m_pReceiveState->destroyed = true;
        CapiRelease();
        m_ReceiveThread.detach();
        return;
    }
    if (m_bRegistered) StopCapi();
    EndReceiveThreads();
}

void CCapiOperations::EndReceiveThreads() {
    if (IsReceiveThread()) return;
    if (!WaitForReceiveThread(kThreadWaitMs)) JoinReceiveThread();
    JoinRetiredThreads(false);
}

int CCapiOperations::StartCapi() {
    if (IsReceiveThread()) {
        // A handler cannot replace the thread it runs on.
        m_dwLastResult = Info::MsgOsResourceError;
        return 1;
    }
    if (m_bRegistered) {
        m_dwLastResult = Info::Success;
        return 0;
    }
    // The thread of the previous registration was ended by a release in one
    // of its handlers, which may still be handing its last report to the
    // window: this thread may be that window's, so it must not wait here.
    RetireReceiveThread();
    m_dwLastResult = CapiInstalled();
    if (m_dwLastResult != Info::Success) return 1;
    m_dwLastResult = CapiRegister();
    if (m_dwLastResult != Info::Success) return 1;

    auto state = std::make_shared<ReceiveState>();
    m_pReceiveState = state;
    try {
        m_ReceiveThread = std::thread([this, state] {
            m_ReceiveThreadId = std::this_thread::get_id();
            ReceiveThreadProc(*this);
            state->Finish();
        });
    } catch (const std::system_error&) {
        CapiRelease();
        m_dwLastResult = Info::MsgOsResourceError;
        return 1;
    }
    return 0;
}

int CCapiOperations::StopCapi() {
    if (!IsBound()) return 0;
    if (IsReceiveThread()) {
        CapiRelease();
        return 0;
    }
    if (!CanWake()) {
        // Only the release ends the library's own wait.
        CapiRelease();
        WaitForReceiveThread(kThreadWaitMs);
        return 0;
    }
    // The library frees the application's buffers on release, and the
    // receive thread may be reading a message in them: stop the thread
    // first, release after.
    m_bRegistered = false;
    Wake();
    WaitForReceiveThread(kThreadWaitMs);
    CapiRelease();
    return 0;
}

void CCapiOperations::RetireReceiveThread() {
    JoinRetiredThreads(true);
    if (!m_ReceiveThread.joinable()) return;
    if (m_pReceiveState->IsFinished()) {
        JoinReceiveThread();
        return;
    }
    m_RetiredThreads.push_back({std::move(m_ReceiveThread), m_pReceiveState});
    m_ReceiveThreadId = std::thread::id();
}

void CCapiOperations::JoinRetiredThreads(bool finishedOnly) {
    for (auto it = m_RetiredThreads.begin(); it != m_RetiredThreads.end();) {
        if (finishedOnly && !it->state->IsFinished()) {
            ++it;
            continue;
        }
        it->state->WaitFinished(kThreadWaitMs);
        it->thread.join();
        it = m_RetiredThreads.erase(it);
    }
}

bool CCapiOperations::ReceiveThreadRunning() const {
    return m_ReceiveThread.joinable() && !m_pReceiveState->IsFinished();
}

bool CCapiOperations::IsReceiveThread() const {
    return m_ReceiveThreadId.load() == std::this_thread::get_id();
}

// True when no receive thread is left to wait for. Never waits on the
// receive thread itself.
bool CCapiOperations::WaitForReceiveThread(uint32_t timeoutMs) {
    if (!m_ReceiveThread.joinable()) return true;
    if (IsReceiveThread()) return false;
    if (!m_pReceiveState->WaitFinished(timeoutMs)) return false;
    JoinReceiveThread();
    return true;
}

// The thread still runs a handler after every bounded wait: freeing the object
// under it would be worse than waiting on.
void CCapiOperations::JoinReceiveThread() {
    if (!m_ReceiveThread.joinable()) return;
    if (!m_pReceiveState->IsFinished()) {
        std::fprintf(stderr, "quorbel: CAPI receive thread still busy; waiting for it\n");
    }
    m_ReceiveThread.join();
    m_ReceiveThreadId = std::thread::id();
}

uint32_t CCapiOperations::ReceiveThreadProc(CCapiOperations& self) {
    return self.ReceiveLoop();
}

uint32_t CCapiOperations::ReceiveLoop() {
    const std::shared_ptr<ReceiveState> state = m_pReceiveState;
    // This registration ends with the next release, whatever follows it.
    const uint64_t releases = m_nReleases;
    const auto registered = [this, releases] { return m_bRegistered && m_nReleases == releases; };
    unsigned failures = 0;
    while (registered()) {
        const WaitOutcome waited = WaitForSignal();
        if (!registered()) return 0;
        if (waited.frameRefused) {
            OnFrameRefused();
            return 0;
        }
        if (waited.streamEnded || failures >= kMaxFailuresInRow) {
            OnConnectionLost();
            return 0;
        }
        if (waited.result != Info::Success) {
            ++failures;
            continue;
        }
        uint8_t* message = nullptr;
        if (CapiGetMessage(&message) != Info::Success || message == nullptr) {
            ++failures;
            continue;
        }
        failures = 0;
        DispatchCapiMessage(message);
        if (state && state->destroyed) return 0;
    }
    return 0;
}

void CCapiOperations::OnConnectionLost() {
    CapiRelease();
}

void CCapiOperations::OnFrameRefused() {
    CapiRelease();
}

}  // namespace capi
