// SPDX-License-Identifier: GPL-3.0-or-later
// Work that runs on a thread of its own beside the engines: the plan, the sound of a split
// input, the count of the input's frames.
#pragma once

#include "encoder/commandline.h"
#include "encoder/engine.h"
#include "encoder/ffprobe.h"
#include "encoder/media.h"
#include "encoder/plan.h"
#include "encoder/helpersession.h"

#include <QAtomicInt>
#include <QFuture>

#include <functional>
#include <memory>
#include <optional>

namespace encoder {

// Work on a thread of its own, beside the engines (QtConcurrent, with a pool of its own so that a
// tool bound to one core still runs its background work side by side). The work is handed a
// test that answers true once its result is no longer wanted, and should then end soon; whatever
// it starts must end with it.
class BackgroundTask
{
public:
    explicit BackgroundTask(std::function<void(const std::function<bool()> &unwanted)> work);
    // Marks the work unwanted and waits for it.
    ~BackgroundTask();
    BackgroundTask(const BackgroundTask &) = delete;
    BackgroundTask &operator=(const BackgroundTask &) = delete;

    // Safe from any thread; once true, what the work wrote is safe to read after wait().
    bool isDone() const { return future.isFinished(); }
    void wait() { future.waitForFinished(); }
    void cancel();

private:
    QFuture<void> future;
};

// The plan, on a thread of its own, so that an engine can start meanwhile: the input's streams,
// then, for a video worth splitting, where its parts start. Asked of the helper beside the tool,
// one process for every question, or where it cannot tell, of ffprobe: most of a probe's time
// goes into loading FFmpeg's libraries and, for program streams, into reading the end of the
// file for its duration.
class BackgroundPlan
{
public:
    // An answer kept from the program's own probe of the same, unchanged file is taken at once.
    // helper: the adding helper (empty: none).
    BackgroundPlan(const QString &ffprobe, const QString &helper, const QString &input,
                   int timeoutMs, int cores);

    // The streams are known. Safe to ask from an engine's waiting loop.
    bool hasAnswered() const { return answered.loadAcquire() != 0; }
    // Everything below is safe to read once this returns.
    void wait()
    {
        if (task)
            task->wait();
    }
    // The streams came from a kept answer, before anything else started.
    bool answeredAtOnce() const { return keptAnswer; }

    MediaInfo info;
    QString error;
    ProbeFailure failure = ProbeFailure::None;
    // Searched where the streams say the video is worth splitting.
    std::optional<Split> split;

private:
    void searchSplit(HelperSession *helper, const QString &ffprobe, const QString &input, int cores,
                     const std::function<bool()> &unwanted);

    bool keptAnswer = false;
    QAtomicInt answered;
    std::unique_ptr<BackgroundTask> task; // last: it writes the members above until it is gone
};

// The sound of an input that is split, encoded over the whole input on a thread of its own.
// Started before the probe answers for an input that is likely to be split, it keeps a core busy
// while the probe and the keyframe search run on the other.
class BackgroundSound
{
public:
    BackgroundSound(const Job &job, const QString &output);

    // Waits for the end; the engine's messages are then safe to read.
    bool finish();
    bool stalled() const { return wasStalled; }

    ErrorTail errorTail;

private:
    bool succeeded = false;
    bool wasStalled = false;
    BackgroundTask task; // last: it writes the members above until it is gone
};

} // namespace encoder
