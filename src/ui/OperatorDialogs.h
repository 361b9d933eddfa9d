#pragma once
// The modal questions and messages of the main window. The window asks through this interface so
// that tests can answer without a person; the program uses the Qt dialogs (ModalDialogs).
#include <QString>
#include <memory>
#include <optional>

class QWidget;

class OperatorDialogs {
public:
    virtual ~OperatorDialogs() = default;
    // A text input dialog; nullopt when the operator cancels.
    virtual std::optional<QString> InputQuery(QWidget* owner, const QString& caption, const QString& prompt,
                                              const QString& initialText) = 0;
    // Message boxes with one OK button.
    virtual void ShowError(QWidget* owner, const QString& text) = 0;
    virtual void ShowWarning(QWidget* owner, const QString& text) = 0;
    virtual void ShowInformation(QWidget* owner, const QString& text) = 0;
    // A file dialog that also accepts a name that does not exist yet; nullopt when cancelled.
    virtual std::optional<QString> ChooseFile(QWidget* owner, const QString& filter, const QString& folder,
                                              const QString& proposedName, const QString& defaultSuffix) = 0;
    // A save dialog ("Save", asks before replacing a file) for a new file; nullopt when cancelled.
    // Owners that answer ChooseFile only get that.
    virtual std::optional<QString> ChooseSaveFile(QWidget* owner, const QString& filter, const QString& folder,
                                                  const QString& proposedName, const QString& defaultSuffix) {
        return ChooseFile(owner, filter, folder, proposedName, defaultSuffix);
    }
    // A warning that offers to put the bench back: true when the operator chose "Restore". Owners
    // that never offer it need not answer it.
    virtual bool OfferRestore(QWidget* /*owner*/, const QString& /*text*/) { return false; }
    // A question with "Yes" and "No" ("No" the default, as is closing the box): true for "Yes".
    // Owners that never ask need not answer it; they go ahead.
    virtual bool AskYesNo(QWidget* /*owner*/, const QString& /*caption*/, const QString& /*text*/) { return true; }
    // A folder dialog (a new folder may be made in it); nullopt when cancelled. Owners that never
    // ask for a folder need not answer it.
    virtual std::optional<QString> ChooseFolder(QWidget* /*owner*/, const QString& /*caption*/,
                                                const QString& /*folder*/) {
        return std::nullopt;
    }
};

// The real, modal Qt dialogs.
std::unique_ptr<OperatorDialogs> MakeModalDialogs();
