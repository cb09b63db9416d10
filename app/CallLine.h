#pragma once

#include <QObject>
#include <optional>
#include <string>

namespace app {

class CRecentNumbers;

// A number to dial with the own MSN to send.
struct DialTarget {
    std::string number;
    std::string ownMsn;
    bool operator==(const DialTarget&) const = default;
};

// What the call menu's commands need of the call and of the recent numbers:
// the bridge's and the application's in the program, a fake in a test.
// Whoever learns of a change says so, and the commands follow at once.
class CCallLine : public QObject {
    Q_OBJECT
public:
    // The call's status; nothing while there is no bridge.
    virtual std::optional<int> Status() const = 0;
    // The number dialled last in this run; nothing before the first dial.
    virtual std::optional<DialTarget> Dialled() const = 0;
    // False when the call was not started.
    virtual bool StartCall(const DialTarget& target) = 0;
    virtual const CRecentNumbers& Recent() const = 0;

    // No call is under way: status 0 or 1.
    bool Free() const;
    // What F9 dials: the number last dialled in this run; before the first
    // dial, the newest of the recent numbers.
    std::optional<DialTarget> RedialTarget() const;
    // Dials the target while the line is free; false when it did not.
    bool DialIfFree(const DialTarget& target);

    void NoteStatusChange() { emit StatusChanged(); }
    void NoteRecentChange() { emit RecentChanged(); }

signals:
    // The call's status, or the number last dialled, may have changed.
    void StatusChanged();
    // The recent numbers changed.
    void RecentChanged();
};

}  // namespace app
