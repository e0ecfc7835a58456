// SPDX-License-Identifier: GPL-3.0-or-later
// The questions and messages of a batch: the duplicates warning, the File Exists question, the
// questions to stop, the power-off countdown and the completion message. Each is modal to the
// window, opens centred over it, whole on the screen, and gives back the user's answer; what
// follows from it is the window's.
#pragma once

#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>

class QWidget;

class BatchDialogs
{
    // The window's own texts: one translation context with the window's.
    Q_DECLARE_TR_FUNCTIONS(MainWindow)

public:
    // Names the files left out of an adding because the list has their names already.
    static void warnDuplicates(QWidget *window, const QStringList &skipped);
    // Names what a dropped folder held that could not be added, and why.
    static void warnLeftOut(QWidget *window, const QStringList &leftOut);
    // True for Overwrite; forAll tells whether the answer is to stand for the batch's other
    // existing outputs.
    static bool askOverwrite(QWidget *window, const QString &outputFile, bool *forAll);
    // Closing the window during a run: true for Stop and Quit. open points at the question while
    // it is open, so that the run's end can take it away (then false).
    static bool askStopAndQuit(QWidget *window, QPointer<QMessageBox> *open);
    // True for Stop. open points at the question while it is open, so that the run's end can
    // take it away (then false).
    static bool askStop(QWidget *window, QPointer<QMessageBox> *open);
    // Counts down from seconds; true when it ran out or Power Off Now was chosen. informative
    // says how the batch went, details why each file failed.
    static bool powerOffCountdown(QWidget *window, int seconds, const QString &informative,
                                  const QStringList &details);
    // How long the countdown stays unfocusable once shown; the tests shorten it.
    static int countdownFocusableAfterMs;
    // A second of the countdown; tests shorten it.
    static int countdownTickMs;
    // The end of a batch. Open Output Folder opens it in the desktop's file manager and leaves
    // the message open; the close button and Escape keep the list.
    enum class Completion { NewConversion, Exit, KeepList };
    struct CompletionMessage
    {
        QString text;
        QString informative;
        QStringList details;
        bool anyFailed = false;
        QString outputFolder;
    };
    static Completion askNewConversion(QWidget *window, const CompletionMessage &message);
};
