#pragma once

#include <QIcon>

namespace browser {

// The program's icon (a small PBX with a plug), compiled into the program.
QIcon AppIcon();

}  // namespace browser
