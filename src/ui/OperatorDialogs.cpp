/*
 * Implements OperatorDialogs with real modal Qt dialogs, each built on the stack and run with
 * exec() so the call blocks until the operator answers. Cancelling or closing maps to nullopt or
 * false, so callers can treat "no answer" the same way whichever dialog they used.
 * MakeModalDialogs is the only way out of this file and hands the caller ownership.
 */
#include "ui/OperatorDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {

class ModalDialogs final : public OperatorDialogs {
public:
    std::optional<QString> InputQuery(QWidget* owner, const QString& caption, const QString& prompt,
                                      const QString& initialText) override {
        QInputDialog dialog(owner);
        dialog.setWindowTitle(caption);
        dialog.setLabelText(prompt);
        dialog.setTextValue(initialText);
        dialog.setInputMode(QInputDialog::TextInput);
        // Only acceptance returns text; an accepted empty field returns an empty string, not
        // nullopt.
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.textValue();
    }
    void ShowError(QWidget* owner, const QString& text) override {
        QMessageBox::critical(owner, QStringLiteral("Error"), text, QMessageBox::Ok);
    }
    void ShowWarning(QWidget* owner, const QString& text) override {
        QMessageBox::warning(owner, QStringLiteral("Warning"), text, QMessageBox::Ok);
    }
    void ShowInformation(QWidget* owner, const QString& text) override {
        QMessageBox::information(owner, QStringLiteral("Information"), text, QMessageBox::Ok);
    }
    std::optional<QString> ChooseFile(QWidget* owner, const QString& filter, const QString& folder,
                                      const QString& proposedName, const QString& defaultSuffix) override {
        QFileDialog dialog(owner, QString(), folder, filter);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // Open mode with AnyFile lets a name that does not yet exist be chosen without an error.
        dialog.setFileMode(QFileDialog::AnyFile);   // a new file name is welcome too
        // The suffix is added only to a name typed without one.
        dialog.setDefaultSuffix(defaultSuffix);
        // Pre-selects the proposed name inside the starting folder.
        dialog.selectFile(QDir(folder).filePath(proposedName));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return dialog.selectedFiles().constFirst();
    }
    std::optional<QString> ChooseSaveFile(QWidget* owner, const QString& filter, const QString& folder,
                                          const QString& proposedName, const QString& defaultSuffix) override {
        QFileDialog dialog(owner, QStringLiteral("Save"), folder, filter);
        // Save mode makes Qt ask before an existing file is replaced.
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(defaultSuffix);
        dialog.selectFile(QDir(folder).filePath(proposedName));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return dialog.selectedFiles().constFirst();
    }
    // Returns true only when Restore was clicked. Closing the box or choosing "Leave it as it is"
    // gives false, while Enter picks the default, Restore.
    bool OfferRestore(QWidget* owner, const QString& text) override {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Bench not put back"), text, QMessageBox::NoButton, owner);
        QPushButton* restore = box.addButton(QStringLiteral("Restore"), QMessageBox::AcceptRole);
        box.addButton(QStringLiteral("Leave it as it is"), QMessageBox::RejectRole);
        box.setDefaultButton(restore);
        box.exec();
        return box.clickedButton() == restore;
    }
    bool AskYesNo(QWidget* owner, const QString& caption, const QString& text) override {
        // No is both the default button and the answer when the box is closed, so only an explicit
        // Yes proceeds.
        return QMessageBox::question(owner, caption, text, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
               QMessageBox::Yes;
    }
    std::optional<QString> ChooseFolder(QWidget* owner, const QString& caption, const QString& folder) override {
        const QString chosen = QFileDialog::getExistingDirectory(owner, caption, folder);
        // getExistingDirectory returns an empty string when cancelled, which becomes nullopt.
        if (chosen.isEmpty()) return std::nullopt;
        return chosen;
    }
};

}  // namespace

std::unique_ptr<OperatorDialogs> MakeModalDialogs() { return std::make_unique<ModalDialogs>(); }
