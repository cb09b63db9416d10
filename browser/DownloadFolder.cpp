#include "browser/DownloadFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QWebEngineDownloadRequest>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace browser {
namespace {

// Looks taken over a few seconds: the engine's file thread finishes its
// last write and its own clean-up well within that.
constexpr int kLooks = 20;
constexpr int kLookMs = 150;

// The folders not yet seen gone; the last of them go with the program.
class CLeftovers {
public:
    ~CLeftovers() {
        for (const std::string& folder : m_folders) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    }
    void Add(const std::string& folder) {
        if (std::find(m_folders.begin(), m_folders.end(), folder) == m_folders.end())
            m_folders.push_back(folder);
    }
    void Drop(const std::string& folder) { std::erase(m_folders, folder); }

private:
    std::vector<std::string> m_folders;
};

CLeftovers& Leftovers() {
    static CLeftovers leftovers;
    return leftovers;
}

std::string Native(const QString& folder) {
    return QFile::encodeName(folder).toStdString();
}

bool IsFinal(QWebEngineDownloadRequest::DownloadState state) {
    return state == QWebEngineDownloadRequest::DownloadCompleted ||
           state == QWebEngineDownloadRequest::DownloadCancelled ||
           state == QWebEngineDownloadRequest::DownloadInterrupted;
}

void Look(const QString& folder, int looksLeft) {
    QDir dir(folder);
    if (dir.exists()) dir.removeRecursively();
    if (looksLeft <= 0) {
        if (!QFile::exists(folder)) Leftovers().Drop(Native(folder));
        return;
    }
    QTimer::singleShot(kLookMs, QCoreApplication::instance(),
                       [folder, looksLeft] { Look(folder, looksLeft - 1); });
}

void StartLooking(const QString& folder) {
    // After whatever else follows the final state (the finished file's move
    // into place) has run.
    QTimer::singleShot(0, QCoreApplication::instance(), [folder] { Look(folder, kLooks); });
}

}  // namespace

void RemoveWhenReleased(QWebEngineDownloadRequest* request, const QString& folder) {
    Leftovers().Add(Native(folder));
    if (!request || IsFinal(request->state())) return StartLooking(folder);
    auto started = std::make_shared<bool>(false);
    auto once = [folder, started] {
        if (!std::exchange(*started, true)) StartLooking(folder);
    };
    QObject::connect(request, &QWebEngineDownloadRequest::stateChanged,
                     QCoreApplication::instance(),
                     [once](QWebEngineDownloadRequest::DownloadState state) {
                         if (IsFinal(state)) once();
                     });
    QObject::connect(request, &QObject::destroyed, QCoreApplication::instance(), once);
}

}  // namespace browser
