#pragma once
// The main window's menu bar, above its pages: remote access, the main actions with their keys and
// help; beside the menus, the remote fronts' status line. Built once with the window's controls.
class QMenuBar;
class QWidget;

namespace kelvara::ui {

// Object names: "MenuBar", "mnBench" ("acRemoteAccess", "acTakeControlBack", "acHistory" Ctrl+H, "acGo" F5, "acStop" Esc,
// "acAddToLog" Ctrl+L), "mnHelp" ("acGuide" F1, "acShortcuts"), "lbRemoteStatus".
QMenuBar* BuildMainMenu(QWidget* window);

}  // namespace kelvara::ui
