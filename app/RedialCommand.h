#pragma once

#include <QObject>
#include <optional>
#include <string>

class QAction;

namespace gateway {
class CIsdnBridge;
}

namespace app {

class CRecentNumbers;

// A number to dial with the own MSN to send.
struct DialTarget {
    std::string number;
    std::string ownMsn;
    bool operator==(const DialTarget&) const = default;
};

// "Wahlwiederholung" (F9), as a telephone's redial: dials the number last
// dialled in this run with its own MSN, whether or not that call came up;
// before the first dial of a run, the newest of the recent numbers. The item
// and its status tip name the number. Enabled only while no call is under
// way (status 0 or 1) and there is a number to dial; it follows the bridge
// whenever the event loop falls idle.
class CRedialCommand : public QObject {
    Q_OBJECT
public:
    // Owned by the action, which it binds to F9.
    explicit CRedialCommand(QAction* action);

    // What F9 dials; nothing without a dial and without a recent number.
    static std::optional<DialTarget> Target(const gateway::CIsdnBridge* bridge,
                                            const CRecentNumbers& recent);
    // The same for the application's bridge and list.
    static std::optional<DialTarget> Target();

    bool CanRedial() const;
    // No call is under way: status 0 or 1.
    static bool LineFree();
    // Dials the target while the line is free; false when it did not.
    static bool Dial(const DialTarget& target);

public slots:
    void Redial();

private:
    void UpdateAction();

    QAction* m_pAction;  // the parent
};

}  // namespace app
