// SPDX-License-Identifier: GPL-3.0-or-later
#include "encodertool.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>

namespace {

constexpr int pollMs = 100;
constexpr int terminateGraceMs = 3000;

// Asks the tool to end, gives it 3 s, then kills it and waits without limit until it is reaped, so
// no process outlives the call.
void endTool(QProcess &process)
{
    process.terminate();
    if (!process.waitForFinished(terminateGraceMs)) {
        process.kill();
        process.waitForFinished(-1);
    }
}

} // namespace

QString encoderToolPath()
{
    return QDir::current().absoluteFilePath(QStringLiteral("ffmpeg"));
}

QString runEncoderTool(const QStringList &arguments, const std::function<bool()> &stopRequested,
                       int timeoutMs)
{
    QProcess process;
    process.setProgram(encoderToolPath());
    process.setArguments(arguments);
    // Nothing reads the tool's diagnostics; do not let a long run pile them up in memory.
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(QIODevice::ReadWrite);
    process.waitForStarted(-1);

    // With neither a stop test nor a limit there is nothing to check, so one blocking wait
    // suffices.
    if (!stopRequested && timeoutMs < 0) {
        process.waitForFinished(-1);
    } else {
        // A stop test without a limit gets a deadline that never expires, so only the test ends
        // the loop.
        const QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer::Forever
                                                    : QDeadlineTimer(timeoutMs));
        // Wakes every 100 ms to check the stop test and deadline; a tool already ended leaves at
        // once.
        while (process.state() != QProcess::NotRunning && !process.waitForFinished(pollMs)) {
            if ((stopRequested && stopRequested()) || deadline.hasExpired()) {
                endTool(process);
                return {};
            }
        }
    }

    const QByteArray output = process.readAllStandardOutput();
    // Output "abc\0xyz" yields "abc".
    const qsizetype nul = output.indexOf('\0');
    return QString::fromLatin1(nul < 0 ? output : output.left(nul));
}
