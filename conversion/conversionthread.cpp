// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversion/conversionthread.h"

#include "conversion/logging.h"
#include "conversion/toolrunner.h"
#include "platform/platform.h"
#include "platform/toolcontract.h"

#include <QMutexLocker>
#include <QProcess>

#include <algorithm>

#include <memory>
#include <optional>
#include <utility>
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
    stop();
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

struct ConversionThread::Start
{
    QStringList arguments;
    QByteArray replaceable;
    QString outputPath;
};

// How a file ended, until it is reported.
struct ConversionThread::End
{
    enum Outcome { Converted, Failed, Skipped, Stopped };
    Outcome outcome = Failed;
    QString reason;
};

void ConversionThread::stop()
{
    requestInterruption();
    // Ends the worker's event loop, also one not yet entered: the run then ends its tools.
    quit();
}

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

} // namespace

// One run over the job list, on the worker's thread: tools start as cores come free, and their
// ends and messages arrive as signals through the thread's event loop.
class ConversionThread::Batch : public QObject
{
public:
    explicit Batch(ConversionThread &thread) : thread(thread)
    {
        budget = qMax(1, thread.cores > 0 ? thread.cores : QThread::idealThreadCount());
    }

    ~Batch() override { endQuestion(); }

    // Starts what the cores allow; true once every file has been taken up and has ended.
    bool startMore();
    // Ends the running tools (SIGTERM, then SIGKILL after the tool's grace) and reports them
    // as stopped.
    void stopAll();
    // Reports the files that have ended, in list order: a file that ends first waits for the
    // ones before it.
    void report();

private:
    // A long file takes every core (the tool splits it), a short one a core of its own. On one
    // core the tool is left to count them, and nothing runs side by side.
    int costOf(int index) const
    {
        const uint seconds = thread.inputDurations && index < thread.inputDurations->size()
                                 ? thread.inputDurations->at(index)
                                 : 0;
        return seconds >= toolcontract::splitSeconds ? budget : 1;
    }
    void launch(int index, const Start &start);
    void toolFinished(Running *tool);
    // Asks the window about file index's existing output off this thread, so that the running
    // tools' ends are handled and reported while the question is open; nothing else starts
    // meanwhile. The answer comes back as answered().
    void ask(int index, const Start &start, const QString &outputName);
    void answered(bool overwrite);
    // Waits for the asking thread, which returns once the window has answered; the file in
    // question ends as stopped unless the answer was taken.
    void endQuestion();

    ConversionThread &thread;
    int budget = 1;
    // Each where it was made, so that a tool's signals can name its entry.
    std::vector<std::unique_ptr<Running>> running;
    int used = 0;
    int next = 0;
    // How each file that has ended went, by its index, until it is reported.
    QHash<int, End> ended;
    int reported = 0;
    // The file being asked about, and the thread that asks.
    struct Question
    {
        int index = -1;
        Start start;
    };
    std::optional<Question> question;
    std::unique_ptr<QThread> asker;
};

void ConversionThread::Batch::report()
{
    while (ended.contains(reported)) {
        const End end = ended.take(reported);
        switch (end.outcome) {
        case End::Converted:
            break;
        case End::Failed:
            qCInfo(lcConversion, "%s failed: %s",
                   qUtf8Printable(thread.inputPaths->value(reported)), qUtf8Printable(end.reason));
            emit thread.fileFailed(reported, end.reason);
            break;
        case End::Skipped:
            emit thread.fileSkipped(reported, end.reason);
            break;
        case End::Stopped:
            emit thread.fileStopped(reported);
            break;
        }
        emit thread.fileCompleted(reported, end.outcome == End::Converted);
        ++reported;
    }
}

void ConversionThread::Batch::stopAll()
{
    for (const auto &tool : running) {
        tool->process->disconnect(this);
        tool->process->terminate();
    }
    for (const auto &tool : running) {
        platform::endProcess(*tool->process, toolcontract::toolStopGraceMs);
        ended.insert(tool->index, {End::Stopped, QString()});
    }
    running.clear();
    endQuestion();
    report();
}

bool ConversionThread::Batch::startMore()
{
    // The list's length is read again before every file.
    while (!question && next < thread.inputPaths->size() && !thread.isInterruptionRequested()
           && (running.empty() || used + costOf(next) <= budget)) {
        const int index = next++;
        thread.currentIndex = index;
        Start start;
        End end;
        if (index >= thread.inputNames->size()) {
            ended.insert(index, {End::Failed, ConversionThread::tr("the file has no name")});
            report();
            continue;
        }
        switch (thread.prepare(index, &start, &end)) {
        case Step::End:
            ended.insert(index, end);
            report();
            continue;
        case Step::Ask:
            ask(index, start, outputFileName(thread.inputNames->at(index)));
            return false;
        case Step::Start:
            launch(index, start);
            break;
        }
    }
    return running.empty() && !question
           && (next >= thread.inputPaths->size() || thread.isInterruptionRequested());
}

void ConversionThread::Batch::launch(int index, const Start &start)
{
    thread.writtenOutputs << start.outputPath;
    const int cost = costOf(index);
    auto process = std::make_unique<QProcess>();
    prepareEncoderTool(*process, start.arguments, start.replaceable, budget > 1 ? cost : 0);
    process->start(QIODevice::ReadWrite);
    if (!process->waitForStarted(-1)) {
        thread.writtenOutputs.removeAll(start.outputPath);
        ended.insert(index, {End::Failed,
                             ConversionThread::tr("the encoder tool could not be started: %1")
                                 .arg(process->errorString())});
        report();
        return;
    }
    thread.toolStarted(process->processId(), index);
    emit thread.fileStarted(index);
    used += cost;
    running.push_back(std::make_unique<Running>(
        Running{index, cost, start.outputPath, std::move(process), {}}));
    Running *tool = running.back().get();
    connect(tool->process.get(), &QProcess::readyReadStandardError, this,
            [tool] { keepToolErrors(&tool->errors, tool->process->readAllStandardError()); });
    connect(tool->process.get(), &QProcess::finished, this, [this, tool] { toolFinished(tool); });
}

void ConversionThread::Batch::ask(int index, const Start &start, const QString &outputName)
{
    question = Question{index, start};
    asker.reset(QThread::create([this, outputName] {
        // An unanswered question (no receiver, or its answer dropped) must keep the file.
        thread.overwrite = false;
        emit thread.fileExists(outputName);
        const bool overwrite = thread.overwrite;
        QMetaObject::invokeMethod(
            this, [this, overwrite] { answered(overwrite); }, Qt::QueuedConnection);
    }));
    asker->start();
}

void ConversionThread::Batch::answered(bool overwrite)
{
    asker->wait();
    asker.reset();
    const Question asked = *std::exchange(question, std::nullopt);
    if (thread.isInterruptionRequested()) {
        ended.insert(asked.index, {End::Stopped, QString()});
    } else if (!overwrite) {
        ended.insert(asked.index,
                     {End::Skipped, ConversionThread::tr("%1 exists already")
                                        .arg(outputFileName(thread.inputNames->at(asked.index)))});
    } else {
        launch(asked.index, asked.start);
    }
    report();
    if (startMore())
        thread.quit();
}

void ConversionThread::Batch::endQuestion()
{
    if (!question)
        return;
    // The answer may be queued already; a stopped run does not take it.
    asker->wait();
    asker.reset();
    ended.insert(question->index, {End::Stopped, QString()});
    question.reset();
}

void ConversionThread::Batch::toolFinished(Running *tool)
{
    QProcess &process = *tool->process;
    keepToolErrors(&tool->errors, process.readAllStandardError());
    const EncoderToolRun result = finishedRun(process, tool->errors);
    const bool isSuccess =
        result.output.contains(QLatin1String(toolcontract::successMarker), Qt::CaseSensitive);
    QString reason;
    if (!isSuccess) {
        // Nothing was written there: a later file may aim at that name.
        thread.writtenOutputs.removeAll(tool->outputPath);
        reason = result.reason.isEmpty() ? ConversionThread::tr("the encoder tool gave no result")
                                         : result.reason;
    }
    // Its id stays known for the rest of the run: its last reports may still be queued, and for a
    // file that has ended they change nothing.
    ended.insert(tool->index, {isSuccess ? End::Converted : End::Failed, reason});
    // Reported after the files above it: meanwhile its row must not look busy.
    if (tool->index != reported)
        emit thread.fileWaiting(tool->index);
    used -= tool->cores;
    // Deleted once this signal has been handled.
    tool->process.release()->deleteLater();
    running.erase(std::find_if(running.begin(), running.end(),
                               [tool](const auto &each) { return each.get() == tool; }));
    report();
    if (startMore())
        thread.quit();
}

void ConversionThread::run()
{
    if (!inputPaths || inputPaths->isEmpty() || !inputNames)
        return;

    writtenOutputs.clear();
    {
        const QMutexLocker locker(&toolsLock);
        tools.clear();
    }
    currentIndex = 0;
    Batch batch(*this);
    if (!batch.startMore())
        exec();
    // Through the list, or stopped: then the running tools are ended.
    const bool stopped = isInterruptionRequested();
    batch.stopAll();
    if (!stopped)
        currentIndex = int(inputPaths->size());
}

// Whether a file may be converted. A file that is there already stays at its name, untouched,
// until the tool puts the complete new one in its place in one rename; the tool may replace only
// the very file the user was asked about. The question comes as the file is about to start.
ConversionThread::Step ConversionThread::prepare(int index, Start *start, End *end)
{
    const QString &inputPath = inputPaths->at(index);
    const QString outputName = outputFileName(inputNames->at(index));
    const QString outputPath = outputDir + outputName;
    const auto endWith = [end](End::Outcome outcome, const QString &reason) {
        *end = {outcome, reason};
        return Step::End;
    };

    // Checked before any question: no answer may destroy a file of this batch, and two files of
    // the batch never aim at one output, also while both are being converted.
    for (const QString &written : std::as_const(writtenOutputs)) {
        if (written == outputPath || platform::isSameFile(written, outputPath))
            return endWith(
                End::Failed,
                tr("%1 was written earlier in this batch; it is not replaced").arg(outputName));
    }
    start->arguments = toolcontract::conversionArguments(inputPath, quality, outputPath);
    start->outputPath = outputPath;
    const QByteArray existing = platform::fileIdentity(outputPath);
    if (existing.isEmpty())
        return Step::Start;
    // Converted by an earlier run of this list (one that was stopped, say), and untouched since.
    if (earlierOutputs && index < earlierOutputs->size()) {
        const EarlierOutput &earlier = earlierOutputs->at(index);
        if (earlier.path == outputPath && earlier.identity == existing
            && earlier.inputIdentity == platform::fileIdentity(inputPath)) {
            writtenOutputs << outputPath;
            return endWith(End::Converted, QString());
        }
    }
    for (qsizetype j = 0; j < inputPaths->size(); ++j) {
        if (platform::isSameFile(inputPaths->at(j), outputPath))
            return endWith(End::Failed,
                           j == index ? tr("the output would replace the input itself")
                                      : tr("the output would replace another file of this batch"));
    }
    // Taken before the question: only the file asked about may be replaced.
    start->replaceable = existing;
    return Step::Ask;
}
