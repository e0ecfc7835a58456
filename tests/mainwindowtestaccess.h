// SPDX-License-Identifier: GPL-3.0-or-later
// The tests' way to the window's lists and private operations.
#pragma once

#include "mainwindow/mainwindow.h"
#include "ui_mainwindow.h"

// Each member passes straight through to the window: the lists and thread come back as references,
// so a test that changes them changes the window's own state rather than a copy.
struct MainWindowTestAccess
{
    // The window's form: its widgets under their object names, checked by the compiler.
    static Ui::MainWindow &ui(MainWindow &w) { return *w.ui; }

    static QStringList &filePaths(MainWindow &w) { return w.filePaths; }
    static QStringList &fileNames(MainWindow &w) { return w.fileNames; }
    static QVector<uint> &durations(MainWindow &w) { return w.durations; }
    static QStringList &failedFiles(MainWindow &w) { return w.failedFiles; }
    static ConversionThread &conversionThread(MainWindow &w) { return w.conversionThread; }
    static bool holdsSleepLock(MainWindow &w) { return w.sleepInhibitor.isHeld(); }
    static void setOutputFolder(MainWindow &w, const QString &folder) { w.setOutputFolder(folder); }
    static bool runActive(MainWindow &w) { return w.isRunActive(); }
    static void addFiles(MainWindow &w, const QStringList &paths) { w.addFiles(paths); }
    // Goes through addDroppedPaths rather than addFiles, so a test meets the same path a drop onto
    // the window takes.
    static void addDroppedPaths(MainWindow &w, const QStringList &paths)
    {
        w.addDroppedPaths(paths);
    }
    // These three hand out references to MainWindow's static settings, so a value a test writes
    // holds for every window, later ones too, until the test sets it back.
    static int &probeTimeLimitMs() { return MainWindow::probeTimeLimitMs; }
    static int &powerOffCountdownSeconds() { return MainWindow::powerOffCountdownSeconds; }
    static int &powerOffGraceSeconds() { return MainWindow::powerOffGraceSeconds; }
    static QString documentsFolder(MainWindow &w) { return w.documentsFolder(); }
};
