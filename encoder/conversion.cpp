// SPDX-License-Identifier: GPL-3.0-or-later
// The conversion's strategy: the probe, then one pass or parts side by side, the checks, and the
// rename that puts the result in place.
#include "encoder/background.h"
#include "encoder/colours.h"
#include "encoder/commandline.h"
#include "encoder/commands.h"
#include "encoder/engine.h"
#include "encoder/enginelookup.h"
#include "encoder/exitcode.h"
#include "encoder/ffprobe.h"
#include "encoder/media.h"
#include "encoder/plan.h"
#include "encoder/helpersession.h"
#include "encoder/progress.h"
#include "encoder/reasons.h"
#include "encoder/scratch.h"
#include "encoder/stop.h"
#include "platform/toolcontract.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

namespace encoder {

namespace {

// QUORVEL_STALL_LIMIT_MS shortens the stall limit for the tests.
int stallLimitMs()
{
    bool ok = false;
    const int fromEnvironment = qEnvironmentVariableIntValue("QUORVEL_STALL_LIMIT_MS", &ok);
    return ok && fromEnvironment > 0 ? fromEnvironment : defaultStallLimitMs;
}

// The cores this conversion may use: the machine's (taskset limits them), or fewer where the
// program runs several files side by side and says how many are this one's.
int coresToUse()
{
    const int machine = QThread::idealThreadCount();
    bool ok = false;
    const int given = qEnvironmentVariableIntValue(toolcontract::coresVariable, &ok);
    return ok && given > 0 ? qMin(given, machine) : machine;
}

// With QUORVEL_ENCODER_VERBOSE set, how the tool goes about a conversion, on standard error.
// Since the conversion started, for the notes.
QElapsedTimer sinceStart;

// Each note says when, in ms since the conversion started.
void note(const QString &line)
{
    static const bool verbose = qEnvironmentVariableIsSet("QUORVEL_ENCODER_VERBOSE");
    if (verbose)
        std::fprintf(stderr, "%snote: %s (at %lld ms)\n", toolcontract::reasonPrefix,
                     qUtf8Printable(line), sinceStart.elapsed());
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

void printStalled(const Job &job, const ErrorTail &errorTail)
{
    printEngineMessages(errorTail);
    printError(Reasons::tr("%1; the conversion was ended").arg(stallReason(job.stallMs)));
}

enum class Outcome { Done, Failed, EngineFailed, Stopped, AgainInOnePass };

// An engine that ended with an error; printed after the cut-off check, which says more.
void printEngineFailure(const Job &job, const ErrorTail &errorTail)
{
    printEngineMessages(errorTail);
    const QString engineLine = engineLineForUser(lastEngineLine(errorTail), job.input);
    printError(QFileInfo::exists(job.input) ? conversionFailedReason(engineLine)
                                            : inputGoneReason(engineLine));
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
    const RunResult result = runEngines(
        runs, -1,
        [&] {
            gaveUp = giveUp && giveUp();
            return gaveUp || (progress && progress->stalled(job.stallMs));
        },
        stallRecheckMs(job.stallMs));
    if (result == RunResult::Abandoned && gaveUp)
        return Outcome::AgainInOnePass;
    switch (result) {
    case RunResult::Stopped:
        return Outcome::Stopped;
    case RunResult::FailedToStart:
        printError(QStringLiteral("cannot start %1").arg(job.ffmpeg));
        return Outcome::Failed;
    case RunResult::Abandoned:
    case RunResult::TimedOut:
        printStalled(job, *errorTail);
        return Outcome::Failed;
    case RunResult::Finished:
        break;
    }
    for (const auto &process : processes) {
        // Killed from outside (the out-of-memory killer) or crashed: nothing to blame the
        // input for.
        if (process->exitStatus() != QProcess::NormalExit) {
            printEngineMessages(*errorTail);
            printError(Reasons::tr(
                "the conversion was ended from outside, or the computer ran out of memory"));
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
        return Reasons::tr("the output folder was deleted during the conversion");
    return outputFaultReason(errorTail.text(), scratch.enginePrefix());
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

bool onePassBeforeProbeFits(const MediaInfo &info, int cores)
{
    // That pass knows nothing of the picture's colours: HDR is tone mapped, and RGB converted
    // with the matrix the output states (its tags are written afterwards).
    if (whyOnePass(info, cores).isEmpty() || !info.textSubtitles().isEmpty()
        || (info.video() && (info.video()->isHdr() || !rgbConversion(*info.video()).isEmpty())))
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
    static const QStringList splittable{
        QStringLiteral("mp4"), QStringLiteral("m4v"),  QStringLiteral("mov"),
        QStringLiteral("mkv"), QStringLiteral("webm"), QStringLiteral("avi"),
        QStringLiteral("wmv"), QStringLiteral("asf"),  QStringLiteral("flv"),
        QStringLiteral("mpg"), QStringLiteral("mpeg"), QStringLiteral("vob"),
        QStringLiteral("ts"),  QStringLiteral("mts"),  QStringLiteral("m2ts")};
    const QFileInfo file(input);
    return splittable.contains(file.suffix().toLower()) && file.size() >= 16 * 1024 * 1024;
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
    printError(endsEarlyReason(converted, expected));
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
        printEngineFailure(job, errorTail);
        return Outcome::Failed;
    }
    return Outcome::Done;
}

// Every kept stream in one engine run.
Outcome convertInOnePass(const Job &job, ScratchFolder &scratch, const QString &result)
{
    Progress progress(1);
    ErrorTail errorTail;
    const Outcome outcome =
        runStep(job, {onePassAsProbed(job, scratch.path(result))}, &progress, &errorTail);
    return judgeOnePass(job, outcome, progress, errorTail, scratch);
}

// The video in parts side by side, each on one core, the sound once, then all joined without
// encoding again. AgainInOnePass when the joined file does not match the input: one pass then.
Outcome convertInParts(const Job &job, const QList<Part> &parts, Cut cut, double firstFrame,
                       ScratchFolder &scratch, const QString &result,
                       std::unique_ptr<BackgroundSound> sound)
{
    const StreamInfo &video = *job.info.video();
    // Where the container states no frame count, the parts must add up to the packets of the
    // input's picture, counted beside them.
    qint64 packets = -1;
    std::unique_ptr<BackgroundTask> counting;
    if (cut == Cut::Select && video.frames <= 0)
        counting = std::make_unique<BackgroundTask>(
            [&packets, &job, &video](const std::function<bool()> &unwanted) {
                packets = countPackets(job.ffprobe, job.input, video.index, job.stallMs, unwanted);
            });

    QList<QStringList> commands;
    QStringList partPaths;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        partPaths << scratch.path(QStringLiteral("part%1.mp4").arg(i));
        commands << partCommand(job, parts, i, cut, firstFrame, partPaths.last());
    }
    const QString soundPath = scratch.path(QStringLiteral("sound.mp4"));
    if (!job.info.hasAudio())
        sound.reset();
    else if (!sound)
        sound = std::make_unique<BackgroundSound>(job, soundPath);

    Progress progress(int(parts.size()));
    ErrorTail errorTail;
    Outcome outcome = runStep(job, commands, &progress, &errorTail);
    note(QStringLiteral("parts encoded"));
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
            printStalled(job, sound->errorTail);
            return Outcome::Failed;
        }
        outcome = Outcome::EngineFailed;
    }
    // One pass may still read what the parts could not.
    if (outcome == Outcome::EngineFailed)
        return Outcome::AgainInOnePass;

    const QString listPath = scratch.path(QStringLiteral("parts.txt"));
    QFile list(listPath);
    if (!list.open(QIODevice::WriteOnly) || list.write(partList(partPaths)) < 0 || !list.flush())
        return Outcome::AgainInOnePass;
    list.close();

    ErrorTail joinErrors;
    Progress joined(1);
    outcome = runStep(
        job, {joinCommand(job, cut, listPath, sound ? soundPath : QString(), scratch.path(result))},
        &joined, &joinErrors);
    if (reportIfOutputFault(scratch, joinErrors))
        return Outcome::Failed;
    if (outcome == Outcome::Failed || outcome == Outcome::EngineFailed)
        return Outcome::AgainInOnePass;
    if (outcome != Outcome::Done)
        return outcome;

    // The joined file must hold every frame of the parts, and the parts every frame of the input
    // (made up or dropped ones aside), and last as long as the input's picture; the engines' own
    // reports tell, without reading the file again.
    qint64 partFrames = 0;
    qint64 inputFrames = 0;
    for (int i = 0; i < progress.engines(); ++i) {
        partFrames += progress.framesOf(i);
        inputFrames += progress.framesOf(i) - progress.duplicatesOf(i) + progress.dropsOf(i);
    }
    if (counting)
        counting->wait();
    const qint64 expected = counting ? packets : video.frames;
    const double frame = frameTime(video);
    // Seek: the joined timeline to the end of its last frame. Select: the frames' worth, since the
    // sound may run past the picture in such streams.
    const double length =
        cut == Cut::Seek ? joined.convertedSeconds() + frame : double(joined.framesOf(0)) * frame;
    const double lengthSlack = (1.5 + progress.duplicatesOf(0)) * frame;
    note(QStringLiteral("joined %1 frames of the parts' %2; %3 of the input's %4; %5 s of %6 s")
             .arg(joined.framesOf(0))
             .arg(partFrames)
             .arg(inputFrames)
             .arg(expected)
             .arg(length, 0, 'f', 3)
             .arg(video.duration, 0, 'f', 3));
    if (joined.framesOf(0) != partFrames || (counting && (packets <= 0 || inputFrames != packets))
        || (video.duration > 0 && std::abs(length - video.duration) > lengthSlack))
        return Outcome::AgainInOnePass;
    if (video.frames > 0 && inputFrames != video.frames) {
        // A stated count may be wrong (FFmpeg's own AVI writer, cut short by -shortest, counts a
        // frame it never wrote): the frames the input really holds decide before a second pass
        // is spent.
        const qint64 held = countPackets(job.ffprobe, job.input, video.index, job.stallMs, {});
        note(QStringLiteral("the input states %1 frames and holds %2").arg(video.frames).arg(held));
        if (held <= 0 || inputFrames != held)
            return Outcome::AgainInOnePass;
    }
    return Outcome::Done;
}

// Says where the output cannot go, before anything is made there; false once it has.
bool outputFolderFits(const QFileInfo &target)
{
    if (QFile::encodeName(target.fileName()).size() > NAME_MAX) {
        printError(
            Reasons::tr("name too long: the output name has more than %1 bytes").arg(NAME_MAX));
        return false;
    }
    if (!QFileInfo(target.absolutePath()).isDir()) {
        printError(
            Reasons::tr("the output folder %1 does not exist").arg(target.absolutePath()));
        return false;
    }
    return true;
}

int stoppedExit()
{
    printError(QStringLiteral("stopped by signal %1").arg(stopSignal()));
    return ExitSignal + stopSignal();
}

// What the first step leaves: the plain pass's end where it ran, and the sound where its encoding
// started while the probe read the file.
struct FirstStep
{
    Outcome outcome = Outcome::AgainInOnePass;
    bool plainRan = false;
    Progress plainProgress{1};
    ErrorTail plainErrors;
    std::unique_ptr<BackgroundSound> sound;
    // Where the parts start, for a video worth splitting.
    std::optional<Split> split;
};

// The probe, and beside it the likelier way's first work: the plain one pass, ended again should
// the probe ask for another way, or the sound of a file that will be split. The probe runs under
// the same rule as the engines: an input that gives nothing for that long (a FIFO, a hung mount)
// is given up. Fills job.info; an exit code once the conversion cannot go on (its reason
// printed).
std::optional<int> probeBesideFirstWork(Job &job, ScratchFolder &scratch, const QString &result,
                                        int cores, FirstStep &first)
{
    BackgroundPlan probe(job.ffprobe, helperProgram(), job.input, job.stallMs, cores);
    // Where the program's own probe of this file was kept, the way is known from the start;
    // otherwise the file's size tells which is likelier.
    bool split = likelySplit(job.input);
    bool plain = !split;
    if (probe.answeredAtOnce()) {
        split = whyOnePass(probe.info, cores).isEmpty();
        plain = !split && onePassBeforeProbeFits(probe.info, cores);
    }
    if (split && (!probe.answeredAtOnce() || probe.info.hasAudio())) {
        first.sound =
            std::make_unique<BackgroundSound>(job, scratch.path(QStringLiteral("sound.mp4")));
    } else if (plain) {
        first.plainRan = true;
        first.outcome = runStep(job, {onePassBeforeProbe(job, scratch.path(result))},
                                &first.plainProgress, &first.plainErrors, [&] {
                                    return probe.hasAnswered()
                                           && (!probe.info.readable
                                               || !onePassBeforeProbeFits(probe.info, cores));
                                });
    }
    probe.wait();
    job.info = probe.info;
    first.split = probe.split;
    note(probe.answeredAtOnce() ? QStringLiteral("probed as the file was added")
                                : QStringLiteral("probed"));
    if (stopSignal() || first.outcome == Outcome::Stopped || probe.failure == ProbeFailure::Stopped)
        return stoppedExit();
    if (first.outcome == Outcome::Failed)
        return ExitFailed; // the plain pass stalled or could not start, and said so
    if (probe.failure == ProbeFailure::TimedOut) {
        printError(Reasons::tr("%1: the file gave nothing to read (its disk or network share may "
                               "not answer)")
                       .arg(stallReason(job.stallMs)));
        return ExitFailed;
    }
    if (!job.info.readable || (!job.info.video() && !job.info.hasAudio())) {
        const QFileInfo file(job.input);
        printError(unreadableReason(engineLineForUser(probe.error, job.input), file.exists(),
                                    file.size(), file.isFile()));
        return ExitFailed;
    }
    return std::nullopt;
}

// A video worth splitting, in parts where its keyframes allow; AgainInOnePass, with why, where
// they do not or the joined parts did not match the input.
Outcome convertSplit(const Job &job, ScratchFolder &scratch, const QString &result,
                     const std::optional<Split> &split, std::unique_ptr<BackgroundSound> sound,
                     QString *why)
{
    if (!split || split->parts.isEmpty()) {
        *why = QStringLiteral("no keyframes to split at");
        return Outcome::AgainInOnePass;
    }
    QStringList starts;
    for (const Part &part : split->parts)
        starts << QString::number(part.start, 'f', 3);
    note(QStringLiteral("converting in %1 parts starting at %2 s")
             .arg(split->parts.size())
             .arg(starts.join(QStringLiteral(", "))));
    const Outcome outcome = convertInParts(job, split->parts, cutFor(job.info), split->firstFrame,
                                           scratch, result, std::move(sound));
    *why = QStringLiteral("the joined parts did not match the input");
    return outcome;
}

// The conversion once the probe has answered: the plain pass's result where it was what the
// probe wanted, else parts where the video is worth splitting, else (or should the parts fail
// their checks) one pass.
Outcome convertTheRightWay(const Job &job, ScratchFolder &scratch, const QString &result, int cores,
                           FirstStep &first)
{
    if (first.plainRan && first.outcome != Outcome::AgainInOnePass) {
        note(QStringLiteral("converting in one pass: %1").arg(whyOnePass(job.info, cores)));
        return judgeOnePass(job, first.outcome, first.plainProgress, first.plainErrors, scratch);
    }
    QFile::remove(scratch.path(result));
    QString why = whyOnePass(job.info, cores);
    if (why.isEmpty()) {
        const Outcome outcome =
            convertSplit(job, scratch, result, first.split, std::move(first.sound), &why);
        if (outcome != Outcome::AgainInOnePass)
            return outcome;
        // A file that is gone has no second pass to give.
        if (!QFileInfo::exists(job.input)) {
            printError(inputGoneReason(QString()));
            return Outcome::Failed;
        }
        // Whatever the parts left is not wanted; the one pass writes anew.
        QFile::remove(scratch.path(result));
    }
    first.sound.reset();
    note(QStringLiteral("converting in one pass: %1").arg(why));
    return convertInOnePass(job, scratch, result);
}

// The input's modification time, taken before the conversion; none where it cannot be read.
std::optional<struct timespec> modifiedTime(const QString &input)
{
    struct stat info;
    if (::stat(QFile::encodeName(input).constData(), &info) != 0)
        return std::nullopt;
    return info.st_mtim;
}

// The result takes the output's name, and the program hears of it. It keeps the input's
// modification time, so that galleries and file managers sort it where they sorted the input.
int putInPlace(ScratchFolder &scratch, const QString &result, const QByteArray &replaceable,
               const QFileInfo &target, const std::optional<struct timespec> &inputModified)
{
    if (inputModified) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, *inputModified};
        ::utimensat(AT_FDCWD, QFile::encodeName(scratch.path(result)).constData(), times, 0);
    }
    switch (scratch.moveToOutput(result, replaceable)) {
    case ScratchFolder::Move::Done:
        break;
    case ScratchFolder::Move::Exists:
        printError(scratch.errorString());
        return ExitFailed;
    case ScratchFolder::Move::Failed:
        if (stopSignal())
            return stoppedExit();
        if (scratch.isGone())
            printError(Reasons::tr("the output folder was deleted during the conversion"));
        else if (!charactersRefusedByDrives(target.fileName()).isEmpty())
            printError(nameRefusedReason(target.fileName()));
        else
            printError(Reasons::tr("cannot put the result in place as %1: %2")
                           .arg(target.fileName(), scratch.errorString()));
        return ExitFailed;
    }
    std::printf("%s\n", toolcontract::successMarker);
    std::fflush(stdout);
    return ExitOk;
}

} // namespace

int runConversion(const QString &input, const QString &output, int videoQuality, int audioQuality)
{
    sinceStart.start();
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
    if (!outputFolderFits(target))
        return ExitFailed;
    job.input = input;
    const std::optional<struct timespec> inputModified = modifiedTime(input);
    job.quantiser = QString::number(videoQuantiser(videoQuality));
    job.bitrate = QStringLiteral("%1k").arg(audioBitrateKbps(audioQuality));
    job.stallMs = stallLimitMs();
    job.oneThread = qEnvironmentVariableIntValue(toolcontract::coresVariable) == 1;

    // The program names the one existing file the user agreed to replace; nothing else is.
    const QByteArray replaceable = qgetenv(toolcontract::replaceableVariable);
    ScratchFolder scratch(output);
    if (!scratch.isValid()) {
        printError(
            Reasons::tr("the output folder cannot be written: %1").arg(scratch.errorString()));
        return ExitFailed;
    }
    if (const ScratchFolder::Target there = scratch.target(replaceable);
        there == ScratchFolder::Target::Taken || there == ScratchFolder::Target::Changed) {
        printError(scratch.keptReason(there));
        return ExitFailed;
    }

    const QString result = QStringLiteral("result.mp4");
    const int cores = coresToUse();
    FirstStep first;
    if (const std::optional<int> exit = probeBesideFirstWork(job, scratch, result, cores, first))
        return *exit;
    const Outcome outcome = convertTheRightWay(job, scratch, result, cores, first);
    if (outcome == Outcome::Stopped || stopSignal())
        return stoppedExit();
    if (outcome != Outcome::Done)
        return ExitFailed;
    if (const StreamInfo *video = job.info.video();
        video && !stateColours(scratch.path(result), outputColours(*video)))
        note(QStringLiteral("no colour box to state the colours in"));
    return putInPlace(scratch, result, replaceable, target, inputModified);
}

} // namespace encoder
