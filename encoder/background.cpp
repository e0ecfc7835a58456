// SPDX-License-Identifier: GPL-3.0-or-later
#include "encoder/background.h"

#include "encoder/keptprobe.h"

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
    static QThreadPool pool;
    static const bool sized = [] {
        pool.setMaxThreadCount(4);
        // Kept while the tool lives: a process started on a thread dies with it.
        pool.setExpiryTimeout(-1);
        return true;
    }();
    Q_UNUSED(sized);
    return pool;
}

} // namespace

BackgroundTask::BackgroundTask(std::function<void(const std::function<bool()> &)> work)
    : future(QtConcurrent::run(&backgroundPool(), [work](QPromise<void> &promise) {
          work([&promise] { return promise.isCanceled(); });
      }))
{}

BackgroundTask::~BackgroundTask()
{
    cancel();
}

void BackgroundTask::cancel()
{
    future.cancel();
    future.waitForFinished();
}

BackgroundProbe::BackgroundProbe(const QString &ffprobe, const QString &input, int timeoutMs)
{
    if (const std::optional<ProbeAnswer> kept = keptProbeAnswer(input)) {
        info = parseProbe(kept->json, kept->durationSource);
        if (info.readable)
            return;
    }
    task = std::make_unique<BackgroundTask>(
        [this, ffprobe, input, timeoutMs](const std::function<bool()> &unwanted) {
            info = probeMedia(ffprobe, input, &error, timeoutMs, &failure, unwanted);
        });
}

BackgroundSound::BackgroundSound(const Job &job, const QString &output)
    : task([this, ffmpeg = job.ffmpeg, command = soundOnly(job, output),
            stallMs = job.stallMs](const std::function<bool()> &unwanted) {
          QProcess process;
          process.setProgram(ffmpeg);
          process.setArguments(command);
          QElapsedTimer sinceOutput;
          sinceOutput.start();
          const RunResult result = runEngine(
              process, [&sinceOutput](const QByteArray &) { sinceOutput.restart(); },
              [this](const QByteArray &line) { errorTail.add(line); }, -1,
              [&] { return unwanted() || sinceOutput.hasExpired(stallMs); });
          succeeded = result == RunResult::Finished && process.exitStatus() == QProcess::NormalExit
                      && process.exitCode() == 0;
          wasStalled = result == RunResult::Abandoned && !unwanted();
      })
{}

bool BackgroundSound::finish()
{
    task.wait();
    return succeeded;
}

} // namespace encoder
