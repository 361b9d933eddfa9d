// One offscreen QApplication for the suite (gtest_main owns main()); the session folders of the
// campaigns it runs go to a temporary folder, not the user's.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>

namespace {

class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        data_ = std::make_unique<QTemporaryDir>();
        qputenv("XDG_DATA_HOME", data_->path().toUtf8());
        static int argc = 1;
        static char name[] = "test_campaignwindow";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
        QStandardPaths::setTestModeEnabled(true);
    }
    void TearDown() override {
        app_.reset();
        data_.reset();
    }

private:
    std::unique_ptr<QTemporaryDir> data_;
    std::unique_ptr<QApplication> app_;
};

const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
