// One QApplication for the whole suite (gtest_main owns main()), offscreen, with the settings
// file and the diagnostic log in a temporary folder of this run.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>

#include "platform/DiagLog.h"

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "test_ui";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
        QApplication::setApplicationName(QStringLiteral("kelvara-test"));
        QStandardPaths::setTestModeEnabled(true);
        dir_ = std::make_unique<QTemporaryDir>();
        kelvara::DiagLog::SetDirectory(dir_->path().toStdString());
    }
    void TearDown() override {
        dir_.reset();
        app_.reset();
    }

private:
    std::unique_ptr<QApplication> app_;
    std::unique_ptr<QTemporaryDir> dir_;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
