// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/probebatch.h"

#include "conversion/toolrunner.h"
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
        process->deleteLater(); // a helper still running is killed with its object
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
    return QDir::current().absoluteFilePath(QLatin1String(toolcontract::probeHelperName));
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
    useHelper = QFileInfo(helperPath()).isExecutable();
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

void ProbeBatch::readHelper(Helper *helper)
{
    // Gone already: the batch ended or was cancelled meanwhile.
    if (done || std::none_of(helpers.cbegin(), helpers.cend(), [helper](const auto &each) {
            return each.get() == helper;
        }))
        return;
    helper->pending += helper->process->readAllStandardOutput();
    qsizetype end;
    while (!done && (end = helper->pending.indexOf('\n')) >= 0) {
        const QByteArray line = helper->pending.left(end);
        helper->pending.remove(0, end + 1);
        // "K $SECONDS$" or "K -", for the helper's Kth file, in order.
        const QList<QByteArray> fields = line.split(' ');
        bool ok = false;
        const int k = fields.value(0).toInt(&ok);
        if (!ok || k != helper->answered || k >= helper->indexes.size() || fields.size() != 2)
            continue;
        ++helper->answered;
        helper->limit->start(timeLimitMs);
        const int index = helper->indexes.at(k);
        if (fields.at(1) == "-") {
            forTool << index;
            launchProbes();
        } else {
            answer(index, QString::fromLatin1(fields.at(1)));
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
    process->deleteLater(); // a tool still running is killed with its object
    this->answer(index, answer);
    launchProbes();
}

void ProbeBatch::answer(int index, const QString &answer)
{
    if (done)
        return;
    ++answered;
    emit probed(index, answer);
    if (answered == paths.size() && !done) {
        done = true;
        endRunning();
        emit finished();
    }
}
