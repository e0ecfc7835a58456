// SPDX-License-Identifier: GPL-3.0-or-later
#include "encoder/engine.h"

#include "encoder/enginelookup.h"

#include "encoder/stop.h"
#include "encoder/waiting.h"
#include "platform/platform.h"
#include "platform/toolcontract.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>

namespace encoder {

namespace {

constexpr qsizetype errorTailBytes = 4096;

// How long an engine gets after its SIGTERM before it is killed. QUORVEL_ENGINE_GRACE_MS
// shortens it for the tests, whose engines are stuck where no SIGTERM reaches them (a FIFO).
int engineGraceMs()
{
    bool ok = false;
    const int fromEnvironment = qEnvironmentVariableIntValue("QUORVEL_ENGINE_GRACE_MS", &ok);
    return ok && fromEnvironment >= 0 && fromEnvironment < toolcontract::engineStopGraceMs
               ? fromEnvironment
               : toolcontract::engineStopGraceMs;
}

} // namespace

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
                    int timeoutMs, const std::function<bool()> &abandon, int recheckMs)
{
    return runEngines({EngineRun{&process, onOutput, onError}}, timeoutMs, abandon, recheckMs);
}

RunResult runEngines(const QList<EngineRun> &runs, int timeoutMs,
                     const std::function<bool()> &abandon, int recheckMs)
{
    if (stopSignal())
        return RunResult::Stopped;

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(engineMarkerVariable), QStringLiteral("1"));
    const auto endAll = [&runs] {
        for (const EngineRun &run : runs)
            run.process->terminate();
        for (const EngineRun &run : runs) {
            if (run.process->state() != QProcess::NotRunning)
                platform::endProcess(*run.process, engineGraceMs());
        }
    };
    for (const EngineRun &run : runs) {
        QProcess &process = *run.process;
        process.setProcessEnvironment(environment);
        process.setStandardInputFile(QProcess::nullDevice());
        platform::endWithParent(process, SIGKILL);
        process.start(QIODevice::ReadOnly);
        if (!process.waitForStarted(-1)) {
            endAll();
            return RunResult::FailedToStart;
        }
    }

    // The engines' lines and ends arrive as signals; the wait also ends on a stop, the time limit
    // or the caller's test, looked at whenever it wakes.
    Wait wait(timeoutMs, abandon, recheckMs);
    qsizetype running = 0;
    for (const EngineRun &run : runs) {
        QProcess *process = run.process;
        QObject::connect(process, &QProcess::readyReadStandardOutput, &wait, [process, run, &wait] {
            readLines(*process, QProcess::StandardOutput, run.onOutput, false);
            wait.check();
        });
        QObject::connect(process, &QProcess::readyReadStandardError, &wait, [process, run] {
            readLines(*process, QProcess::StandardError, run.onError, false);
        });
        // Emitted once the pipes are read to their ends.
        QObject::connect(process, &QProcess::finished, &wait, [process, run, &running, &wait] {
            readLines(*process, QProcess::StandardOutput, run.onOutput, true);
            readLines(*process, QProcess::StandardError, run.onError, true);
            if (--running == 0)
                wait.done();
        });
        ++running;
    }
    RunResult result = RunResult::Finished;
    switch (wait.exec()) {
    case Wait::End::Done:
        break;
    case Wait::End::Stopped:
        result = RunResult::Stopped;
        break;
    case Wait::End::TimedOut:
        result = RunResult::TimedOut;
        break;
    case Wait::End::GivenUp:
        result = RunResult::Abandoned;
        break;
    }
    // Nothing is read from an engine that is being ended.
    for (const EngineRun &run : runs)
        QObject::disconnect(run.process, nullptr, &wait, nullptr);
    if (result != RunResult::Finished)
        endAll();
    return result;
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

} // namespace encoder
