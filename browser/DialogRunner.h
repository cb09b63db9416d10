#pragma once

#include <functional>

class QDialog;

namespace browser {

// Runs a modal dialog on behalf of a page and gives its result; the session
// of the page decides how (CSessionDialogs).
using DialogRunner = std::function<int(QDialog&)>;

}  // namespace browser
