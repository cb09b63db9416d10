#pragma once

#include <QString>

#include "res/StringTable.h"

namespace app {

// An entry of the program's string table, for a widget.
inline QString Text(unsigned id) {
    return QString::fromStdString(res::LoadString(id));
}

}  // namespace app
