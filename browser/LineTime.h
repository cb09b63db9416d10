#pragma once

#include <QString>
#include <QtGlobal>

namespace browser {

// The B-channel carries 64 kbit/s.
inline constexpr qint64 kLineBytesPerSecond = 8000;

// The time that so many bytes need on the line, as the progress strip says
// it ("12 s", "2 min 5 s").
QString LineTimeText(qint64 bytes);

// "40.960 von 204.800 Bytes, noch etwa 21 s"
QString BytesLeftText(qint64 done, qint64 total);

}  // namespace browser
