/*
 * Keeps one process-wide message handler behind a mutex. ShowUserMessage copies the handler under
 * the lock and calls it outside the lock; with no handler installed, it logs the caption and text
 * to the diagnostic log.
 */
#include "platform/UserMessage.h"

#include <mutex>

#include "platform/DiagLog.h"

namespace kelvara {
namespace {
std::mutex handlerMutex;
UserMessageHandler handler;
}  // namespace

void SetUserMessageHandler(UserMessageHandler h) {
    std::lock_guard lock(handlerMutex);
    handler = std::move(h);
}

void ShowUserMessage(const UserMessage& message) {
    UserMessageHandler h;
    {
        std::lock_guard lock(handlerMutex);
        h = handler;
    }
    if (h) {
        h(message);
    } else {
        DiagLog::SendValue(message.caption, message.text);
    }
}

}  // namespace kelvara
