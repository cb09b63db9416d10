#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace testsupport {

// Debian's lighttpd as a child process on a free loopback port, with a
// configuration and a document root of its own in a temporary folder that
// goes with it. The document root has these special places:
//   PROTECTED_PATH  asks for HTTP Basic credentials (USER / PASSWORD, REALM);
//   DIGEST_PATH     asks for HTTP Digest credentials (the same user, realm);
//   LOGIN_PATH      a form login: a POST of LOGIN_FORM sets a session cookie,
//                   anything else is refused with 403;
//   ACCOUNT_PATH    answers ACCOUNT_TEXT to a request with that cookie, 403
//                   to any other;
//   DOWNLOAD_PATH   files are answered with "Content-Disposition: attachment";
//   UPLOAD_PATH     stores the body of a POST byte for byte (Uploaded()) and
//                   answers with its length in bytes.
class CLighttpdProcess {
public:
    struct Settings {
        // server.max-keep-alive-idle, in seconds.
        unsigned keepAliveIdle = 60;
        // False: the server closes the connection after every answer.
        bool keepAlive = true;
    };

    static constexpr const char* kProtectedPath = "/geschuetzt/";
    static constexpr const char* kDownloadPath = "/sicherung/";
    static constexpr const char* kUploadPath = "/hochladen.cgi";
    static constexpr const char* kDigestPath = "/verwaltung/";
    static constexpr const char* kLoginPath = "/anmelden.cgi";
    static constexpr const char* kAccountPath = "/konto.cgi";
    static constexpr const char* kAccountText = "Konto der Anlage: angemeldet als technik\n";
    static constexpr const char* kRealm = "TK-Anlage";
    static constexpr const char* kUser = "technik";
    static constexpr const char* kPassword = "geheim";
    // The form fields of the login, URL-encoded.
    static constexpr const char* kLoginForm = "benutzer=technik&passwort=geheim";

    static bool Installed();

    explicit CLighttpdProcess(Settings settings);
    CLighttpdProcess() : CLighttpdProcess(Settings{}) {}
    ~CLighttpdProcess();
    CLighttpdProcess(const CLighttpdProcess&) = delete;
    CLighttpdProcess& operator=(const CLighttpdProcess&) = delete;

    // 0 when the server could not be started.
    uint16_t Port() const { return m_port; }
    // "127.0.0.1:PORT"
    std::string Address() const;
    // Puts a file under the document root ("/bilder/a.png"); the server sees
    // it at once.
    void AddFile(const std::string& urlPath, const std::string& bytes) const;
    // The body of the latest POST to UPLOAD_PATH, once the server has answered it.
    std::string Uploaded() const;
    // The server's error log, for messages of failed tests.
    std::string ErrorLog() const;
    // Ends the server; the destructor does it too.
    void Stop();

private:
    bool Start(const Settings& settings);
    void WriteConfig(const Settings& settings) const;
    bool WaitUntilListening();

    std::string m_strDir;  // the temporary folder
    pid_t m_pid = -1;
    uint16_t m_port = 0;
};

// A free TCP port on 127.0.0.1 at the time of asking; 0 if none was found.
uint16_t FreeLoopbackPort();

}  // namespace testsupport
