// SPDX-License-Identifier: GPL-3.0-or-later
// Work that runs on a thread of its own beside the engines: the probe, the sound of a split
// input, the count of the input's frames.
#pragma once

#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

namespace encoder {

class BackgroundTask
{
public:
    // Starts work at once. It gets a test that answers true once its result is no longer
    // wanted, and should then end soon; whatever it starts must end with it.
    explicit BackgroundTask(std::function<void(const std::function<bool()> &unwanted)> work);
    // Marks the work unwanted and waits for it.
    ~BackgroundTask();
    BackgroundTask(const BackgroundTask &) = delete;
    BackgroundTask &operator=(const BackgroundTask &) = delete;

    // Safe from any thread; once true, what the work wrote is safe to read after wait().
    bool isDone() const { return done; }
    void wait() { thread->wait(); }
    void cancel();

private:
    std::atomic<bool> done{false};
    std::atomic<bool> unwanted{false};
    std::unique_ptr<QThread> thread;
};

} // namespace encoder
