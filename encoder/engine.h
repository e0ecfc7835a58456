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

// The blank-separated words of a fixed piece of an engine command line.
QStringList words(const char *text);

// A path as the engine's own "file:" protocol, so that a name starting with "-" or holding ":"
// is never read as an option or another protocol.
QString enginePath(const QString &path);

enum class RunResult { Finished, FailedToStart, Stopped, TimedOut, Abandoned };

// Starts the process with standard input on /dev/null and the engine killed with the tool (or
// with the thread that starts it), and waits for it in an event loop of its own, passing each
// line of standard output to onOutput and each line of standard error to onError as they come.
// On a stop signal or timeout, or once abandon (looked at many times a second) says so, the
// engine is ended.
using LineHandler = std::function<void(const QByteArray &)>;
RunResult runEngine(QProcess &process, const LineHandler &onOutput, const LineHandler &onError,
                    int timeoutMs = -1, const std::function<bool()> &abandon = {});

// The same for engines that work side by side: all are started, all are waited for, and a stop,
// the timeout, abandon or one that cannot start ends them all.
struct EngineRun
{
    QProcess *process;
    LineHandler onOutput;
    LineHandler onError;
};
RunResult runEngines(const QList<EngineRun> &runs, int timeoutMs = -1,
                     const std::function<bool()> &abandon = {});

// Keeps the last lines the engine wrote to standard error, to be shown when it fails.
class ErrorTail
{
public:
    void add(const QByteArray &line);
    QString text() const;

private:
    QByteArray tail;
};

} // namespace encoder
