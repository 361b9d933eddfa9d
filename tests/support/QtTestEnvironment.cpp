// One QApplication for the whole suite (gtest_main owns main()), offscreen unless the caller
// chose a platform, with the settings file, the diagnostic log, the session folders and Qt's
// standard folders in a temporary folder of this run instead of the user's.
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
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        home_ = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", home_->filePath(QStringLiteral("config")).toUtf8());
        qputenv("XDG_STATE_HOME", home_->filePath(QStringLiteral("state")).toUtf8());
        qputenv("XDG_DATA_HOME", home_->filePath(QStringLiteral("data")).toUtf8());  // the window's session folders
        kelvara::DiagLog::SetDirectory(home_->filePath(QStringLiteral("state/kelvara")).toStdString());
        app_ = std::make_unique<QApplication>(argc_, argv_);
        QApplication::setApplicationName(QStringLiteral("kelvara-test"));
        QStandardPaths::setTestModeEnabled(true);
    }
    void TearDown() override {
        app_.reset();
        home_.reset();
    }

private:
    int argc_ = 1;
    char name_[16] = "kelvara-test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QTemporaryDir> home_;
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const qtEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
