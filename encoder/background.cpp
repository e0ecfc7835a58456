// SPDX-License-Identifier: GPL-3.0-or-later
#include "encoder/background.h"

#include "encoder/keptprobe.h"
#include "encoder/waiting.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QPromise>
#include <QThreadPool>
#include <QtConcurrent>

namespace encoder {

namespace {

// The probe, the sound and the frame count may all run at once, whatever the cores.
QThreadPool &backgroundPool()
{
    // One pool shared by every background task. It is sized once, on first use, by the static
    // initialiser below.
    static QThreadPool pool;
    static const bool sized = [] {
        // Four threads, so the probe, the sound and the frame count can run together even on one
        // core.
        pool.setMaxThreadCount(4);
        // Kept while the tool lives: a process started on a thread dies with it.
        pool.setExpiryTimeout(-1);
        return true;
    }();
    Q_UNUSED(sized);
    return pool;
}

} // namespace

// The work runs on the pool. Its unwanted test reads the promise's cancel flag, which cancel()
// sets.
BackgroundTask::BackgroundTask(std::function<void(const std::function<bool()> &)> work)
    : future(QtConcurrent::run(&backgroundPool(), [work](QPromise<void> &promise) {
          work([&promise] { return promise.isCanceled(); });
      }))
{}

BackgroundTask::~BackgroundTask()
{
    // Cancelling and waiting here keeps the work from outliving the members it writes.
    cancel();
}

void BackgroundTask::cancel()
{
    // The cancel flag is set before the waits are woken, so each woken wait sees it and returns.
    future.cancel();
    // Its waits look at the cancel now.
    wakeWaits();
    future.waitForFinished();
}

namespace {

// Reading where the keyframes are takes a few seeks; a file that does not answer in this time
// is converted in one pass.
constexpr int keyframeSearchMs = 20000;

} // namespace

BackgroundPlan::BackgroundPlan(const QString &ffprobe, const QString &helper, const QString &input,
                               int timeoutMs, int cores)
{
    // A kept answer is used only when it parses as readable.
    if (const std::optional<ProbeAnswer> kept = keptProbeAnswer(input)) {
        info = parseProbe(kept->json, kept->durationSource);
        keptAnswer = info.readable;
    }
    // With a kept answer, the streams are known before any thread starts. If there is a reason for
    // one pass, no task is created and wait() returns at once.
    if (keptAnswer) {
        // The release pairs with the acquire in hasAnswered(), so info is visible to a reader who
        // sees 1.
        answered.storeRelease(1);
        wakeWaits();
        if (!whyOnePass(info, cores).isEmpty())
            return;
    }
    // The task writes this object's members; it is declared last so that it is destroyed, and thus
    // waited for, first.
    task = std::make_unique<BackgroundTask>(
        [this, ffprobe, helper, input, timeoutMs, cores](const std::function<bool()> &unwanted) {
            // The session is opened even when the streams are already known, because the keyframe
            // search can use it.
            std::unique_ptr<HelperSession> session;
            if (!helper.isEmpty())
                session = std::make_unique<HelperSession>(helper, input, unwanted);
            if (!keptAnswer) {
                const std::optional<ProbeAnswer> read =
                    session ? session->streams(timeoutMs) : std::nullopt;
                if (read)
                    info = parseProbe(read->json, read->durationSource);
                // A helper that was stopped or timed out ends the probe here; ffprobe is not tried
                // after it.
                if (session && session->failure == HelperSession::Failure::Stopped) {
                    failure = ProbeFailure::Stopped;
                } else if (session && session->failure == HelperSession::Failure::TimedOut) {
                    failure = ProbeFailure::TimedOut;
                } else if (!read || !info.readable) {
                    // The tool's own probe says why a file cannot be read, in FFmpeg's words.
                    info = probeMedia(ffprobe, input, &error, timeoutMs, &failure, unwanted);
                } else if (!info.video() && !info.hasAudio()) {
                    // The streams are readable but hold neither picture nor sound; info is kept
                    // and the error is set.
                    error = QStringLiteral("neither picture nor sound");
                }
                // Set only after info, error and failure are written, so an engine that sees it
                // reads finished values.
                answered.storeRelease(1);
                wakeWaits();
            }
            // The search runs only for a readable input with no failure and no reason for one
            // pass.
            if (failure == ProbeFailure::None && info.readable && whyOnePass(info, cores).isEmpty())
                searchSplit(session.get(), ffprobe, input, cores, unwanted);
        });
}

void BackgroundPlan::searchSplit(HelperSession *helper, const QString &ffprobe, const QString &input,
                                 int cores, const std::function<bool()> &unwanted)
{
    const int video = info.video()->index;
    // The helper where it answers, else ffprobe, question by question.
    const KeyframeReader reader{
        [&](const QList<double> &times) {
            // The helper is asked first; a nullopt from it falls through to ffprobe.
            if (helper) {
                if (const auto found = helper->keyframesBefore(video, times, keyframeSearchMs))
                    return *found;
            }
            // Once the result is unwanted, an empty list is returned without starting ffprobe.
            return unwanted() ? QList<double>()
                              : keyframesBefore(ffprobe, input, video, times, keyframeSearchMs);
        },
        [&](const QList<double> &times, double before, double after) {
            if (helper) {
                if (const auto found =
                        helper->keyframesAround(video, times, before, after, keyframeSearchMs))
                    return *found;
            }
            return unwanted() ? QList<double>()
                              : keyframesAround(ffprobe, input, video, times, before, after,
                                                keyframeSearchMs, unwanted);
        }};
    // Written on the task's thread; read only after wait().
    split = findSplit(reader, info, cores);
}

BackgroundSound::BackgroundSound(const Job &job, const QString &output)
    : task([this, ffmpeg = job.ffmpeg, command = soundOnly(job, output),
            stallMs = job.stallMs](const std::function<bool()> &unwanted) {
          // The process is created on the pool thread that runs it, as the pool's note on expiry
          // requires.
          QProcess process;
          process.setProgram(ffmpeg);
          process.setArguments(command);
          // Restarted on each chunk of standard output; stallMs without output counts as a stall.
          QElapsedTimer sinceOutput;
          sinceOutput.start();
          const RunResult result = runEngine(
              process, [&sinceOutput](const QByteArray &) { sinceOutput.restart(); },
              [this](const QByteArray &line) { errorTail.add(line); }, -1,
              [&] { return unwanted() || sinceOutput.hasExpired(stallMs); },
              stallRecheckMs(stallMs));
          // Success needs a finished run, a normal exit and a status of 0.
          succeeded = result == RunResult::Finished && process.exitStatus() == QProcess::NormalExit
                      && process.exitCode() == 0;
          // Abandoned while still wanted means the stall test fired, not a cancel.
          wasStalled = result == RunResult::Abandoned && !unwanted();
      })
{}

bool BackgroundSound::finish()
{
    // After the wait, succeeded, wasStalled and errorTail hold the run's final values.
    task.wait();
    return succeeded;
}

} // namespace encoder
