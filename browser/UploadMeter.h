#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

class QTimer;

namespace browser {

// Follows the upload that the relay sends now, from the bytes of its body
// that have gone to the line. The engine says nothing of an upload's
// progress, and on a 64 kbit/s line a firmware file takes minutes.
class CUploadMeter : public QObject {
    Q_OBJECT
public:
    // The body under way: the bytes that have gone to the line, and its length.
    struct Body {
        uint64_t sent = 0;
        uint64_t total = 0;
    };
    using Source = std::function<std::optional<Body>()>;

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
    std::optional<Body> m_last;
};

}  // namespace browser
