#pragma once

#include <QStringList>
#include <optional>

#include "browser/NoticeBar.h"

namespace app {

// Above the status page when a call ended other than by the user's own
// "Trennen": says who ended it (the PBX, the network, the line, the link to
// the CAPI server, or the program itself and why), and names what the end
// of the call cut short. A bar of the window, so that nothing of it
// outlives the call the way a modal box would.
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

    // cause: the sentence on who ended the call. The buttons come with the
    // notice, for what can be done next.
    void ShowEnded(const QString& cause, const CutShort& cutShort,
                   const std::vector<Button>& buttons = {});

    static QString TextFor(const QString& cause, const CutShort& cutShort);
};

}  // namespace app
