#pragma once

#include <QStringList>
#include <optional>

#include "browser/NoticeBar.h"

namespace app {

// Above the status page when the PBX has ended the call on its own (a
// restart after a saved change, a line that dropped): says so, and names
// what the end of the call cut short. A bar of the window, so that nothing
// of it outlives the call the way a modal box would.
class CCallEndNotice : public browser::CNoticeBar {
    Q_OBJECT
public:
    // What was under way when the call ended.
    struct CutShort {
        // The names of the files whose download was cut off.
        QStringList downloads;
        // Bytes of an upload's body sent, and its length.
        std::optional<std::pair<quint64, quint64>> upload;
    };

    explicit CCallEndNotice(QWidget* parent);

    // The buttons come with the notice, for what can be done next.
    void ShowEnded(const CutShort& cutShort, const std::vector<Button>& buttons = {});

    static QString TextFor(const CutShort& cutShort);
};

}  // namespace app
