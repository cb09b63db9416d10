// The program against a web server that nobody here wrote: Debian's lighttpd
// behind the PBX simulator on a 64 kbit/s line, through the relay and
// libcapi20. A page with its stylesheet and images from a server that keeps
// its connections, HTTP login, a file handed over, and a file sent.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include "browser/Download.h"
#include "browser/LoginDlg.h"
#include "browser/ProgressStrip.h"
#include "tests/e2e/LoginDownloadSuite.h"
#include "tests/support/Drawn.h"
#include "tests/support/FileDialogAnswer.h"
#include "tests/support/LighttpdProcess.h"

namespace {

using testsupport::CLighttpdProcess;
using testsupport::RunUntil;

const QString kStartTitle = QStringLiteral("Start – TK-Anlage");
const QString kOverviewTitle = QStringLiteral("Übersicht – TK-Anlage");
const QString kUploadTitle = QStringLiteral("Firmware laden – TK-Anlage");
constexpr int kImages = 4;

std::string Noise(size_t size, quint32 seed) {
    std::string bytes(size, '\0');
    QRandomGenerator random(seed);
    for (char& byte : bytes) byte = static_cast<char>(random.bounded(256));
    return bytes;
}

// A picture of noise, which compresses badly: a few KB on the line.
std::string NoisePng(int side, quint32 seed) {
    QImage image(side, side, QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) image.setPixel(x, y, random.generate() | 0xff000000u);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png.toStdString();
}

std::string Html(const QString& title, const std::string& body) {
    return "<!DOCTYPE html><html><head><meta charset=utf-8><title>" + title.toStdString() +
           "</title></head><body>" + body + "</body></html>";
}

// Debian's lighttpd behind the simulator, with the pages of these tests.
struct Lighttpd {
    static constexpr const char* kProtected = CLighttpdProcess::kProtectedPath;
    static inline const QString kGrantedTitle = QStringLiteral("Geschützt – TK-Anlage");
    static inline const QString kRefusedTitle = QStringLiteral("401 Unauthorized");
    static constexpr const char* kUser = CLighttpdProcess::kUser;
    static constexpr const char* kPassword = CLighttpdProcess::kPassword;
    static constexpr const char* kRealm = CLighttpdProcess::kRealm;
    static constexpr const char* kDownload = "/sicherung/anlage.cfg";
    static constexpr const char* kFileName = "anlage.cfg";
    static constexpr const char* kSuggestedName = "anlage.cfg";

    static void Start() {
        if (s_server || !CLighttpdProcess::Installed()) return;
        // The old relay waited out this idle time once per resource.
        s_server = new CLighttpdProcess(CLighttpdProcess::Settings{60, true});
        if (s_server->Port() == 0) return;
        AddPages(*s_server);
        e2etest::ProgramCallTest::StartProgram({"--port", "0", "--dial-delay", "0", "--rate",
                                                "64000", "--web-server", s_server->Address()},
                                               kStartTitle);
    }
    static void Stop() {
        e2etest::ProgramCallTest::StopProgram();
        delete s_server;
        s_server = nullptr;
    }
    static bool Up() { return s_server && s_server->Port() != 0; }

    static void AddPages(const CLighttpdProcess& server) {
        server.AddFile("/index.html", Html(kStartTitle, "<p>Anlage bereit</p>"));
        std::string images;
        for (int i = 1; i <= kImages; ++i) {
            const std::string name = "/bilder/bild" + std::to_string(i) + ".png";
            server.AddFile(name, NoisePng(40, static_cast<quint32>(i)));
            images += "<img src=\"" + name + "\">";
        }
        server.AddFile("/stil.css", "body { background-color: rgb(1, 2, 3); }\n");
        server.AddFile("/uebersicht.html",
                       "<!DOCTYPE html><html><head><meta charset=utf-8><title>" +
                           kOverviewTitle.toStdString() +
                           "</title><link rel=stylesheet href=\"/stil.css\"></head><body>" +
                           images + "</body></html>");
        server.AddFile(std::string(CLighttpdProcess::kProtectedPath) + "index.html",
                       Html(kGrantedTitle, "<p>Konfiguration</p>"));
        server.AddFile(std::string(CLighttpdProcess::kDownloadPath) + "anlage.cfg", FileBytes());
        server.AddFile("/firmware.html",
                       Html(kUploadTitle,
                            std::string("<form method=post enctype=multipart/form-data action=\"") +
                                CLighttpdProcess::kUploadPath +
                                "\"><input type=file name=datei style=\"position:absolute;"
                                "left:0;top:0;width:300px;height:120px\"></form>"));
    }

    static std::string FileBytes() { return Noise(48 * 1024, 7); }

    // The window with the dialog over it, where it stands.
    static void Picture(const char* name, QWidget* dialog) {
        QWidget& frame = *app::CQuorbelApp::Instance()->MainFrame();
        QPixmap shot = frame.grab();
        if (dialog) {
            QPainter painter(&shot);
            painter.drawPixmap(dialog->frameGeometry().topLeft() - frame.geometry().topLeft(),
                               dialog->grab());
        }
        QDir().mkpath(QStringLiteral(QUORBEL_SCREENSHOT_DIR));
        shot.save(
            QStringLiteral(QUORBEL_SCREENSHOT_DIR "/%1-webserver.png").arg(QLatin1String(name)));
    }

    static inline CLighttpdProcess* s_server = nullptr;
};

[[maybe_unused]] testing::Environment* const kFarEnd =
    testing::AddGlobalTestEnvironment(new e2etest::CFarEndEnvironment<Lighttpd>);

class WebServerTest : public e2etest::ProgramCallTest {
protected:
    static void SetUpTestSuite() { Lighttpd::Start(); }
    void SetUp() override {
        if (!Lighttpd::Up()) GTEST_SKIP() << "lighttpd is missing";
        ProgramCallTest::SetUp();
    }

    static const browser::CProgressStrip& Strip() { return *s_app->MainFrame()->ProgressStrip(); }
};

// A page of six exchanges from a server that keeps its connections open:
// every resource arrives within the bound, a fraction of the server's idle
// time.
TEST_F(WebServerTest, AKeepAlivePageLoadsWithAllItsResources) {
    Go(QStringLiteral("/uebersicht.html"));
    ASSERT_TRUE(RunUntil([] { return PageShown(kOverviewTitle); }, 20000))
        << Lighttpd::s_server->ErrorLog();
    EXPECT_EQ(RunScript(QStringLiteral("Array.from(document.images).filter("
                                       "i => i.complete && i.naturalWidth == 40).length"))
                  .toInt(),
              kImages);
    EXPECT_EQ(
        RunScript(QStringLiteral("getComputedStyle(document.body).backgroundColor")).toString(),
        QStringLiteral("rgb(1, 2, 3)"));
}

// A file chosen in the page's file field reaches the server byte for byte,
// and the strip shows the upload's progress meanwhile.
TEST_F(WebServerTest, AnUploadReachesTheServerByteForByte) {
    const std::string firmware = Noise(200 * 1024, 11);
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("firmware.bin"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(firmware.data(), static_cast<qint64>(firmware.size()));
    }
    Go(QStringLiteral("/firmware.html"));
    ASSERT_TRUE(RunUntil([] { return PageShown(kUploadTitle); }, 30000));
    // The engine opens its file chooser only for the user's own click.
    const int choosers = WithDialogs<QFileDialog>(
        [&](QFileDialog* dialog) { EXPECT_TRUE(testsupport::AnswerFileDialog(dialog, path)); },
        [&] {
            // A click before the page's first frame has been drawn finds no
            // field under it.
            ASSERT_TRUE(testsupport::WaitForFirstFrame(*View().page()));
            QWidget* input = View().focusProxy() ? View().focusProxy() : &View();
            QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(60, 60));
            RunUntil(
                [&] {
                    return RunScript(QStringLiteral("document.forms[0].datei.files.length"))
                               .toInt() == 1;
                },
                30000);
        });
    ASSERT_EQ(choosers, 1);
    RunScript(QStringLiteral("document.forms[0].submit()"));
    bool pictured = false;
    ASSERT_TRUE(RunUntil(
        [&] {
            const bool halfway = Strip().isVisible() && Strip().value() >= 30 &&
                                 Strip().text().startsWith(QStringLiteral("Hochladen: "));
            if (halfway && !pictured)
                pictured = true, Lighttpd::Picture("upload-in-progress", nullptr);
            return halfway;
        },
        60000))
        << Strip().text().toStdString();
    EXPECT_TRUE(Strip().text().contains(QStringLiteral(" Bytes, noch etwa ")))
        << Strip().text().toStdString();
    ASSERT_TRUE(RunUntil([] { return !View().IsBusy() && !Lighttpd::s_server->Uploaded().empty(); },
                         120000));
    const std::string body = Lighttpd::s_server->Uploaded();
    // One part in the form's encoding: its head, the file, the closing boundary.
    const size_t start = body.find("\r\n\r\n");
    ASSERT_NE(start, std::string::npos);
    EXPECT_TRUE(body.compare(start + 4, firmware.size(), firmware) == 0)
        << "the file arrived changed";
    EXPECT_EQ(body.substr(start + 4 + firmware.size(), 4), "\r\n--");
    EXPECT_TRUE(RunScript(QStringLiteral("document.body.innerText"))
                    .toString()
                    .contains(QString::number(body.size())));
}

}  // namespace

namespace e2etest {
INSTANTIATE_TYPED_TEST_SUITE_P(WebServer, LoginDownloadTest, testing::Types<Lighttpd>);
}  // namespace e2etest
