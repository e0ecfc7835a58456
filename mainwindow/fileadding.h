// SPDX-License-Identifier: GPL-3.0-or-later
// Adding files to the list: their duration probes side by side, while the window's event loop
// goes on, under a wait cursor and, once it takes a while, a progress dialog with Cancel.
#pragma once

#include <QCoreApplication>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class ProbeBatch;
class QWidget;

class FileAdding
{
    // The window's own texts: one translation context with the window's.
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    // The add dialog's filter: the video types first, then every file.
    static QString dialogFilter();
    // The patterns of the video types ("*.avi"), whatever the letter case of a name.
    static QStringList videoPatterns();
    // Dropped paths as the list takes them: a file as it is; a folder as the video files in it
    // and its subfolders (hidden ones and links to folders aside), sorted by path. leftOut gets
    // what a folder held that cannot be added, each with why: subfolders that cannot be read,
    // and what is no regular file behind a link (a FIFO would hold the adding).
    static QStringList filesToAdd(const QStringList &dropped, QStringList *leftOut = nullptr);

    // Probes the files (names: what the dialog shows of each) and hands each with its probe's
    // answer to append, in the given order, as soon as its answer and every earlier one's are
    // known. probes points at the running probes meanwhile, so that the window can cancel them.
    // Returns how many were handed over: fewer after a cancel.
    static int probeAndAppend(QWidget *window, const QStringList &paths, const QStringList &names,
                              int probeTimeLimitMs, QPointer<ProbeBatch> *probes,
                              const std::function<void(const QString &, const QString &)> &append);
};
