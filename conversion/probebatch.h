// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <QStringList>

class QProcess;

// Runs the encoder tool's duration probe for many files, several at a time, without blocking the
// thread it lives on. Each answer comes as probed(), in the order the probes end; finished()
// follows the last one, or a cancel(). What an answer means is the window's to read.
class ProbeBatch : public QObject
{
    Q_OBJECT

public:
    // At most `parallel` probes run at once; one that runs longer than timeLimitMs is ended and
    // answers 0.
    ProbeBatch(const QStringList &paths, int parallel, int timeLimitMs, QObject *parent = nullptr);
    // Ends the probes still running.
    ~ProbeBatch() override;

    void start();
    // Ends the running probes and starts no more; finished() comes at once.
    void cancel();
    bool isFinished() const { return done; }

signals:
    // The tool's standard output as the program reads it; empty when it gave none in time.
    void probed(int index, const QString &answer);
    void finished();

private:
    void launch();
    void endRunning();
    void end(QProcess *process, int index, const QString &answer);

    QStringList paths;
    int parallel;
    int timeLimitMs;
    int next = 0;
    int answered = 0;
    bool done = false;
    QList<QProcess *> running;
};
