// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>

// Converts the files of a job list one after another through the encoder tool.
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
    // Written by run(), read by the progress bridge on the GUI thread.
    std::atomic<int> currentIndex{0};

signals:
    void fileCompleted(int index, bool isSuccess);
    void fileProgress(int index, uint completedDuration);
    void fileExists(QString outputFile);
    // Why a file failed or was skipped, in one line; emitted just before its completion.
    void fileFailed(int index, const QString &reason);

protected:
    void run() override;

private:
    bool convert(int index, const QString &outputPath, QString *reason);
    // Outputs that this run has put in place; it never replaces one of them.
    QStringList writtenOutputs;
};

// The output's name for an input's name: the text from the last "." on becomes ".mp4"; a name
// without a "." stays as it is.
QString outputFileName(const QString &inputName);

// The one worker of the program, for the progress bridge.
extern ConversionThread *conversionThreadInstance;
