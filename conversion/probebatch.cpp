// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/probebatch.h"

#include "conversion/toolrunner.h"
#include "platform/helpercontract.h"
#include "platform/platform.h"
#include "platform/toolcontract.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <csignal>

namespace {

// Files handed to one helper at a time: the argument list stays short, and the helpers share
// what is left as they finish.
constexpr int filesPerHelper = 256;

// A helper ends by itself right after its last answer; one that does not is hung.
constexpr int helperExitGraceMs = 2000;

// A probe given up (it hangs, or the adding was cancelled) is killed and reaped at once: it
// holds no file of its own.
void endNow(QProcess *process)
{
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(1000);
    }
}

} // namespace

// One helper at work: the files it was given, in order, and how many it has answered. Its process
// and timer go with deleteLater(), since a helper ends inside their own signals.
struct ProbeBatch::Helper
{
    QProcess *process = new QProcess;
    // Restarted at every answer: one file that takes too long is given up.
    QTimer *limit = new QTimer;
    QList<int> indexes;
    int answered = 0;
    QByteArray pending;

    Helper() = default;
    Helper(const Helper &) = delete;
    Helper &operator=(const Helper &) = delete;
    ~Helper()
    {
        process->disconnect();
        limit->disconnect();
        limit->stop();
        // Only one that hangs, or a cancelled adding, ends here still running.
        endNow(process);
        process->deleteLater();
        limit->deleteLater();
    }
};

ProbeBatch::ProbeBatch(const QStringList &paths, int parallel, int timeLimitMs, QObject *parent)
    : QObject(parent), paths(paths), parallel(qMax(1, parallel)), timeLimitMs(timeLimitMs)
{}

ProbeBatch::~ProbeBatch()
{
    endRunning();
}

QString ProbeBatch::helperPath()
{
    return helpercontract::programBeside(encoderToolPath());
}

void ProbeBatch::endRunning()
{
    // Neither holds a file of its own: ending them at once is safe, and the tool's ffprobe dies
    // with it.
    helpers.clear();
    const QList<QProcess *> left = running;
    running.clear();
    for (QProcess *process : left) {
        process->disconnect(this);
        endNow(process);
        delete process;
    }
}

void ProbeBatch::start()
{
    if (paths.isEmpty()) {
        done = true;
        emit finished();
        return;
    }
    for (int i = 0; i < paths.size(); ++i)
        forHelper << i;
    useHelper = !helperPath().isEmpty();
    if (!useHelper)
        std::swap(forHelper, forTool);
    launchHelpers();
    launchProbes();
}

void ProbeBatch::cancel()
{
    if (done)
        return;
    done = true;
    endRunning();
    emit finished();
}

void ProbeBatch::launchHelpers()
{
    while (!done && useHelper && int(helpers.size()) < parallel && !forHelper.isEmpty()) {
        // Each new helper takes every nth of the files left, n the helpers still to start, so
        // that rows keep coming in the order given while all of them work.
        const int starting = parallel - int(helpers.size());
        auto helper = std::make_unique<Helper>();
        for (int at = 0; at < forHelper.size() && helper->indexes.size() < filesPerHelper;
             at += starting)
            helper->indexes << forHelper.at(at);
        for (const int index : std::as_const(helper->indexes))
            forHelper.removeOne(index);
        QStringList arguments;
        for (const int index : std::as_const(helper->indexes))
            arguments << paths.at(index);
        Helper *raw = helper.get();
        helpers.push_back(std::move(helper));
        QProcess *process = raw->process;
        process->setProgram(helperPath());
        process->setArguments(arguments);
        process->setStandardErrorFile(QProcess::nullDevice());
        platform::endWithParent(*process, SIGKILL);
        connect(process, &QProcess::readyReadStandardOutput, this,
                [this, raw] { readHelper(raw); });
        connect(process, &QProcess::finished, this, [this, raw] {
            readHelper(raw);
            endHelper(raw, false);
        });
        connect(process, &QProcess::errorOccurred, this, [this, raw](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart)
                endHelper(raw, false);
        });
        raw->limit->setSingleShot(true);
        connect(raw->limit, &QTimer::timeout, this, [this, raw] { endHelper(raw, true); });
        raw->limit->start(timeLimitMs);
        process->start(QIODevice::ReadOnly);
    }
}

bool ProbeBatch::isAtWork(const Helper *helper) const
{
    return std::any_of(helpers.cbegin(), helpers.cend(),
                       [helper](const auto &each) { return each.get() == helper; });
}

void ProbeBatch::readHelper(Helper *helper)
{
    // Gone already: the batch ended or was cancelled meanwhile.
    if (done || !isAtWork(helper))
        return;
    helper->pending += helper->process->readAllStandardOutput();
    // Every complete line is taken before any is answered: the receiver of an answer may run
    // events that end this helper, or read it again.
    QList<helpercontract::Answer> answers;
    qsizetype end;
    while ((end = helper->pending.indexOf('\n')) >= 0) {
        const QByteArray line = helper->pending.left(end);
        helper->pending.remove(0, end + 1);
        const std::optional<helpercontract::Answer> parsed =
            helpercontract::parseAnswerLine(line);
        if (!parsed || parsed->index != helper->answered || parsed->index >= helper->indexes.size())
            continue;
        ++helper->answered;
        helper->limit->start(helper->answered == helper->indexes.size() ? helperExitGraceMs
                                                                        : timeLimitMs);
        answers.append(*parsed);
        answers.last().index = helper->indexes.at(parsed->index);
    }
    for (const helpercontract::Answer &each : std::as_const(answers)) {
        if (done)
            return;
        // Where the libraries cannot tell, the tool's own probe tries.
        if (each.known) {
            answer(int(each.index), each.answer);
        } else {
            forTool << int(each.index);
            launchProbes();
        }
    }
}

void ProbeBatch::endHelper(Helper *helper, bool timedOut)
{
    const auto at = std::find_if(helpers.begin(), helpers.end(),
                                 [helper](const auto &each) { return each.get() == helper; });
    if (at == helpers.end() || done)
        return;
    std::unique_ptr<Helper> ended = std::move(*at);
    helpers.erase(at);
    const bool started = ended->process->error() != QProcess::FailedToStart;
    // One that ended of itself without a word is not the program's helper.
    const bool silent =
        !timedOut && ended->answered == 0 && ended->process->exitStatus() == QProcess::NormalExit;
    QList<int> left = ended->indexes.mid(ended->answered);
    ended.reset();
    // A helper that cannot start, or says nothing, is not tried again.
    if (!started || silent)
        useHelper = false;
    if (!left.isEmpty() && started && !silent) {
        const int reading = left.takeFirst();
        if (timedOut) {
            answer(reading, QString()); // it would hang the tool's probe as long
        } else {
            forTool << reading; // it may have crashed the helper: the tool's probe tries it alone
        }
    }
    if (useHelper) {
        forHelper = left + forHelper;
        std::sort(forHelper.begin(), forHelper.end());
    } else {
        forTool << left;
    }
    if (done)
        return;
    launchHelpers();
    launchProbes();
    finishIfDone();
}

void ProbeBatch::launchProbes()
{
    std::sort(forTool.begin(), forTool.end());
    while (!done && running.size() < parallel && !forTool.isEmpty()) {
        const int index = forTool.takeFirst();
        auto *process = new QProcess;
        prepareEncoderTool(*process, toolcontract::probeArguments(paths.at(index)));
        process->setStandardErrorFile(QProcess::nullDevice());
        running << process;
        connect(process, &QProcess::finished, this, [this, process, index] {
            endProbe(process, index, toolcontract::outputText(process->readAllStandardOutput()));
        });
        connect(process, &QProcess::errorOccurred, this,
                [this, process, index](QProcess::ProcessError error) {
                    if (error == QProcess::FailedToStart)
                        endProbe(process, index, QString());
                });
        // A probe that hangs delays only its own row.
        QTimer::singleShot(timeLimitMs, process,
                           [this, process, index] { endProbe(process, index, QString()); });
        process->start(QIODevice::ReadOnly);
    }
}

void ProbeBatch::endProbe(QProcess *process, int index, const QString &answer)
{
    if (!running.removeOne(process))
        return;
    process->disconnect(this);
    endNow(process);
    process->deleteLater();
    this->answer(index, answer);
    launchProbes();
}

void ProbeBatch::answer(int index, const QString &answer)
{
    if (done)
        return;
    ++answered;
    emit probed(index, answer);
    finishIfDone();
}

void ProbeBatch::finishIfDone()
{
    // The helpers end by themselves once they have answered their files: waited for, not killed.
    if (done || answered < paths.size() || !helpers.empty())
        return;
    done = true;
    endRunning();
    emit finished();
}
