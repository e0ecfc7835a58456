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
    Q_DECLARE_TR_FUNCTIONS(FileAdding)

public:
    // The add dialog's filter: the video types first, then every file.
    static QString dialogFilter();

    // Probes the files (names: what the dialog shows of each) and hands each with its probe's
    // answer to append, in the given order, as soon as its answer and every earlier one's are
    // known. probes points at the running probes meanwhile, so that the window can cancel them.
    // Returns how many were handed over: fewer after a cancel.
    static int probeAndAppend(QWidget *window, const QStringList &paths, const QStringList &names,
                              int probeTimeLimitMs, QPointer<ProbeBatch> *probes,
                              const std::function<void(const QString &, const QString &)> &append);
};
