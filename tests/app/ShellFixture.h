#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "app/MainFrame.h"
#include "app/QuorbelApp.h"
#include "app/QuorbelView.h"
#include "gateway/IsdnBridge.h"
#include "tests/support/BridgeStatusSeam.h"
#include "tests/support/EventLoop.h"
#include "tests/support/FakeCallControl.h"

namespace apptest {

// The shell as the program builds it: the main window with its view, and a
// bridge with a real local listener whose ISDN side is a fake call control.
class ShellFixture : public testing::Test {
protected:
    void SetUp() override {
        m_app = app::CQuorbelApp::Instance();
        ASSERT_NE(m_app, nullptr);
        m_app->m_strCallNumber.clear();
        m_app->m_strOwnMsn.clear();
        m_frame = std::make_unique<app::CMainFrame>(m_app->CallLine(), m_app->RecentNumbers());
        m_frame->View()->SetTimings(FastTimings());
        m_app->SetMainWindow(m_frame.get());
        m_frame->show();
    }

    void TearDown() override {
        m_frame->SetBridge(nullptr);
        m_app->SetBridge(nullptr);
        m_app->SetMainWindow(nullptr);
        m_frame.reset();
    }

    // A bridge that finds CAPI present and hands out a fake call control.
    // capiResult is what the CAPI presence test answers (0x1109: missing).
    void StartBridge(uint32_t capiResult = 0) {
        gateway::BridgeParts parts;
        parts.capiInstalled = [capiResult] { return capiResult; };
        parts.makeControl = [this](isdn::CCallOwner&) {
            auto control = std::make_unique<testsupport::FakeCallControl>();
            m_control = control.get();
            return control;
        };
        parts.templatePaths = {QUORBEL_STATUS_TEMPLATE};
        m_app->SetBridge(std::make_unique<gateway::CIsdnBridge>(m_app, parts));
        m_frame->SetBridge(Bridge());
    }

    // The product's waits, shortened; their order stays.
    static app::CQuorbelView::Timings FastTimings() {
        app::CQuorbelView::Timings timings;
        timings.pollMs = 20;
        timings.refreshPauseMs = 50;
        return timings;
    }

    gateway::CIsdnBridge* Bridge() const { return m_app->Bridge(); }
    // The bridge's call status, as if reports had said so; no record reaches
    // the window, but the change is noted as a record's would be.
    void SetStatus(int status, uint16_t reason = 0) const {
        testsupport::CBridgeStatusSeam::SetReport(*Bridge(), status, reason);
        m_app->CallLine().NoteStatusChange();
    }
    // Takes a number into the recent numbers, as a call that came up does.
    void AddRecent(const std::string& number, const std::string& ownMsn) const {
        m_app->RecentNumbers().Add(number, ownMsn);
        m_app->CallLine().NoteRecentChange();
    }
    void SetNumber(std::string number) const {
        testsupport::CBridgeStatusSeam::SetNumber(*Bridge(), std::move(number));
    }
    app::CQuorbelView* View() const { return m_frame->View(); }

    app::CQuorbelApp* m_app = nullptr;
    std::unique_ptr<app::CMainFrame> m_frame;
    testsupport::FakeCallControl* m_control = nullptr;  // owned by the bridge
};

}  // namespace apptest
