// SPDX-License-Identifier: GPL-3.0-or-later
#include "encoder/commands.h"
#include "encoder/engine.h"
#include "encoder/media.h"
#include "encoder/plan.h"
#include "encoder/scratch.h"
#include "platform/platform.h"
#include "platform/toolcontract.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace encoder {

namespace {

// An engine whose converted time has not moved for this long is stuck (a hung network mount, a
// FIFO nobody writes to) and is ended. QUORVEL_STALL_LIMIT_MS shortens it for the tests.
int stallLimitMs()
{
    bool ok = false;
    const int fromEnvironment = qEnvironmentVariableIntValue("QUORVEL_STALL_LIMIT_MS", &ok);
    return ok && fromEnvironment > 0 ? fromEnvironment : 60000;
}

// Reading where the keyframes are takes a few seeks; a file that does not answer in this time
// is converted in one pass.
constexpr int keyframeSearchMs = 20000;

// Follows the -progress lines of the engines of one conversion and posts each newly completed
// second of their sum to the program.
class Progress
{
public:
    explicit Progress(int engines) : convertedUs(size_t(engines), 0), frames(size_t(engines), 0)
    {
        sinceAdvance.start();
    }

    LineHandler reader(int engine)
    {
        return [this, engine](const QByteArray &line) { read(size_t(engine), line); };
    }

    double convertedSeconds() const
    {
        qint64 sum = 0;
        for (const qint64 us : convertedUs)
            sum += us;
        return sum / 1e6;
    }
    qint64 framesOf(int engine) const { return frames.at(size_t(engine)); }
    int engines() const { return int(convertedUs.size()); }

    // Safe to ask from the engines' waiting loop, on the thread that reads the lines.
    bool stalled(int limitMs) const { return sinceAdvance.hasExpired(limitMs); }

private:
    void read(size_t engine, const QByteArray &line)
    {
        static const QByteArray timeKey = QByteArrayLiteral("out_time_us=");
        static const QByteArray frameKey = QByteArrayLiteral("frame=");
        bool ok = false;
        if (line.startsWith(frameKey)) {
            const qint64 count = line.mid(frameKey.size()).trimmed().toLongLong(&ok);
            if (ok)
                frames[engine] = count;
            return;
        }
        if (!line.startsWith(timeKey))
            return;
        const qint64 microseconds = line.mid(timeKey.size()).trimmed().toLongLong(&ok);
        if (!ok || microseconds <= convertedUs[engine])
            return; // "N/A" before the first frame, or no new time
        convertedUs[engine] = microseconds;
        sinceAdvance.restart();
        const qint64 seconds = qint64(convertedSeconds());
        if (seconds > postedSeconds) {
            postedSeconds = seconds;
            platform::postMessage(messageId, quint64(seconds));
        }
    }

    const quint32 messageId = platform::registerMessage(toolcontract::progressMessageName);
    std::vector<qint64> convertedUs;
    std::vector<qint64> frames;
    qint64 postedSeconds = 0;
    QElapsedTimer sinceAdvance;
};

// What one conversion needs to know, fixed before any engine starts.
struct Job
{
    QString ffmpeg;
    QString ffprobe;
    QString input;
    MediaInfo info;
    QString quantiser;
    QString bitrate;
    int stallMs = 60000;
};

// With QUORVEL_ENCODER_VERBOSE set, how the tool goes about a conversion, on standard error.
void note(const QString &line)
{
    static const bool verbose = qEnvironmentVariableIsSet("QUORVEL_ENCODER_VERBOSE");
    if (verbose)
        std::fprintf(stderr, "%snote: %s\n", toolcontract::reasonPrefix, qUtf8Printable(line));
}

// The engine's last messages go first, so that the tool's own reason stays the last line: the
// program shows that line to the user.
void printEngineMessages(const ErrorTail &errorTail)
{
    const QString text = errorTail.text();
    if (!text.isEmpty())
        std::fprintf(stderr, "%s\n", qUtf8Printable(text));
}

QString lastEngineLine(const ErrorTail &errorTail)
{
    const QString text = errorTail.text();
    return text.mid(text.lastIndexOf(QLatin1Char('\n')) + 1);
}

QString mapOf(int input, int stream)
{
    return QStringLiteral("%1:%2").arg(input).arg(stream);
}

// MP4 players show a track's handler name as its title.
QStringList trackTitles(const QList<StreamInfo> &streams, char type)
{
    QStringList arguments;
    for (qsizetype i = 0; i < streams.size(); ++i) {
        if (!streams.at(i).title.isEmpty())
            arguments << QStringLiteral("-metadata:s:%1:%2").arg(QLatin1Char(type)).arg(i)
                      << QStringLiteral("handler_name=") + streams.at(i).title;
    }
    return arguments;
}

QStringList engineStart()
{
    return words("-nostdin -hide_banner -nostats -v error -y");
}

// Even frame sizes, at least 2x2, for players and the encoder alike.
QStringList videoEncoding(const Job &job)
{
    return words("-vf") << QStringLiteral("scale=w='max(2,trunc(iw/2)*2)':h='max(2,trunc(ih/2)*2)'")
                        << words("-c:v mpeg4 -q:v") << job.quantiser;
}

QStringList audioEncoding(const Job &job)
{
    return words("-c:a aac -b:a") << job.bitrate;
}

QStringList engineEnd(const QString &outputPath)
{
    return words("-max_muxing_queue_size 4096 -progress pipe:1 -f mp4") << enginePath(outputPath);
}

enum class Outcome { Done, Failed, EngineFailed, Stopped, Doubtful };

// An engine that ended with an error; printed after the cut-off check, which says more.
void printEngineFailure(const ErrorTail &errorTail)
{
    printEngineMessages(errorTail);
    const QString last = lastEngineLine(errorTail);
    printError(QStringLiteral("the conversion failed: %1")
                   .arg(!last.isEmpty() ? last : QStringLiteral("FFmpeg ended with an error")));
}

// Runs the engines of one step; the first progress->engines() of them report progress. On
// failure the reason has been printed, except for an engine that ended with an error.
Outcome runStep(const Job &job, const QList<QStringList> &commands, Progress *progress,
                ErrorTail *errorTail, const std::function<bool()> &giveUp = {})
{
    std::vector<std::unique_ptr<QProcess>> processes;
    QList<EngineRun> runs;
    for (qsizetype i = 0; i < commands.size(); ++i) {
        processes.push_back(std::make_unique<QProcess>());
        processes.back()->setProgram(job.ffmpeg);
        processes.back()->setArguments(commands.at(i));
        runs << EngineRun{processes.back().get(),
                          progress && i < progress->engines() ? progress->reader(int(i))
                                                              : LineHandler(),
                          [errorTail](const QByteArray &line) { errorTail->add(line); }};
    }
    bool gaveUp = false;
    const RunResult result = runEngines(runs, -1, [&] {
        gaveUp = giveUp && giveUp();
        return gaveUp || (progress && progress->stalled(job.stallMs));
    });
    if (result == RunResult::Abandoned && gaveUp)
        return Outcome::Doubtful;
    switch (result) {
    case RunResult::Stopped:
        return Outcome::Stopped;
    case RunResult::FailedToStart:
        printError(QStringLiteral("cannot start %1").arg(job.ffmpeg));
        return Outcome::Failed;
    case RunResult::Abandoned:
    case RunResult::TimedOut:
        printEngineMessages(*errorTail);
        printError(QStringLiteral("no progress for %1 s; the conversion was ended")
                       .arg((job.stallMs + 999) / 1000));
        return Outcome::Failed;
    case RunResult::Finished:
        break;
    }
    for (const auto &process : processes) {
        // Killed from outside (the out-of-memory killer) or crashed: nothing to blame the
        // input for.
        if (process->exitStatus() != QProcess::NormalExit) {
            printEngineMessages(*errorTail);
            printError(QStringLiteral("FFmpeg ended unexpectedly (killed, or out of memory)"));
            return Outcome::Failed;
        }
    }
    for (const auto &process : processes) {
        if (process->exitCode() != 0)
            return Outcome::EngineFailed;
    }
    return Outcome::Done;
}

// Where an engine failed, when that was on the output's side: the folder gone, the disk full, no
// right to write. Empty when it did not, or failed elsewhere. Asked of engines that ended well
// too: FFmpeg ends with status 0 when writing the end of a file fails for want of space.
QString outputFault(const ScratchFolder &scratch, const ErrorTail &errorTail)
{
    if (scratch.isGone())
        return QStringLiteral("the output folder was deleted during the conversion");
    const QString text = errorTail.text();
    static const struct
    {
        const char *engineSays;
        const char *reason;
    } faults[] = {
        {"No space left on device", "the output folder's disk is full"},
        {"Disk quota exceeded", "the output folder's disk quota is used up"},
        {"Read-only file system", "the output folder is on a read-only disk"},
    };
    for (const auto &fault : faults) {
        if (text.contains(QLatin1String(fault.engineSays)))
            return QStringLiteral("%1 (%2)").arg(QLatin1String(fault.reason),
                                                 QLatin1String(fault.engineSays));
    }
    // Any other message on a file of the private folder, or on writing.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (auto line = lines.crbegin(); line != lines.crend(); ++line) {
        if (line->contains(scratch.enginePrefix())
            || line->contains(QLatin1String("Error writing trailer"))
            || line->contains(QLatin1String("av_interleaved_write_frame")))
            return QStringLiteral("the output could not be written: %1").arg(*line);
    }
    return {};
}

bool reportIfOutputFault(const ScratchFolder &scratch, const ErrorTail &errorTail)
{
    const QString fault = outputFault(scratch, errorTail);
    if (fault.isEmpty())
        return false;
    printEngineMessages(errorTail);
    printError(fault);
    return true;
}

// Reads the input's streams on a thread of its own, so that an engine can start meanwhile: most
// of a probe's time goes into loading FFmpeg's libraries and, for program streams, into reading
// the end of the file for its duration.
class BackgroundProbe
{
public:
    BackgroundProbe(const QString &ffprobe, const QString &input, int timeoutMs)
    {
        // The probe is started from this thread and dies with it, so the thread outlives it:
        // probeMedia returns only once the probe is reaped.
        thread.reset(QThread::create([this, ffprobe, input, timeoutMs] {
            info = probeMedia(ffprobe, input, &error, timeoutMs, &failure,
                              [this] { return unwanted.load(); });
            answered = true;
        }));
        thread->start();
    }
    ~BackgroundProbe()
    {
        unwanted = true;
        thread->wait();
    }
    BackgroundProbe(const BackgroundProbe &) = delete;
    BackgroundProbe &operator=(const BackgroundProbe &) = delete;

    // Safe to ask from an engine's waiting loop.
    bool hasAnswered() const { return answered; }
    void wait() { thread->wait(); }

    MediaInfo info;
    QString error;
    ProbeFailure failure = ProbeFailure::None;

private:
    std::atomic<bool> answered{false};
    std::atomic<bool> unwanted{false};
    std::unique_ptr<QThread> thread;
};

// Every sound track, without the probe's answer; the titles are set where the parts are joined.
QStringList soundOnly(const Job &job, const QString &outputPath)
{
    return engineStart() << words("-i") << enginePath(job.input) << words("-map 0:a")
                         << audioEncoding(job) << words("-vn -sn -dn") << engineEnd(outputPath);
}

// The sound of an input that is likely to be split, encoded from the start on a thread of its own:
// it keeps a core busy while the probe and the keyframe search run on the other.
class BackgroundSound
{
public:
    BackgroundSound(const QString &ffmpeg, const QStringList &command, int stallMs)
    {
        thread.reset(QThread::create([this, ffmpeg, command, stallMs] {
            QProcess process;
            process.setProgram(ffmpeg);
            process.setArguments(command);
            QElapsedTimer sinceOutput;
            sinceOutput.start();
            result = runEngine(
                process, [&sinceOutput](const QByteArray &) { sinceOutput.restart(); },
                [this](const QByteArray &line) { errorTail.add(line); }, -1,
                [&] { return unwanted.load() || sinceOutput.hasExpired(stallMs); });
            succeeded = result == RunResult::Finished
                        && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        }));
        thread->start();
    }
    ~BackgroundSound() { cancel(); }
    BackgroundSound(const BackgroundSound &) = delete;
    BackgroundSound &operator=(const BackgroundSound &) = delete;

    void cancel()
    {
        unwanted = true;
        thread->wait();
    }
    // Waits for the end; the result and the engine's messages are then safe to read.
    bool finish()
    {
        thread->wait();
        return succeeded;
    }
    bool stalled() const { return result == RunResult::Abandoned && !unwanted; }

    ErrorTail errorTail;

private:
    RunResult result = RunResult::Finished;
    bool succeeded = false;
    std::atomic<bool> unwanted{false};
    std::unique_ptr<QThread> thread;
};

// The one pass that needs no answer from the probe: the first real video, every sound track,
// the file's tags. It is what the planned one pass gives for files with no subtitles and no
// named tracks, which is most of them.
QStringList plainOnePass(const Job &job, const QString &outputPath)
{
    return engineStart() << words("-i") << enginePath(job.input) << words("-map 0:V:0? -map 0:a?")
                         << videoEncoding(job) << audioEncoding(job) << words("-map_metadata 0")
                         << engineEnd(outputPath);
}

bool plainOnePassFits(const MediaInfo &info, int cores)
{
    if (whyOnePass(info, cores).isEmpty() || !info.textSubtitles().isEmpty())
        return false;
    for (const StreamInfo &sound : info.audio()) {
        if (!sound.title.isEmpty())
            return false;
    }
    return true;
}

// Inputs that are likely long enough for parts: the probe is waited for rather than an engine
// started that would only be ended again.
bool likelySplit(const QString &input)
{
    static const QStringList indexed{QStringLiteral("mp4"), QStringLiteral("m4v"),
                                     QStringLiteral("mov"), QStringLiteral("mkv"),
                                     QStringLiteral("webm")};
    const QFileInfo file(input);
    return indexed.contains(file.suffix().toLower()) && file.size() >= 16 * 1024 * 1024;
}

// The input ends early when it converts to clearly less than the container says it holds.
bool reportIfEndsEarly(const Job &job, double converted, const ErrorTail &errorTail)
{
    // Only what the container states can tell: a duration read off the last timestamps is
    // already short for a cut file, and is too long where the engine closes timestamp gaps.
    const double expected = job.info.statedDuration();
    if (!endsEarly(expected, converted))
        return false;
    printEngineMessages(errorTail);
    printError(QStringLiteral("the input ends early: %1 s of %2 s converted")
                   .arg(converted, 0, 'f', 1)
                   .arg(expected, 0, 'f', 1));
    return true;
}

// How a one pass ended. A fault on the output's side is told as such. The input is blamed for
// ending early only when the engine read it to its end, or failed on it: then the cut-off check
// says more than an engine that gave up on a damaged file. An engine that failed before it
// converted anything, saying nothing of its input, tells its own reason.
Outcome judgeOnePass(const Job &job, Outcome outcome, const Progress &progress,
                     const ErrorTail &errorTail, const ScratchFolder &scratch)
{
    if (outcome != Outcome::Done && outcome != Outcome::EngineFailed)
        return outcome;
    if (reportIfOutputFault(scratch, errorTail))
        return Outcome::Failed;
    const bool blamesInput =
        outcome == Outcome::Done || progress.convertedSeconds() > 0
        || errorTail.text().contains(QLatin1String("input"), Qt::CaseInsensitive);
    if (blamesInput && reportIfEndsEarly(job, progress.convertedSeconds(), errorTail))
        return Outcome::Failed;
    if (outcome == Outcome::EngineFailed) {
        printEngineFailure(errorTail);
        return Outcome::Failed;
    }
    return Outcome::Done;
}

// Every kept stream in one engine run.
Outcome convertInOnePass(const Job &job, ScratchFolder &scratch, const QString &result)
{
    QStringList command = engineStart() << words("-i") << enginePath(job.input);
    if (const StreamInfo *video = job.info.video()) {
        command << words("-map") << mapOf(0, video->index) << videoEncoding(job);
    }
    for (const StreamInfo &sound : job.info.audio())
        command << words("-map") << mapOf(0, sound.index);
    command << audioEncoding(job);
    for (const StreamInfo &subtitle : job.info.textSubtitles())
        command << words("-map") << mapOf(0, subtitle.index);
    command << trackTitles(job.info.audio(), 'a') << trackTitles(job.info.textSubtitles(), 's')
            << words("-c:s mov_text -map_metadata 0") << engineEnd(scratch.path(result));

    Progress progress(1);
    ErrorTail errorTail;
    return judgeOnePass(job, runStep(job, {command}, &progress, &errorTail), progress, errorTail,
                        scratch);
}

// The video in parts side by side, each on one core, the sound once, then all joined without
// encoding again. Doubtful when the joined file does not match the input: one pass then.
Outcome convertInParts(const Job &job, const QList<Part> &parts, ScratchFolder &scratch,
                       const QString &result, std::unique_ptr<BackgroundSound> sound)
{
    const StreamInfo &video = *job.info.video();
    const QList<StreamInfo> sounds = job.info.audio();
    const double halfFrame = 0.5 / (video.frameRate > 0 ? video.frameRate : 25.0);
    QList<QStringList> commands;
    QStringList partPaths;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const Part &part = parts.at(i);
        QStringList command = engineStart();
        // The start floored to the microsecond: the seek may then land a keyframe early, and the
        // frames before the part's own keyframe are dropped, never the keyframe itself.
        if (part.start > 0)
            command << words("-ss") << QString::number(std::floor(part.start * 1e6) / 1e6, 'f', 6);
        // The next part's keyframe must stay out of this one: the end is taken inclusively, so
        // it is put half a frame before it.
        if (part.end > 0)
            command << words("-to")
                    << QString::number(std::floor((part.end - halfFrame) * 1e6) / 1e6, 'f', 6);
        partPaths << scratch.path(QStringLiteral("part%1.mp4").arg(i));
        // One encoder thread a part, the parts side by side: the encoders keep every core busy,
        // while the decoders (on the engine's own threads) take what is left.
        command << words("-i") << enginePath(job.input) << words("-map") << mapOf(0, video.index)
                << videoEncoding(job) << words("-threads 1 -an -sn -dn -map_metadata -1")
                << engineEnd(partPaths.last());
        commands << command;
    }
    const QString soundPath = scratch.path(QStringLiteral("sound.mp4"));
    if (sounds.isEmpty())
        sound.reset();
    else if (!sound)
        sound =
            std::make_unique<BackgroundSound>(job.ffmpeg, soundOnly(job, soundPath), job.stallMs);

    Progress progress(int(parts.size()));
    ErrorTail errorTail;
    Outcome outcome = runStep(job, commands, &progress, &errorTail);
    if (outcome != Outcome::Done && outcome != Outcome::EngineFailed)
        return outcome;
    // One pass would meet the same full disk or missing folder.
    if (reportIfOutputFault(scratch, errorTail))
        return Outcome::Failed;
    if (outcome == Outcome::Done && reportIfEndsEarly(job, progress.convertedSeconds(), errorTail))
        return Outcome::Failed;
    const bool soundDone = !sound || sound->finish();
    if (sound && reportIfOutputFault(scratch, sound->errorTail))
        return Outcome::Failed;
    if (!soundDone) {
        if (stopSignal())
            return Outcome::Stopped;
        if (sound->stalled()) {
            printEngineMessages(sound->errorTail);
            printError(QStringLiteral("no progress for %1 s; the conversion was ended")
                           .arg((job.stallMs + 999) / 1000));
            return Outcome::Failed;
        }
        outcome = Outcome::EngineFailed;
    }
    // One pass may still read what the parts could not.
    if (outcome == Outcome::EngineFailed)
        return Outcome::Doubtful;

    const QString listPath = scratch.path(QStringLiteral("parts.txt"));
    QFile list(listPath);
    if (!list.open(QIODevice::WriteOnly))
        return Outcome::Doubtful;
    list.write("ffconcat version 1.0\n");
    for (const QString &path : std::as_const(partPaths))
        list.write("file '" + QFile::encodeName(path) + "'\n");
    list.close();

    QStringList join = engineStart() << words("-f concat -safe 0 -i") << listPath;
    int next = 1;
    const int soundInput = sound ? next++ : -1;
    if (soundInput > 0)
        join << words("-i") << soundPath;
    const int originalInput = next;
    join << words("-i") << enginePath(job.input) << words("-map 0:v");
    if (soundInput > 0)
        join << words("-map") << QStringLiteral("%1:a").arg(soundInput);
    for (const StreamInfo &subtitle : job.info.textSubtitles())
        join << words("-map") << mapOf(originalInput, subtitle.index);
    join << trackTitles(sounds, 'a') << trackTitles(job.info.textSubtitles(), 's')
         << words("-c:v copy -c:a copy -c:s mov_text -map_metadata")
         << QString::number(originalInput) << engineEnd(scratch.path(result));
    ErrorTail joinErrors;
    Progress joined(1);
    outcome = runStep(job, {join}, &joined, &joinErrors);
    if (reportIfOutputFault(scratch, joinErrors))
        return Outcome::Failed;
    if (outcome == Outcome::Failed || outcome == Outcome::EngineFailed)
        return Outcome::Doubtful;
    if (outcome != Outcome::Done)
        return outcome;

    // The joined file must hold every frame, and last as long as the input's picture; the join's
    // own report tells, without reading the file again.
    qint64 expectedFrames = 0;
    for (qsizetype i = 0; i < parts.size(); ++i)
        expectedFrames += progress.framesOf(int(i));
    const double frameTime = video.frameRate > 0 ? 1.0 / video.frameRate : 0.1;
    const double length = joined.convertedSeconds() + frameTime; // to the end of the last frame
    if (joined.framesOf(0) != expectedFrames
        || (video.frames > 0 && joined.framesOf(0) != video.frames)
        || (video.duration > 0 && std::abs(length - video.duration) > 1.5 * frameTime))
        return Outcome::Doubtful;
    return Outcome::Done;
}

} // namespace

int runConversion(const QString &input, const QString &output, int videoQuality, int audioQuality)
{
    Job job;
    job.ffmpeg = findEngineProgram(QStringLiteral("ffmpeg"));
    job.ffprobe = findEngineProgram(QStringLiteral("ffprobe"));
    if (job.ffmpeg.isEmpty() || job.ffprobe.isEmpty()) {
        printError(
            QStringLiteral("%1 not found on PATH; install Debian's ffmpeg package")
                .arg(job.ffmpeg.isEmpty() ? QStringLiteral("ffmpeg") : QStringLiteral("ffprobe")));
        return ExitNoEngine;
    }

    const QFileInfo target(output);
    // The program names the one existing file the user agreed to replace; nothing else is.
    const QByteArray replaceable = qgetenv(toolcontract::replaceableVariable);
    if (QFile::encodeName(target.fileName()).size() > NAME_MAX) {
        printError(
            QStringLiteral("name too long: the output name has more than %1 bytes").arg(NAME_MAX));
        return ExitFailed;
    }
    if (!QFileInfo(target.absolutePath()).isDir()) {
        printError(
            QStringLiteral("the output folder %1 does not exist").arg(target.absolutePath()));
        return ExitFailed;
    }

    job.input = input;
    job.quantiser = QString::number(videoQuantiser(videoQuality));
    job.bitrate = QStringLiteral("%1k").arg(audioBitrateKbps(audioQuality));
    job.stallMs = stallLimitMs();

    ScratchFolder scratch(output);
    if (!scratch.isValid()) {
        printError(
            QStringLiteral("the output folder cannot be written: %1").arg(scratch.errorString()));
        return ExitFailed;
    }
    if (scratch.target(replaceable) == ScratchFolder::Target::Taken) {
        printError(QStringLiteral("%1 exists already; it is not replaced").arg(target.fileName()));
        return ExitFailed;
    }
    const QString result = QStringLiteral("result.mp4");
    const int cores = QThread::idealThreadCount();

    // The probe runs under the same rule as the engines: an input that gives nothing for that
    // long (a FIFO, a hung mount) is given up. Meanwhile the plain one pass starts; it is ended
    // again should the probe ask for another way.
    BackgroundProbe probe(job.ffprobe, input, job.stallMs);
    Outcome outcome = Outcome::Doubtful;
    Progress plainProgress(1);
    ErrorTail plainErrors;
    bool plainRan = false;
    std::unique_ptr<BackgroundSound> sound;
    if (likelySplit(input)) {
        sound = std::make_unique<BackgroundSound>(
            job.ffmpeg, soundOnly(job, scratch.path(QStringLiteral("sound.mp4"))), job.stallMs);
    } else {
        plainRan = true;
        outcome = runStep(
            job, {plainOnePass(job, scratch.path(result))}, &plainProgress, &plainErrors, [&] {
                return probe.hasAnswered()
                       && (!probe.info.readable || !plainOnePassFits(probe.info, cores));
            });
    }
    probe.wait();
    job.info = probe.info;
    if (stopSignal() || outcome == Outcome::Stopped || probe.failure == ProbeFailure::Stopped) {
        printError(QStringLiteral("stopped by signal %1").arg(stopSignal()));
        return ExitSignal + stopSignal();
    }
    if (outcome == Outcome::Failed)
        return ExitFailed; // the plain pass stalled or could not start, and said so
    if (probe.failure == ProbeFailure::TimedOut) {
        printError(QStringLiteral("no progress for %1 s; the input could not be read")
                       .arg((job.stallMs + 999) / 1000));
        return ExitFailed;
    }
    if (!job.info.readable || (!job.info.video() && !job.info.hasAudio())) {
        printError(QStringLiteral("not a readable video (%1)").arg(probe.error));
        return ExitFailed;
    }
    if (plainRan && outcome != Outcome::Doubtful) {
        // The plain pass ran to its end and was what the probe wanted.
        note(QStringLiteral("converting in one pass: %1").arg(whyOnePass(job.info, cores)));
        outcome = judgeOnePass(job, outcome, plainProgress, plainErrors, scratch);
    } else {
        QFile::remove(scratch.path(result));
        outcome = Outcome::Doubtful;
        QString onePass = whyOnePass(job.info, cores);
        if (onePass.isEmpty()) {
            const StreamInfo &video = *job.info.video();
            const QList<double> targets = splitTargets(job.info.duration, cores);
            const double ahead = lookAhead(job.info.duration, int(targets.size()));
            QList<double> seekTo;
            for (const double target : targets)
                seekTo << job.info.start + target << job.info.start + target + ahead;
            const QList<double> found =
                keyframesBefore(job.ffprobe, input, video.index, seekTo, keyframeSearchMs);
            QList<double> atOrBefore;
            QList<double> aheadOrBefore;
            for (qsizetype i = 0; i + 1 < found.size(); i += 2) {
                atOrBefore << (found.at(i) < 0 ? -1 : found.at(i) - job.info.start);
                aheadOrBefore << (found.at(i + 1) < 0 ? -1 : found.at(i + 1) - job.info.start);
            }
            const QList<double> keyframes = nearestKeyframes(targets, atOrBefore, aheadOrBefore);
            const QList<Part> parts = planParts(keyframes, job.info.duration);
            onePass = QStringLiteral("no keyframes to split at");
            if (!parts.isEmpty()) {
                note(QStringLiteral("converting in %1 parts").arg(parts.size()));
                outcome = convertInParts(job, parts, scratch, result, std::move(sound));
                onePass = QStringLiteral("the joined parts did not match the input");
            }
            // Whatever the parts left is not wanted; the one pass writes anew.
            if (outcome == Outcome::Doubtful)
                QFile::remove(scratch.path(result));
        }
        if (outcome == Outcome::Doubtful) {
            sound.reset();
            note(QStringLiteral("converting in one pass: %1").arg(onePass));
            outcome = convertInOnePass(job, scratch, result);
        }
    }

    if (outcome == Outcome::Stopped || stopSignal()) {
        printError(QStringLiteral("stopped by signal %1").arg(stopSignal()));
        return ExitSignal + stopSignal();
    }
    if (outcome != Outcome::Done)
        return ExitFailed;

    switch (scratch.moveToOutput(result, replaceable)) {
    case ScratchFolder::Move::Done:
        break;
    case ScratchFolder::Move::Exists:
        printError(QStringLiteral("%1 exists already; it is not replaced").arg(target.fileName()));
        return ExitFailed;
    case ScratchFolder::Move::Failed:
        if (scratch.isGone())
            printError(QStringLiteral("the output folder was deleted during the conversion"));
        else
            printError(QStringLiteral("cannot put the result in place as %1: %2")
                           .arg(target.fileName(), scratch.errorString()));
        return ExitFailed;
    }
    std::printf("%s\n", toolcontract::successMarker);
    std::fflush(stdout);
    return ExitOk;
}

} // namespace encoder
