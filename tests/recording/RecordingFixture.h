#pragma once
// The console's two windows over an in-process scripted board, with dialogs that answer from a
// script instead of waiting for a person, and a temporary folder for the files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Advanced/Device/Tessel_device.h"
#include "ScriptedBoard.h"
#include "ui/OperatorDialogs.h"
#include "ui/uChartTessel.h"
#include "ui/uMainTessel.h"
#include "ui/widgets/CheckLed.h"

namespace kelvara::test {

struct DialogCall {
    QString filter, folder, proposedName, defaultSuffix;
};

struct ShownMessage {
    QString kind;   // "error", "warning", "information"
    QString text;
};

class ScriptedDialogs : public OperatorDialogs {
public:
    struct Script {
        std::deque<std::optional<QString>> files;   // answers of ChooseFile, in order; empty = cancel
        std::deque<std::optional<QString>> folders;   // answers of ChooseFolder, likewise
        std::vector<DialogCall> fileCalls;
        std::vector<ShownMessage> messages;
        bool restore = false;                 // the answer to every offer to put the bench back
        std::vector<QString> restoreOffers;   // the text of each such offer
    };
    explicit ScriptedDialogs(std::shared_ptr<Script> script) : script_(std::move(script)) {}

    std::optional<QString> InputQuery(QWidget*, const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    void ShowError(QWidget*, const QString& text) override { script_->messages.push_back({"error", text}); }
    void ShowWarning(QWidget*, const QString& text) override { script_->messages.push_back({"warning", text}); }
    void ShowInformation(QWidget*, const QString& text) override {
        script_->messages.push_back({"information", text});
    }
    std::optional<QString> ChooseFile(QWidget*, const QString& filter, const QString& folder,
                                      const QString& proposedName, const QString& defaultSuffix) override {
        script_->fileCalls.push_back({filter, folder, proposedName, defaultSuffix});
        if (script_->files.empty()) return std::nullopt;
        std::optional<QString> answer = script_->files.front();
        script_->files.pop_front();
        return answer;
    }

    bool OfferRestore(QWidget*, const QString& text) override {
        script_->restoreOffers.push_back(text);
        return script_->restore;
    }

    std::optional<QString> ChooseFolder(QWidget*, const QString&, const QString&) override {
        if (script_->folders.empty()) return std::nullopt;
        std::optional<QString> answer = script_->folders.front();
        script_->folders.pop_front();
        return answer;
    }

private:
    std::shared_ptr<Script> script_;
};

// Processes events until the condition holds or the time is up; true when it holds.
inline bool ProcessEventsUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

inline QByteArray ReadFileBytes(const QString& name) {
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

class RecordingWindows : public ::testing::Test {
protected:
    void SetUp() override {
        board = std::make_unique<ScriptedBoard>();
        BeforeTheWindows();
        const std::shared_ptr<FakeUsbSerialDriver> driver = board->Driver();
        main = std::make_unique<TfrmMainTessel>([driver] { return std::make_unique<TTesselDevice>(driver); });
        dialogs = std::make_shared<ScriptedDialogs::Script>();
        main->SetDialogs(std::make_unique<ScriptedDialogs>(dialogs));
        chart = std::make_unique<TfrmChart>();
        main->SetChart(chart.get());
        ASSERT_TRUE(folder.isValid());
    }

    void TearDown() override {
        chart.reset();
        main.reset();
        board.reset();
    }

    // What a test needs done to the board before the console starts.
    virtual void BeforeTheWindows() {}

    // Connected, and the start-up commands are through, so that what follows is the test's own.
    void WaitUntilConnected() {
        const bool connected = ProcessEventsUntil([this] {
            const std::vector<std::string> sent = board->Protocol().Commands();
            return main->Session()->Device().Connected() && std::find(sent.begin(), sent.end(), "02 10 87ff") != sent.end();
        });
        std::string sent;
        for (const std::string& c : board->Protocol().Commands()) sent += "[" + c + "]";
        ASSERT_TRUE(connected) << "the console did not connect to the scripted board; sent: " << sent;
        // The sweep panel is there in PC mode only, and the board's answer to the start-up "16"
        // switches the console to it: an answer lost on the way fails here.
        ASSERT_TRUE(ProcessEventsUntil([this] { return main->cbRMode->isChecked(); }))
            << "the board's answer to \"16\" did not switch the console to PC mode";
        WaitUntilQuiet();
        commandsBefore = board->Protocol().Commands().size();
    }

    // Until no command has been completed for a while: a command's closing CR reaches the board
    // just after SendCommand has returned.
    void WaitUntilQuiet() {
        std::size_t count = 0;
        do {
            count = board->Protocol().Commands().size();
            ProcessEventsUntil([] { return false; }, 200);
        } while (board->Protocol().Commands().size() != count);
    }

    // Commands the console sent since WaitUntilConnected.
    std::vector<std::string> CommandsSinceConnect() const {
        const std::vector<std::string> all = board->Protocol().Commands();
        return {all.begin() + static_cast<std::ptrdiff_t>(std::min(commandsBefore, all.size())), all.end()};
    }

    // Those that start with the given text.
    std::vector<std::string> CommandsStartingWith(const std::string& prefix) {
        WaitUntilQuiet();
        std::vector<std::string> found;
        for (const std::string& c : CommandsSinceConnect()) {
            if (c.rfind(prefix, 0) == 0) found.push_back(c);
        }
        return found;
    }

    QString FilePath(const QString& name) const { return folder.filePath(name); }

    QTemporaryDir folder;
    std::unique_ptr<ScriptedBoard> board;
    std::unique_ptr<TfrmMainTessel> main;
    std::unique_ptr<TfrmChart> chart;
    std::shared_ptr<ScriptedDialogs::Script> dialogs;
    std::size_t commandsBefore = 0;
};

}  // namespace kelvara::test
