// SPDX-License-Identifier: GPL-3.0-or-later
// The batch's data and numbers, without a widget: the list of files the worker reads, the rule
// that keeps a name off the list twice, the texts of a row, each file's share of the progress
// bar, the time left, and the failures as the end of a batch names them.
#pragma once

#include "conversion/conversionthread.h"

#include <QCoreApplication>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

class FileBatch
{
    // The window's own texts: one translation context with the window's.
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    // The list, in its order; the worker reads the three while a run is on, and nothing changes
    // them then.
    QStringList filePaths;
    QStringList fileNames;      // with extension, no folder
    QVector<uint> durations;    // whole seconds; 0 where unknown
    QVector<qint64> inputSizes; // bytes, as the file was added
    // What earlier runs of this list converted, so that Convert after a stop goes on with the
    // rest; empty entries for the others.
    QVector<ConversionThread::EarlierOutput> earlierOutputs;
    // Its copy as the run started, for the worker to read while the window notes the run's own.
    QVector<ConversionThread::EarlierOutput> earlierOutputsAtStart;

    qsizetype size() const { return filePaths.size(); }

    // ---- Adding and removing ----

    // What a selection brings: the files to add and, in the selection's order, the duplicates
    // left out. A name (letter case aside) already on the list, or earlier in the same selection,
    // is a duplicate; each remembers how many new files came before it, so that a cancelled
    // adding names only the duplicates it reached.
    struct Selection
    {
        QStringList paths;
        QStringList names;
        QList<QPair<int, QString>> duplicates; // (new files before it, name)
        // The duplicates met before the first new file that was not added.
        QStringList duplicatesBefore(qsizetype added) const;
    };
    Selection select(const QStringList &paths) const;
    void append(const QString &path, uint seconds, qint64 bytes = 0);
    // Removes the files at the given indexes (any order, repeats allowed).
    void remove(QList<int> indexes);
    void clear();

    // The duration probe's answer as whole seconds: the number between its first and last "$";
    // 0 where there is none, or none that fits: unknown, never a huge unsigned number that would
    // make the file look endless to the batch.
    static uint secondsFromProbe(const QString &answer);
    // A row's duration ("1:2:5": hours, minutes and seconds without padding, as the window has
    // always shown them) or "Couldn't estimate duration".
    static QString durationText(qlonglong seconds);
    // A row's size: bytes below 1 KiB, "KB" only from 1 KiB up to 2 KiB, "MB" from there on,
    // as the window has always shown them.
    static QString sizeText(qint64 bytes);
    // A size in our own texts: bytes below 1 KiB, KB below 1 MiB, MB from there on.
    static QString readableSizeText(qint64 bytes);
    // A converted row's size: "13.70 MB → 28.30 MB", the input's and the output's.
    static QString sizeChangeText(qint64 inputBytes, qint64 outputBytes);
    // What a quality of the slider gives: "Quality 64: video quantiser 6, sound 170 kb/s".
    static QString qualityText(int quality);

    // ---- A run ----

    // A run starts: no shares, no failures.
    void startRun();
    // A file's share of the bar after completedSeconds of it, 0 to 100, in whole per cent.
    double shareAfter(int index, uint completedSeconds) const;
    // Raises a file's share (0 to 100; it never goes back) and gives the bar's value: the sum of
    // every file's share.
    double raiseShare(int index, double share);
    // "File 5 of 27", and the time left once the pace means anything (a few seconds and a
    // little progress), from the pace so far, each file weighed by its length and one of
    // unknown length as an average one.
    QString progressText(int latestStarted, double elapsedSeconds) const;
    // "about 3 min left", from the seconds left.
    static QString timeLeftText(double seconds);

    // A file was converted into outputBytes.
    void noteConverted(int index, qint64 outputBytes);
    // A file's output was there and stays: it counts apart from the failures, though its name is
    // among failedFiles.
    void noteSkipped(int index, const QString &reason);
    // A stop ended the file: no failure, and nothing to count.
    void noteStopped(int index);
    bool wasStopped(int index) const { return stopped.contains(index); }
    // The files that really failed: failedFiles without the ones left as they were.
    qsizetype failedCount() const { return failedFiles.size() - skipped.size(); }
    // How the run went, as a notice or the countdown says it: "2 converted, 1 failed, 1 left as
    // it was (it exists)".
    QString summaryText() const;
    // The same where anything failed or was left: "38 converted, 2 failed.", or "None of the 40
    // files could be converted." where all failed; empty when all were converted.
    QString countsText() const;
    // The progress bar's words once the run is over: "Done: 38 converted, 2 failed".
    QString endText() const;
    // The sizes of the converted files before and after: "Total size: 137.00 MB before, 283.00
    // MB after."; empty when none was converted.
    QString sizesText() const;

    // The names of the files that failed, as their ends came.
    QStringList failedFiles;
    // Why a file failed, for the details at the end of the batch: "name: reason".
    void noteFailure(int index, const QString &reason);
    QStringList failureDetails;
    // The failed files as the end of a batch names them; empty when none failed.
    QString failedFilesText() const;
    // A message names at most this many files (failed, or already listed); the rest are counted.
    static constexpr int maxListedNames = 10;
    // The first maxListedNames of a list of files, then how many more: a message naming every
    // one could push its buttons off the screen.
    static QStringList namesToShow(const QStringList &names);

private:
    // Each file's converted share in this run, 0 to 100.
    QVector<double> shares;
    // Each converted file's output size in this run; -1 for the others.
    QVector<qint64> outputSizes;
    QSet<int> skipped;
    QSet<int> stopped;
};
