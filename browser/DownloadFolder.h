#pragma once

#include <QString>

class QWebEngineDownloadRequest;

namespace browser {

// The private folder that a download is written into goes only once the
// engine has let go of the download: the engine goes on writing for a
// moment after a cancel, or after the call's end has cut the download off,
// and may even put the file back. So the folder is removed when the request
// reaches its final state (or is gone), and looked at again a few times;
// one that still stands after that is removed when the program ends.
void RemoveWhenReleased(QWebEngineDownloadRequest* request, const QString& folder);

}  // namespace browser
