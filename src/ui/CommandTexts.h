#pragma once
// The operator's commands as the board wants them, and the number readings of the dialogs.
#include <QString>
#include <optional>
#include <string>
#include <string_view>

#include "measure/LoadCommand.h"

// "Not a number" as the setpoint dialogs read it: below every accepted setpoint.
inline constexpr float kNotANumberSetpoint = -1001.0f;

// Reads a decimal number typed with a decimal comma or a decimal point, whatever the operator's
// own format says ("15,5" and "15.5" alike; blanks around it allowed); nullopt for anything else,
// including two separators, thousands separators, infinities and NaN.
std::optional<double> ReadDecimal(const QString& text);

// A decimal integer (blanks around it and a sign allowed); nullopt when it is not one or does not
// fit in 32 bits.
std::optional<int> ReadInteger(const QString& text);

// "30 0 , 85.5": the setpoint command of a side (0 HOT, 1 COLD) with the entered text, its
// commas turned into points; the text is sent as typed, not the number read from it.
std::string SetpointCommand(int side, const QString& enteredText);

// A board command as the window's texts hold it.
QString CommandText(std::string_view command);

// The longest command the board's command buffer takes.
inline constexpr int kMaxCommandChars = kelvara::board::kMaxCommandLength;

// The load label: position as a percentage of 255, truncated, with " %".
QString LoadPercentText(int position);
