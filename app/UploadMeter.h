#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include "gateway/UploadProgress.h"

class QTimer;

namespace app {

// Follows the upload that the relay sends now, from the bytes of its body
// that have gone to the line. The engine says nothing of an upload's
// progress, and on a 64 kbit/s line a firmware file takes minutes.
class CUploadMeter : public QObject {
    Q_OBJECT
public:
    using Source = std::function<std::optional<gateway::UploadProgress>()>;

    CUploadMeter(Source source, QObject* parent);

    // Asks the source while on: only while the relay is on can an upload run.
    void SetWatching(bool on);
    // A body is under way, with bytes still to go to the line.
    bool IsRunning() const;
    int Percent() const;
    // Bytes so far and the time left at the line's rate.
    QString ProgressText() const;

signals:
    void Progress();

private:
    void Poll();

    Source m_source;
    QTimer* m_pTimer;  // owned through the Qt parent
    std::optional<gateway::UploadProgress> m_last;
};

}  // namespace app
