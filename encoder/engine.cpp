// SPDX-License-Identifier: GPL-3.0-or-later
#include "encoder/engine.h"

#include "platform/platform.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace encoder {

namespace {

// Set in the engine's environment; a copy of this tool that finds it knows it was run as engine.
constexpr char engineMarkerVariable[] = "QUORVEL_ENCODER_ENGINE";
constexpr int pollMs = 100;
constexpr int terminateGraceMs = 3000;
constexpr qsizetype errorTailBytes = 4096;
constexpr int probeTimeoutMs = 120000;

volatile std::sig_atomic_t receivedSignal = 0;
volatile std::sig_atomic_t removalArmed = 0;
char removalPath[PATH_MAX];

extern "C" void onStopSignal(int signo)
{
    receivedSignal = signo;
    if (removalArmed)
        ::unlink(removalPath); // async-signal-safe
}

double durationValue(const QJsonValue &value)
{
    bool ok = false;
    const double seconds = value.toString().toDouble(&ok);
    return ok && seconds >= 0 ? seconds : -1;
}

} // namespace

void printError(const QString &line)
{
    std::fprintf(stderr, "ffmpeg (quorvel encoder): %s\n", qUtf8Printable(line));
    std::fflush(stderr);
}

QString findEngineProgram(const QString &name)
{
    const QString ownFile = QCoreApplication::applicationFilePath();
    const QString ownFolder = QFileInfo(QFileInfo(ownFile).absolutePath()).canonicalFilePath();
    const QStringList folders =
        qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &folder : folders) {
        // Relative entries would depend on the working directory, which is the program's folder.
        if (QDir::isRelativePath(folder) || QFileInfo(folder).canonicalFilePath() == ownFolder)
            continue;
        const QFileInfo candidate(QDir(folder).filePath(name));
        if (!candidate.isFile() || !candidate.isExecutable())
            continue;
        if (candidate.canonicalFilePath() == ownFile
            || platform::isSameFile(candidate.filePath(), ownFile))
            continue;
        return candidate.absoluteFilePath();
    }
    return {};
}

bool startedAsEngine()
{
    return qEnvironmentVariableIsSet(engineMarkerVariable);
}

void installStopHandlers()
{
    struct sigaction action = {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    platform::stopWithParent();
}

void removeOnStop(const QString &path)
{
    removalArmed = 0;
    const QByteArray encoded = QFile::encodeName(path);
    if (encoded.isEmpty() || size_t(encoded.size()) >= sizeof(removalPath))
        return;
    std::memcpy(removalPath, encoded.constData(), size_t(encoded.size()) + 1);
    removalArmed = 1;
}

int stopSignal()
{
    return receivedSignal;
}

QStringList words(const char *text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QString enginePath(const QString &path)
{
    return QStringLiteral("file:") + path;
}

namespace {

// Hands each whole line that has arrived on one of the process's channels to the handler; at the
// end, also what is left without a line feed.
void readLines(QProcess &process, QProcess::ProcessChannel channel, const LineHandler &handler,
               bool atEnd)
{
    process.setReadChannel(channel);
    const auto hand = [&handler](QByteArray line) {
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        if (handler)
            handler(line);
    };
    while (process.canReadLine())
        hand(process.readLine());
    if (atEnd && process.bytesAvailable() > 0)
        hand(process.readAll());
}

} // namespace

RunResult runEngine(QProcess &process, const LineHandler &onOutput, const LineHandler &onError,
                    int timeoutMs, const std::function<bool()> &abandon)
{
    if (stopSignal())
        return RunResult::Stopped;

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(engineMarkerVariable), QStringLiteral("1"));
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    const pid_t tool = ::getpid();
    process.setChildProcessModifier([tool] {
        platform::dieWithParent();
        // The tool may have died before the line above took effect.
        if (::getppid() != tool)
            ::_exit(127);
    });
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(-1))
        return RunResult::FailedToStart;

    const QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                : QDeadlineTimer(timeoutMs));
    for (;;) {
        const bool finished =
            process.waitForFinished(pollMs) || process.state() == QProcess::NotRunning;
        readLines(process, QProcess::StandardOutput, onOutput, finished);
        readLines(process, QProcess::StandardError, onError, finished);
        if (finished)
            return RunResult::Finished;
        if (stopSignal()) {
            platform::endProcess(process, terminateGraceMs);
            return RunResult::Stopped;
        }
        if (deadline.hasExpired()) {
            platform::endProcess(process, terminateGraceMs);
            return RunResult::TimedOut;
        }
        if (abandon && abandon()) {
            platform::endProcess(process, terminateGraceMs);
            return RunResult::Abandoned;
        }
    }
}

void ErrorTail::add(const QByteArray &line)
{
    tail += line;
    tail += '\n';
    if (tail.size() > errorTailBytes)
        tail = tail.right(errorTailBytes);
}

QString ErrorTail::text() const
{
    return QString::fromUtf8(tail).trimmed();
}

MediaInfo probeMedia(const QString &ffprobe, const QString &input, QString *error,
                     const std::function<bool()> &abandon)
{
    MediaInfo info;
    QProcess process;
    process.setProgram(ffprobe);
    // Trace level for the one line that tells where the duration came from; the level prefix
    // lets the real errors be told from the rest.
    process.setArguments(words("-hide_banner -loglevel repeat+level+trace -show_entries")
                         << QStringLiteral("format=duration:stream=codec_type,duration"
                                           ":stream_disposition=attached_pic,timed_thumbnails")
                         << words("-of json -i") << enginePath(input));
    QByteArray output;
    QByteArray lastError;
    QByteArray lastOther;
    QByteArray durationSource;
    const RunResult result = runEngine(
        process,
        [&output](const QByteArray &line) {
            output += line;
            output += '\n';
        },
        [&](const QByteArray &line) {
            static const QByteArray marker = QByteArrayLiteral("(estimate from ");
            const qsizetype at = line.indexOf(marker);
            if (at >= 0 && line.contains("[trace] format:")) {
                const qsizetype from = at + marker.size();
                durationSource = line.mid(from, line.indexOf(')', from) - from);
            } else if (line.contains("[error] ") || line.contains("[fatal] ")) {
                lastError = QByteArray(line).replace("[error] ", "").replace("[fatal] ", "");
            } else if (!line.startsWith('[')) {
                lastOther = line; // a program that is not FFmpeg, explaining itself
            }
        },
        probeTimeoutMs, abandon);
    if (result != RunResult::Finished || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        if (error) {
            *error = result == RunResult::FailedToStart ? QStringLiteral("cannot start ") + ffprobe
                     : result == RunResult::TimedOut    ? QStringLiteral("the probe did not end")
                     : result == RunResult::Abandoned
                         ? QStringLiteral("the probe was not waited for")
                         : QString::fromUtf8(lastError.isEmpty() ? lastOther : lastError).trimmed();
        }
        return info;
    }
    const QJsonObject root = QJsonDocument::fromJson(output).object();
    if (root.isEmpty()) {
        if (error)
            *error = QStringLiteral("the probe gave no answer");
        return info;
    }
    info.readable = true;
    info.duration = durationValue(
        root.value(QLatin1String("format")).toObject().value(QLatin1String("duration")));
    double longestStream = -1;
    bool haveAudio = false;
    const QJsonArray streams = root.value(QLatin1String("streams")).toArray();
    for (const QJsonValue &value : streams) {
        const QJsonObject stream = value.toObject();
        const QString type = stream.value(QLatin1String("codec_type")).toString();
        const QJsonObject disposition = stream.value(QLatin1String("disposition")).toObject();
        const bool cover = disposition.value(QLatin1String("attached_pic")).toInt() != 0
                           || disposition.value(QLatin1String("timed_thumbnails")).toInt() != 0;
        const double duration = durationValue(stream.value(QLatin1String("duration")));
        longestStream = qMax(longestStream, duration);
        // The same streams the conversion keeps: the first real video and the first audio.
        bool kept = false;
        if (type == QLatin1String("video") && !cover && !info.hasVideo)
            kept = info.hasVideo = true;
        else if (type == QLatin1String("audio") && !haveAudio)
            kept = haveAudio = true;
        if (kept)
            info.keptDuration = qMax(info.keptDuration, duration);
    }
    if (info.duration < 0)
        info.duration = longestStream;
    info.durationFromHeader = durationSource == "stream";
    if (error && !info.hasVideo)
        *error = QStringLiteral("no video stream");
    return info;
}

} // namespace encoder
