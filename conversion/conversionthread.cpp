// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/conversionthread.h"

#include "conversion/logging.h"
#include "conversion/toolrunner.h"
#include "platform/platform.h"
#include "platform/toolcontract.h"

#include <QMutexLocker>
#include <QProcess>

#include <memory>
#include <vector>

ConversionThread *conversionThreadInstance = nullptr;

QString outputFileName(const QString &inputName)
{
    const qsizetype dot = inputName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? inputName : inputName.left(dot) + QStringLiteral(".mp4");
}

ConversionThread::ConversionThread(QObject *parent) : QThread(parent)
{
    conversionThreadInstance = this;
}

ConversionThread::~ConversionThread()
{
    // Destroying a running QThread aborts the program; stop the run and let it end first.
    requestInterruption();
    wait();
    if (conversionThreadInstance == this)
        conversionThreadInstance = nullptr;
}

int ConversionThread::fileOfTool(qint64 pid) const
{
    const QMutexLocker locker(&toolsLock);
    return tools.value(pid, -1);
}

void ConversionThread::toolStarted(qint64 pid, int index)
{
    const QMutexLocker locker(&toolsLock);
    tools.insert(pid, index);
}

void ConversionThread::toolEnded(qint64 pid)
{
    const QMutexLocker locker(&toolsLock);
    tools.remove(pid);
}

struct ConversionThread::Start
{
    QStringList arguments;
    QByteArray replaceable;
    QString outputPath;
};

namespace {

// A tool at work on one file.
struct Running
{
    int index;
    int cores;
    QString outputPath;
    std::unique_ptr<QProcess> process;
    QByteArray errors;
};

constexpr int pollMs = 100;

} // namespace

void ConversionThread::run()
{
    if (!inputPaths || inputPaths->isEmpty() || !inputNames)
        return;

    writtenOutputs.clear();
    const int budget = qMax(1, cores > 0 ? cores : QThread::idealThreadCount());
    // A long file takes every core (the tool splits it), a short one a core of its own. On one
    // core the tool is left to count them, and nothing runs side by side.
    const auto costOf = [this, budget](int index) {
        const uint seconds =
            inputDurations && index < inputDurations->size() ? inputDurations->at(index) : 0;
        return seconds >= toolcontract::splitSeconds ? budget : 1;
    };
    std::vector<Running> running;
    int used = 0;
    int next = 0;
    // Ends are reported in list order: a file that ends first waits for the ones before it.
    QHash<int, QString> ended; // index -> reason; empty: converted
    int reported = 0;
    const auto report = [&] {
        while (ended.contains(reported)) {
            const QString reason = ended.take(reported);
            if (!reason.isEmpty()) {
                qCInfo(lcConversion, "%s failed: %s", qUtf8Printable(inputPaths->value(reported)),
                       qUtf8Printable(reason));
                emit fileFailed(reported, reason);
            }
            emit fileCompleted(reported, reason.isEmpty());
            ++reported;
        }
    };
    const auto stopAll = [&] {
        for (Running &tool : running)
            tool.process->terminate();
        for (Running &tool : running) {
            platform::endProcess(*tool.process, toolcontract::toolStopGraceMs);
            ended.insert(tool.index, tr("stopped"));
        }
        running.clear();
        report();
    };

    {
        const QMutexLocker locker(&toolsLock);
        tools.clear();
    }
    currentIndex = 0;
    for (;;) {
        if (isInterruptionRequested()) {
            stopAll();
            return;
        }
        // The list's length is read again before every file.
        while (next < inputPaths->size() && !isInterruptionRequested()
               && (running.empty() || used + costOf(next) <= budget)) {
            const int index = next++;
            currentIndex = index;
            Start start;
            QString reason;
            if (index >= inputNames->size() || !prepare(index, &start, &reason)) {
                ended.insert(index, reason.isEmpty() ? tr("the file has no name") : reason);
                report();
                continue;
            }
            const int cost = costOf(index);
            auto process = std::make_unique<QProcess>();
            prepareEncoderTool(*process, start.arguments, start.replaceable, budget > 1 ? cost : 0);
            process->start(QIODevice::ReadWrite);
            if (!process->waitForStarted(-1)) {
                writtenOutputs.removeAll(start.outputPath);
                ended.insert(
                    index,
                    tr("the encoder tool could not be started: %1").arg(process->errorString()));
                report();
                continue;
            }
            toolStarted(process->processId(), index);
            emit fileStarted(index);
            used += cost;
            running.push_back({index, cost, start.outputPath, std::move(process), {}});
        }
        if (running.empty())
            break;

        // A moment for each running tool, so that the first to end is seen soon.
        const int slice = qMax(10, pollMs / int(running.size()));
        for (auto tool = running.begin(); tool != running.end();) {
            QProcess &process = *tool->process;
            const bool finished =
                process.state() == QProcess::NotRunning || process.waitForFinished(slice);
            keepToolErrors(&tool->errors, process.readAllStandardError());
            if (!finished) {
                ++tool;
                continue;
            }
            const EncoderToolRun result = finishedRun(process, tool->errors);
            const bool isSuccess = result.output.contains(
                QLatin1String(toolcontract::successMarker), Qt::CaseSensitive);
            QString reason;
            if (!isSuccess) {
                // Nothing was written there: a later file may aim at that name.
                writtenOutputs.removeAll(tool->outputPath);
                reason =
                    result.reason.isEmpty() ? tr("the encoder tool gave no result") : result.reason;
            }
            // Its id stays known for the rest of the run: its last reports may still be queued,
            // and for a file that has ended they change nothing.
            ended.insert(tool->index, reason);
            used -= tool->cores;
            tool = running.erase(tool);
        }
        report();
    }
    report();
    currentIndex = int(inputPaths->size());
}

// Whether a file may be converted. A file that is there already stays at its name, untouched,
// until the tool puts the complete new one in its place in one rename; the tool may replace only
// the very file the user was asked about. The question comes as the file is about to start.
bool ConversionThread::prepare(int index, Start *start, QString *reason)
{
    const QString &inputPath = inputPaths->at(index);
    const QString outputName = outputFileName(inputNames->at(index));
    const QString outputPath = outputDir + outputName;

    // Checked before any question: no answer may destroy a file of this batch, and two files of
    // the batch never aim at one output, also while both are being converted.
    for (const QString &written : std::as_const(writtenOutputs)) {
        if (written == outputPath || platform::isSameFile(written, outputPath)) {
            *reason =
                tr("%1 was written earlier in this batch; it is not replaced").arg(outputName);
            return false;
        }
    }
    const QByteArray existing = platform::fileIdentity(outputPath);
    if (!existing.isEmpty()) {
        for (qsizetype j = 0; j < inputPaths->size(); ++j) {
            if (platform::isSameFile(inputPaths->at(j), outputPath)) {
                *reason = j == index ? tr("the output would replace the input itself")
                                     : tr("the output would replace another file of this batch");
                return false;
            }
        }

        // An unanswered question (no receiver, or its answer dropped) must keep the file.
        overwrite = false;
        emit fileExists(outputName);
        if (isInterruptionRequested()) {
            *reason = tr("stopped");
            return false;
        }
        if (!overwrite) {
            *reason = tr("%1 exists already").arg(outputName);
            return false;
        }
        start->replaceable = existing;
    }
    start->arguments = toolcontract::conversionArguments(inputPath, quality, outputPath);
    start->outputPath = outputPath;
    writtenOutputs << outputPath;
    return true;
}
