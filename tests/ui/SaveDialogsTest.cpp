// Save dialogs start where the operator's files belong (documents/Kelvara) and then where the
// operator saved last, across windows; and they are save dialogs, not open dialogs.
#include "Advanced/Device/Tessel_device.h"   // before Qt: the device headers use the word "signals"

#include <gtest/gtest.h>

#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <memory>
#include <vector>

#include "support/FakeUsbSerialDriver.h"
#include "support/TempDir.h"
#include "ui/WindowPlacement.h"
#include "ui/uMainTessel.h"

namespace {

// Answers every save dialog with a file in `answerFolder`, noting where each dialog started.
class SaveAnswers : public OperatorDialogs {
public:
    QString answerFolder;
    std::vector<QString> startedIn;
    int openDialogs = 0;

    std::optional<QString> InputQuery(QWidget*, const QString&, const QString&, const QString&) override { return std::nullopt; }
    void ShowError(QWidget*, const QString&) override {}
    void ShowWarning(QWidget*, const QString&) override {}
    void ShowInformation(QWidget*, const QString&) override {}
    std::optional<QString> ChooseFile(QWidget*, const QString&, const QString&, const QString&, const QString&) override {
        ++openDialogs;
        return std::nullopt;
    }
    std::optional<QString> ChooseSaveFile(QWidget*, const QString&, const QString& folder, const QString& proposed,
                                          const QString&) override {
        startedIn.push_back(folder);
        return QDir(answerFolder).filePath(proposed);
    }
};

TEST(SaveDialogs, RecordingStartsInDocumentsThenWhereTheOperatorSavedLast) {
    {
        QSettings file(SettingsFilePath(), QSettings::IniFormat);
        file.remove(QStringLiteral("Folders"));
    }
    kelvara::test::TempDir chosen;
    auto driver = std::make_shared<kelvara::test::FakeUsbSerialDriver>();
    auto makeWindow = [driver] {
        return std::make_unique<TfrmMainTessel>([driver] {
            auto device = std::make_unique<TTesselDevice>(driver);
            device->SetFTDI_Descriptor("");
            return device;
        });
    };
    auto window = makeWindow();
    auto owned = std::make_unique<SaveAnswers>();
    SaveAnswers* answers = owned.get();
    answers->answerFolder = QString::fromStdString(chosen.str());
    window->SetDialogs(std::move(owned));

    window->btRecordClick();   // starts a recording in the chosen folder
    window->btRecordClick();   // stops it
    const QString documents = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(QStringLiteral("Kelvara"));
    ASSERT_EQ(answers->startedIn.size(), 1u);
    EXPECT_EQ(answers->startedIn[0], documents);
    EXPECT_TRUE(QDir(documents).exists());
    EXPECT_EQ(answers->openDialogs, 0) << "a file to write is chosen in a save dialog";

    // The next window starts where this one saved.
    window = makeWindow();
    owned = std::make_unique<SaveAnswers>();
    answers = owned.get();
    answers->answerFolder = QString::fromStdString(chosen.str());
    window->SetDialogs(std::move(owned));
    window->btRecordClick();
    window->btRecordClick();
    ASSERT_EQ(answers->startedIn.size(), 1u);
    EXPECT_EQ(QDir(answers->startedIn[0]).canonicalPath(), QDir(QString::fromStdString(chosen.str())).canonicalPath());

    QSettings(SettingsFilePath(), QSettings::IniFormat).remove(QStringLiteral("Folders"));
}

}  // namespace
