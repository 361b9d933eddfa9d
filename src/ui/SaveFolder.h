#pragma once
// Where the save dialogs start: the folder the operator saved into last, while it still exists,
// else "Kelvara" in the user's documents folder (made when missing), else the home folder. The
// last folder is kept in the settings file (section Folders, key LastSave) across starts.
#include <QString>

namespace kelvara::ui {

QString SaveStartFolder();
// Remembers the folder of a file the operator chose to save into.
void RememberSaveFolder(const QString& chosenFile);

}  // namespace kelvara::ui
