// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>

#include <atomic>

// Converts the files of a job list through the encoder tool, several side by side where one
// file cannot keep every core busy; their ends are reported in list order. run() drives the
// tools by their signals in the thread's event loop. Their progress does not come this way: each
// tool posts it to the program's message queue, which the GUI thread drains into the progress
// bridge, which emits fileProgress.
class ConversionThread : public QThread
{
    Q_OBJECT

public:
    explicit ConversionThread(QObject *parent = nullptr);
    ~ConversionThread() override;

    // The job, written by the window before start(); the lists are the window's own.
    const QStringList *inputPaths = nullptr;
    const QStringList *inputNames = nullptr;
    int quality = 50;
    QString outputDir;
    // The window's answer to the latest fileExists, written while run() waits in the emission.
    bool overwrite = false;
    // Written by run(): the file taken up last, the list's length once the run is through. The
    // progress bridge reads it no more (several files run at once), but it is the worker's
    // fixed member and says where a run stands.
    std::atomic<int> currentIndex{0};

    // The files' durations in seconds, parallel to the lists (optional): a long file, which the
    // tool splits over every core, runs alone; short ones share the cores.
    const QVector<uint> *inputDurations = nullptr;
    // How many cores a run may use; 0: all of them. Read when a run starts.
    int cores = 0;
    // What an earlier run of this same list converted, parallel to the lists (optional): a file
    // whose output is still the very file that run put in place, from the same input, is reported
    // converted again without a tool or a question.
    struct EarlierOutput
    {
        QString path;
        QByteArray identity;      // platform::fileIdentity, as the run left it; empty for none
        QByteArray inputIdentity; // the input's, then
    };
    const QVector<EarlierOutput> *earlierOutputs = nullptr;

    // The file that an encoder tool of the current run converts, by the tool's process id; -1
    // for any process this worker did not start. Safe from any thread.
    int fileOfTool(qint64 pid) const;
    // The registry behind it, kept by run(); a run starts it afresh. A tool that has ended stays
    // in it for the rest of the run: its last reports may still be queued.
    void toolStarted(qint64 pid, int index);

    // Stops the run: the running tools are ended, their files reported as stopped, and no more
    // are started. Safe from any thread; wait() for the end.
    void stop();

signals:
    void fileCompleted(int index, bool isSuccess);
    void fileProgress(int index, uint completedDuration);
    void fileExists(QString outputFile);
    // Why a file failed, in one line; emitted just before its completion.
    void fileFailed(int index, const QString &reason);
    // A file's tool has started; several may be at work at once.
    void fileStarted(int index);
    // Its output exists and stays as it is, as the window answered; just before its completion.
    void fileSkipped(int index, const QString &reason);
    // A stop ended the file, or kept it from starting; just before its completion.
    void fileStopped(int index);
    // Its tool has ended before the files above it; its completion comes after theirs.
    void fileWaiting(int index);

protected:
    void run() override;

private:
    struct Start;
    struct End;
    class Batch;
    enum class Step { Start, Ask, End };
    // Decides whether file index may be converted: Start fills start; End fills its end where it
    // may not (or was converted by an earlier run); Ask fills start, and the window's answer
    // about the existing output decides.
    Step prepare(int index, Start *start, End *end);
    // Outputs that this run has put in place or is making; it never aims at one of them twice.
    QStringList writtenOutputs;
    mutable QMutex toolsLock;
    QHash<qint64, int> tools;
};

// The output's name for an input's name: the text from the last "." on becomes ".mp4"; a name
// without a "." stays as it is.
QString outputFileName(const QString &inputName);

// The one worker of the program, for the progress bridge.
extern ConversionThread *conversionThreadInstance;
