#pragma once
// The diagnostic message logger: what the device layers and the windows tell a service person.
// Messages go to a text file in the user's state folder ($XDG_STATE_HOME/kelvara/, by default
// ~/.local/state/kelvara/), one line each with time, thread, message kind and text. Without a
// home folder they go to <temporary folder>/kelvara-<uid>/state/, but only when both levels
// belong to this user and are closed to others; otherwise the file stays off and one message
// (on standard error and to the observer) says why. Safe to call from any thread.
#include <functional>
#include <string>
#include <string_view>

namespace kelvara {

struct DiagMessage {
    int kind = 0;          // 0 for plain texts; the numeric kind otherwise (2, 27, 45, ...)
    std::string text;
    std::string value;     // empty unless sent with a value
    bool hasValue = false;
};

class DiagLog {
public:
    static void Send(std::string_view text);
    static void SendValue(std::string_view text, std::string_view value);
    static void SendValue(std::string_view text, double value);
    static void SendValue(std::string_view text, long long value);
    static void SendValue(std::string_view text, bool value);
    static void SendKind(int kind, std::string_view text);

    // "Clear the view": starts a new file; the previous run's file is kept as a backup.
    static void Clear();

    // Where the file lives; tests point it at a temporary folder. Empty: the default folder.
    static void SetDirectory(const std::string& directory);
    static std::string FilePath();

    // Tests and the debug page observe every message; nullptr removes the observer.
    using Observer = std::function<void(const DiagMessage&)>;
    static void SetObserver(Observer observer);
};

}  // namespace kelvara
