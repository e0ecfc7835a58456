// SPDX-License-Identifier: GPL-3.0-or-later
// Running Debian's FFmpeg programs, which do the real work for the encoder tool: side by side,
// their lines as they come, ended on a stop, a time limit or the caller's word.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

class QProcess;

namespace encoder {

enum class RunResult { Finished, FailedToStart, Stopped, TimedOut, Abandoned };

// Starts the process with standard input on /dev/null and the engine killed with the tool (or
// with the thread that starts it), and waits for it in an event loop of its own, passing each
// line of standard output to onOutput and each line of standard error to onError as they come.
// On a stop signal or timeout, or once abandon says so, the engine is ended. abandon is looked at
// on each line of standard output and on wakeWaits() (waiting.h); one that turns true with time
// alone (a stall) is also looked at every recheckMs.
using LineHandler = std::function<void(const QByteArray &)>;
RunResult runEngine(QProcess &process, const LineHandler &onOutput, const LineHandler &onError,
                    int timeoutMs = -1, const std::function<bool()> &abandon = {},
                    int recheckMs = 0);

// The same for engines that work side by side: all are started, all are waited for, and a stop,
// the timeout, abandon or one that cannot start ends them all.
struct EngineRun
{
    QProcess *process;
    LineHandler onOutput;
    LineHandler onError;
};
RunResult runEngines(const QList<EngineRun> &runs, int timeoutMs = -1,
                     const std::function<bool()> &abandon = {}, int recheckMs = 0);

// How often a test for a stall of stallMs is looked at: a stall is seen within an eighth of its
// limit.
inline int stallRecheckMs(int stallMs)
{
    return stallMs / 8 > 0 ? stallMs / 8 : 1;
}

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
