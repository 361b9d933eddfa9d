#include "link/PlugWatcher.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <system_error>

#include "platform/DiagLog.h"
#include "platform/Signal.h"

namespace kelvara {
namespace {

// poll() returns at once on the stop descriptor, so only a callback that hangs overruns this.
constexpr int kStopMs = 2000;

}  // namespace

struct PlugWatcher::Shared {
    std::vector<std::unique_ptr<PlugEventSource>> sources;
    int stopFd = -1;
    std::mutex callbackMutex;  // held while the callback runs, so Stop can take it away safely
    std::function<void()> onEvent;
    Signal finished;
    ~Shared() {
        if (stopFd >= 0) ::close(stopFd);
    }
};

PlugWatcher::PlugWatcher(std::vector<std::unique_ptr<PlugEventSource>> sources, std::function<void()> onEvent)
    : shared_(std::make_shared<Shared>()) {
    for (auto& source : sources)
        if (source) shared_->sources.push_back(std::move(source));
    if (shared_->sources.empty()) return;
    shared_->stopFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (shared_->stopFd < 0) return;
    shared_->onEvent = std::move(onEvent);
    try {
        thread_ = std::thread([shared = shared_] { Run(shared); });
    } catch (const std::system_error&) {
        DiagLog::Send("plug events: no thread; the link check alone finds the board");
    }
}

PlugWatcher::~PlugWatcher() { Stop(); }

void PlugWatcher::Stop() {
    {
        std::lock_guard lock(shared_->callbackMutex);
        shared_->onEvent = nullptr;
    }
    if (!thread_.joinable()) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(shared_->stopFd, &one, sizeof one);
    if (shared_->finished.WaitFor(kStopMs)) {
        thread_.join();
    } else {
        thread_.detach();  // it holds the shared state itself and no longer has a callback
        DiagLog::Send("plug-event watcher did not stop in time; left to finish by itself");
    }
}

void PlugWatcher::Run(const std::shared_ptr<Shared>& shared) {
    std::vector<pollfd> fds;
    for (const auto& source : shared->sources) fds.push_back({source->Descriptor(), POLLIN, 0});
    fds.push_back({shared->stopFd, POLLIN, 0});
    const std::size_t stopIndex = fds.size() - 1;
    for (;;) {
        const int n = ::poll(fds.data(), fds.size(), -1);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || fds[stopIndex].revents != 0) break;
        bool relevant = false;
        for (std::size_t i = 0; i < stopIndex; ++i) {
            if (fds[i].revents & POLLIN) relevant |= shared->sources[i]->Drain();
            // A source that failed would keep poll() returning at once: it is left out from now
            // on, and the link check covers what it watched.
            if (fds[i].revents & (POLLERR | POLLHUP | POLLNVAL)) {
                DiagLog::Send("plug events: a source failed; the link check covers it from now on");
                fds[i].fd = -1;
            }
        }
        if (!relevant) continue;
        std::lock_guard lock(shared->callbackMutex);
        if (shared->onEvent) shared->onEvent();
    }
    shared->finished.Set();
}

}  // namespace kelvara
