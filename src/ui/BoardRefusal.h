#pragma once
// What the status line says when the board answers a command with an error: which command it
// refused and why, in words. Pure, so every code is checked without a window.
#include <optional>
#include <string>
#include <string_view>

// The reason for an error code in plain words ("access denied"); the code itself in hex for a
// code the board's table does not name.
std::string RefusalReason(unsigned code);

// For a received line that is an error answer (the reader has seen one, errorSeen, and the line
// holds "ERROR-"): 'The board refused "30 1 , 95": access denied'. nullopt for every other line.
// command: the last command given to the board, the one the answer belongs to.
std::optional<std::string> RefusalStatus(std::string_view line, bool errorSeen, std::string_view command);
