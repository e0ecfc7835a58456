// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/progressbridge.h"
#include "mainwindow/mainwindow.h"
#include "platform/platform.h"
#include "platform/toolcontract.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>

int main(int argc, char *argv[])
{
    progressMessageId = platform::registerMessage(toolcontract::progressMessageName);
    QApplication app(argc, argv);
    // A logout or a kill from outside still stops the run and restores any file set aside.
    platform::exitOnStopSignals();

    // Without a queue the program still converts; only the bar stops moving within a file.
    platform::startMessageQueue();
    ProgressBridge bridge;
    QAbstractEventDispatcher::instance()->installNativeEventFilter(&bridge);

    MainWindow window;
    window.show();

    // The encoder tool and the help file are found in the program's folder.
    QString programFolder = QCoreApplication::applicationFilePath();
    programFolder.truncate(programFolder.lastIndexOf(QLatin1Char('/')) + 1);
    QDir::setCurrent(programFolder);

    return app.exec();
}
