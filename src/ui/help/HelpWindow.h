#pragma once
// Help for the operator: the README's operator sections in a window of their own, and the
// keyboard shortcuts.
#include <string>

class QWidget;

namespace kelvara::ui {

// Shows the guide window (made on first use, a child of `window`, object name "frmHelp").
void ShowOperatorGuide(QWidget* window);
// The README's operator sections as built into the program (markdown); "" when they are missing.
std::string OperatorGuideText();
// The shortcuts as a text, one per line, for the Help menu's list.
const char* ShortcutsText();

}  // namespace kelvara::ui
