// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

class QProcess;

// Reads the durations of many files without blocking the thread it lives on. The adding helper
// beside the program reads many files in one process each (a millisecond or a few a file); a
// file it cannot tell, or the one it was reading when it crashed, goes to the encoder tool's own
// probe, a process a file. Each answer comes as probed(), in the order they end; finished()
// follows the last one, or a cancel(). What an answer means is the window's to read.
class ProbeBatch : public QObject
{
    Q_OBJECT

public:
    // At most `parallel` helpers and `parallel` probes run at once. A file that takes longer than
    // timeLimitMs is given up: its process is ended and it answers "" (0).
    ProbeBatch(const QStringList &paths, int parallel, int timeLimitMs, QObject *parent = nullptr);
    // Ends the processes still running.
    ~ProbeBatch() override;

    void start();
    // Ends the running processes and starts no more; finished() comes at once.
    void cancel();
    bool isFinished() const { return done; }

    // The adding helper beside the encoder tool; empty where there is none, and then every file
    // goes to the tool.
    static QString helperPath();

signals:
    // The tool's standard output as the program reads it ("$SECONDS$"); empty when no answer came
    // in time.
    void probed(int index, const QString &answer);
    void finished();

private:
    struct Helper;
    void launchHelpers();
    bool isAtWork(const Helper *helper) const;
    void readHelper(Helper *helper);
    // The helper ended, crashed or ran out of time; unanswered files go on elsewhere.
    void endHelper(Helper *helper, bool timedOut);
    void launchProbes();
    void endProbe(QProcess *process, int index, const QString &answer);
    void answer(int index, const QString &answer);
    // finished() once every file has its answer and every helper has ended.
    void finishIfDone();
    void endRunning();

    QStringList paths;
    int parallel;
    int timeLimitMs;
    bool useHelper = true;
    // Files for a helper, and for the tool's own probe, in the order they were given.
    QList<int> forHelper;
    QList<int> forTool;
    int answered = 0;
    bool done = false;
    std::vector<std::unique_ptr<Helper>> helpers;
    QList<QProcess *> running;
};
