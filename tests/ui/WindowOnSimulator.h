#pragma once
// The whole main window on the console's own device stack and the simulated board on a real
// pseudo-terminal, in a private folder (virtual ports, an empty sysfs so that no real board can
// answer), with dialogs that answer from a list and keep the messages shown.
#include "Advanced/Device/Tessel_device.h"   // before Qt: the device headers use the word "signals"

#include <stdlib.h>

#include <QTest>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Simulator.h"
#include "link/SystemDriver.h"
#include "ui/LocaleFormat.h"
#include "ui/uMainTessel.h"

namespace kelvara::test {

class AnsweringDialogs : public OperatorDialogs {
public:
    std::deque<QString> answers;
    QStringList errors;
    std::optional<QString> InputQuery(QWidget*, const QString&, const QString&, const QString&) override {
        if (answers.empty()) return std::nullopt;
        QString a = answers.front();
        answers.pop_front();
        return a;
    }
    void ShowError(QWidget*, const QString& text) override { errors << text; }
    void ShowWarning(QWidget*, const QString&) override {}
    void ShowInformation(QWidget*, const QString&) override {}
    std::optional<QString> ChooseFile(QWidget*, const QString&, const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
};

class WindowOnSimulator {
public:
    // `configure` changes the board's options before it starts.
    bool Open(std::string* error, const std::function<void(km7240sim::SimulatorOptions&)>& configure = {}) {
        char pattern[] = "/tmp/kelvara-window-sim-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            *error = "no temporary folder";
            return false;
        }
        directory = pattern;
        std::filesystem::create_directories(directory + "/sys");
        km7240sim::SimulatorOptions options;
        options.portsDirectory = directory + "/ports";
        options.noise = 0;
        if (configure) configure(options);
        simulator = std::make_unique<km7240sim::Simulator>(options);
        if (!simulator->Start(error)) return false;

        SystemDriverOptions driver;
        driver.sysfsRoot = directory + "/sys";
        driver.portsDirectory = options.portsDirectory;
        driver.directUsb = false;
        window = std::make_unique<TfrmMainTessel>(
            [driver] { return std::make_unique<TTesselDevice>(MakeSystemDriver(driver)); });
        auto answering = std::make_unique<AnsweringDialogs>();
        dialogs = answering.get();
        window->SetDialogs(std::move(answering));
        window->SetLocaleFormat(BuildFormatSettings("en_US"));
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }

    ~WindowOnSimulator() {
        window.reset();
        if (simulator) simulator->Stop();
        std::error_code ec;
        if (!directory.empty()) std::filesystem::remove_all(directory, ec);
    }

    std::string directory;
    std::unique_ptr<km7240sim::Simulator> simulator;
    std::unique_ptr<TfrmMainTessel> window;
    AnsweringDialogs* dialogs = nullptr;
};

}  // namespace kelvara::test
