#pragma once
// Control lines that steer a running simulator (from the program's stdin or control socket):
// unplugging, fault modes, raw bytes. One line in, one reply line out ("ok ..." or "error ...").
#include <string>
#include <string_view>

#include "Simulator.h"

namespace km7240sim {

struct ControlReply {
    std::string text;   // without line end
    bool quit = false;  // the line asked the program to end
};

ControlReply ApplyControlLine(Simulator& simulator, std::string_view line);

// "\r\n" -> CR LF; escapes \r \n \t \\ \xHH. False when an escape is broken.
bool UnescapeText(std::string_view text, std::string* bytes);

}  // namespace km7240sim
