// SPDX-License-Identifier: GPL-3.0-or-later
#include "encoder/helpersession.h"

#include "encoder/waiting.h"
#include "platform/platform.h"
#include "platform/helpercontract.h"

#include <QCoreApplication>

#include <csignal>

namespace encoder {

QString helperProgram()
{
    return helpercontract::programBeside(QCoreApplication::applicationFilePath());
}

// Starts the helper at once, so the line it says unasked may already be on its way before any
// question; its arguments are the session option and the input.
HelperSession::HelperSession(const QString &program, const QString &input,
                         std::function<bool()> unwanted)
    : unwanted(std::move(unwanted))
{
    process.setProgram(program);
    process.setArguments({QLatin1String(helpercontract::sessionOption), input});
    // Its standard error is discarded; only its standard output, one line per answer, is read.
    process.setStandardErrorFile(QProcess::nullDevice());
    // It holds nothing: killed with the tool, or with the thread that started it.
    platform::endWithParent(process, SIGKILL);
    process.start();
}

// A helper still running is killed and waited for without limit, so no process is left behind when
// the session goes.
HelperSession::~HelperSession()
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(-1);
    }
}

// An empty question writes nothing and only waits for a line, as streams does for the first one;
// once failure is set, every later call returns none at once.
std::optional<QByteArray> HelperSession::answer(const QByteArray &question, int timeoutMs)
{
    if (failure != Failure::None)
        return std::nullopt;
    if (!question.isEmpty() && process.state() == QProcess::Running)
        process.write(question + '\n');
    // The helper's lines and end arrive as signals; the wait also ends on a stop, the time limit
    // or once the answer is no longer wanted.
    Wait wait(timeoutMs, unwanted);
    // Output may arrive part of a line at a time; the wait ends only once a whole line is
    // buffered.
    const auto doneOnLine = [this, &wait] {
        if (process.canReadLine())
            wait.done();
    };
    // The connections have the wait as their context, so they go with it when this call returns
    // and do not pile up over many questions.
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &wait, doneOnLine);
    QObject::connect(&process, &QProcess::finished, &wait, &Wait::done);
    QObject::connect(&process, &QProcess::errorOccurred, &wait, &Wait::done);
    // A whole line already buffered, or a helper already ended, needs no wait.
    if (!process.canReadLine() && process.state() != QProcess::NotRunning) {
        switch (wait.exec()) {
        case Wait::End::Done:
            break;
        case Wait::End::Stopped:
        // Given up counts as a stop.
        case Wait::End::GivenUp:
            failure = Failure::Stopped;
            break;
        case Wait::End::TimedOut:
            failure = Failure::TimedOut;
            break;
        }
    }
    // Without a whole line the helper is killed; with failure then set, later questions get none
    // without being written.
    if (!process.canReadLine()) {
        if (failure == Failure::None)
            failure = Failure::CannotTell; // it ended, or never started
        process.kill();
        return std::nullopt;
    }
    // A line that came in even as the wait was stopped or timed out is still taken, so failure is
    // cleared.
    failure = Failure::None;
    return process.readLine().trimmed();
}

std::optional<ProbeAnswer> HelperSession::streams(int timeoutMs)
{
    // Its first line, said unasked.
    if (streamsRead)
        return streamsAnswer;
    // The first line is read once; a later call returns what was kept, which stays none when it
    // could not be parsed.
    const std::optional<QByteArray> line = answer({}, timeoutMs);
    if (!line)
        return std::nullopt;
    streamsRead = true;
    // An empty result at either level of the parse counts as a helper that cannot tell.
    const std::optional<std::optional<helpercontract::Streams>> parsed =
        helpercontract::parseStreamsLine(*line);
    if (!parsed || !*parsed) {
        failure = Failure::CannotTell;
        return std::nullopt;
    }
    streamsAnswer = ProbeAnswer{(*parsed)->json, (*parsed)->durationSource};
    return streamsAnswer;
}

std::optional<QList<double>> HelperSession::keyframes(
    const helpercontract::KeyframeQuestion &question, int timeoutMs)
{
    // The streams line is read first, so that it is never taken for the answer to this question.
    if (!streams(timeoutMs))
        return std::nullopt;
    const std::optional<QByteArray> line =
        answer(helpercontract::questionLine(question).chopped(1), timeoutMs);
    if (!line)
        return std::nullopt;
    // An answer that cannot be parsed sets failure but leaves the helper running.
    std::optional<QList<double>> found = helpercontract::parseKeyframesLine(*line);
    if (!found)
        failure = Failure::CannotTell;
    return found;
}

std::optional<QList<double>> HelperSession::keyframesBefore(int videoIndex,
                                                            const QList<double> &times,
                                                            int timeoutMs)
{
    // Before takes no window, so before and after are 0.
    std::optional<QList<double>> found = keyframes(
        {helpercontract::KeyframeQuestion::Before, videoIndex, 0, 0, times}, timeoutMs);
    // An answer whose count differs from the times asked is read as no keyframe anywhere: for
    // three times and two answers, {-1, -1, -1}.
    if (found && found->size() != times.size())
        return QList<double>(times.size(), -1.0);
    return found;
}

std::optional<QList<double>> HelperSession::keyframesAround(int videoIndex,
                                                            const QList<double> &times,
                                                            double before, double after,
                                                            int timeoutMs)
{
    return keyframes({helpercontract::KeyframeQuestion::Around, videoIndex, before, after, times},
                     timeoutMs);
}

} // namespace encoder
