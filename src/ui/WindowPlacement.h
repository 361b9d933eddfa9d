#pragma once
// Window placements in the settings file "Kelvara.cfg" (INI) in the user's configuration folder
// (~/.config/kelvara/ unless XDG_CONFIG_HOME says otherwise). Each window keeps its placement in
// a section named after the window's object name (frmMainTessel, frmChart); nothing else is
// stored there.
#include <QString>

class QWidget;

// The settings file's full path.
QString SettingsFilePath();

// Restores position, size and state of a top-level window from its section; false (the window
// untouched) when none is stored or the stored rectangle lies on no screen.
bool RestorePlacement(QWidget* window, const QString& section);

// Stores the window's normal position and size and whether it is maximized.
void SavePlacement(const QWidget* window, const QString& section);

// Centres a top-level window on the screen it is on (or the primary screen).
void CentreOnScreen(QWidget* window);
