#pragma once
// A thread that sleeps in poll() on the plug-event sources and calls back after every batch of
// events that may concern a device. It never wakes otherwise; Stop ends it through an eventfd and
// joins it with a bounded wait. After Stop returns the callback is never called again, even for
// a thread that overran the wait and was left to end by itself.
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "link/PlugEvents.h"

namespace kelvara {

class PlugWatcher {
public:
    // No thread when there are no sources (null ones are skipped): the caller's own check is all
    // there is then.
    PlugWatcher(std::vector<std::unique_ptr<PlugEventSource>> sources, std::function<void()> onEvent);
    ~PlugWatcher();
    PlugWatcher(const PlugWatcher&) = delete;
    PlugWatcher& operator=(const PlugWatcher&) = delete;

    bool Watching() const { return thread_.joinable(); }
    void Stop();

private:
    struct Shared;
    static void Run(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

}  // namespace kelvara
