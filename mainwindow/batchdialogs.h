// SPDX-License-Identifier: GPL-3.0-or-later
// The questions and messages of a batch: the duplicates warning, the File Exists question, the
// power-off countdown and the completion message. Each is modal to the window and gives back the
// user's answer; what follows from it is the window's.
#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>

class QWidget;

class BatchDialogs
{
    Q_DECLARE_TR_FUNCTIONS(BatchDialogs)

public:
    // Names the files left out of an adding because the list has their names already.
    static void warnDuplicates(QWidget *window, const QStringList &skipped);
    // True for Overwrite.
    static bool askOverwrite(QWidget *window, const QString &outputFile);
    // Counts down from seconds; true when it ran out or Power Off Now was chosen. informative
    // says how the batch went, details why each file failed.
    static bool powerOffCountdown(QWidget *window, int seconds, const QString &informative,
                                  const QStringList &details);
    // How long the countdown stays unfocusable once shown; the tests shorten it.
    static int countdownFocusableAfterMs;
    // A second of the countdown; tests shorten it.
    static int countdownTickMs;
    // The end of a batch; true for New Conversion, false for Exit.
    static bool askNewConversion(QWidget *window, const QString &message,
                                 const QStringList &details);
};
