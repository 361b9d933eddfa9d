#pragma once
// The board's error answers ("<ERROR-" and a hex byte) as the debug log explains them.
#include <string>
#include <string_view>

// The text appended for an error code; lastCommand follows the "unknown command" text on a line
// of its own, since that is the command the board did not know.
std::string ErrorCodeText(unsigned code, std::string_view lastCommand);

// The code of a line: the two characters after the first "ERROR-" read as hex (one digit is
// enough when the line ends there), low 8 bits; 0 when they are not hex digits. -1 when the line
// holds no "ERROR-" at all.
int ErrorCodeOfLine(std::string_view line);

// The line as the debug log shows it: with the error text appended when the reader has seen an
// error answer (errorSeen) and the line holds "ERROR-".
std::string AnnotateReceivedLine(const std::string& line, bool errorSeen, std::string_view lastCommand);
