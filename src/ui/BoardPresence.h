#pragma once
// What the main window says while it has no board: the board named as the session names it in its
// messages ("'KM7240 A'", "with serial number 'X'", "at location 4113").
#include <QString>
#include <string>

namespace kelvara::ui {

// "Searching for KM7240 A…" for a board chosen by its description; "Searching for the board with
// serial number 'X'…" for the other choices.
QString SearchingText(const std::string& boardText);

}  // namespace kelvara::ui
