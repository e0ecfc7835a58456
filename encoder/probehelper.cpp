// SPDX-License-Identifier: GPL-3.0-or-later
#include "encoder/probehelper.h"

#include "encoder/stop.h"
#include "platform/platform.h"
#include "platform/toolcontract.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QTimer>

#include <csignal>

namespace encoder {

namespace {

// How often a wait looks at the stop flag, its time limit and whether it is still wanted.
constexpr int checkMs = 30;

// Each time gets a leading space and six decimals, so the text can follow the index straight away
// in a question: {1.5, 30} gives " 1.500000 30.000000", and an empty list gives empty text.
QByteArray timesText(const QList<double> &times)
{
    QByteArray text;
    for (const double time : times)
        text += ' ' + QByteArray::number(time, 'f', 6);
    return text;
}

} // namespace

QString probeHelperProgram()
{
    // The helper is looked for beside the tool's own executable, under the contract's name.
    const QFileInfo helper(QDir(QCoreApplication::applicationDirPath())
                               .filePath(QLatin1String(toolcontract::probeHelperName)));
    // An empty answer, when there is no such executable file, tells callers there is no helper to
    // use.
    return helper.isFile() && helper.isExecutable() ? helper.absoluteFilePath() : QString();
}

ProbeHelper::ProbeHelper(const QString &program, const QString &input,
                         std::function<bool()> unwanted)
    : unwanted(std::move(unwanted))
{
    // The start is asynchronous: a helper that cannot start only shows up at the first answer, as
    // CannotTell.
    process.setProgram(program);
    process.setArguments({QStringLiteral("--session"), input});
    process.setStandardErrorFile(QProcess::nullDevice());
    // It holds nothing: killed with the tool, or with the thread that started it.
    platform::endWithParent(process, SIGKILL);
    process.start();
}

// A helper still running is killed and waited for without limit, so the process is gone before its
// QProcess is.
ProbeHelper::~ProbeHelper()
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(-1);
    }
}

// Sends the question, if any, then runs a local event loop until a whole line can be read, the
// helper ends or fails, or the timer finds a stop, an unwanted session or the deadline.
std::optional<QByteArray> ProbeHelper::answer(const QByteArray &question, int timeoutMs)
{
    // A failure sticks: once any answer fails, every later question fails at once without reaching
    // the helper.
    if (failure != Failure::None)
        return std::nullopt;
    // An empty question only waits for the line the helper writes unasked.
    if (!question.isEmpty() && process.state() == QProcess::Running)
        process.write(question + '\n');
    // The helper's lines and end arrive as signals; a timer looks at what no signal tells.
    QEventLoop loop;
    const auto quitOnLine = [this, &loop] {
        if (process.canReadLine())
            loop.quit();
    };
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, quitOnLine);
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    const QDeadlineTimer deadline(timeoutMs);
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        // A stop or an unwanted session takes precedence over the deadline, so a stop is never
        // reported as a timeout.
        if (stopSignal() || (unwanted && unwanted()))
            failure = Failure::Stopped;
        else if (deadline.hasExpired())
            failure = Failure::TimedOut;
        if (failure != Failure::None)
            loop.quit();
    });
    check.start(checkMs);
    // A line already buffered, for example two that arrived in one read, needs no wait.
    if (!process.canReadLine() && process.state() != QProcess::NotRunning)
        loop.exec();
    if (!process.canReadLine()) {
        if (failure == Failure::None)
            failure = Failure::CannotTell; // it ended, or never started
        // The helper is killed, and since failure is now set, no later question is written to it.
        process.kill();
        return std::nullopt;
    }
    // A line that arrived in the same turn as a stop or a timeout still counts, so the failure
    // that turn set is cleared.
    failure = Failure::None;
    return process.readLine().trimmed();
}

// The answer is cached, so the first line is read once; a failed read leaves failure set, and
// later calls fail in answer().
std::optional<ProbeAnswer> ProbeHelper::streams(int timeoutMs)
{
    // Its first line, said unasked.
    if (streamsRead)
        return streamsAnswer;
    const std::optional<QByteArray> line = answer({}, timeoutMs);
    if (!line)
        return std::nullopt;
    streamsRead = true;
    const QList<QByteArray> fields = line->split(' ');
    // "streams -", or a missing field, means the libraries could not tell; CannotTell then makes
    // every later question fail too.
    if (fields.value(0) != "streams" || fields.value(1) == "-" || fields.value(1).isEmpty()) {
        failure = Failure::CannotTell;
        return std::nullopt;
    }
    streamsAnswer = ProbeAnswer{QByteArray::fromBase64(fields.value(1)),
                                QByteArray::fromBase64(fields.value(2))};
    return streamsAnswer;
}

std::optional<QList<double>> ProbeHelper::keyframes(const QByteArray &question, int timeoutMs)
{
    // The streams line comes before any answer, so it is read first; otherwise it would be taken
    // as this question's answer.
    if (!streams(timeoutMs))
        return std::nullopt;
    const std::optional<QByteArray> line = answer(question, timeoutMs);
    if (!line)
        return std::nullopt;
    QList<QByteArray> fields = line->split(' ');
    if (fields.takeFirst() != "keyframes") {
        failure = Failure::CannotTell;
        return std::nullopt;
    }
    QList<double> found;
    // Fields that do not parse are skipped; "-1", meaning none found, parses and is kept.
    for (const QByteArray &field : std::as_const(fields)) {
        bool ok = false;
        const double time = field.toDouble(&ok);
        if (ok)
            found << time;
    }
    return found;
}

std::optional<QList<double>> ProbeHelper::keyframesBefore(int videoIndex,
                                                          const QList<double> &times, int timeoutMs)
{
    std::optional<QList<double>> found =
        keyframes("before " + QByteArray::number(videoIndex) + timesText(times), timeoutMs);
    // One answer is expected for each time; a count that differs gives -1 for every time, for
    // example three times and two answers give {-1, -1, -1}, instead of pairing keyframes with the
    // wrong targets.
    if (found && found->size() != times.size())
        return QList<double>(times.size(), -1.0);
    return found;
}

std::optional<QList<double>> ProbeHelper::keyframesAround(int videoIndex,
                                                          const QList<double> &times, double before,
                                                          double after, int timeoutMs)
{
    // The answer holds any number of keyframes in any order, so there is no count to check.
    return keyframes("around " + QByteArray::number(videoIndex) + ' '
                         + QByteArray::number(before, 'f', 6) + ' '
                         + QByteArray::number(after, 'f', 6) + timesText(times),
                     timeoutMs);
}

} // namespace encoder
