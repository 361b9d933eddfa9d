#pragma once
// Window placements in the settings file "Kelvara.cfg" (INI) in the user's configuration folder
// (~/.config/kelvara/ unless XDG_CONFIG_HOME says otherwise). Each window keeps its placement in
// a section named after the window's object name (frmMainTessel, frmChart); besides these, only
// the window's remote access choice (section RemoteAccess, see RemoteAccess.h) is stored there.
#include <QList>
#include <QMargins>
#include <QRect>
#include <QString>

class QWidget;

// The settings file's full path.
QString SettingsFilePath();

// Restores position, size and state of a top-level window from its section, moved and shrunk as
// far as needed to lie wholly on a screen; false (the window untouched) when none is stored.
bool RestorePlacement(QWidget* window, const QString& section);

// The client rectangle moved (and shrunk if it must) so that it and its frame lie inside one of
// the screens' available areas: the one it overlaps most, else the first. Unchanged without areas.
QRect FitOnScreen(const QRect& client, const QMargins& frame, const QList<QRect>& areas);

// Stores the window's normal client rectangle (without the frame, whose size the window manager
// may only know once the window is mapped) and whether it is maximized.
void SavePlacement(const QWidget* window, const QString& section);

// Centres a top-level window on the screen it is on (or the primary screen).
void CentreOnScreen(QWidget* window);
