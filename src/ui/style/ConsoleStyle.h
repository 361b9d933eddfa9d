#pragma once
// The console's look: the "Iceberg Classico" style sheet among the program's resources.
class QApplication;

// Applies the style; false (and the default look kept) when it cannot be loaded.
bool ApplyConsoleStyle(QApplication& app);
