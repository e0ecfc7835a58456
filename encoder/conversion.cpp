// SPDX-License-Identifier: GPL-3.0-or-later
#include "encoder/commands.h"
#include "encoder/engine.h"
#include "platform/platform.h"
#include "platform/toolcontract.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>
#include <QThread>

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sys/stat.h>

namespace encoder {

namespace {

// How far the converted time may fall behind the probed duration before the input counts as
// cut off: the engine's last timestamps and the container's figure differ by a frame or two on
// healthy files, so a second plus one per cent leaves room for that.
constexpr double allowedShortfallSeconds = 1.0;
constexpr double allowedShortfallShare = 0.01;

// An engine whose converted time has not moved for this long is stuck (a hung network mount, a
// FIFO nobody writes to) and is ended. QUORVEL_STALL_LIMIT_MS shortens it for the tests.
int stallLimitMs()
{
    bool ok = false;
    const int fromEnvironment = qEnvironmentVariableIntValue("QUORVEL_STALL_LIMIT_MS", &ok);
    return ok && fromEnvironment > 0 ? fromEnvironment : 60000;
}

// Longest name a Linux file system takes, in bytes.
constexpr qsizetype maxNameBytes = NAME_MAX;

// Follows the engine's -progress lines and posts each newly completed second to the program.
class ProgressReader
{
public:
    void readLine(const QByteArray &line)
    {
        static const QByteArray key = QByteArrayLiteral("out_time_us=");
        if (!line.startsWith(key))
            return;
        bool ok = false;
        const qint64 microseconds = line.mid(key.size()).trimmed().toLongLong(&ok);
        if (!ok || microseconds < 0)
            return; // "N/A" before the first frame
        if (microseconds > convertedUs)
            sinceAdvance.restart();
        convertedUs = microseconds;
        const qint64 seconds = microseconds / 1000000;
        if (seconds > postedSeconds) {
            postedSeconds = seconds;
            platform::postMessage(messageId, quint64(seconds));
        }
    }

    double convertedSeconds() const { return qMax<qint64>(convertedUs, 0) / 1e6; }

    // Safe to ask from the engine's waiting loop, on the same thread that reads the lines.
    bool stalled(int limitMs) const { return sinceAdvance.hasExpired(limitMs); }

private:
    QElapsedTimer sinceAdvance = startedTimer();
    static QElapsedTimer startedTimer()
    {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }

    const quint32 messageId = platform::registerMessage(toolcontract::progressMessageName);
    qint64 convertedUs = -1;
    qint64 postedSeconds = 0;
};

// The engine writes here; the file takes the output's name only when the conversion is whole.
class TemporaryOutput
{
public:
    explicit TemporaryOutput(const QString &output)
        : file(QFileInfo(output).absolutePath() + QStringLiteral("/.quorvel-XXXXXX.part"))
    {
        if (!file.open())
            return;
        // QTemporaryFile is owner-only; the result should get the user's usual permissions.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(file.handle(), 0666 & ~mask);
        file.close();
        removeOnStop(file.fileName());
    }

    ~TemporaryOutput() { removeOnStop({}); }

    bool isValid() const { return !file.fileName().isEmpty() && file.exists(); }
    QString path() const { return file.fileName(); }
    QString errorString() const { return file.errorString(); }

    // Never replaces an existing file (QFile::rename refuses), so no user's file is lost.
    bool moveTo(const QString &output)
    {
        if (!QFile::rename(file.fileName(), output))
            return false;
        file.setAutoRemove(false);
        removeOnStop({});
        return true;
    }

private:
    QTemporaryFile file;
};

// Reads the input's streams beside the conversion. Most of a probe's time goes into loading
// FFmpeg's libraries, and the engine needs no answer to start (it picks its streams itself), so
// neither waits for the other; the answer is wanted only once the engine is done.
class BackgroundProbe
{
public:
    BackgroundProbe(const QString &ffprobe, const QString &input)
    {
        // The probe is started from this thread and dies with it, so the thread outlives it:
        // probeMedia returns only once the probe is reaped.
        thread.reset(QThread::create([this, ffprobe, input] {
            info = probeMedia(ffprobe, input, &error, [this] { return unwanted.load(); });
            rejected = !info.readable || !info.hasVideo;
        }));
        thread->start();
    }

    // Ends a probe whose answer is no longer needed; on a stop signal it ends by itself.
    ~BackgroundProbe()
    {
        unwanted = true;
        thread->wait();
    }

    // Safe to ask from the conversion's waiting loop: true once the input is known to be no video.
    bool hasRejected() const { return rejected; }

    const MediaInfo &answer(QString *errorText)
    {
        thread->wait();
        *errorText = error;
        return info;
    }

private:
    MediaInfo info;
    QString error;
    std::atomic<bool> rejected{false};
    std::atomic<bool> unwanted{false};
    std::unique_ptr<QThread> thread;
};

// The engine's last messages go first, so that the tool's own reason stays the last line: the
// program shows that line to the user.
void printEngineMessages(const ErrorTail &errorTail)
{
    const QString text = errorTail.text();
    if (!text.isEmpty())
        std::fprintf(stderr, "%s\n", qUtf8Printable(text));
}

// The engine's last line, for a reason that fits on one line.
QString lastEngineLine(const ErrorTail &errorTail)
{
    const QString text = errorTail.text();
    return text.mid(text.lastIndexOf(QLatin1Char('\n')) + 1);
}

} // namespace

int videoQuantiser(int quality)
{
    quality = qBound(minQuality, quality, maxQuality);
    return int(std::lround(31.0 * std::pow(2.0 / 31.0, quality / double(maxQuality))));
}

int audioBitrateKbps(int quality)
{
    quality = qBound(minQuality, quality, maxQuality);
    return int(std::lround(64.0 * std::pow(5.0, quality / double(maxQuality))));
}

int runConversion(const QString &input, const QString &output, int videoQuality, int audioQuality)
{
    const QString ffmpeg = findEngineProgram(QStringLiteral("ffmpeg"));
    const QString ffprobe = findEngineProgram(QStringLiteral("ffprobe"));
    if (ffmpeg.isEmpty() || ffprobe.isEmpty()) {
        printError(
            QStringLiteral("%1 not found on PATH; install Debian's ffmpeg package")
                .arg(ffmpeg.isEmpty() ? QStringLiteral("ffmpeg") : QStringLiteral("ffprobe")));
        return ExitNoEngine;
    }

    const QFileInfo target(output);
    if (target.exists() || target.isSymLink()) {
        printError(QStringLiteral("%1 exists already; it is not replaced").arg(target.fileName()));
        return ExitFailed;
    }
    if (QFile::encodeName(target.fileName()).size() > maxNameBytes) {
        printError(QStringLiteral("name too long: the output name has more than %1 bytes")
                       .arg(maxNameBytes));
        return ExitFailed;
    }
    if (!QFileInfo(target.absolutePath()).isDir()) {
        printError(
            QStringLiteral("the output folder %1 does not exist").arg(target.absolutePath()));
        return ExitFailed;
    }

    TemporaryOutput temporary(output);
    if (!temporary.isValid()) {
        printError(
            QStringLiteral("the output folder cannot be written: %1").arg(temporary.errorString()));
        return ExitFailed;
    }

    const QString quantiser = QString::number(videoQuantiser(videoQuality));
    const QString bitrate = QStringLiteral("%1k").arg(audioBitrateKbps(audioQuality));
    QProcess engine;
    engine.setProgram(ffmpeg);
    QStringList arguments = words("-nostdin -hide_banner -nostats -v error -y -i");
    arguments << enginePath(input);
    // The first real video and the first audio; subtitles, data and cover art stay behind.
    arguments << words("-map 0:V:0 -map 0:a:0?");
    // Even frame sizes, at least 2x2, for players and the encoder alike.
    arguments << words("-vf")
              << QStringLiteral("scale=w='max(2,trunc(iw/2)*2)':h='max(2,trunc(ih/2)*2)'");
    arguments << words("-c:v mpeg4 -q:v") << quantiser << words("-c:a aac -b:a") << bitrate;
    arguments << words("-max_muxing_queue_size 4096 -progress pipe:1 -f mp4");
    arguments << enginePath(temporary.path());
    engine.setArguments(arguments);

    BackgroundProbe probe(ffprobe, input);
    ProgressReader progress;
    ErrorTail errorTail;
    const int stallMs = stallLimitMs();
    const RunResult result = runEngine(
        engine, [&progress](const QByteArray &line) { progress.readLine(line); },
        [&errorTail](const QByteArray &line) { errorTail.add(line); }, -1,
        [&probe, &progress, stallMs] { return probe.hasRejected() || progress.stalled(stallMs); });
    if (result == RunResult::Abandoned && !probe.hasRejected() && !stopSignal()) {
        printEngineMessages(errorTail);
        printError(QStringLiteral("no progress for %1 s; the conversion was ended")
                       .arg((stallMs + 999) / 1000));
        return ExitFailed;
    }
    switch (result) {
    case RunResult::Stopped:
        printError(QStringLiteral("stopped by signal %1").arg(stopSignal()));
        return ExitSignal + stopSignal();
    case RunResult::FailedToStart:
        printError(QStringLiteral("cannot start %1: %2").arg(ffmpeg, engine.errorString()));
        return ExitFailed;
    case RunResult::TimedOut: // no time limit is set for conversions
    case RunResult::Abandoned:
    case RunResult::Finished:
        break;
    }

    QString error;
    const MediaInfo &info = probe.answer(&error);
    if (stopSignal())
        return ExitSignal + stopSignal();
    if (!info.readable || !info.hasVideo) {
        printError(QStringLiteral("not a readable video (%1)").arg(error));
        return ExitFailed;
    }
    // A damaged or cut-off input often converts "successfully" as far as it can be read. Only a
    // duration the container states can tell: one read off the last timestamps is already short
    // for a cut file, and is too long where the engine closes timestamp gaps.
    const double expected = info.keptDuration > 0 ? info.keptDuration : info.duration;
    const double converted = progress.convertedSeconds();
    // Checked first: an engine that gave up on a damaged file says little a user can act on.
    if (expected > 0 && info.durationFromHeader
        && converted < expected - allowedShortfallSeconds - allowedShortfallShare * expected) {
        printEngineMessages(errorTail);
        printError(QStringLiteral("the input ends early: %1 s of %2 s converted")
                       .arg(converted, 0, 'f', 1)
                       .arg(expected, 0, 'f', 1));
        return ExitFailed;
    }

    if (engine.exitStatus() != QProcess::NormalExit || engine.exitCode() != 0) {
        printEngineMessages(errorTail);
        const QString last = lastEngineLine(errorTail);
        printError(QStringLiteral("the conversion failed: %1")
                       .arg(!last.isEmpty() ? last
                                            : QStringLiteral("FFmpeg ended with status %1")
                                                  .arg(engine.exitStatus() == QProcess::NormalExit
                                                           ? engine.exitCode()
                                                           : -1)));
        return ExitFailed;
    }

    if (stopSignal())
        return ExitSignal + stopSignal();
    if (!temporary.moveTo(output)) {
        printError(QStringLiteral("cannot put the result in place as %1").arg(target.fileName()));
        return ExitFailed;
    }
    std::printf("%s\n", toolcontract::successMarker);
    std::fflush(stdout);
    return ExitOk;
}

} // namespace encoder
