#pragma once

#include <string>

namespace app {

// The per-user settings as read at start-up. The file may hold anything (a
// hand edit, a broken disk): a value that is not usable gives the default.
struct CSavedSettings {
    std::string m_strOwnMsn;
    // The main window's edges in screen coordinates; 0 where not saved.
    int m_nLeft = 0;
    int m_nTop = 0;
    int m_nRight = 0;
    int m_nBottom = 0;

    static CSavedSettings Load();
    static void SaveOwnMsn(const std::string& msn);
    static void SaveWindowEdges(int left, int top, int right, int bottom);
};

}  // namespace app
