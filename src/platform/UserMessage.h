#pragma once
// Modal messages to the operator raised below the windows (the core has no Qt). The window layer
// installs a handler that shows a message box; without one the message goes to the diagnostic log.
#include <functional>
#include <string>

namespace kelvara {

enum class MessageIcon { Information, Warning, Error };

struct UserMessage {
    std::string caption;
    std::string text;
    MessageIcon icon = MessageIcon::Information;
};

using UserMessageHandler = std::function<void(const UserMessage&)>;

void SetUserMessageHandler(UserMessageHandler handler);
void ShowUserMessage(const UserMessage& message);

}  // namespace kelvara
