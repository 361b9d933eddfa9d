/*
 * Builds and records "port in use" texts for ttys that another program holds open. ReportTtyBusy
 * asks the port's flock who the holder is and composes the text. Under one mutex it logs the text
 * only when it differs from the last one for that path, and queues it for TakeReportedBusyPorts.
 * ClearTtyBusy forgets the path, so the next busy spell is reported again.
 */
#include "link/PortBusy.h"

#include <map>
#include <mutex>
#include <utility>

#include "platform/DiagLog.h"
#include "platform/LockHolder.h"

namespace kelvara {
namespace {

std::mutex mutex;
std::map<std::string, std::string> lastText;  // per port
std::vector<std::string> pending;

}  // namespace

std::string PortBusyText(const std::string& description, const std::string& path, const std::string& holder) {
    const std::string board = description.empty() ? "The board" : "The board \"" + description + "\"";
    return board + " (" + path + ") is in use by " + (holder.empty() ? "another program" : holder) + ".";
}

void ReportTtyBusy(const std::string& path, const std::string& description) {
    const auto pid = FlockHolder(path);
    const std::string text = PortBusyText(description, path, pid ? ProcessDescription(*pid) : std::string());
    {
        std::lock_guard lock(mutex);
        std::string& last = lastText[path];
        // A new holder gives new text and so is reported again, even without a ClearTtyBusy in
        // between.
        if (last == text) return;
        last = text;
        pending.push_back(text);
    }
    DiagLog::Send(text);
}

void ClearTtyBusy(const std::string& path) {
    std::lock_guard lock(mutex);
    lastText.erase(path);
}

std::vector<std::string> TakeReportedBusyPorts() {
    std::lock_guard lock(mutex);
    return std::exchange(pending, {});
}

}  // namespace kelvara
