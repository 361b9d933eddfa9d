// Remote access from the window: the operator's choice checked as kelvara-cli serve checks its
// options, the status line's words, and the whole window against the simulated board with a real
// SCPI client over TCP: served only when asked, the client counted and controlling, the operator
// taking control back, the choice remembered by the next window, a port in use said plainly.
#include "Advanced/Device/Tessel_device.h"   // before Qt: the device headers use the word "signals"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "Simulator.h"
#include "link/SystemDriver.h"
#include "remote_net/ScpiClient.h"
#include "support/TempDir.h"
#include "ui/RemoteAccess.h"
#include "ui/RemoteAccessDialog.h"
#include "ui/RemoteAccessSettings.h"
#include "ui/RemoteAccessWindow.h"
#include "ui/WindowPlacement.h"
#include "ui/uMainTessel.h"

namespace {

using kelvara::remote::ControlLock;
using kelvara::remote::FrontStart;
using kelvara::ui::RemoteAccessSettings;

TEST(RemoteAccessChoice, AddressesAreCheckedAsServeChecksThem) {
    struct Case {
        const char* what;
        RemoteAccessSettings settings;
        const char* problem;  // a word the refusal names; null: accepted
    };
    auto with = [](auto change) {
        RemoteAccessSettings s;
        s.enabled = true;
        change(s);
        return s;
    };
    const Case cases[] = {
        {"the defaults: loopback", with([](RemoteAccessSettings&) {}), nullptr},
        {"other computers refused", with([](RemoteAccessSettings& s) { s.httpAddress = "0.0.0.0:8080"; }), "Allow other computers"},
        {"other computers allowed", with([](RemoteAccessSettings& s) { s.scpiAddress = "0.0.0.0:5025"; s.allowRemote = true; }), nullptr},
        {"an unticked front is not checked", with([](RemoteAccessSettings& s) { s.http = false; s.httpAddress = "junk"; }), nullptr},
        {"a name is not an address", with([](RemoteAccessSettings& s) { s.scpiAddress = "localhost:5025"; }), "SCPI address"},
        {"a port out of range", with([](RemoteAccessSettings& s) { s.httpAddress = "127.0.0.1:70000"; }), "HTTP address"},
        {"a broker that is no URL", with([](RemoteAccessSettings& s) { s.mqtt = true; s.mqttUrl = "broker:1883"; }), "MQTT broker"},
        {"nothing ticked", with([](RemoteAccessSettings& s) { s.scpi = s.http = s.mqtt = false; }), "no front"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> problems;
        const auto choice = kelvara::ui::ChooseFronts(c.settings, &problems);
        if (!c.problem) {
            ASSERT_TRUE(choice.has_value()) << (problems.empty() ? "" : problems.front());
            EXPECT_EQ(choice->scpi.has_value(), c.settings.scpi);
            EXPECT_EQ(choice->http.has_value(), c.settings.http);
        } else {
            EXPECT_FALSE(choice.has_value());
            ASSERT_EQ(problems.size(), 1u);
            EXPECT_NE(problems.front().find(c.problem), std::string::npos) << problems.front();
        }
    }
}

TEST(RemoteAccessChoice, TheStatusLineSaysClientsControlAndWhatCouldNotStart) {
    const std::vector<FrontStart> fine = {{"SCPI", "127.0.0.1:5025", ""}, {"HTTP", "127.0.0.1:8080", ""}};
    const std::vector<FrontStart> taken = {{"SCPI", "", "cannot listen on 127.0.0.1:5025: Address already in use"},
                                           {"HTTP", "127.0.0.1:8080", ""}};
    using kelvara::ui::RemoteStatusText;
    EXPECT_EQ(RemoteStatusText(false, 0, ControlLock::kFree, {}), "Remote: off");
    EXPECT_EQ(RemoteStatusText(true, 0, ControlLock::kFree, fine), "Remote: 0 clients, control: free");
    EXPECT_EQ(RemoteStatusText(true, 1, 7, fine), "Remote: 1 client, control: a remote client");
    EXPECT_EQ(RemoteStatusText(true, 2, ControlLock::kWindow, fine), "Remote: 2 clients, control: this window");
    EXPECT_EQ(RemoteStatusText(true, 0, ControlLock::kFree, taken),
              "Remote: SCPI could not start: cannot listen on 127.0.0.1:5025: Address already in use; 0 clients, control: free");
}

// The window's settings section, removed before and after so that no other window starts fronts.
struct ForgetRemoteChoice {
    ForgetRemoteChoice() { Forget(); }
    ~ForgetRemoteChoice() { Forget(); }
    static void Forget() {
        QSettings file(SettingsFilePath(), QSettings::IniFormat);
        file.remove(QStringLiteral("RemoteAccess"));
        file.sync();
    }
};

int PortOf(const kelvara::ui::RemoteAccess& access, const std::string& front) {
    for (const FrontStart& s : access.Starts())
        if (s.name == front && s.error.empty()) return std::stoi(s.where.substr(s.where.rfind(':') + 1));
    return -1;
}

// With KELVARA_SCREENSHOT set (a PNG path), the window and the dialog side by side as they are
// now, for the documentation.
void SaveScreenshot(QWidget& window, QWidget& dialog) {
    const QString path = qEnvironmentVariable("KELVARA_SCREENSHOT");
    if (path.isEmpty()) return;
    const QPixmap w = window.grab();
    const QPixmap d = dialog.grab();
    QImage shot(w.width() + d.width() + 12, std::max(w.height(), d.height()), QImage::Format_RGB32);
    shot.fill(Qt::white);
    QPainter painter(&shot);
    painter.drawPixmap(0, 0, w);
    painter.drawPixmap(w.width() + 12, 0, d);
    painter.end();
    EXPECT_TRUE(shot.save(path)) << path.toStdString();
}

kelvara::ui::RemoteAccess& Remote(const TfrmMainTessel& window) { return *window.findChild<kelvara::ui::RemoteAccess*>(); }
QString StatusLine(const TfrmMainTessel& window) { return window.findChild<QLabel*>(QStringLiteral("lbRemoteStatus"))->text(); }

TEST(RemoteAccessWindow, TheFrontsServeTheWindowsBenchUntilTheOperatorTakesControlBack) {
    ForgetRemoteChoice forget;
    kelvara::test::TempDir dir;
    std::filesystem::create_directories(dir.path() / "sys");
    km7240sim::SimulatorOptions options;
    options.portsDirectory = (dir.path() / "ports").string();
    options.noise = 0;
    km7240sim::Simulator simulator(options);
    std::string error;
    ASSERT_TRUE(simulator.Start(&error)) << error;
    kelvara::SystemDriverOptions driver;
    driver.sysfsRoot = (dir.path() / "sys").string();   // no real USB device may answer instead
    driver.portsDirectory = options.portsDirectory;
    driver.directUsb = false;
    auto makeWindow = [driver] {
        auto w = std::make_unique<TfrmMainTessel>([driver] { return std::make_unique<TTesselDevice>(kelvara::MakeSystemDriver(driver)); });
        w->show();
        return w;
    };

    auto window = makeWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_FALSE(Remote(*window).Running()) << "remote access must be off until the operator turns it on";
    EXPECT_EQ(StatusLine(*window), QStringLiteral("Remote: off"));

    // The operator turns it on in the dialog, the system choosing the ports.
    window->findChild<QAction*>(QStringLiteral("acRemoteAccess"))->trigger();
    kelvara::ui::RemoteAccessDialog* dialog = kelvara::ui::ShownRemoteAccessDialog(window.get());
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->cbEnabled->isChecked());
    dialog->cbEnabled->setChecked(true);
    dialog->edScpi->setText(QStringLiteral("127.0.0.1:0"));
    dialog->edHttp->setText(QStringLiteral("127.0.0.1:0"));
    dialog->btApply->click();
    const int port = PortOf(Remote(*window), "SCPI");
    ASSERT_GT(port, 0) << dialog->lbFronts->text().toStdString();
    EXPECT_GT(PortOf(Remote(*window), "HTTP"), 0);
    EXPECT_TRUE(dialog->lbFronts->text().contains(QStringLiteral("SCPI: listening on 127.0.0.1:")));

    kelvara::test::ScpiTestClient client;
    ASSERT_TRUE(client.Connect("127.0.0.1", port));
    EXPECT_EQ(client.Ask("*IDN?").value_or("").rfind("Kelvara,KM7240,", 0), 0u);
    // A reading of the window's board once it is connected (9.91E+37 stands for "none yet").
    std::string hot;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        hot = client.Ask("MEAS:TEMP? HOT").value_or("");
        return !hot.empty() && hot != "9.91E+37";
    }, 20000)) << hot;
    EXPECT_NEAR(std::stod(hot), window->Session()->Current().values.THot, 5.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return StatusLine(*window).contains(QStringLiteral("1 client")); }, 5000))
        << StatusLine(*window).toStdString();

    // The client's setting takes control; the operator takes it back; the next setting is refused.
    client.Send("*CLS\n");   // the readings asked before the board was there queued -241 each
    client.Send("SOUR:TEMP HOT,60\n");
    EXPECT_EQ(client.Ask("SYST:ERR?").value_or(""), "0,\"No error\"");
    ASSERT_TRUE(QTest::qWaitFor([&] { return StatusLine(*window).endsWith(QStringLiteral("control: a remote client")); }, 5000))
        << StatusLine(*window).toStdString();
    SaveScreenshot(*window, *dialog);
    window->findChild<QAction*>(QStringLiteral("acTakeControlBack"))->trigger();
    EXPECT_TRUE(StatusLine(*window).endsWith(QStringLiteral("control: this window")));
    client.Send("SOUR:TEMP HOT,61\n");
    EXPECT_EQ(client.Ask("SYST:ERR?").value_or("").rfind("-203,", 0), 0u);
    EXPECT_EQ(client.Ask("SYST:LOCK:REQ?").value_or(""), "0");
    // Released, a client may take it again.
    dialog->btReleaseControl->click();
    EXPECT_EQ(client.Ask("SYST:LOCK:REQ?").value_or(""), "1");

    // The next window (the console started again) serves as the operator left it.
    window.reset();
    EXPECT_TRUE(client.ClosedByServer(std::chrono::seconds(5))) << "a closed window must close its clients";
    window = makeWindow();
    ASSERT_TRUE(Remote(*window).Running());
    EXPECT_TRUE(Remote(*window).Settings().enabled);
    kelvara::test::ScpiTestClient again;
    ASSERT_TRUE(again.Connect("127.0.0.1", PortOf(Remote(*window), "SCPI")));
    EXPECT_EQ(again.Ask("*IDN?").value_or("").rfind("Kelvara,KM7240,", 0), 0u);

    // A port another program holds: said in the dialog and on the status line; HTTP runs on.
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    socklen_t length = sizeof a;
    ::getsockname(holder, reinterpret_cast<sockaddr*>(&a), &length);
    kelvara::ui::ShowRemoteAccessDialog(window.get());
    dialog = kelvara::ui::ShownRemoteAccessDialog(window.get());
    dialog->edScpi->setText(QStringLiteral("127.0.0.1:%1").arg(ntohs(a.sin_port)));
    dialog->btApply->click();
    EXPECT_TRUE(dialog->lbFronts->text().contains(QStringLiteral("SCPI: "))) << dialog->lbFronts->text().toStdString();
    EXPECT_TRUE(dialog->lbFronts->text().contains(QStringLiteral("could not start"))) << dialog->lbFronts->text().toStdString();
    EXPECT_TRUE(StatusLine(*window).startsWith(QStringLiteral("Remote: SCPI could not start")))
        << StatusLine(*window).toStdString();
    EXPECT_GT(PortOf(Remote(*window), "HTTP"), 0);
    ::close(holder);

    window.reset();
    simulator.Stop();
}

}  // namespace
