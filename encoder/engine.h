// SPDX-License-Identifier: GPL-3.0-or-later
// Finding and running Debian's FFmpeg programs, which do the real work for the encoder tool.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class QProcess;

namespace encoder {

enum ExitCode {
    ExitOk = 0,
    ExitFailed = 1,
    ExitUsage = 2,
    ExitNoEngine = 3,
    ExitSignal = 128 // plus the signal's number, as shells report it
};

// Prefixes every line the tool writes to standard error.
void printError(const QString &line);

// The first executable of that name on PATH that is not this tool: candidates in the tool's own
// folder, or that are the tool under another name (symbolic or hard link), are skipped. Empty
// when there is none.
QString findEngineProgram(const QString &name);

// True when this process was itself started as the engine by another copy of the tool; running
// on would start copies of the tool without end.
bool startedAsEngine();

// SIGTERM and SIGINT only raise a flag here; the waiting loops look at it.
void installStopHandlers();
int stopSignal();

// A path as the engine's own "file:" protocol, so that a name starting with "-" or holding ":"
// is never read as an option or another protocol.
QString enginePath(const QString &path);

enum class RunResult { Finished, FailedToStart, Stopped, TimedOut };

// Starts the process with standard input on /dev/null and the engine killed with the tool, and
// waits for it while passing each piece of standard output to onOutput. The last few kilobytes
// of standard error are kept in errorTail. On a stop signal or timeout the engine is ended.
RunResult runEngine(QProcess &process, const std::function<void(const QByteArray &)> &onOutput,
                    QByteArray *errorTail, int timeoutMs = -1);

// What the probe learns about an input.
struct MediaInfo
{
    bool readable = false;
    bool hasVideo = false; // a video stream that is not cover art
    double duration = -1; // of the whole file, seconds; negative when unknown
    double keptDuration = -1; // of the first video and audio streams, the ones converted
    bool durationEstimated = false; // guessed from the bit rate, so not to be trusted
};

MediaInfo probeMedia(const QString &ffprobe, const QString &input, QString *error);

} // namespace encoder
