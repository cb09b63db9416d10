/*
 * Turns byte counts into the time they need at kLineBytesPerSecond, and formats progress with
 * German digit grouping.
 */
#include "browser/LineTime.h"

#include <QLocale>
#include <algorithm>

namespace browser {

QString LineTimeText(qint64 bytes) {
    // Rounds up and treats negative counts as zero: 8001 bytes gives 2 s, and 1,000,000 bytes
    // gives 125 s, shown as "2 min 5 s".
    const qint64 seconds =
        (std::max<qint64>(bytes, 0) + kLineBytesPerSecond - 1) / kLineBytesPerSecond;
    if (seconds < 60) return QStringLiteral("%1 s").arg(seconds);
    return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60);
}

QString BytesLeftText(qint64 done, qint64 total) {
    const QLocale german(QLocale::German);
    return QStringLiteral("%1 von %2 Bytes, noch etwa %3")
        .arg(german.toString(done), german.toString(total), LineTimeText(total - done));
}

}  // namespace browser
