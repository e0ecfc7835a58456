// SPDX-License-Identifier: GPL-3.0-or-later
#include "encoder/background.h"

namespace encoder {

BackgroundTask::BackgroundTask(std::function<void(const std::function<bool()> &)> work)
{
    // A process started on the thread dies with it, so the work waits for what it starts.
    thread.reset(QThread::create([this, work] {
        work([this] { return unwanted.load(); });
        done = true;
    }));
    thread->start();
}

BackgroundTask::~BackgroundTask()
{
    cancel();
}

void BackgroundTask::cancel()
{
    unwanted = true;
    thread->wait();
}

} // namespace encoder
