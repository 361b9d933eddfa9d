/*
 * Picks the folder a save dialog opens in and records the one the operator last saved into, both
 * through the shared settings file, so the choice outlasts a restart.
 */
#include "ui/SaveFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include "ui/WindowPlacement.h"

namespace kelvara::ui {
namespace {

const QString kKey = QStringLiteral("Folders/LastSave");

}  // namespace

QString SaveStartFolder() {
    const QString last = QSettings(SettingsFilePath(), QSettings::IniFormat).value(kKey).toString();
    // A stored folder that has since been removed or renamed is passed over instead of being
    // handed to the dialog.
    if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty()) {
        const QString ours = QDir(documents).filePath(QStringLiteral("Kelvara"));
        // mkpath also succeeds when the folder already exists; only when it cannot be made does
        // the home folder win.
        if (QDir().mkpath(ours)) return ours;
    }
    return QDir::homePath();
}

void RememberSaveFolder(const QString& chosenFile) {
    QSettings settings(SettingsFilePath(), QSettings::IniFormat);
    settings.setValue(kKey, QFileInfo(chosenFile).absolutePath());
    settings.sync();
}

}  // namespace kelvara::ui
