// SPDX-License-Identifier: GPL-3.0-or-later
// A conversion run as the window drives it, over a fake tool in a working folder of its own.
#pragma once

#include "tests/mainwindowtestaccess.h"
#include "tests/testsupport.h"

#include <QDir>
#include <QFile>
#include <QtTest>

namespace testsupport {

// Logs its arguments, fails for inputs named *bad*, otherwise writes the output (its last
// argument) and reports success. An input named *slow* waits for the test's go (RunFolder::go), at
// most a second, so that a run can be looked at while it is on.
inline const QByteArray waitForGo =
    "i=0; while [ ! -e \"$PWD/go\" ] && [ $i -lt 100 ]; do sleep 0.01; i=$((i+1)); done\n";
inline const QByteArray succeedingTool = R"(#!/bin/sh
for last; do :; done
echo "$*" >> "$PWD/calls.log"
case "$2" in *slow*) )" + waitForGo + R"(;; esac
case "$2" in *bad*) exit 1;; esac
echo converted > "$last"
echo '##success##'
)";

// A row added as the user adds it, with the duration of the test's choosing: the working
// folder's fake tool answers the probe with the number the file holds.
inline void addRow(MainWindow &window, const QString &path, uint seconds)
{
    QVERIFY(writeFakeClip(path, seconds));
    const qsizetype rows = MainWindowTestAccess::filePaths(window).size();
    MainWindowTestAccess::addFiles(window, {path});
    QCOMPARE(MainWindowTestAccess::filePaths(window).size(), rows + 1);
}

inline void startRun(MainWindow &window)
{
    QVERIFY(QMetaObject::invokeMethod(&window, "on_btnConvert_clicked", Qt::DirectConnection));
}

// A working directory with a fake tool, an input and an output folder; the window converts
// into the latter.
struct RunFolder
{
    WorkingFolder dir;

    explicit RunFolder(const QByteArray &tool = succeedingTool)
    {
        QDir(dir.path()).mkpath(QStringLiteral("in"));
        QDir(dir.path()).mkpath(QStringLiteral("out"));
        writeFakeTool(dir.path(), withFakeProbe(tool));
    }

    // Where an input goes; addRow writes it.
    QString input(const QString &name) const { return dir.filePath(QStringLiteral("in/") + name); }
    QString output(const QString &name) const
    {
        return dir.filePath(QStringLiteral("out/") + name);
    }
    QString outputFolderText() const
    {
        return dir.filePath(QStringLiteral("out")) + QLatin1Char('/');
    }
    QStringList calls() const
    {
        return QString::fromUtf8(readFile(dir.filePath(QStringLiteral("calls.log"))))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // A tool waiting in waitForGo goes on.
    void go() const { QFile(dir.filePath(QStringLiteral("go"))).open(QIODevice::WriteOnly); }
    void useIn(MainWindow &window) const
    {
        MainWindowTestAccess::setOutputFolder(window, outputFolderText());
    }
    // The window converts into the output folder a list of 10-second inputs of these names.
    void addRows(MainWindow &window, const QStringList &names) const
    {
        useIn(window);
        for (const QString &name : names)
            addRow(window, input(name), 10);
    }
};

} // namespace testsupport
